// Drives the real talvrin.exe as a user meets it: a copy in a directory of
// its own, started with a command line, keys and window messages in, files
// and the exit code out.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

// Asks for a second instance in the first one's directory.
struct SameDirectory {};

class Program {
public:
    // Copies talvrin.exe (found beside the test) into a new directory.
    Program();
    // A second instance of the same copy, in the same directory.
    Program(const Program& sibling, SameDirectory);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The directory that holds the copy, with its final backslash.
    const std::wstring& Dir() const { return dir_->Path(); }
    std::wstring ExePath() const { return Dir() + L"talvrin.exe"; }

    // Starts it with the arguments after the program name, as written on a
    // command line, in workingDir (the program's own directory when empty),
    // and waits for its window and its message loop. A failure says why the
    // program did not come up.
    ::testing::AssertionResult Start(const std::wstring& arguments = L"", const std::wstring& workingDir = L"");

    HWND Window() const { return window_; }
    HWND Edit() const { return edit_; }
    DWORD ProcessId() const { return processId_; }
    std::wstring Text() const;

    // Puts the program's window in front with the focus in its edit
    // control, as a user's click would.
    bool Activate();

    // The GUI_ flags of the program's thread: GUI_INMENUMODE while a menu
    // is open, GUI_INMOVESIZE while the window is being moved or sized.
    DWORD GuiState() const;

    // Waits for the process to end and gives its exit code; STILL_ACTIVE
    // when it did not end.
    DWORD WaitForExit(DWORD milliseconds = 20000);
    bool Running() const;

    // The files beside the executable, the executable itself aside.
    std::vector<std::wstring> Saves() const;

private:
    std::shared_ptr<TempDir> dir_;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
};

// Real keyboard input through SendInput, to whichever window has the focus.
void PressKey(WORD virtualKey);
void PressKeys(const std::vector<WORD>& held, WORD virtualKey);
void TypeText(const std::wstring& text);

// Waits until condition holds, pumping this thread's messages; false when
// it never did within the time.
template <typename Condition> bool WaitFor(Condition condition, DWORD milliseconds = 10000)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start > milliseconds)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
}
