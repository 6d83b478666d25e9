// The real talvrin.exe, started under the platform and used through its
// window: command lines, keys and messages in, files and exit codes out.
#include <gtest/gtest.h>

#include <algorithm>

#include "../window/edit_control.h"
#include "program_driver.h"

namespace {

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// Types a line into a started program and waits until the control has it.
bool TypeIntoProgram(Program& program, const std::wstring& text)
{
    if (!program.Activate())
        return false;
    TypeText(text);
    return WaitFor([&] { return program.Text() == text; });
}

// The program ends with 0, leaving one save beside it that holds these
// bytes.
::testing::AssertionResult SavedOnce(Program& program, const std::string& bytes)
{
    DWORD code = program.WaitForExit();
    if (code != 0)
        return ::testing::AssertionFailure() << "the program ended with 0x" << std::hex << code;
    std::vector<std::wstring> saves = program.Saves();
    if (saves.size() != 1)
        return ::testing::AssertionFailure() << saves.size() << " saves";
    std::string saved = ReadBytes(program.Dir() + saves[0]);
    if (saved == bytes)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < saved.size() && at < bytes.size() && saved[at] == bytes[at])
        ++at;
    return ::testing::AssertionFailure() << Utf8(saves[0]) << " holds " << saved.size() << " bytes, not "
                                         << bytes.size() << "; from byte " << at << " on: "
                                         << Hex(saved.substr(at, 16)) << ", not " << Hex(bytes.substr(at, 16));
}

TEST(TypicalRun, EditedTextIsSavedBesideTheExecutableOnEsc)
{
    TempDir inputDir;
    std::wstring input = inputDir.Path() + L"notes.txt";
    const std::string original = "Meeting notes\r\n- budget \xE2\x9C\x93\r\n";
    ASSERT_TRUE(WriteBytes(input, original));

    Program program;
    ULONGLONG before = LocalSeconds();
    ASSERT_TRUE(program.Start(Quoted(input)));
    EXPECT_EQ(program.Text(), Utf16(original));

    ASSERT_TRUE(program.Activate());
    PressKeys({ VK_CONTROL }, VK_END);
    TypeText(L"- done \u65E5");
    ASSERT_TRUE(WaitFor([&] { return program.Text() == Utf16(original) + L"- done \u65E5"; }));
    PressKey(VK_ESCAPE);
    EXPECT_EQ(program.WaitForExit(), 0u);
    ULONGLONG after = LocalSeconds();

    std::vector<std::wstring> saves = program.Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(Contains(SaveNamesBetween(L"Meeti", before, after), saves[0])) << Utf8(saves[0]);
    EXPECT_EQ(ReadBytes(program.Dir() + saves[0]), original + "- done \xE6\x97\xA5");
    EXPECT_EQ(ReadBytes(input), original);
    EXPECT_EQ(FileNames(inputDir.Path()).size(), 1u);
}

TEST(TypicalRun, ALoadedTextThatBeginsARunWithACombiningMarkIsShownAndSavedByteForByte)
{
    TempDir inputDir;
    for (const wchar_t* text : MarksBeginningARun) {
        std::string bytes = Utf8(text);
        ASSERT_TRUE(WriteBytes(inputDir.Path() + L"marks.txt", bytes));
        Program program;
        ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"marks.txt"))) << Hex(bytes);
        EXPECT_EQ(program.Text(), text) << Hex(bytes);
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(SavedOnce(program, bytes)) << Hex(bytes);
    }
}

// The program starts without the C run-time's start-up: the name is made
// from its own constants there, the forbidden characters and the device
// names among them, exactly as the storage tests see them made.
TEST(TypicalRun, ALoadedTextIsSavedUnderTheNameThatItsFirstCharactersMake)
{
    const struct {
        const char* text;
        const wchar_t* nameStart;
    } cases[] = {
        { "12:30 lunch", L"12_30_2" },
        { "CON.txt and more", L"CON_t_2" },
        { "\xE3\x83\xA1\xE3\x83\xA2\xEF\xBC\x9A\xE8\xB2\xB7\xE3\x81\x84\xE7\x89\xA9", L"\u30E1\u30E2\uFF1A\u8CB7\u3044_2" },
    };
    TempDir inputDir;
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(inputDir.Path() + L"note.txt", c.text));
        Program program;
        ULONGLONG before = LocalSeconds();
        ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"note.txt"))) << c.text;
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0u) << c.text;
        ULONGLONG after = LocalSeconds();
        std::vector<std::wstring> saves = program.Saves();
        ASSERT_EQ(saves.size(), 1u) << c.text;
        EXPECT_EQ(saves[0].compare(0, wcslen(c.nameStart), c.nameStart), 0) << Utf8(saves[0]);
        EXPECT_TRUE(Contains(SaveNamesBetween(Utf16(c.text).c_str(), before, after), saves[0])) << Utf8(saves[0]);
        EXPECT_EQ(ReadBytes(program.Dir() + saves[0]), c.text);
    }
}

