// The main window: a frame around one edit control that holds the text.
#include "main_window.h"

#include "../storage/load_text.h"
#include "../storage/save_name.h"
#include "../storage/save_on_close.h"
#include "edit_control.h"
#include "view_after_size.h"

const wchar_t MainWindowClass[] = L"E";
const wchar_t MainWindowTitle[] = L"Talvrin";

HFONT EditFont;

// Set by the main window's first WM_DESTROY, cleared by its creation. More
// can follow the first: a close handled by the failure box's modal loop (a
// second Alt+F4, a task manager's close) destroys the window again from
// within, and after a WM_DESTROY sent by another program WinMain still
// destroys the window. The closing work (the save, the font, the quit
// message) is done once per window.
static bool ClosingDone;

// Whether the caret was in view the last time the control had rows to
// show it on: a minimised window's control has none, and the window that
// comes back should show what it showed before.
static bool CaretWasInView;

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
    CaretWasInView = true;
    EditFont = CreateEditFont(EditCellHeight);
    EditWindow = CreateEditControl(window, EditFont);
    LoadFileFromCommandLine();
}

// The height of one line of the control: that of its font's character
// cell (the system font's while it has none of its own).
static int EditLineHeight()
{
    HDC dc = GetDC(EditWindow);
    if (dc == nullptr)
        return 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(EditWindow, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    if (previous != nullptr)
        SelectObject(dc, previous);
    ReleaseDC(EditWindow, dc);
    return metrics.tmHeight;
}

static EditView CurrentEditView(int lineHeight)
{
    RECT format = {};
    SendMessageW(EditWindow, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EditView view;
    view.lineCount = int(SendMessageW(EditWindow, EM_GETLINECOUNT, 0, 0));
    view.firstLine = int(SendMessageW(EditWindow, EM_GETFIRSTVISIBLELINE, 0, 0));
    view.rows = lineHeight > 0 && format.bottom > format.top ? (format.bottom - format.top) / lineHeight : 0;
    view.caretLine = int(SendMessageW(EditWindow, EM_LINEFROMCHAR, WPARAM(-1), 0));
    return view;
}

// The control wraps its text anew at the new width but keeps its first
// line, which may then lie past the end of the text (a maximised window
// showing nothing at all) or far from the caret. The view is moved only
// as far as it takes to show text, and the caret if it was in view.
static void OnSize(int width, int height)
{
    int lineHeight = EditLineHeight();
    EditView before = CurrentEditView(lineHeight);
    if (before.rows > 0)
        CaretWasInView = CaretInView(before);
    MoveWindow(EditWindow, 0, 0, width, height, TRUE);
    EditView after = CurrentEditView(lineHeight);
    int first = FirstLineAfterSize(CaretWasInView, after);
    if (first != after.firstLine)
        SendMessageW(EditWindow, EM_LINESCROLL, 0, first - after.firstLine);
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
