// The benchmark's texts: the "japanese" one holds only characters that the
// program's face has, so that its figures measure Japanese and not Wine's
// font fallback, which the "fallback" text measures on purpose.
#include <gtest/gtest.h>

#include "../bench/workload.h"
#include "test_support.h"

namespace {

// A memory DC with the program's font selected, for the face's own answers.
class ProgramFaceDc {
public:
    ProgramFaceDc()
    {
        font_ = CreateFontW(22, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"MS Gothic");
        dc_ = CreateCompatibleDC(nullptr);
        previous_ = SelectObject(dc_, font_);
    }
    ~ProgramFaceDc()
    {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(font_);
    }
    ProgramFaceDc(const ProgramFaceDc&) = delete;
    ProgramFaceDc& operator=(const ProgramFaceDc&) = delete;
    HDC Dc() const { return dc_; }

private:
    HFONT font_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

TEST(BenchmarkText, CountsEachCharacterTheFaceLacksOnceAndLineBreaksAndTheMarkNever)
{
    ProgramFaceDc face;
    struct Case {
        const wchar_t* text;
        long characters, lacking;
    };
    const Case cases[] = {
        { L"", 0, 0 },
        { L"\uFEFF\r\n", 0, 0 },
        { L"a \u65E5\u3042", 4, 0 },
        { L"a\U0001F600b", 3, 1 },       // a surrogate pair is one character
        { L"\xD83D" L"a", 2, 1 },        // a lone surrogate draws nothing
        { L"\u4E04\u4E00\r\n", 2, 1 },   // U+4E04, a rare Han character, is not in the face
    };
    for (const Case& c : cases) {
        FaceCoverage coverage = CoverageOf(face.Dc(), c.text);
        EXPECT_EQ(coverage.characters, c.characters) << Utf8(c.text);
        EXPECT_EQ(coverage.lacking, c.lacking) << Utf8(c.text);
    }
}

TEST(BenchmarkText, JapaneseHasEveryCharacterInTheFaceAndTheOthersShowWhatItLacks)
{
    ProgramFaceDc face;
    struct Case {
        const char* kind;
        bool lacksSome;
    };
    const Case cases[] = { { "ascii", false }, { "japanese", false }, { "mixed", true }, { "fallback", true } };
    for (const Case& c : cases) {
        std::string bytes = MakeText(c.kind, 256 * 1024);
        ASSERT_GT(bytes.size(), 250u * 1024) << c.kind;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << c.kind;
        FaceCoverage coverage = CoverageOf(face.Dc(), Utf16(bytes));
        EXPECT_GT(coverage.characters, 80000) << c.kind;
        if (c.lacksSome)
            EXPECT_GT(coverage.lacking, coverage.characters / 20) << c.kind;
        else
            EXPECT_EQ(coverage.lacking, 0) << c.kind;
    }
}

} // namespace
