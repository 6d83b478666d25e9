/*
 * Gives tests disposable surroundings (directories, hidden windows, fonts) and ways to observe
 * text, save names and message boxes. Constructors acquire Win32 resources and destructors release
 * them, so scope decides how long each lasts. A box travels from a background sweep over the
 * top-level windows, through a reader that turns its child controls into plain data, to a list
 * handed over once the thread has ended. The editor fixture shares the global EditWindow with the
 * storage code, which makes its lifetime matter to whatever else uses that handle.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../storage/save_name.h"
#include "../window/edit_control.h"

TempDir::TempDir()
{
    WCHAR base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter;
    // CreateDirectoryW fails on a name that already exists, so a leftover directory with the same
    // process ID just moves the loop on to the next number. The static counter keeps several
    // objects of one process apart.
    for (;;) {
        WCHAR name[MAX_PATH];
        wsprintfW(name, L"%stalvrin-%lu-%u\\", base, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(name, nullptr)) {
            path_ = name;
            return;
        }
    }
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

std::wstring TestProgramDir()
{
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    // Keeps everything through the last backslash: C:\t\a.exe gives C:\t\. Without a backslash,
    // npos + 1 wraps to 0 and the result is empty.
    return dir.substr(0, dir.rfind(L'\\') + 1);
}

// FILETIME counts units of 100 ns, so dividing by 10000000 leaves whole seconds since 1601 and
// drops the milliseconds.
static ULONGLONG Seconds(const SYSTEMTIME& time)
{
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    return ((ULONGLONG(file.dwHighDateTime) << 32) | file.dwLowDateTime) / 10000000;
}

ULONGLONG LocalSeconds()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return Seconds(now);
}

// Turns each second back into calendar fields and has MakeSavePath build the name, so the tests
// follow the program's own naming. Both ends are included: 100 to 102 gives three names, 100 to
// 100 one, and a first later than last none.
std::vector<std::wstring> SaveNamesBetween(const wchar_t* firstUnits, ULONGLONG first, ULONGLONG last,
                                           const std::wstring& ending)
{
    std::vector<std::wstring> names;
    for (ULONGLONG second = first; second <= last; ++second) {
        ULONGLONG ticks = second * 10000000;
        FILETIME file = { DWORD(ticks), DWORD(ticks >> 32) };
        SYSTEMTIME time;
        FileTimeToSystemTime(&file, &time);
        WCHAR path[MAX_PATH];
        MakeSavePath(L"", firstUnits, time, path);
        std::wstring name = path;
        // The last four units, the length of ".txt", give way to the requested ending.
        names.push_back(name.substr(0, name.size() - 4) + ending);
    }
    return names;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first call measures and the second fills. Passing the length explicitly keeps embedded nulls
// and leaves the terminator out of the count; empty text gives size 0 and an empty string.
std::string Utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::wstring Utf16(const std::string& bytes)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), &text[0], size);
    return text;
}

// Two digits a byte with single spaces between: "\r\n" gives 0D 0A. The loop variable is unsigned
// because a negative char would index before the digit table.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

const wchar_t* const MarksBeginningARun[3] = {
    L"\u2DF9",             // a Cyrillic combining mark alone
    L"\u65E5\u672C\u2DF9", // the same after two kanji
    L"x \u0483",           // another one after a letter and a space
};

TestEditor::TestEditor()
{
    // A hidden frame: a child edit control needs a parent, and a hidden
    // one keeps the tests off the screen.
    frame_ = CreateWindowExW(0, L"STATIC", L"test frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                             nullptr, nullptr, nullptr);
    // The program's own control and font (Wine's edit control has crashed
    // on some texts in the default system font).
    font_ = CreateEditFont(EditCellHeight);
    edit_ = CreateEditControl(frame_, font_);
    // The destructor sets this global to null instead of restoring an earlier value, so two
    // editors must not overlap in time.
    EditWindow = edit_;
}

TestEditor::~TestEditor()
{
    EditWindow = nullptr;
    // Destroying the frame destroys its child control too; the font goes afterwards, when no
    // control uses it any more.
    DestroyWindow(frame_);
    DeleteObject(font_);
}

void TestEditor::SetText(const std::wstring& text)
{
    SetWindowTextW(edit_, text.c_str());
}

std::wstring TestEditor::Text() const
{
    int length = GetWindowTextLengthW(edit_);
    // One extra unit leaves room for the terminator that GetWindowTextW writes; the resize then
    // cuts it off. "ab" takes a buffer of 3 and ends at length 2.
    std::wstring text(size_t(length) + 1, L'\0');
    int copied = GetWindowTextW(edit_, &text[0], length + 1);
    text.resize(size_t(copied));
    return text;
}

// Keeps the className pointer, not a copy, and the destructor uses it again, so the string must
// outlive the object. If registration fails, window_ stays null.
HostedWindow::HostedWindow(WNDPROC procedure, const wchar_t* className) : className_(className)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassW(&windowClass) != 0)
        window_ = CreateWindowExW(0, className, MainWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 600,
                                  400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HostedWindow::~HostedWindow()
{
    // A test may have closed the window itself, in which case only the quit message and the class
    // remain to be cleared.
    if (IsWindow(window_)) {
        SetWindowTextW(EditWindow, L"");
        DestroyWindow(window_);
    }
    MSG quit;
    // A WM_QUIT left in the queue would end the next message loop run on this thread.
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    // Must follow the window's destruction, since a class with a live window cannot be
    // unregistered, and a later host could not register the same name.
    UnregisterClassW(className_, GetModuleHandleW(nullptr));
}

// Asks the window itself, so that it works for a control of another
// thread or process too.
static std::wstring WindowText(HWND window)
{
    WCHAR text[1024] = {};
    DWORD_PTR copied = 0;
    // Waits at most 5000 ms, so a hung window cannot stall the watcher; the zeroed buffer then
    // yields an empty string. Longer texts are cut to 1023 units.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

static std::wstring ClassName(HWND window)
{
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The pixels of a bitmap as 32-bit rows.
static std::string BitmapBits(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::string pixels(size_t(width) * size_t(height) * 4, '\0');
    GetDIBits(dc, bitmap, 0, UINT(height), &pixels[0], &format, DIB_RGB_COLORS);
    // Clears bytes 3, 7, 11 and so on, the fourth of each pixel, which carries no colour but would
    // upset the byte comparison.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0; // no alpha on the screen
    return pixels;
}

// Whether an icon control of another process shows this icon: its handle
// means nothing here, so what the screen shows is compared with the icon
// drawn here on the same background.
static bool ShowsIcon(HWND control, HICON icon)
{
    UpdateWindow(GetParent(control));
    RECT rect = {};
    GetWindowRect(control, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP shown = CreateCompatibleBitmap(screen, width, height);
    HBITMAP drawn = CreateCompatibleBitmap(screen, width, height);

    HGDIOBJ previous = SelectObject(memory, shown);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // Takes the top left pixel as the background, which relies on the icon being transparent in
    // that corner.
    COLORREF background = GetPixel(memory, 0, 0);

    SelectObject(memory, drawn);
    HBRUSH brush = CreateSolidBrush(background);
    RECT whole = { 0, 0, width, height };
    FillRect(memory, &whole, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    // GetDIBits requires that the bitmap not be selected into a device context, so both must be
    // out before the comparison.
    SelectObject(memory, previous);

    bool same = BitmapBits(memory, shown, width, height) == BitmapBits(memory, drawn, width, height);
    DeleteObject(shown);
    DeleteObject(drawn);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return same;
}

// Reads what a message box shows.
static BoxSeen ReadBox(HWND box)
{
    BoxSeen seen;
    WCHAR caption[256] = {};
    GetWindowTextW(box, caption, 256);
    seen.caption = caption;
    seen.owner = GetWindow(box, GW_OWNER);
    seen.topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // A shared system icon: within one process the handles can be compared directly, and it must
    // not be destroyed here.
    HICON errorIcon = LoadIconW(nullptr, IDI_ERROR);
    DWORD boxProcess = 0;
    GetWindowThreadProcessId(box, &boxProcess);
    bool ownProcess = boxProcess == GetCurrentProcessId();
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        std::wstring className = ClassName(child);
        if (className == L"Button") {
            seen.buttons.push_back(WindowText(child));
            if (GetDlgCtrlID(child) == IDOK)
                seen.okButton = true;
        } else if (className == L"Static") {
            LONG style = GetWindowLongW(child, GWL_STYLE);
            if ((style & SS_TYPEMASK) == SS_ICON)
                seen.errorIcon = ownProcess ? HICON(SendMessageW(child, STM_GETICON, 0, 0)) == errorIcon
                                            : ShowsIcon(child, errorIcon);
            else if (GetDlgCtrlID(child) == 0xFFFF)
                seen.text = WindowText(child);
        }
    }
    return seen;
}

// The thread starts in the initializer list. thread_ is declared last in the class, so every
// member Watch uses already exists by then.
BoxWatcher::BoxWatcher(DWORD processId, std::function<void()> whileShown)
    : processId_(processId), whileShown_(std::move(whileShown)), thread_([this] { Watch(); })
{
}

BoxWatcher::~BoxWatcher()
{
    Stop();
}

// seen_ has no lock: it is read only after the join. A sweep in progress finishes first. A second
// call, such as the destructor's, skips the join and returns the same list. whileShown must not
// call this, as the thread would be joining itself.
std::vector<BoxSeen> BoxWatcher::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    return seen_;
}

struct BoxSearch {
    DWORD processId;
    std::vector<HWND> boxes;
};

static BOOL CALLBACK CollectBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // #32770 is the system's window class for dialogs, message boxes included.
    if (owner == search->processId && IsWindowVisible(window) && ClassName(window) == L"#32770")
        search->boxes.push_back(window);
    return TRUE;
}

void BoxWatcher::Watch()
{
    // The click is only posted, so a box can still be up at the next sweep; remembering its handle
    // keeps it from being recorded twice.
    std::set<HWND> dismissed;
    while (!stop_) {
        BoxSearch search{ processId_, {} };
        EnumWindows(CollectBox, LPARAM(&search));
        for (HWND box : search.boxes) {
            if (dismissed.count(box))
                continue;
            // Reading comes before the click, while the box still has its controls.
            seen_.push_back(ReadBox(box));
            dismissed.insert(box);
            if (whileShown_)
                whileShown_();
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(box, IDOK)));
        }
        Sleep(20);
    }
}

const wchar_t* const ExpectedFailureText = L"ファイルを保存できませんでした。\n"
                                           L"書き込み権限のある場所に移動して使用してください。";
const wchar_t* const ExpectedFailureCaption = L"保存エラー";

void ExpectTheFailureBox(const std::vector<BoxSeen>& boxes)
{
    // A failed ASSERT leaves this function, which protects boxes[0] from an empty list, but the
    // calling test carries on.
    ASSERT_EQ(boxes.size(), 1u);
    const BoxSeen& box = boxes[0];
    EXPECT_EQ(box.caption, ExpectedFailureCaption);
    EXPECT_EQ(box.text, ExpectedFailureText);
    EXPECT_EQ(box.owner, nullptr);
    // MB_SYSTEMMODAL gives a message box the WS_EX_TOPMOST style, which is what can be seen from
    // outside.
    EXPECT_TRUE(box.topmost) << "system-modal";
    EXPECT_TRUE(box.errorIcon);
    EXPECT_EQ(box.buttons.size(), 1u);
    EXPECT_TRUE(box.okButton);
}