struct KeptOpenCase {
    const char* name;
    void (*press)(const Program& program);
};

// Only an Esc that goes down closes: not Alt+Esc, and not an Esc that the
// IME keeps for input not yet confirmed, which reaches the window as
// VK_PROCESSKEY.
TEST(Closing, KeysThatAreNotAnEscGoingDownLeaveTheWindowOpen)
{
    const KeptOpenCase cases[] = {
        { "Alt+Esc", [](const Program&) { PressKeys({ VK_MENU }, VK_ESCAPE); } },
        { "an Esc that the IME keeps",
          [](const Program& p) { PostMessageW(p.Edit(), WM_KEYDOWN, VK_PROCESSKEY, 0x00010001); } },
    };
    for (const KeptOpenCase& c : cases) {
        Program program;
        ASSERT_TRUE(program.Start()) << c.name;
        ASSERT_TRUE(TypeIntoProgram(program, L"still here")) << c.name;
        c.press(program);
        // Keys after it arrive, so it has been handled by then.
        ASSERT_TRUE(program.Activate()) << c.name;
        TypeText(L"!");
        ASSERT_TRUE(WaitFor([&] { return program.Text() == L"still here!"; })) << c.name;
        EXPECT_TRUE(program.Running()) << c.name;
        EXPECT_TRUE(program.Saves().empty()) << c.name;

        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0u) << c.name;
        ASSERT_EQ(program.Saves().size(), 1u) << c.name;
    }
}

bool WaitForGuiState(const Program& program, DWORD state)
{
    return WaitFor([&] { return (program.GuiState() & state) != 0; });
}

// Opens the window menu with Alt+Space and picks an item by its key.
void PickFromWindowMenu(const Program& program, WORD key)
{
    PressKeys({ VK_MENU }, VK_SPACE);
    WaitForGuiState(program, GUI_INMENUMODE);
    PressKey(key);
}

