// Finding the window of another program, for the tests and the benchmark.
#pragma once
#include <windows.h>

#include <string>

// The window that a process shows: its first visible top-level window,
// found by the process alone, whatever its class and title; null while it
// shows none.
HWND ShownWindowOf(DWORD processId);

// Every top-level window of a process, as class "title" (hidden or
// visible), for a failure to say what it found; "none" when it has none.
std::string WindowsOf(DWORD processId);
