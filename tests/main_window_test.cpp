// The main window procedure hosted in the test's own process, where the
// edit control's font can be read (another process gets no font handle).
#include <gtest/gtest.h>

#include "../storage/save_name.h"
#include "../window/main_window.h"
#include "test_support.h"

namespace {

TEST(MainWindow, TheEditControlUsesTheProgramsFontAndTakesAnyLength)
{
    HostedWindow host(MainWndProc);
    HWND window = host.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(EditWindow, nullptr);
    EXPECT_EQ(GetParent(EditWindow), window);

    // The font whose grid the font tests check (EditFont.*).
    HFONT font = HFONT(SendMessageW(EditWindow, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font, EditFont);

    // The largest limit, not the default of about 30,000 units.
    EXPECT_GE(SendMessageW(EditWindow, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);

    // Destruction deletes the font and ends the message loop.
    DestroyWindow(window);
    EXPECT_EQ(GetObjectType(font), 0u);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

TEST(MainWindow, ClosingWorkIsDoneOncePerWindowHoweverManyWmDestroyArrive)
{
    // Two windows in turn: the second one's creation starts afresh.
    for (int window = 1; window <= 2; ++window) {
        HostedWindow host(MainWndProc);
        ASSERT_NE(host.Window(), nullptr) << window;
        TempDir dir;
        lstrcpyW(ExeDir, dir.Path().c_str());
        SetWindowTextW(EditWindow, L"saved once");
        HFONT font = EditFont;

        // Another program sends WM_DESTROY; the window is still there.
        SendMessageW(host.Window(), WM_DESTROY, 0, 0);
        EXPECT_EQ(FileNames(dir.Path()).size(), 1u) << window;
        EXPECT_EQ(GetObjectType(font), 0u) << window << ": the font is deleted";
        MSG quit;
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << window;
        EXPECT_EQ(quit.wParam, 0u);

        // A deleted handle cannot show a second DeleteObject; a live font
        // in EditFont can.
        LOGFONTW anyFont = {};
        HFONT stillInUse = CreateFontIndirectW(&anyFont);
        ASSERT_NE(stillInUse, nullptr);
        EditFont = stillInUse;
        // A second WM_DESTROY, then the real destruction, as the program
        // does when its loop has ended with the window still there.
        SendMessageW(host.Window(), WM_DESTROY, 0, 0);
        DestroyWindow(host.Window());
        EXPECT_FALSE(IsWindow(host.Window())) << window;
        EXPECT_EQ(FileNames(dir.Path()).size(), 1u) << window << ": saved once";
        EXPECT_EQ(GetObjectType(stillInUse), DWORD(OBJ_FONT)) << window << ": the font is deleted once";
        EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << window << ": one quit message";
        DeleteObject(stillInUse);
    }
}

// What the main window's destruction did when a second one began inside
// it.
struct DestroyLog {
    int depth = 0;
    int nested = 0;                    // WM_DESTROY messages inside another
    bool fontAliveAfterNested = false; // the nested one left the font alone
    bool quitAfterNested = false;      // the nested one posted a quit message
};
DestroyLog Log;

// A host of MainWndProc that watches its WM_DESTROY messages.
LRESULT CALLBACK LoggingHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DESTROY)
        return MainWndProc(window, message, wParam, lParam);
    ++Log.depth;
    LRESULT result = MainWndProc(window, message, wParam, lParam);
    if (Log.depth > 1) {
        ++Log.nested;
        Log.fontAliveAfterNested = GetObjectType(EditFont) == OBJ_FONT;
        MSG quit;
        Log.quitAfterNested = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    }
    --Log.depth;
    return result;
}

TEST(MainWindow, ACloseWhileTheFailureBoxIsUpDoesTheDestroyWorkNoSecondTime)
{
    HostedWindow host(LoggingHost, L"LoggingHost");
    HWND window = host.Window();
    ASSERT_NE(window, nullptr);
    SetWindowTextW(EditWindow, L"no place to go");
    HFONT font = EditFont;

    // The save cannot create its file; while its box is up, a task
    // manager's close arrives and is handled by the box's modal loop.
    TempDir dir;
    lstrcpyW(ExeDir, (dir.Path() + L"gone\\").c_str());
    BoxWatcher watcher(GetCurrentProcessId(), [window] {
        PostMessageW(window, WM_CLOSE, 0, 0);
        for (int wait = 0; wait < 200 && IsWindow(window); ++wait)
            Sleep(10);
    });
    Log = DestroyLog();
    DestroyWindow(window);
    ExpectTheFailureBox(watcher.Stop());

    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(Log.nested, 1) << "the second close destroyed the window from within the first";
    EXPECT_TRUE(Log.fontAliveAfterNested) << "the font is deleted once, by the outer destruction";
    EXPECT_FALSE(Log.quitAfterNested) << "the quit message is posted once, by the outer destruction";
    EXPECT_EQ(GetObjectType(font), 0u);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

} // namespace
