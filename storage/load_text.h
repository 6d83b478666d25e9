// Loading a UTF-8 text file into the edit control.
#pragma once
#include <windows.h>

// Makes the whole file at path the text of editWindow. A file that cannot
// be opened, is empty, is 2 GiB or larger or cannot be read leaves the
// control as it was; nothing is reported.
void LoadTextFile(HWND editWindow, const WCHAR* path);

// --- Plain-data core ---

// Decodes byteCount bytes of UTF-8 into a new zero-filled block from the
// global heap, ended by a zero unit; ill-formed bytes become U+FFFD. Null
// when there is nothing to decode or no memory. The caller frees it.
WCHAR* DecodeUtf8(const char* bytes, int byteCount);
