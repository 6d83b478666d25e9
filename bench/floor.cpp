// The floor: the least a program must do for Talvrin's work, to measure
// Talvrin against. Reads the file named first on its command line in one
// call, converts it, shows it in a multi-line edit control of Talvrin's
// style and font that has its final size from the start; on Esc gets the
// text, converts it and writes it in one call to the file named second.
#include <windows.h>
#include <shellapi.h>

// Shows a file in an edit control and writes the text back out when the window is destroyed.
// WinMain sets OutputPath and FloorEdit before the text is loaded and the window shown, and
// FloorProc and Save read them from there. Esc destroys the window from the message loop, which
// makes FloorProc save and then post the quit message that ends the loop.
static HWND FloorEdit;
static WCHAR OutputPath[MAX_PATH];

static void LoadInto(HWND edit, const WCHAR* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A path that cannot be opened leaves the edit control empty, and the program runs on.
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD size = GetFileSize(file, nullptr);
    char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    DWORD got = 0;
    ReadFile(file, bytes, size, &got, nullptr);
    CloseHandle(file);
    // The byte-order mark is converted like any other character and stays in the text, so Save
    // writes it back. A file of the mark, "a" and CR LF has 6 bytes and gives a count of 4.
    int count = MultiByteToWideChar(CP_UTF8, 0, bytes, int(got), nullptr, 0);
    WCHAR* units = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, (SIZE_T(count) + 1) * 2));
    MultiByteToWideChar(CP_UTF8, 0, bytes, int(got), units, count);
    // Given an explicit length, MultiByteToWideChar adds no terminator, but SetWindowTextW needs
    // one; hence the extra unit allocated above.
    units[count] = 0;
    HeapFree(GetProcessHeap(), 0, bytes);
    SetWindowTextW(edit, units);
    HeapFree(GetProcessHeap(), 0, units);
}

static void Save(HWND edit)
{
    int length = GetWindowTextLengthW(edit);
    // An empty text creates no output file.
    if (length == 0)
        return;
    WCHAR* units = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, (SIZE_T(length) + 1) * 2));
    // The count returned leaves out the terminator, so none reaches the file.
    length = GetWindowTextW(edit, units, length + 1);
    int size = WideCharToMultiByte(CP_UTF8, 0, units, length, nullptr, 0, nullptr, nullptr);
    char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, SIZE_T(size)));
    WideCharToMultiByte(CP_UTF8, 0, units, length, bytes, size, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, units);
    HANDLE file = CreateFileW(OutputPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes, DWORD(size), &written, nullptr);
    CloseHandle(file);
    HeapFree(GetProcessHeap(), 0, bytes);
}

static LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        MoveWindow(FloorEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the edit control still
        // holds its text here.
        Save(FloorEdit);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count > 2)
        lstrcpynW(OutputPath, arguments[2], MAX_PATH);

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = FloorProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"Floor";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"Floor", L"Floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 600, 400,
                                  nullptr, nullptr, instance, nullptr);
    RECT client;
    GetClientRect(window, &client);
    // Created at the client size, the control need not wrap its text again when the window is
    // shown.
    FloorEdit = CreateWindowExW(0, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, 0,
                                0, client.right, client.bottom, window, nullptr, nullptr, nullptr);
    HFONT font = CreateFontW(22, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"MS Gothic");
    // Set before loading, so that the text is laid out in this font only.
    SendMessageW(FloorEdit, WM_SETFONT, WPARAM(font), FALSE);
    if (count > 1)
        LoadInto(FloorEdit, arguments[1]);
    LocalFree(arguments);
    ShowWindow(window, SW_SHOW);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Key messages go to the edit control, not to FloorProc, so Esc is caught before dispatch.
        // DestroyWindow returns only after Save has run.
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE)
            DestroyWindow(window);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(font);
    return 0;
}
