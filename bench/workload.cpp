// The benchmark's generated texts, and how many of their characters a face
// lacks.
#include "workload.h"

#include <algorithm>
#include <vector>

// ---- Texts ----

static unsigned NextRandom(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

static void AppendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | codePoint >> 6);
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | codePoint >> 12);
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | codePoint >> 18);
        out += char(0x80 | (codePoint >> 12 & 0x3F));
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// The kanji of everyday Japanese text: the 2,965 of JIS X 0208 level 1
// (rows 16 to 47), decoded from their Shift-JIS codes with code page 932.
static std::vector<unsigned> LevelOneKanji()
{
    std::vector<unsigned> kanji;
    for (int row = 16; row <= 47; ++row) {
        int lastCell = row == 47 ? 51 : 94;
        for (int cell = 1; cell <= lastCell; ++cell) {
            char bytes[2];
            bytes[0] = char((row + 0x101) / 2);
            int second = row % 2 == 1 ? cell + 0x3F : cell + 0x9E;
            if (row % 2 == 1 && second >= 0x7F)
                ++second; // 0x7F is no trail byte
            bytes[1] = char(second);
            WCHAR unit = 0;
            if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, 2, &unit, 1) == 1)
                kanji.push_back(unit);
        }
    }
    return kanji;
}

bool IsTextKind(const std::string& kind)
{
    return kind == "ascii" || kind == "japanese" || kind == "mixed" || kind == "fallback";
}

// ascii: English words. japanese: hiragana and level-one kanji, with a
// space now and then. mixed: the same with Latin letters and emoji, which
// the program's face does not have. fallback: hiragana and the first
// 2,000 code points of the CJK block in code-point order, many of them
// rare characters that the face does not have; Wine draws every run of
// text holding one through font fallback, and this text measures that.
std::string MakeText(const std::string& kind, size_t size)
{
    static const char* const words[] = { "the",   "editor", "keeps", "every", "line",  "of",   "text",
                                          "as",    "it",     "was",   "typed", "and",   "saves", "whole",
                                          "files", "beside", "its",   "own",   "program" };
    const std::vector<unsigned> kanji = kind == "ascii" || kind == "fallback" ? std::vector<unsigned>() : LevelOneKanji();
    std::string text = "\xEF\xBB\xBF";
    unsigned state = 12345;
    while (text.size() < size) {
        std::string line;
        int columns = 0;
        while (columns < 70) {
            unsigned pick = NextRandom(state);
            if (kind == "ascii") {
                std::string word = words[pick % 19];
                line += word + " ";
                columns += int(word.size()) + 1;
                continue;
            }
            // Three bytes each, two columns.
            unsigned codePoint = 0x3041 + pick % 83; // hiragana
            if (pick % 3 == 0)
                codePoint = kind == "fallback" ? 0x4E00 + pick % 2000 : kanji[pick % kanji.size()];
            if (kind == "mixed" && pick % 4 == 1)
                codePoint = 0x1F600 + pick % 80; // four bytes, two units
            else if (kind == "mixed" && pick % 4 == 2)
                codePoint = 'a' + pick % 26;
            AppendUtf8(line, codePoint);
            columns += codePoint < 0x80 ? 1 : 2;
            if (pick % 9 == 0) {
                line += ' ';
                ++columns;
            }
        }
        text += line + "\r\n";
    }
    // Cut back to whole lines within the size.
    size_t end = text.rfind("\r\n", size - 2);
    return text.substr(0, end + 2);
}

// ---- What a face lacks ----

static unsigned BigEndian(const std::string& data, size_t at, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | unsigned(static_cast<unsigned char>(data[at + size_t(i)]));
    return value;
}

// The character groups of the font's format-12 character map, which holds
// the characters beyond the Basic Multilingual Plane: GetGlyphIndicesW
// looks up single UTF-16 units only. Empty when the font has none.
struct CharacterGroup {
    unsigned first, last;
};

static std::vector<CharacterGroup> FullCharacterMap(HDC dc)
{
    const DWORD cmapTag = 'c' | 'm' << 8 | 'a' << 16 | DWORD('p') << 24;
    std::vector<CharacterGroup> groups;
    DWORD size = GetFontData(dc, cmapTag, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 4)
        return groups;
    std::string cmap(size, '\0');
    GetFontData(dc, cmapTag, 0, &cmap[0], size);

    unsigned tables = BigEndian(cmap, 2, 2);
    for (unsigned table = 0; table < tables && 4 + table * 8 + 8 <= size; ++table) {
        size_t record = 4 + table * 8;
        unsigned offset = BigEndian(cmap, record + 4, 4);
        if (offset + 16 > size || BigEndian(cmap, offset, 2) != 12)
            continue;
        unsigned count = BigEndian(cmap, offset + 12, 4);
        for (unsigned group = 0; group < count && offset + 16 + group * 12 + 12 <= size; ++group) {
            size_t at = offset + 16 + group * 12;
            groups.push_back({ BigEndian(cmap, at, 4), BigEndian(cmap, at + 4, 4) });
        }
        break;
    }
    std::sort(groups.begin(), groups.end(),
              [](const CharacterGroup& a, const CharacterGroup& b) { return a.first < b.first; });
    return groups;
}

static bool InGroups(const std::vector<CharacterGroup>& groups, unsigned codePoint)
{
    auto after = std::upper_bound(groups.begin(), groups.end(), codePoint,
                                  [](unsigned point, const CharacterGroup& group) { return point < group.first; });
    return after != groups.begin() && codePoint <= (after - 1)->last;
}

FaceCoverage CoverageOf(HDC dc, const std::wstring& text)
{
    FaceCoverage coverage;
    if (text.empty())
        return coverage;
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), int(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    const std::vector<CharacterGroup> beyondTheBmp = FullCharacterMap(dc);

    for (size_t i = 0; i < text.size(); ++i) {
        WCHAR unit = text[i];
        if (unit == L'\r' || unit == L'\n' || unit == 0xFEFF)
            continue;
        ++coverage.characters;
        bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] <= 0xDFFF;
        if (pair) {
            unsigned codePoint = 0x10000 + (unsigned(unit - 0xD800) << 10) + unsigned(text[i + 1] - 0xDC00);
            if (!InGroups(beyondTheBmp, codePoint))
                ++coverage.lacking;
            ++i;
        } else if (glyphs[i] == 0xFFFF) {
            ++coverage.lacking;
        }
    }
    return coverage;
}
