// The main window procedure hosted in the test's own process, where the
// edit control's font can be read (another process gets no font handle).
#include <gtest/gtest.h>

#include "../storage/save_name.h"
#include "../window/main_window.h"

namespace {

TEST(MainWindow, TheEditControlUsesTheProgramsFontAndTakesAnyLength)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"E";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, L"E", L"Talvrin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 600, 400,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(EditWindow, nullptr);
    EXPECT_EQ(GetParent(EditWindow), window);

    HFONT font = HFONT(SendMessageW(EditWindow, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font, EditFont);
    LOGFONTW logFont = {};
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), int(sizeof logFont));
    EXPECT_EQ(logFont.lfHeight, 22);
    EXPECT_EQ(logFont.lfWidth, 0);
    EXPECT_EQ(logFont.lfWeight, 400);
    EXPECT_EQ(logFont.lfItalic, 0);
    EXPECT_EQ(logFont.lfCharSet, 1);
    EXPECT_EQ(logFont.lfPitchAndFamily, 0x31);
    EXPECT_STREQ(logFont.lfFaceName, L"MS Gothic");

    // The largest limit, not the default of about 30,000 units.
    EXPECT_GE(SendMessageW(EditWindow, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);

    // Destruction deletes the font and ends the message loop.
    DestroyWindow(window);
    EXPECT_EQ(GetObjectType(font), 0u);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
    UnregisterClassW(L"E", GetModuleHandleW(nullptr));
}

} // namespace
