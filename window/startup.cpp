// The process entry point for MinGW builds. The program needs nothing of
// the C run-time's own start-up (no static constructors, no argv, no
// thread-local data), so this does just what that start-up would do for
// WinMain: pass it the module, the narrow command line past the program
// name and the show state, and end the process with its result.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState);

// The command line past the program's own name (quoted or not) and the
// blanks after it.
static LPSTR PastProgramName(LPSTR commandLine)
{
    char* at = commandLine;
    if (*at == '"') {
        ++at;
        while (*at != 0 && *at != '"')
            ++at;
        if (*at == '"')
            ++at;
    } else {
        while (*at != 0 && *at != ' ' && *at != '\t')
            ++at;
    }
    while (*at == ' ' || *at == '\t')
        ++at;
    return at;
}

extern "C" void WinMainCRTStartup()
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int showState = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    int result = WinMain(GetModuleHandleA(nullptr), nullptr, PastProgramName(GetCommandLineA()), showState);
    ExitProcess(UINT(result));
}
