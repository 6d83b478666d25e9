/*
 * One callback serves two searches over the top-level windows: the first stops at a process's
 * first visible window, the second describes all of its windows.
 */
#include "process_window.h"

struct WindowSearch {
    DWORD processId;
    bool visibleOnly;
    HWND found;
    std::string described;
};

static std::string Narrow(const WCHAR* text)
{
    char narrow[256] = {};
    // Callers pass at most 63 units of up to 3 bytes each, so 189 bytes and the zero fit.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

static BOOL CALLBACK TakeWindowOf(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId)
        return TRUE;
    bool visible = IsWindowVisible(window) != FALSE;
    if (search->visibleOnly) {
        if (!visible)
            return TRUE;
        search->found = window;
        // Ends the enumeration, so no later window replaces this one; EnumWindows then returns
        // FALSE even though the search succeeded.
        return FALSE;
    }
    WCHAR className[64] = {}, title[64] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 64);
    if (!search->described.empty())
        search->described += ", ";
    search->described += Narrow(className) + " \"" + Narrow(title) + "\"" + (visible ? " (visible)" : " (hidden)");
    return TRUE;
}

HWND ShownWindowOf(DWORD processId)
{
    WindowSearch search{ processId, true, nullptr, {} };
    EnumWindows(TakeWindowOf, LPARAM(&search));
    return search.found;
}

std::string WindowsOf(DWORD processId)
{
    WindowSearch search{ processId, false, nullptr, {} };
    // The callbacks all run before EnumWindows returns, so search can live on the stack.
    EnumWindows(TakeWindowOf, LPARAM(&search));
    return search.described.empty() ? "none" : search.described;
}