void SendClose(const Program& program)
{
    SendMessageTimeoutW(program.Window(), WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
}

void PostClose(const Program& program)
{
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
}

void AltF4(const Program&)
{
    PressKeys({ VK_MENU }, VK_F4);
}

struct CloseCase {
    const char* name;
    void (*enter)(const Program& program); // starts a system modal loop first, when not null
    DWORD state;                           // the GUI_ flag while that loop runs
    void (*close)(const Program& program); // closes the window
};

// Every way of closing saves the text once, without asking, and the
// program ends with 0: the user's keys and menus, messages from outside,
// and a close inside one of the system's modal loops for moving, sizing
// and menus, which can take the quit message that the closing posts.
TEST(Closing, EveryCloseSavesOnceWithoutAskingAndEndsWithZero)
{
    const CloseCase cases[] = {
        { "Esc", nullptr, 0, [](const Program&) { PressKey(VK_ESCAPE); } },
        { "Shift+Esc", nullptr, 0, [](const Program&) { PressKeys({ VK_SHIFT }, VK_ESCAPE); } },
        { "Alt+F4", nullptr, 0, AltF4 },
        { "Close on the window menu", nullptr, 0,
          [](const Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_CLOSE, 0); } },
        { "WM_CLOSE", nullptr, 0, PostClose },
        { "a quit message posted from outside", nullptr, 0,
          [](const Program& p) { PostThreadMessageW(GetWindowThreadProcessId(p.Window(), nullptr), WM_QUIT, 5, 0); } },
        // The window is still there afterwards, and the program destroys it
        // as it ends.
        { "WM_DESTROY sent from outside", nullptr, 0,
          [](const Program& p) {
              SendMessageTimeoutW(p.Window(), WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
          } },
        { "WM_DESTROY posted from outside", nullptr, 0,
          [](const Program& p) { PostMessageW(p.Window(), WM_DESTROY, 0, 0); } },
        { "Alt+Space, M (keyboard move), Alt+F4", [](const Program& p) { PickFromWindowMenu(p, 'M'); },
          GUI_INMOVESIZE, AltF4 },
        { "Alt+Space, S (keyboard size), Alt+F4", [](const Program& p) { PickFromWindowMenu(p, 'S'); },
          GUI_INMOVESIZE, AltF4 },
        { "the window menu open, WM_CLOSE sent",
          [](const Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE); }, GUI_INMENUMODE,
          SendClose },
        { "the window menu open, the session ends",
          [](const Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE); }, GUI_INMENUMODE,
          [](const Program& p) {
              SendMessageTimeoutW(p.Window(), WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
          } },
        { "the edit control's context menu open, WM_CLOSE sent",
          [](const Program& p) { PostMessageW(p.Edit(), WM_CONTEXTMENU, WPARAM(p.Edit()), MAKELPARAM(-1, -1)); },
          GUI_INMENUMODE, SendClose },
        { "a move loop running, WM_CLOSE posted",
          [](const Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_MOVE, 0); }, GUI_INMOVESIZE, PostClose },
    };
    for (const CloseCase& c : cases) {
        Program program;
        ASSERT_TRUE(program.Start()) << c.name;
        ASSERT_TRUE(TypeIntoProgram(program, L"closed")) << c.name;
        if (c.enter != nullptr) {
            c.enter(program);
            ASSERT_TRUE(WaitForGuiState(program, c.state)) << c.name << ": the loop did not start";
        }
        c.close(program);
        EXPECT_TRUE(SavedOnce(program, "closed")) << c.name;
    }
}

TEST(Closing, AnEmptyTextWritesNothing)
{
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.Activate());
    PressKey(VK_ESCAPE);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_TRUE(program.Saves().empty());
}

// The same file named by a path that begins with a slash: under Wine its
// Unix path, on Windows its path from the root of the current drive.
std::wstring SlashPath(const std::wstring& path)
{
    typedef char*(CDECL * UnixFileName)(LPCWSTR dosName);
    auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName != nullptr) {
        char* name = unixFileName(path.c_str());
        std::wstring slashPath = name ? Utf16(name) : std::wstring();
        HeapFree(GetProcessHeap(), 0, name);
        return slashPath;
    }
    std::wstring rooted = path.substr(2);
    std::replace(rooted.begin(), rooted.end(), L'\\', L'/');
    return rooted;
}

struct CommandLineCase {
    const char* name;
    std::wstring fileName;    // written in the input directory
    bool relative;            // named relative to the working directory
    bool slashPath;           // named as /dir/file, from the root of the drive
    std::wstring extra;       // more arguments after the first
};

TEST(CommandLine, TheFirstArgumentIsTheFileToLoad)
{
    const CommandLineCase cases[] = {
        { "plain path", L"plain.txt", false, false, L"" },
        { "two more arguments are ignored", L"first.txt", false, false, L" second.txt \"third one.txt\"" },
        { "quoted path with spaces", L"with some spaces.txt", false, false, L"" },
        { "outside the 8-bit code page", L"\u65E5\u672C\u8A9E \u03B1\u03B2 \U0001F600.txt", false, false, L"" },
        { "begins with a hyphen", L"-notes.txt", true, false, L"" },
        { "begins with a slash", L"slash.txt", false, true, L"" },
        { "relative to the working directory", L"relative.txt", true, false, L"" },
    };
    for (const CommandLineCase& c : cases) {
        TempDir inputDir;
        std::wstring content = L"loaded: " + c.fileName;
        ASSERT_TRUE(WriteBytes(inputDir.Path() + c.fileName, Utf8(content))) << c.name;
        ASSERT_TRUE(WriteBytes(inputDir.Path() + L"second.txt", "second")) << c.name;

        std::wstring argument = inputDir.Path() + c.fileName;
        if (c.relative)
            argument = c.fileName;
        if (c.slashPath)
            argument = SlashPath(argument);
        Program program;
        ASSERT_TRUE(program.Start(Quoted(argument) + c.extra, inputDir.Path())) << c.name;
        EXPECT_EQ(program.Text(), content) << c.name;

        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        // The save goes beside the executable, never to the working
        // directory, and the loaded file is left as it was.
        EXPECT_TRUE(SavedOnce(program, Utf8(content))) << c.name;
        EXPECT_EQ(FileNames(inputDir.Path()).size(), 2u) << c.name;
        EXPECT_EQ(ReadBytes(inputDir.Path() + c.fileName), Utf8(content)) << c.name;
    }
}

