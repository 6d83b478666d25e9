// Helpers shared by the tests: temporary directories, the program's edit
// control in a hidden window, a device context for a font, and a watcher
// for message boxes.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../window/main_window.h"
#include "files.h"

// A new empty directory under the temporary directory, removed with all
// it holds when the object goes. Path() ends in a backslash.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

// The directory of the running test program, with its final backslash.
std::wstring TestProgramDir();

// The local time in whole seconds, and the save names (TTTTT_YYYYMMDD_hhmmss
// followed by ending) that a text with these first units takes in the
// seconds from first to last.
ULONGLONG LocalSeconds();
std::vector<std::wstring> SaveNamesBetween(const wchar_t* firstUnits, ULONGLONG first, ULONGLONG last,
                                           const std::wstring& ending = L".txt");
bool Contains(const std::vector<std::wstring>& names, const std::wstring& name);

// UTF-8 for readable failure messages.
std::string Utf8(const std::wstring& text);
std::wstring Utf16(const std::string& bytes);
std::string Hex(const std::string& bytes);

// Texts in which a combining mark begins a run: an edit control in the
// program's font crashed in Wine's text shaping on each of them, on a
// machine whose fonts let Wine fall back to a face that positions marks.
extern const wchar_t* const MarksBeginningARun[3];

// A hidden top-level window holding the program's own edit control and
// font (window/edit_control), made the EditWindow of the storage code
// while it lives.
class TestEditor {
public:
    TestEditor();
    ~TestEditor();
    TestEditor(const TestEditor&) = delete;
    TestEditor& operator=(const TestEditor&) = delete;
    HWND Edit() const { return edit_; }
    void SetText(const std::wstring& text);
    std::wstring Text() const;

private:
    HWND frame_ = nullptr;
    HWND edit_ = nullptr;
    HFONT font_ = nullptr;
};

// A hidden main window of the program, hosted in the test's own process,
// where its font handle means something: a class of the given name with
// the given procedure (MainWndProc, or a host that wraps it). When it goes
// it takes the window's text first, so that nothing is saved, and the
// quit message the destruction posts.
class HostedWindow {
public:
    explicit HostedWindow(WNDPROC procedure, const wchar_t* className = MainWindowClass);
    ~HostedWindow();
    HostedWindow(const HostedWindow&) = delete;
    HostedWindow& operator=(const HostedWindow&) = delete;
    HWND Window() const { return window_; }

private:
    const wchar_t* className_;
    HWND window_ = nullptr;
};

// A memory device context with a font selected, for the font's own
// answers; the font stays the caller's.
class FontDc {
public:
    explicit FontDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)), previous_(SelectObject(dc_, font)) {}
    ~FontDc()
    {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// What a message box showed.
struct BoxSeen {
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    bool topmost = false;
    bool errorIcon = false;
    std::vector<std::wstring> buttons; // the visible buttons' texts
    bool okButton = false;             // one of them is IDOK
};

// Finds the top-level dialog boxes of a process, records what each shows
// and dismisses it with its OK button, on a thread of its own, until
// stopped. whileShown, when given, runs on that thread before each box is
// dismissed.
class BoxWatcher {
public:
    explicit BoxWatcher(DWORD processId = GetCurrentProcessId(), std::function<void()> whileShown = nullptr);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    // Stops watching and gives every box seen.
    std::vector<BoxSeen> Stop();

private:
    void Watch();
    DWORD processId_;
    std::function<void()> whileShown_;
    std::atomic<bool> stop_{false};
    std::vector<BoxSeen> seen_;
    std::thread thread_;
};

// The failure box's text and caption as the user must see them.
extern const wchar_t* const ExpectedFailureText;
extern const wchar_t* const ExpectedFailureCaption;

// Checks that exactly one box was seen and that it was the save-failure box:
// its text and caption, no owner, system-modal, the error icon, one OK button.
void ExpectTheFailureBox(const std::vector<BoxSeen>& boxes);
