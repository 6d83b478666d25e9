// The main window: a frame around one edit control that holds the text.
#include "main_window.h"

#include "../storage/load_text.h"
#include "../storage/save_name.h"
#include "../storage/save_on_close.h"
#include "edit_control.h"

HFONT EditFont;

// Set by the main window's first WM_DESTROY, cleared by its creation. More
// can follow the first: a close handled by the failure box's modal loop (a
// second Alt+F4, a task manager's close) destroys the window again from
// within, and after a WM_DESTROY sent by another program WinMain still
// destroys the window. The closing work (the save, the font, the quit
// message) is done once per window.
static bool ClosingDone;

typedef LPWSTR*(WINAPI* CommandLineToArgvWFunction)(LPCWSTR commandLine, int* argumentCount);

// Loads the file named by the first command-line argument. The UTF-16
// command line is split by shell32, taken from the system directory only
// so that no DLL beside the executable or in the working directory is run.
static void LoadFileFromCommandLine()
{
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shell == nullptr)
        return;

    auto commandLineToArgvW = reinterpret_cast<CommandLineToArgvWFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(shell, "CommandLineToArgvW")));
    if (commandLineToArgvW != nullptr) {
        int argumentCount = 0;
        LPWSTR* arguments = commandLineToArgvW(GetCommandLineW(), &argumentCount);
        if (arguments != nullptr) {
            if (argumentCount > 1)
                LoadTextFile(EditWindow, arguments[1]);
            LocalFree(arguments);
        }
    }
    FreeLibrary(shell);
}

static void OnCreate(HWND window)
{
    ClosingDone = false;
    EditFont = CreateEditFont(EditCellHeight);
    EditWindow = CreateEditControl(window, EditFont);
    LoadFileFromCommandLine();
}

static void OnSize(int width, int height)
{
    MoveWindow(EditWindow, 0, 0, width, height, TRUE);
}

static void OnSetFocus()
{
    SetFocus(EditWindow);
}

// At log-off or shutdown the process may end without any WM_DESTROY, and
// a session end that it survives (the restart manager's, or a shutdown
// cancelled afterwards) must not leave later typing unsaved: a session end
// is a close, with the same save as every other.
static void OnEndSession(HWND window, BOOL ending)
{
    if (ending)
        DestroyWindow(window);
}

static void OnDestroy()
{
    if (ClosingDone)
        return;
    ClosingDone = true;
    // The edit control still exists: the system destroys the children
    // after the parent's WM_DESTROY.
    SaveOnClose();
    if (EditFont != nullptr)
        DeleteObject(EditFont);
    PostQuitMessage(0);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_ENDSESSION:
        OnEndSession(window, BOOL(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