TEST(CommandLine, UnquotedSpacesSplitTheArgument)
{
    TempDir inputDir;
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"two words.txt", "whole"));
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"two", "first word"));
    Program program;
    ASSERT_TRUE(program.Start(L"two words.txt", inputDir.Path()));
    EXPECT_EQ(program.Text(), L"first word");
}

TEST(CommandLine, NoArgumentOrAMissingFileStartsEmpty)
{
    TempDir inputDir;
    for (const std::wstring& arguments : { std::wstring(), Quoted(inputDir.Path() + L"missing.txt") }) {
        Program program;
        ASSERT_TRUE(program.Start(arguments));
        EXPECT_EQ(program.Text(), L"") << Utf8(arguments);
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_TRUE(program.Saves().empty());
    }
}

RECT ClientRect(HWND window)
{
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect;
}

// The edit control's place in its parent's client area.
RECT ChildRect(HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Describe(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " to " + std::to_string(rect.right) + ","
           + std::to_string(rect.bottom);
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Wine's settings for talvrin.exe alone.
const std::wstring WineAppKey = L"Software\\Wine\\AppDefaults\\talvrin.exe";

// Wine prefers its own system libraries to a DLL found on the search
// path. While this lives, talvrin.exe (and no other program) prefers the
// found one, as Windows does, so that only the search can keep a planted
// DLL out.
class PreferFoundDlls {
public:
    explicit PreferFoundDlls(const std::vector<std::wstring>& names)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, (WineAppKey + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        const WCHAR order[] = L"native,builtin";
        for (const std::wstring& name : names)
            RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
        RegCloseKey(key);
    }
    ~PreferFoundDlls() { RegDeleteTreeW(HKEY_CURRENT_USER, WineAppKey.c_str()); }
};

TEST(DllSearch, ADllPlantedBesideTheExecutableIsNeverLoaded)
{
    // The system loads these by name while the program runs: the theme
    // library for the window, shell32 for the command line.
    const std::vector<std::wstring> planted = { L"uxtheme", L"shell32" };
    TempDir inputDir;
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"notes.txt", "planted"));
    Program program;
    for (const std::wstring& name : planted)
        ASSERT_TRUE(CopyFileW((TestProgramDir() + L"planted.dll").c_str(), (program.Dir() + name + L".dll").c_str(),
                              FALSE));

    PreferFoundDlls preferPlanted(planted);
    ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"notes.txt")));
    EXPECT_EQ(program.Text(), L"planted");
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);

    std::vector<std::wstring> files = program.Saves();
    for (const std::wstring& name : planted)
        EXPECT_FALSE(Contains(files, name + L".dll.loaded")) << Utf8(name) << " was loaded";
    EXPECT_EQ(files.size(), 3u) << "the two planted DLLs and the save";
}

