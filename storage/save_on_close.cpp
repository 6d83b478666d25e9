// The close-time save: the whole text, as UTF-8, to a new file in ExeDir.
#include "save_on_close.h"

#include "save_name.h"

const WCHAR SaveFailedText[] = L"ファイルを保存できませんでした。\n"
                               L"書き込み権限のある場所に移動して使用してください。";
const WCHAR SaveFailedCaption[] = L"保存エラー";

// How many names one save tries: the plain name, then _2 up to _99.
static const int LastCopyNumber = 99;

static HANDLE CreateNewFile(const WCHAR* path)
{
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
}

static bool NameTaken(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Creates the save file at savePath or, when an earlier save holds that
// name, at the first free numbered name beside it. An earlier save is
// never replaced.
static HANDLE CreateSaveFile(const WCHAR* savePath)
{
    HANDLE file = CreateNewFile(savePath);
    for (int number = 2; file == INVALID_HANDLE_VALUE && number <= LastCopyNumber; ++number) {
        WCHAR numberedPath[MAX_PATH];
        if (!NameTaken(GetLastError()) || !NumberSavePath(savePath, number, numberedPath))
            break;
        file = CreateNewFile(numberedPath);
    }
    return file;
}

// Writes the length units of EditWindow's text to file as UTF-8. False
// when any of it could not be had, encoded or written.
static bool WriteText(HANDLE file, int length)
{
    // The edit control holds at most 0x7FFFFFFE units, so length + 1 fits.
    WCHAR* units = static_cast<WCHAR*>(GlobalAlloc(GMEM_ZEROINIT, (SIZE_T(length) + 1) * sizeof(WCHAR)));
    if (units == nullptr)
        return false;

    bool written = false;
    // Only what was really copied is encoded: a length reported too long
    // must not put zero bytes into the file.
    int copied = GetWindowTextW(EditWindow, units, length + 1);
    int byteCount = 0;
    char* bytes = EncodeUtf8(units, copied, &byteCount);
    if (bytes != nullptr) {
        DWORD bytesWritten = 0;
        written = WriteFile(file, bytes, DWORD(byteCount), &bytesWritten, nullptr)
                  && bytesWritten == DWORD(byteCount);
        GlobalFree(bytes);
    }
    GlobalFree(units);
    return written;
}

void SaveOnClose()
{
    int length = GetWindowTextLengthW(EditWindow);
    if (length <= 0)
        return;

    WCHAR savePath[MAX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (BuildSaveName(savePath))
        file = CreateSaveFile(savePath);

    bool saved = false;
    if (file != INVALID_HANDLE_VALUE) {
        // Whatever a failed write left stays on disk.
        saved = WriteText(file, length);
        CloseHandle(file);
    }
    if (!saved)
        MessageBoxW(nullptr, SaveFailedText, SaveFailedCaption, MB_SYSTEMMODAL | MB_ICONERROR | MB_OK);
}

char* EncodeUtf8(const WCHAR* units, int unitCount, int* byteCount)
{
    *byteCount = WideCharToMultiByte(CP_UTF8, 0, units, unitCount, nullptr, 0, nullptr, nullptr);
    if (*byteCount <= 0)
        return nullptr;
    char* bytes = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, SIZE_T(*byteCount)));
    if (bytes != nullptr)
        WideCharToMultiByte(CP_UTF8, 0, units, unitCount, bytes, *byteCount, nullptr, nullptr);
    return bytes;
}
