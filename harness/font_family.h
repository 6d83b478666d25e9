// The face a font really draws with.
#pragma once
#include <windows.h>

#include <string>

// The family name in the own 'name' table of the font selected into dc
// (its English one where it has several): the face the system really
// chose, where GetTextFaceW answers with the name that was asked for.
// Empty when the font has no such table.
std::wstring FontFamilyName(HDC dc);