TEST(Window, IsTheTitledFrameAroundOneEditControl)
{
    Program program;
    ASSERT_TRUE(program.Start());
    HWND window = program.Window();

    // The helpers find the window by its process: the class and title are
    // checked here, as the program has them.
    WCHAR text[64] = {};
    GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"Talvrin");
    GetClassNameW(window, text, 64);
    EXPECT_STREQ(text, L"E");
    // What a user sees of the frame: a title bar with its window menu, the
    // minimise and maximise boxes, and a border that sizes the window.
    DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
    for (DWORD part : { DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_MINIMIZEBOX), DWORD(WS_MAXIMIZEBOX),
                        DWORD(WS_THICKFRAME), DWORD(WS_VISIBLE) })
        EXPECT_EQ(style & part, part) << std::hex << part;
    RECT outer = {};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 600);
    EXPECT_EQ(outer.bottom - outer.top, 400);
    EXPECT_EQ(GetMenu(window), nullptr);

    HWND edit = GetWindow(window, GW_CHILD);
    ASSERT_EQ(edit, program.Edit());
    EXPECT_EQ(GetWindow(edit, GW_HWNDNEXT), nullptr) << "one child only";
    GetClassNameW(edit, text, 64);
    EXPECT_STREQ(text, L"Edit");
    // A text of many lines with a vertical scroll bar, and no border of its
    // own: the frame's client area is all text.
    style = DWORD(GetWindowLongW(edit, GWL_STYLE));
    EXPECT_EQ(style & (ES_MULTILINE | WS_VSCROLL), DWORD(ES_MULTILINE | WS_VSCROLL));
    EXPECT_EQ(style & WS_BORDER, 0u);
    EXPECT_EQ(GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    // The display may still move the new window into place.
    EXPECT_TRUE(WaitFor([&] { return SameRect(ChildRect(edit), ClientRect(window)); }))
        << Describe(ChildRect(edit)) << " in " << Describe(ClientRect(window));
}

TEST(Window, LinesAre22PixelsHigh)
{
    TempDir inputDir;
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"lines.txt", "one\r\ntwo\r\nthree"));
    Program program;
    ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"lines.txt")));
    LRESULT first = SendMessageW(program.Edit(), EM_POSFROMCHAR, 0, 0);
    LRESULT third = SendMessageW(program.Edit(), EM_POSFROMCHAR, 10, 0);
    EXPECT_EQ(short(HIWORD(third)) - short(HIWORD(first)), 2 * 22);
}

TEST(Window, TheEditControlCoversTheClientAreaThroughEveryResize)
{
    Program program;
    ASSERT_TRUE(program.Start());
    HWND window = program.Window();
    HWND edit = program.Edit();
    auto covered = [&] { return SameRect(ChildRect(edit), ClientRect(window)); };

    SetWindowPos(window, nullptr, 0, 0, 812, 517, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(WaitFor(covered));
    EXPECT_EQ(ClientRect(window).right, ChildRect(edit).right);

    ShowWindow(window, SW_MAXIMIZE);
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(window) && covered(); }));

    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] { return IsIconic(window) && covered(); }));

    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(window) && covered(); }));
    RECT client = ClientRect(window);
    EXPECT_GT(client.right, 0);
    EXPECT_GT(client.bottom, 0);
}

TEST(Window, LongLinesWrapWithNoHorizontalScrolling)
{
    TempDir inputDir;
    std::string line;
    while (line.size() < 2000)
        line += "words wrap at the right edge ";
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"long.txt", line));
    Program program;
    ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"long.txt")));
    LRESULT narrow = SendMessageW(program.Edit(), EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(narrow, 1);
    SetWindowPos(program.Window(), nullptr, 0, 0, 1200, 400, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(WaitFor([&] { return SendMessageW(program.Edit(), EM_GETLINECOUNT, 0, 0) < narrow; }));
    EXPECT_EQ(GetWindowLongW(program.Edit(), GWL_STYLE) & WS_HSCROLL, 0);
}

TEST(Window, TheFocusReturnsToTheEditControlOnActivation)
{
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TypeIntoProgram(program, L"caret here"));

    // Another window takes the foreground, then the program's comes back.
    // The other is brought forward only when the test asks (WS_EX_NOACTIVATE):
    // the suite's windows are unmanaged, so Wine moves the X focus itself,
    // and a window that can activate itself might take the foreground back
    // when that focus reaches it late, after the program has been brought
    // back.
    HWND other = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        SetForegroundWindow(other);
        return GetForegroundWindow() == other;
    }));
    EXPECT_TRUE(program.Activate());
    TypeText(L"!");
    EXPECT_TRUE(WaitFor([&] { return program.Text() == L"caret here!"; }));
    DestroyWindow(other);
}

