// The program's font and the failure box's, as this platform draws them:
// "MS Gothic"'s grid, and a glyph for every character the program shows.
// Where "MS Gothic" is not installed (Wine), the project's commands map it
// to BIZ UDGothic, link the message box's face to it, and let Wine see no
// other font of the machine.
#include <gtest/gtest.h>

#include <set>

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

// The pixels that text leaves, black on white, in the font of dc, in a
// bitmap of width by height.
std::string Drawn(HDC dc, const std::wstring& text, int width = 64, int height = 32)
{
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

TEST(EditFont, HasTheGridOfMsGothicAndDrawsJapaneseAndEveryPrintableAsciiCharacter)
{
    HostedWindow host(MainWndProc); // so that the program's own EditFont exists
    ASSERT_NE(host.Window(), nullptr);
    ASSERT_NE(EditFont, nullptr);
    FontDc dc(EditFont);
    EXPECT_EQ(FontFamilyName(dc.Get()), UnderWine() ? L"BIZ UDGothic" : L"MS Gothic");

    // "MS Gothic" at a 22-pixel cell: lines wrap where they do on Windows.
    TEXTMETRICW metrics = {};
    ASSERT_TRUE(GetTextMetricsW(dc.Get(), &metrics));
    EXPECT_EQ(metrics.tmHeight, 22) << "the character cell";
    EXPECT_EQ(metrics.tmAscent, 19);
    EXPECT_EQ(metrics.tmDescent, 3);
    EXPECT_EQ(Width(dc.Get(), L"M"), 11) << "half width";
    EXPECT_EQ(Width(dc.Get(), L"会"), 22) << "full width";
    EXPECT_EQ(Width(dc.Get(), L"il"), Width(dc.Get(), L"MW")) << "fixed pitch";

    EXPECT_EQ(Missing(dc.Get(), SaveFailedText), L"") << "the failure text";
    EXPECT_EQ(Missing(dc.Get(), SaveFailedCaption), L"") << "the failure caption";
    EXPECT_EQ(Missing(dc.Get(), JapaneseSample), L"") << "a Japanese sample";
    // A glyph can be there and still leave no pixel (a one-pixel underscore
    // that the face's hinting rounds away).
    const std::string blank = Drawn(dc.Get(), L" ");
    std::wstring invisible;
    for (wchar_t character = L'!'; character <= L'~'; ++character)
        if (Drawn(dc.Get(), std::wstring(1, character)) == blank)
            invisible += character;
    EXPECT_EQ(invisible, L"") << "printable ASCII characters that draw nothing";
}

// A font by its look: the height of its character cell (a negative one
// is a character height), its weight, and whether it is italic,
// underlined or struck through.
HFONT LookOf(int height, int weight, bool italic, bool underline, bool strikeOut)
{
    return CreateFontW(height, 0, 0, 0, weight, italic, underline, strikeOut, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"MS Gothic");
}

// What the text looks like in the program's font, pixel for pixel, is what
// it looks like in MS Gothic at a character cell of 22 pixels, regular,
// upright and plain; and each near miss looks otherwise, so the test
// would see it. (The face has no internal leading: a character height of
// 22 is the same font as a cell of 22, and draws the same.)
TEST(EditFont, DrawsTheTextAtACellOf22RegularUprightAndPlain)
{
    HostedWindow host(MainWndProc);
    ASSERT_NE(EditFont, nullptr);
    const std::wstring sample = L"Talvrin 会議のメモ_gy";
    const int width = 400, height = 40;
    auto drawn = [&](HFONT font) {
        FontDc dc(font);
        return Drawn(dc.Get(), sample, width, height);
    };
    struct Look {
        const char* name;
        HFONT font;
    } looks[] = {
        { "as the user must see it", LookOf(22, FW_NORMAL, false, false, false) },
        { "a character height of 24", LookOf(-24, FW_NORMAL, false, false, false) },
        { "a cell of 24", LookOf(24, FW_NORMAL, false, false, false) },
        { "bold", LookOf(22, FW_BOLD, false, false, false) },
        { "italic", LookOf(22, FW_NORMAL, true, false, false) },
        { "underlined", LookOf(22, FW_NORMAL, false, true, false) },
        { "struck through", LookOf(22, FW_NORMAL, false, false, true) },
    };
    // How many bytes of the two drawings differ.
    auto differing = [](const std::string& a, const std::string& b) {
        size_t count = 0;
        for (size_t at = 0; at < a.size() && at < b.size(); ++at)
            count += a[at] != b[at];
        return count;
    };
    const std::string program = drawn(EditFont);
    EXPECT_EQ(differing(program, drawn(looks[0].font)), 0u) << "the program's text does not look " << looks[0].name;
    for (const Look& look : looks) {
        if (&look != &looks[0]) {
            EXPECT_GT(differing(program, drawn(look.font)), 0u) << "the program's text looks " << look.name;
        }
        DeleteObject(look.font);
    }
}

// The file that the font selected into dc is drawn from, as the font's
// realization info gives it (two calls that gdi32 exports and no header
// declares); empty when the system does not say.
struct FontRealizationInfo {
    DWORD size;
    DWORD flags;
    DWORD cacheNumber;
    DWORD instanceId;
    DWORD fileCount;
    WORD faceIndex;
    WORD simulations;
};
struct FontFileInfo {
    FILETIME writeTime;
    LARGE_INTEGER size;
    WCHAR path[MAX_PATH];
};
typedef BOOL(WINAPI* GetFontRealizationInfoFunction)(HDC dc, FontRealizationInfo* info);
typedef BOOL(WINAPI* GetFontFileInfoFunction)(DWORD instanceId, DWORD fileIndex, FontFileInfo* info, SIZE_T size,
                                              SIZE_T* needed);

std::wstring FontFile(HDC dc)
{
    HMODULE gdi = GetModuleHandleW(L"gdi32.dll");
    auto getRealizationInfo = reinterpret_cast<GetFontRealizationInfoFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(gdi, "GetFontRealizationInfo")));
    auto getFileInfo = reinterpret_cast<GetFontFileInfoFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(gdi, "GetFontFileInfo")));
    if (getRealizationInfo == nullptr || getFileInfo == nullptr)
        return std::wstring();
    FontRealizationInfo realization = {};
    realization.size = sizeof realization;
    FontFileInfo file = {};
    SIZE_T needed = 0;
    if (!getRealizationInfo(dc, &realization) || !getFileInfo(realization.instanceId, 0, &file, sizeof file, &needed))
        return std::wstring();
    return file.path;
}

