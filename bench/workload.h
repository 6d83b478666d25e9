// The benchmark's generated texts, and how many of their characters a face
// lacks.
#pragma once
#include <windows.h>

#include <string>

// True for the kinds that MakeText knows: ascii, japanese, mixed, fallback.
bool IsTextKind(const std::string& kind);

// UTF-8 text of a kind, at most size bytes of whole lines of about 70
// columns ended by CR LF, a byte-order mark first. The same kind and size
// always give the same bytes.
std::string MakeText(const std::string& kind, size_t size);

// The characters of a text that the font selected into dc can draw and
// cannot. Line breaks and the byte-order mark, which draw nothing, are not
// counted; a surrogate pair counts as one character.
struct FaceCoverage {
    long characters = 0;
    long lacking = 0;
};
FaceCoverage CoverageOf(HDC dc, const std::wstring& text);
