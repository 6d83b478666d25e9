// Program start and the message loop.
#include <windows.h>

#include "../storage/save_name.h"
#include "loop_action.h"
#include "main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The executable runs from a folder its user can write (its saves go
    // there), the classic place for a planted DLL. From here on every DLL
    // the process loads by name, for the program or inside the system's
    // own libraries, comes from the system directory alone, as shell32
    // does for the command line (main_window). Windows 10, the oldest
    // system the program is built for, has the call.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    WNDCLASSW windowClass = {};
    InitExeDir();

    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = MainWindowClass;
    if (RegisterClassW(&windowClass) == 0)
        return 0;

    // WM_CREATE, and with it the loading of the file, runs inside this call.
    HWND mainWindow = CreateWindowExW(
        /* dwExStyle    */ 0,
        /* lpClassName  */ MainWindowClass,
        /* lpWindowName */ MainWindowTitle,
        /* dwStyle      */ WS_OVERLAPPEDWINDOW | WS_VISIBLE,
        /* X, Y         */ CW_USEDEFAULT, CW_USEDEFAULT,
        /* nWidth       */ 600,
        /* nHeight      */ 400, // the outer size, frame and title bar included
        /* hWndParent   */ nullptr,
        /* hMenu        */ nullptr,
        /* hInstance    */ instance,
        /* lpParam      */ nullptr);
    if (mainWindow == nullptr)
        return 0;

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        // The save runs inside DestroyWindow.
        LoopAction action = LoopActionFor(message.message, message.wParam);
        if (action == LoopClose)
            DestroyWindow(mainWindow);
        if (action != LoopDrop) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // A window closed inside a system modal loop (a keyboard move or
        // size, the window menu, a context menu) may never send its quit
        // message here: that loop can take it and end without posting it
        // again. A program without its window has nothing left to do.
        if (!IsWindow(mainWindow))
            break;
    }
    // A quit message posted from outside ends the loop with the window
    // still there: closing it now saves the text as any close does.
    if (IsWindow(mainWindow))
        DestroyWindow(mainWindow);
    return 0;
}
