// Program start and the message loop.
#include <windows.h>

#include "../storage/save_name.h"
#include "main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSW windowClass = {};
    InitExeDir();

    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"E";
    if (RegisterClassW(&windowClass) == 0)
        return 0;

    // WM_CREATE, and with it the loading of the file, runs inside this call.
    HWND mainWindow = CreateWindowExW(
        /* dwExStyle    */ 0,
        /* lpClassName  */ L"E",
        /* lpWindowName */ L"Talvrin",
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
        // Esc closes the window wherever the focus is; the save runs inside
        // DestroyWindow.
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE)
            DestroyWindow(mainWindow);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}