// A path as a plain, full, upper-case DOS path: the system gives font files
// with the prefix \??\ and may leave .. in them.
std::wstring Normalized(std::wstring path)
{
    if (path.compare(0, 4, L"\\??\\") == 0)
        path.erase(0, 4);
    WCHAR full[MAX_PATH] = {};
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    CharUpperW(full);
    return full;
}

std::wstring Directory(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\') + 1);
}

int CALLBACK AddFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM families)
{
    reinterpret_cast<std::set<std::wstring>*>(families)->insert(font->lfFaceName);
    return 1;
}

TEST(WineFonts, OfferTheProgramNoFaceButTheProjectsAndWinesOwn)
{
    if (!UnderWine())
        GTEST_SKIP() << "the fonts that Wine sees are the project's commands' choice";
    HostedWindow host(MainWndProc);
    ASSERT_NE(EditFont, nullptr);
    std::wstring projectFonts;
    {
        FontDc dc(EditFont);
        projectFonts = Directory(Normalized(FontFile(dc.Get())));
    }
    ASSERT_NE(projectFonts, L"") << "the system does not say which file a font comes from";

    WCHAR windows[MAX_PATH] = {}, data[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetEnvironmentVariableW(L"WINEDATADIR", data, MAX_PATH);
    const std::set<std::wstring> allowed = { projectFonts, Normalized(std::wstring(windows) + L"\\Fonts\\"),
                                             Normalized(std::wstring(data) + L"\\fonts\\") };

    std::set<std::wstring> families;
    HDC screen = GetDC(nullptr);
    LOGFONTW all = {};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(screen, &all, AddFamily, LPARAM(&families), 0);
    ReleaseDC(nullptr, screen);
    EXPECT_FALSE(families.empty());

    std::wstring outside;
    for (const std::wstring& family : families) {
        HFONT font = CreateFontW(22, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, family.c_str());
        std::wstring file;
        {
            FontDc dc(font);
            file = Normalized(FontFile(dc.Get()));
        }
        DeleteObject(font);
        if (!allowed.count(Directory(file)))
            outside += family + L" (" + file + L")\n";
    }
    EXPECT_EQ(outside, L"") << "faces from elsewhere, among " << families.size() << " families";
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
