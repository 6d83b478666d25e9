// What the message loop does with a message before the usual dispatch.
#include "loop_action.h"

// The character that Ctrl+Backspace makes.
static const WPARAM DeleteCharacter = 0x7F;

LoopAction LoopActionFor(UINT message, WPARAM wParam)
{
    // Esc closes the window when it goes down, wherever the focus is. An
    // Esc that the IME keeps for input not yet confirmed stays the IME's:
    // it arrives as VK_PROCESSKEY instead, or, from an X input method
    // under Wine, only as its key-up.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE)
        return LoopClose;
    // The classic edit control, which the program has without a manifest,
    // inserts the DEL of Ctrl+Backspace as a character: a box in the text
    // and a control character in the saved file. Ctrl+Backspace does
    // nothing instead.
    if (message == WM_CHAR && wParam == DeleteCharacter)
        return LoopDrop;
    return LoopPassOn;
}
