#include "font_family.h"

#include <vector>

// The 'name' table as GetFontData takes its tag.
static const DWORD NameTable = 0x656D616E;

static unsigned BigEndian16(const unsigned char* at)
{
    return unsigned(at[0]) << 8 | at[1];
}

std::wstring FontFamilyName(HDC dc)
{
    DWORD size = GetFontData(dc, NameTable, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 6)
        return std::wstring();
    std::vector<unsigned char> table(size);
    if (GetFontData(dc, NameTable, 0, table.data(), size) != size)
        return std::wstring();

    // A header of count and string offset, then records of 12 bytes:
    // platform, encoding, language, name, length, offset.
    unsigned count = BigEndian16(&table[2]), strings = BigEndian16(&table[4]);
    std::wstring family;
    for (unsigned i = 0; i < count && 6 + 12 * (i + 1) <= size; ++i) {
        const unsigned char* record = &table[6 + 12 * i];
        unsigned platform = BigEndian16(record), language = BigEndian16(record + 4), nameId = BigEndian16(record + 6);
        unsigned length = BigEndian16(record + 8), offset = BigEndian16(record + 10);
        // Family names (1) of the Windows platform (3), in UTF-16 big-endian.
        if (platform != 3 || nameId != 1 || strings + offset + length > size)
            continue;
        std::wstring name;
        for (unsigned at = 0; at + 1 < length; at += 2)
            name += wchar_t(BigEndian16(&table[strings + offset + at]));
        if (language == 0x409)
            return name;
        if (family.empty())
            family = name;
    }
    return family;
}
