// Where the close-time save goes and what the new file is called.
#pragma once
#include <windows.h>

// The directory of the running executable with its final backslash;
// filled once by InitExeDir before any window exists.
extern WCHAR ExeDir[MAX_PATH];

// The edit control that holds the text; set by the main window.
extern HWND EditWindow;

// The units that never stand in a save name.
extern const WCHAR InvalidNameChars[];

// Capacities, counting the terminating zero unit.
const int TitlePrefixCapacity = 16;
const int SaveNameCapacity = 128;

// Fills ExeDir from the path of the running executable.
void InitExeDir();

// Makes the path of the save file from ExeDir, the first five units of
// the text in EditWindow and the local time. False when it does not fit.
bool BuildSaveName(WCHAR savePath[MAX_PATH]);

// --- Plain-data cores ---

// Cuts a module path, as GetModuleFileNameW left it with the count it
// returned, back to its directory and final backslash.
void ExeDirFromModulePath(WCHAR path[MAX_PATH], DWORD count);

// Makes the five-unit TitlePrefix from the first units of a text (up to
// five, zero-terminated when shorter).
void MakeTitlePrefix(const WCHAR* firstUnits, WCHAR titlePrefix[TitlePrefixCapacity]);

// SaveName from a TitlePrefix and a local time: TTTTT_YYYYMMDD_hhmmss.txt.
void MakeSaveName(const WCHAR* titlePrefix, const SYSTEMTIME& time, WCHAR saveName[SaveNameCapacity]);

// ExeDir followed by the save name made from the first units and the time.
// False, with nothing in savePath, when the whole path does not fit.
bool MakeSavePath(const WCHAR* exeDir, const WCHAR* firstUnits, const SYSTEMTIME& time,
                  WCHAR savePath[MAX_PATH]);

// The save path with a copy number before ".txt": ..._hhmmss_2.txt.
// False when it does not fit.
bool NumberSavePath(const WCHAR* savePath, int number, WCHAR numberedPath[MAX_PATH]);