TEST(SaveFailure, TheBoxIsShownOnceAndTheProgramStillEndsWithZero)
{
    // A second close while the box is up (a task manager's) changes
    // nothing the user meets: one box, no file, exit code 0.
    for (bool secondClose : { false, true }) {
        Program program;
        TempDir elsewhere; // the working directory may not be the one that goes
        ASSERT_TRUE(program.Start(L"", elsewhere.Path()));
        ASSERT_TRUE(TypeIntoProgram(program, L"nowhere to go"));

        // Root may write anywhere, so the directory goes away instead.
        std::wstring dir = program.Dir();
        std::wstring moved = dir.substr(0, dir.size() - 1) + L"-moved";
        ASSERT_TRUE(MoveFileW(dir.c_str(), moved.c_str())) << GetLastError();

        HWND window = program.Window();
        BoxWatcher watcher(program.ProcessId(), [&] {
            if (secondClose)
                SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
        });
        PressKey(VK_ESCAPE);
        DWORD code = program.WaitForExit();
        std::vector<BoxSeen> boxes = watcher.Stop();
        std::vector<std::wstring> left = FileNames(moved + L"\\");
        bool recreated = FileExists(dir);
        MoveFileW(moved.c_str(), dir.c_str());

        EXPECT_EQ(code, 0u) << secondClose;
        ExpectTheFailureBox(boxes);
        EXPECT_EQ(left, std::vector<std::wstring>{ L"talvrin.exe" }) << secondClose;
        EXPECT_FALSE(recreated) << secondClose;
    }
}

struct SessionEndCase {
    const char* name;
    LPARAM reason;
    std::wstring text;
};

// A session end is a close: the program saves and ends, so nothing typed
// afterwards can be lost, even when the process would have lived on.
TEST(SessionEnd, TheProgramSavesAndEndsAsOnAnyClose)
{
    const SessionEndCase cases[] = {
        { "log-off", ENDSESSION_LOGOFF, L"log-off" },
        { "shutdown", 0, L"shut down" },
        { "the restart manager closes it", ENDSESSION_CLOSEAPP, L"Hello world" },
        { "an empty text", ENDSESSION_CLOSEAPP, L"" },
    };
    for (const SessionEndCase& c : cases) {
        Program program;
        ASSERT_TRUE(program.Start()) << c.name;
        if (!c.text.empty()) {
            ASSERT_TRUE(TypeIntoProgram(program, c.text)) << c.name;
        }

        DWORD_PTR answer = 0;
        SendMessageTimeoutW(program.Window(), WM_QUERYENDSESSION, 0, c.reason, SMTO_ABORTIFHUNG, 10000, &answer);
        EXPECT_NE(answer, 0u) << c.name << ": the session may end";
        SendMessageTimeoutW(program.Window(), WM_ENDSESSION, TRUE, c.reason, SMTO_ABORTIFHUNG, 10000, &answer);
        if (c.text.empty()) {
            EXPECT_EQ(program.WaitForExit(), 0u) << c.name;
            EXPECT_TRUE(program.Saves().empty()) << c.name;
        } else {
            EXPECT_TRUE(SavedOnce(program, Utf8(c.text))) << c.name;
        }
    }
}

TEST(SessionEnd, ASessionThatGoesOnSavesNothing)
{
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(TypeIntoProgram(program, L"cancelled"));
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(program.Window(), WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    EXPECT_TRUE(program.Saves().empty());
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(program.Saves().size(), 1u);
}

std::wstring LongText(size_t units)
{
    std::wstring text;
    for (int line = 0; text.size() < units; ++line)
        text += L"line " + std::to_wstring(line) + L" of a text longer than the default limit\r\n";
    return text;
}

TEST(LargeText, ALoadedFileOver40000CharactersStillTakesTyping)
{
    TempDir inputDir;
    std::wstring text = LongText(45000);
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"big.txt", Utf8(text)));
    Program program;
    ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"big.txt")));
    ASSERT_EQ(program.Text().size(), text.size());
    ASSERT_TRUE(program.Activate());
    PressKeys({ VK_CONTROL }, VK_END);
    TypeText(L"abc");
    ASSERT_TRUE(WaitFor([&] { return program.Text() == text + L"abc"; }));
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(SavedOnce(program, Utf8(text + L"abc")));
}

bool PutOnClipboard(const std::wstring& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool put = false;
    if (block != nullptr) {
        memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(block);
        put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!put)
            GlobalFree(block);
    }
    CloseClipboard();
    return put;
}

