// Loading a UTF-8 text file into the edit control.
#include "load_text.h"

// The decoder takes a signed 32-bit byte count, so larger files are not
// loaded at all rather than in part.
static const LONGLONG LargestLoadableSize = 0x7FFFFFFF;

// Reads the whole open file and decodes it. The bytes are freed before the
// caller hands the units to the control, so the file is never held three
// times at once.
static WCHAR* ReadTextFile(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > LargestLoadableSize)
        return nullptr;
    DWORD byteCount = DWORD(size.QuadPart);

    // One byte more than the file, so the bytes always end in a zero;
    // whatever a short read leaves unfilled stays zero too.
    char* bytes = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, SIZE_T(byteCount) + 1));
    if (bytes == nullptr)
        return nullptr;
    WCHAR* units = nullptr;
    DWORD bytesRead = 0;
    if (ReadFile(file, bytes, byteCount, &bytesRead, nullptr))
        units = DecodeUtf8(bytes, int(byteCount));
    GlobalFree(bytes);
    return units;
}

void LoadTextFile(HWND editWindow, const WCHAR* path)
{
    // Shared with readers only: a file that someone is writing is not
    // loaded half-written, and nobody can write it while it is read.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    WCHAR* units = ReadTextFile(file);
    CloseHandle(file);

    if (units != nullptr) {
        // The control takes the text up to its first zero unit.
        SetWindowTextW(editWindow, units);
        GlobalFree(units);
    }
}

WCHAR* DecodeUtf8(const char* bytes, int byteCount)
{
    int unitCount = MultiByteToWideChar(CP_UTF8, 0, bytes, byteCount, nullptr, 0);
    if (unitCount <= 0)
        return nullptr;
    WCHAR* units = static_cast<WCHAR*>(GlobalAlloc(GMEM_ZEROINIT, (SIZE_T(unitCount) + 1) * sizeof(WCHAR)));
    if (units != nullptr)
        MultiByteToWideChar(CP_UTF8, 0, bytes, byteCount, units, unitCount);
    return units;
}
