/*
 * Runs a private copy of talvrin.exe as a child process and works it from outside. Construction
 * copies the executable, and Start launches it and records the process handle, window and edit
 * control that the other methods rely on, so Start must succeed before they are used. Text and
 * focus are read across the process boundary, while the key helpers build batches of input for
 * whichever window has the focus, which is why Activate normally comes before them.
 */
#include "program_driver.h"

#include "process_window.h"

Program::Program() : dir_(std::make_shared<TempDir>())
{
    CopyFileW((TestProgramDir() + L"talvrin.exe").c_str(), ExePath().c_str(), FALSE);
}

// Shares ownership of the directory and copies nothing, so the directory outlives whichever
// instance is destroyed first.
Program::Program(const Program& sibling, SameDirectory) : dir_(sibling.dir_) {}

Program::~Program()
{
    if (process_ != nullptr) {
        // Termination is asynchronous, hence the wait. dir_ is released only after this body, when
        // the executable should no longer be in use.
        if (Running())
            TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
        CloseHandle(process_);
    }
}

::testing::AssertionResult Program::Start(const std::wstring& arguments, const std::wstring& workingDir)
{
    std::wstring commandLine = L"\"" + ExePath() + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    std::wstring directory = workingDir.empty() ? Dir() : workingDir;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets a mutable buffer and not a
    // constant string.
    if (!CreateProcessW(ExePath().c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                        &startup, &info))
        return ::testing::AssertionFailure() << "talvrin.exe could not be started: CreateProcessW failed with error "
                                             << GetLastError() << ", command line " << Utf8(commandLine);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;

    // The text is loaded inside the window's creation, so once the loop
    // waits for input the window is whole.
    DWORD idle = WaitForInputIdle(process_, 20000);
    // The condition stores its result in window_, so after a timeout window_ is null and the
    // reports below can tell the cases apart.
    WaitFor([&] { return (window_ = ShownWindowOf(processId_)) != nullptr; }, 20000);
    edit_ = window_ ? FindWindowExW(window_, nullptr, L"EDIT", nullptr) : nullptr;
    if (window_ != nullptr && edit_ != nullptr)
        return ::testing::AssertionSuccess();
    if (window_ != nullptr)
        return ::testing::AssertionFailure() << "talvrin.exe showed a window with no edit control in it; its windows: "
                                             << WindowsOf(processId_);

    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_, &code);
    if (code != STILL_ACTIVE)
        return ::testing::AssertionFailure() << "talvrin.exe ended with exit code 0x" << std::hex << code
                                             << " before its window showed";
    return ::testing::AssertionFailure() << "talvrin.exe is running but showed no window within 20 s"
                                         << " (WaitForInputIdle gave " << idle << "); its windows: "
                                         << WindowsOf(processId_);
}

std::wstring Program::Text() const
{
    DWORD_PTR length = 0;
    SendMessageTimeoutW(edit_, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    // The extra unit holds the terminator, which WM_GETTEXT counts in its size but not in its
    // result: for "abc", length is 3, the buffer 4, copied 3.
    std::wstring text(size_t(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(edit_, WM_GETTEXT, length + 1, LPARAM(&text[0]), SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(size_t(copied));
    return text;
}

static GUITHREADINFO GuiThreadInfo(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // GetFocus sees only the calling thread's queue, so another process's focus has to be asked
    // for by thread.
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info;
}

bool Program::Activate()
{
    return WaitFor([&] {
        if (GetForegroundWindow() != window_)
            SetForegroundWindow(window_);
        // Being in front is not enough: keys go to the focused control, so both must hold in the
        // same pass.
        return GetForegroundWindow() == window_ && GuiThreadInfo(window_).hwndFocus == edit_;
    });
}

DWORD Program::GuiState() const
{
    return GuiThreadInfo(window_).flags;
}

DWORD Program::WaitForExit(DWORD milliseconds)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0)
        GetExitCodeProcess(process_, &code);
    return code;
}

bool Program::Running() const
{
    // A zero timeout polls without blocking. Before Start there is no handle, the wait fails, and
    // the answer is false.
    return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

std::vector<std::wstring> Program::Saves() const
{
    std::vector<std::wstring> saves;
    for (const std::wstring& name : FileNames(Dir()))
        if (name != L"talvrin.exe")
            saves.push_back(name);
    return saves;
}

static INPUT KeyInput(WORD virtualKey, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = WORD(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return input;
}

void PressKeys(const std::vector<WORD>& held, WORD virtualKey)
{
    std::vector<INPUT> inputs;
    for (WORD key : held)
        inputs.push_back(KeyInput(key, true));
    inputs.push_back(KeyInput(virtualKey, true));
    inputs.push_back(KeyInput(virtualKey, false));
    // Releases in reverse: Ctrl+End becomes Ctrl down, End down, End up, Ctrl up.
    for (auto key = held.rbegin(); key != held.rend(); ++key)
        inputs.push_back(KeyInput(*key, false));
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

void PressKey(WORD virtualKey)
{
    PressKeys({}, virtualKey);
}

void TypeText(const std::wstring& text)
{
    std::vector<INPUT> inputs;
    for (wchar_t unit : text) {
        // Each UTF-16 unit gets its own down and up, so a surrogate pair makes four inputs. wVk
        // stays zero, as KEYEVENTF_UNICODE requires.
        for (bool down : { true, false }) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = WORD(unit);
            input.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
            inputs.push_back(input);
        }
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}