TEST(LargeText, APasteOver40000CharactersArrivesWhole)
{
    std::wstring text = LongText(48000);
    ASSERT_TRUE(PutOnClipboard(text));
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.Activate());
    PressKeys({ VK_CONTROL }, 'V');
    ASSERT_TRUE(WaitFor([&] { return program.Text().size() == text.size(); }));
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(SavedOnce(program, Utf8(text)));
}

TEST(Instances, TwoClosedInTheSameSecondWithTheSameStartLeaveTwoFiles)
{
    // Closed together, the two saves nearly always fall in one second;
    // a few tries make sure that case is seen.
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        Program first;
        Program second(first, SameDirectory());
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        ASSERT_TRUE(TypeIntoProgram(first, L"Hello one"));
        ASSERT_TRUE(TypeIntoProgram(second, L"Hello two"));

        PostMessageW(first.Window(), WM_CLOSE, 0, 0);
        PostMessageW(second.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(first.WaitForExit(), 0u);
        EXPECT_EQ(second.WaitForExit(), 0u);

        std::vector<std::wstring> saves = first.Saves();
        ASSERT_EQ(saves.size(), 2u);
        std::vector<std::string> texts = { ReadBytes(first.Dir() + saves[0]), ReadBytes(first.Dir() + saves[1]) };
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{ "Hello one", "Hello two" }));

        // Sorted, Hello_<time>.txt comes before Hello_<time>_2.txt.
        std::wstring plain = saves[0].substr(0, saves[0].size() - 4);
        if (saves[1] == plain + L"_2.txt")
            sameSecond = true;
        else
            EXPECT_NE(saves[0].substr(0, 21), saves[1].substr(0, 21)) << "same second, no number";
    }
    EXPECT_TRUE(sameSecond);
}

// A note of 60 lines, each wider than the window, so that every one wraps.
std::string WrappedNote()
{
    std::wstring note;
    for (int line = 10; line < 70; ++line)
        note += std::to_wstring(line) + L" 今日の会議では来週の予定と予算について話し合いました。次回は金曜日です。\r\n";
    return Utf8(note);
}

// The rows of the control's client area, one line high each, that show
// text as a user sees it on the screen: more pixels unlike the background
// than a caret leaves.
int RowsShowingText(HWND edit)
{
    RECT client = {};
    GetClientRect(edit, &client);
    POINT origin = { 0, 0 };
    ClientToScreen(edit, &origin);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return 0;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(size_t(width) * size_t(height));
    GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    const DWORD background = pixels[0] & 0xFFFFFF;
    const int lineHeight = EditCellHeight, caretPixels = 2 * lineHeight;
    int rows = 0;
    for (int top = 0; top + lineHeight <= height; top += lineHeight) {
        int unlike = 0;
        for (int y = top; y < top + lineHeight; ++y)
            for (int x = 0; x < width; ++x)
                unlike += (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF) != background;
        rows += unlike > caretPixels;
    }
    return rows;
}

