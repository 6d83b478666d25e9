#include "process_window.h"

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};

static BOOL CALLBACK TakeWindowOf(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    WCHAR className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->processId && lstrcmpiW(className, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND TopWindowOf(DWORD processId, const wchar_t* className)
{
    WindowSearch search{ processId, className, nullptr };
    EnumWindows(TakeWindowOf, LPARAM(&search));
    return search.found;
}
