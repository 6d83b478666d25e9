// Finding the window of another program, for the tests and the benchmark.
#pragma once
#include <windows.h>

// A top-level window of the process whose window class has this name
// (ASCII letters in any case); null when it has none yet.
HWND TopWindowOf(DWORD processId, const wchar_t* className);
