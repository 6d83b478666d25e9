// The program's font and the failure box's, as this platform draws them:
// every Japanese character the program shows has a glyph. Where "MS
// Gothic" is not installed (Wine), the project's commands map it to
// IPAGothic and link the message box's face to it.
#include <gtest/gtest.h>

#include "../storage/save_on_close.h"
#include "../window/main_window.h"
#include "font_family.h"
#include "test_support.h"

namespace {

const wchar_t* const JapaneseSample = L"会議のメモ：来週の予定、資料の確認。ひらがな・カタカナ・漢字";

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A memory device context with a font selected.
class FontDc {
public:
    explicit FontDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)), previous_(SelectObject(dc_, font)) {}
    ~FontDc()
    {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

int Width(HDC dc, const wchar_t* text)
{
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    return size.cx;
}

// The characters of text that the font selected into dc has no glyph for,
// line breaks aside.
std::wstring Missing(HDC dc, const std::wstring& text)
{
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), int(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    std::wstring missing;
    for (size_t i = 0; i < text.size(); ++i)
        if (glyphs[i] == 0xFFFF && text[i] != L'\n')
            missing += text[i];
    return missing;
}

TEST(EditFont, DrawsJapaneseOnA22PixelCellWithFullWidthTwiceHalfWidth)
{
    HostedWindow host(MainWndProc); // so that the program's own EditFont exists
    ASSERT_NE(host.Window(), nullptr);
    ASSERT_NE(EditFont, nullptr);
    FontDc dc(EditFont);

    EXPECT_EQ(Missing(dc.Get(), SaveFailedText), L"") << "the failure text";
    EXPECT_EQ(Missing(dc.Get(), SaveFailedCaption), L"") << "the failure caption";
    EXPECT_EQ(Missing(dc.Get(), JapaneseSample), L"") << "a Japanese sample";

    TEXTMETRICW metrics = {};
    ASSERT_TRUE(GetTextMetricsW(dc.Get(), &metrics));
    EXPECT_EQ(metrics.tmHeight, 22) << "the character cell";
    int half = Width(dc.Get(), L"M"), full = Width(dc.Get(), L"会");
    EXPECT_GT(half, 0);
    EXPECT_EQ(full, 2 * half);
    EXPECT_EQ(Width(dc.Get(), L"il"), Width(dc.Get(), L"MW")) << "fixed pitch";

    EXPECT_EQ(FontFamilyName(dc.Get()), UnderWine() ? L"IPAGothic" : L"MS Gothic");
}

// The pixels that text leaves, black on white, in the font of dc.
std::string Drawn(HDC dc, const std::wstring& text)
{
    const int width = 64, height = 32;
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT whole = { 0, 0, width, height };
    FillRect(dc, &whole, HBRUSH(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 0, 0, text.c_str(), int(text.size()));
    SelectObject(dc, previous);
    std::string bits(size_t(width / 8 * height), '\0');
    GetBitmapBits(bitmap, LONG(bits.size()), &bits[0]);
    DeleteObject(bitmap);
    return bits;
}

TEST(FailureBoxFont, DrawsEveryCharacterOfTheTextAndCaption)
{
    // The box's text is drawn in the system's message font, through any
    // font it links to for characters it lacks.
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    ASSERT_NE(font, nullptr);
    {
        FontDc dc(font);
        // A noncharacter, which no face has: what a missing glyph looks like.
        const std::string missingGlyph = Drawn(dc.Get(), L"\uFFFF");
        std::wstring boxes;
        for (const wchar_t* text : { SaveFailedText, SaveFailedCaption })
            for (const wchar_t* at = text; *at != 0; ++at)
                if (*at != L'\n' && Drawn(dc.Get(), std::wstring(1, *at)) == missingGlyph)
                    boxes += *at;
        EXPECT_EQ(boxes, L"") << "drawn as a missing glyph in " << Utf8(metrics.lfMessageFont.lfFaceName);
    }
    DeleteObject(font);
}

} // namespace
