// Where the close-time save goes and what the new file is called.
#include "save_name.h"

#include <string.h>
#include <wchar.h>

WCHAR ExeDir[MAX_PATH];
HWND EditWindow;

const WCHAR InvalidNameChars[] = L"\\/:*?\"<>|";

static const WCHAR SaveNameFormat[] = L"%s_%04d%02d%02d_%02d%02d%02d.txt";
static const int TitlePrefixLength = 5;

void InitExeDir()
{
    DWORD count = GetModuleFileNameW(nullptr, ExeDir, MAX_PATH);
    ExeDirFromModulePath(ExeDir, count);
}

void ExeDirFromModulePath(WCHAR path[MAX_PATH], DWORD count)
{
    // A count of the whole buffer means the path was cut, and cutting it
    // back to a backslash would name some other directory. It stays whole
    // instead: 259 units leave no room for a save name, so every save
    // reports its failure rather than write somewhere unexpected.
    if (count >= MAX_PATH) {
        path[MAX_PATH - 1] = 0;
        return;
    }
    for (int i = lstrlenW(path); i > 0; --i) {
        if (path[i - 1] == L'\\') {
            path[i] = 0;
            return;
        }
    }
}

bool BuildSaveName(WCHAR savePath[MAX_PATH])
{
    WCHAR firstUnits[TitlePrefixCapacity];
    memset(firstUnits, 0, sizeof firstUnits);

    // The time is taken once, before the text is read.
    SYSTEMTIME now;
    GetLocalTime(&now);
    GetWindowTextW(EditWindow, firstUnits, TitlePrefixLength + 1);

    return MakeSavePath(ExeDir, firstUnits, now, savePath);
}

// Compares the first three units of a stem with a device name in capitals,
// ignoring the case of ASCII letters.
static bool StemStartsWith(const WCHAR* stem, const WCHAR* name)
{
    for (int i = 0; i < 3; ++i) {
        WCHAR unit = stem[i];
        if (unit >= L'a' && unit <= L'z')
            unit = WCHAR(unit - L'a' + L'A');
        if (unit != name[i])
            return false;
    }
    return true;
}

// True for a name stem that Win32 opens as a device: CON, PRN, AUX, NUL,
// and COM or LPT followed by a digit or a superscript one, two or three.
static bool IsDeviceStem(const WCHAR* stem, int length)
{
    static const WCHAR* const plainDevices[] = { L"CON", L"PRN", L"AUX", L"NUL" };
    static const WCHAR* const numberedDevices[] = { L"COM", L"LPT" };
    static const WCHAR deviceNumbers[] = L"0123456789\u00B9\u00B2\u00B3";

    if (length == 3) {
        for (const WCHAR* name : plainDevices)
            if (StemStartsWith(stem, name))
                return true;
    } else if (length == 4 && wcschr(deviceNumbers, stem[3]) != nullptr) {
        for (const WCHAR* name : numberedDevices)
            if (StemStartsWith(stem, name))
                return true;
    }
    return false;
}

static bool IsHighSurrogate(WCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

static bool IsLowSurrogate(WCHAR unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void MakeTitlePrefix(const WCHAR* firstUnits, WCHAR titlePrefix[TitlePrefixCapacity])
{
    // Positions past the end of a short text read as zero and so become
    // underscores: the prefix is always five units.
    memset(titlePrefix, 0, TitlePrefixCapacity * sizeof(WCHAR));
    for (int i = 0; i < TitlePrefixLength && firstUnits[i] != 0; ++i)
        titlePrefix[i] = firstUnits[i];

    for (int i = 0; i < TitlePrefixLength; ++i) {
        WCHAR unit = titlePrefix[i];
        if (IsHighSurrogate(unit) && i + 1 < TitlePrefixLength && IsLowSurrogate(titlePrefix[i + 1])) {
            ++i; // a whole pair stays
            continue;
        }
        // Control units first, so the set's own terminator is never matched.
        // Half of a surrogate pair cannot be carried into a file name.
        if (unit < 0x20 || IsHighSurrogate(unit) || IsLowSurrogate(unit) || wcschr(InvalidNameChars, unit) != nullptr)
            titlePrefix[i] = L'_';
    }

    // A name whose part before the first dot, trailing spaces aside, is a
    // device name would write to that device and leave no file.
    const WCHAR* dot = wcschr(titlePrefix, L'.');
    if (dot != nullptr) {
        int stemLength = int(dot - titlePrefix);
        while (stemLength > 0 && titlePrefix[stemLength - 1] == L' ')
            --stemLength;
        if (IsDeviceStem(titlePrefix, stemLength))
            titlePrefix[dot - titlePrefix] = L'_';
    }
}

void MakeSaveName(const WCHAR* titlePrefix, const SYSTEMTIME& time, WCHAR saveName[SaveNameCapacity])
{
    // Minimum widths: any six 16-bit fields fit in 128 units.
    wsprintfW(saveName, SaveNameFormat, titlePrefix, int(time.wYear), int(time.wMonth), int(time.wDay),
              int(time.wHour), int(time.wMinute), int(time.wSecond));
}

bool MakeSavePath(const WCHAR* exeDir, const WCHAR* firstUnits, const SYSTEMTIME& time,
                  WCHAR savePath[MAX_PATH])
{
    WCHAR titlePrefix[TitlePrefixCapacity];
    WCHAR saveName[SaveNameCapacity];
    MakeTitlePrefix(firstUnits, titlePrefix);
    MakeSaveName(titlePrefix, time, saveName);

    savePath[0] = 0;
    if (lstrlenW(exeDir) + lstrlenW(saveName) >= MAX_PATH)
        return false;
    // ExeDir already ends in its backslash.
    lstrcpyW(savePath, exeDir);
    lstrcatW(savePath, saveName);
    return true;
}

bool NumberSavePath(const WCHAR* savePath, int number, WCHAR numberedPath[MAX_PATH])
{
    static const int extensionLength = 4; // ".txt"
    WCHAR ending[16];
    int stemLength = lstrlenW(savePath) - extensionLength;
    int endingLength = wsprintfW(ending, L"_%d.txt", number);

    numberedPath[0] = 0;
    if (stemLength < 0 || stemLength + endingLength >= MAX_PATH)
        return false;
    lstrcpynW(numberedPath, savePath, stemLength + 1);
    lstrcatW(numberedPath, ending);
    return true;
}
