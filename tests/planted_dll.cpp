// A DLL that stands for one planted beside the executable. Loaded, it
// leaves a mark beside itself (its own path with ".loaded" added) and
// refuses to load, so the process goes on as if it had not been there.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    WCHAR mark[MAX_PATH + 8] = {};
    DWORD length = GetModuleFileNameW(self, mark, MAX_PATH);
    lstrcpyW(mark + length, L".loaded");
    HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return FALSE;
}
