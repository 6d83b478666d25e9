// The benchmark's texts: the "japanese" one holds only characters that the
// program's face has, so that its figures measure Japanese and not Wine's
// font fallback, which the "fallback" text measures on purpose.
#include <gtest/gtest.h>

#include "workload.h"
#include "../window/main_window.h"
#include "test_support.h"

namespace {

TEST(BenchmarkText, CountsEachCharacterTheFaceLacksOnceAndLineBreaksAndTheMarkNever)
{
    HostedWindow host(MainWndProc); // so that the program's own EditFont exists
    ASSERT_NE(EditFont, nullptr);
    FontDc face(EditFont);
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
        FaceCoverage coverage = CoverageOf(face.Get(), c.text);
        EXPECT_EQ(coverage.characters, c.characters) << Utf8(c.text);
        EXPECT_EQ(coverage.lacking, c.lacking) << Utf8(c.text);
    }
}

TEST(BenchmarkText, JapaneseHasEveryCharacterInTheFaceAndTheOthersShowWhatItLacks)
{
    HostedWindow host(MainWndProc);
    ASSERT_NE(EditFont, nullptr);
    FontDc face(EditFont);
    struct Case {
        const char* kind;
        bool lacksSome;
    };
    const Case cases[] = { { "ascii", false }, { "japanese", false }, { "mixed", true }, { "fallback", true } };
    for (const Case& c : cases) {
        std::string bytes = MakeText(c.kind, 256 * 1024);
        ASSERT_GT(bytes.size(), 250u * 1024) << c.kind;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << c.kind;
        FaceCoverage coverage = CoverageOf(face.Get(), Utf16(bytes));
        EXPECT_GT(coverage.characters, 80000) << c.kind;
        if (c.lacksSome)
            EXPECT_GT(coverage.lacking, coverage.characters / 20) << c.kind;
        else
            EXPECT_EQ(coverage.lacking, 0) << c.kind;
    }
}

} // namespace
