// What the message loop does with the keys and characters it retrieves.
#include <gtest/gtest.h>

#include "../window/loop_action.h"

namespace {

struct LoopCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LoopAction action;
};

TEST(MessageLoop, EscDownClosesAndCtrlBackspacesDeleteCharacterIsDropped)
{
    // Each row changes either the message or the key from a neighbour. 0x7F is dropped as WM_CHAR
    // yet passed on as WM_SYSCHAR or WM_PAINT, and VK_ESCAPE closes with WM_KEYDOWN but not with
    // WM_KEYUP, so a decision made on wParam alone fails here.
    const LoopCase cases[] = {
        { "Esc goes down", WM_KEYDOWN, VK_ESCAPE, LoopClose },
        { "Alt+Esc", WM_SYSKEYDOWN, VK_ESCAPE, LoopPassOn },
        { "Esc comes up", WM_KEYUP, VK_ESCAPE, LoopPassOn },
        { "an Esc that the IME keeps", WM_KEYDOWN, VK_PROCESSKEY, LoopPassOn },
        { "the Esc character", WM_CHAR, 0x1B, LoopPassOn },
        { "another key goes down", WM_KEYDOWN, VK_BACK, LoopPassOn },
        { "Ctrl+Backspace's DEL", WM_CHAR, 0x7F, LoopDrop },
        { "a letter", WM_CHAR, 'a', LoopPassOn },
        { "Backspace's character", WM_CHAR, 0x08, LoopPassOn },
        { "a kanji", WM_CHAR, 0x65E5, LoopPassOn },
        { "DEL as a system character", WM_SYSCHAR, 0x7F, LoopPassOn },
        { "a paint", WM_PAINT, 0x7F, LoopPassOn },
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells which row
    // failed.
    for (const LoopCase& c : cases)
        EXPECT_EQ(LoopActionFor(c.message, c.wParam), c.action) << c.name;
}

} // namespace