int FirstVisibleLine(HWND edit)
{
    return int(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
}

// The rows that the control says hold text: its lines from the first
// visible one on, an empty last line aside, as many as it has rows.
int RowsHoldingText(HWND edit)
{
    RECT client = {};
    GetClientRect(edit, &client);
    int rows = client.bottom / EditCellHeight;
    int lines = int(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    LRESULT lastStart = SendMessageW(edit, EM_LINEINDEX, WPARAM(lines - 1), 0);
    if (SendMessageW(edit, EM_LINELENGTH, WPARAM(lastStart), 0) == 0)
        --lines;
    int holding = lines - FirstVisibleLine(edit);
    return holding < 0 ? 0 : holding < rows ? holding : rows;
}

// The screen shows text on as many rows as the control says hold text,
// and that is at least one: a user sees the note.
::testing::AssertionResult ShowsText(HWND edit)
{
    int drawn = 0;
    WaitFor([&] {
        drawn = RowsShowingText(edit);
        return drawn == RowsHoldingText(edit);
    });
    int holding = RowsHoldingText(edit);
    if (drawn == holding && holding > 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen shows text on " << drawn << " rows, the control has it on "
                                         << holding << " (first visible line " << FirstVisibleLine(edit) << " of "
                                         << SendMessageW(edit, EM_GETLINECOUNT, 0, 0) << ")";
}

// The caret's line is on one of the control's whole rows.
::testing::AssertionResult CaretLineInView(HWND edit)
{
    RECT client = {};
    GetClientRect(edit, &client);
    int rows = client.bottom / EditCellHeight;
    int first = FirstVisibleLine(edit);
    int caret = int(SendMessageW(edit, EM_LINEFROMCHAR, WPARAM(-1), 0));
    if (caret >= first && caret < first + rows)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the caret is on line " << caret << " of "
                                         << SendMessageW(edit, EM_GETLINECOUNT, 0, 0) << ", the view shows lines "
                                         << first << " to " << first + rows - 1;
}

struct SizeChangeCase {
    const char* name;
    void (*change)(HWND window);
    bool (*done)(HWND window);
};

bool Restored(HWND window)
{
    return !IsZoomed(window) && !IsIconic(window);
}

bool OuterSizeIs(HWND window, int width, int height)
{
    RECT outer = {};
    GetWindowRect(window, &outer);
    return outer.right - outer.left == width && outer.bottom - outer.top == height;
}

const SizeChangeCase SizeChanges[] = {
    { "maximised", [](HWND w) { ShowWindow(w, SW_MAXIMIZE); }, [](HWND w) { return bool(IsZoomed(w)); } },
    { "maximised, then restored",
      [](HWND w) {
          ShowWindow(w, SW_MAXIMIZE);
          WaitFor([&] { return bool(IsZoomed(w)); });
          ShowWindow(w, SW_RESTORE);
      },
      Restored },
    { "minimised, then restored",
      [](HWND w) {
          ShowWindow(w, SW_MINIMIZE);
          WaitFor([&] { return bool(IsIconic(w)); });
          ShowWindow(w, SW_RESTORE);
      },
      Restored },
    { "made larger", [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER); },
      [](HWND w) { return OuterSizeIs(w, 900, 700); } },
    { "made smaller", [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER); },
      [](HWND w) { return OuterSizeIs(w, 400, 300); } },
};

// The control keeps its first line when it wraps anew: unhelped, a
// maximised window showed nothing at all over a note scrolled to its end,
// and a restored one showed lines far above the caret.
TEST(WindowView, EverySizeChangeShowsTextAndTheCaretLineWithoutAKey)
{
    TempDir inputDir;
    const std::string note = WrappedNote();
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"note.txt", note));
    for (const SizeChangeCase& c : SizeChanges) {
        Program program;
        ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"note.txt"))) << c.name;
        ASSERT_TRUE(program.Activate()) << c.name;
        PressKeys({ VK_CONTROL }, VK_END);
        HWND edit = program.Edit();
        ASSERT_TRUE(WaitFor([&] { return FirstVisibleLine(edit) > 0; })) << c.name << ": Ctrl+End scrolled nothing";
        ASSERT_TRUE(ShowsText(edit)) << c.name << ": before the change";

        c.change(program.Window());
        ASSERT_TRUE(WaitFor([&] { return c.done(program.Window()); })) << c.name;
        EXPECT_TRUE(ShowsText(edit)) << c.name;
        EXPECT_TRUE(CaretLineInView(edit)) << c.name;

        ASSERT_TRUE(program.Activate()) << c.name;
        PressKey(VK_ESCAPE);
        EXPECT_TRUE(SavedOnce(program, note)) << c.name;
    }
}

// A view that was right is left as it was: with the caret at the start,
// the first line stays in view through every change.
TEST(WindowView, AViewAtTheStartDoesNotJump)
{
    TempDir inputDir;
    ASSERT_TRUE(WriteBytes(inputDir.Path() + L"note.txt", WrappedNote()));
    for (const SizeChangeCase& c : SizeChanges) {
        Program program;
        ASSERT_TRUE(program.Start(Quoted(inputDir.Path() + L"note.txt"))) << c.name;
        HWND edit = program.Edit();
        c.change(program.Window());
        ASSERT_TRUE(WaitFor([&] { return c.done(program.Window()); })) << c.name;
        EXPECT_TRUE(ShowsText(edit)) << c.name;
        EXPECT_EQ(FirstVisibleLine(edit), 0) << c.name;
        EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), 0) << c.name << ": the caret moved";
    }
}

} // namespace
