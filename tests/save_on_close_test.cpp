// The close-time save: real files written from a real edit control.
#include <gtest/gtest.h>

#include <random>

#include "../storage/load_text.h"
#include "../storage/save_name.h"
#include "../storage/save_on_close.h"
#include "test_support.h"

namespace {


// Runs the save into exeDir, dismissing and recording any message box.
std::vector<BoxSeen> Save(const std::wstring& exeDir)
{
    lstrcpyW(ExeDir, exeDir.c_str());
    BoxWatcher watcher;
    SaveOnClose();
    return watcher.Stop();
}

struct SaveCase {
    const char* name;
    std::wstring text;
    std::string bytes;
};

TEST(SaveOnClose, WritesExactlyTheUtf8OfTheTextToANewFileInExeDir)
{
    const SaveCase cases[] = {
        { "one letter", L"a", "a" },
        { "CR LF as held", L"a\r\nb", "a\r\nb" },
        { "no byte-order mark added", L"Hi", "Hi" },
        { "U+FEFF written back", L"\uFEFFHi", "\xEF\xBB\xBFHi" },
        { "three-byte characters", L"\u65E5\u8A9E", "\xE6\x97\xA5\xE8\xAA\x9E" },
        { "surrogate pair", L"\U0001F600", "\xF0\x9F\x98\x80" },
        { "lone surrogate", L"\xD83D" L"a", "\xEF\xBF\xBD" "a" },
        { "only spaces", L"   ", "   " },
        { "only a line break", L"\r\n", "\r\n" },
        { "Meeting notes", L"Meeting notes\r\n- budget", "Meeting notes\r\n- budget" },
    };
    for (const SaveCase& c : cases) {
        TempDir dir;
        TestEditor editor;
        editor.SetText(c.text);
        ULONGLONG before = LocalSeconds();
        std::vector<BoxSeen> boxes = Save(dir.Path());
        ULONGLONG after = LocalSeconds();

        EXPECT_TRUE(boxes.empty()) << c.name;
        std::vector<std::wstring> files = FileNames(dir.Path());
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_TRUE(Contains(SaveNamesBetween(c.text.c_str(), before, after), files[0])) << Utf8(files[0]);
        EXPECT_EQ(Hex(ReadBytes(dir.Path() + files[0])), Hex(c.bytes)) << c.name;
    }
}

TEST(SaveOnClose, AnEmptyTextWritesNothing)
{
    TempDir dir;
    TestEditor editor;
    editor.SetText(L"typed, then deleted");
    editor.SetText(L"");
    std::vector<BoxSeen> boxes = Save(dir.Path());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(FileNames(dir.Path()).empty());
}

TEST(SaveOnClose, AnEarlierSaveOfTheSameNameIsKeptAndTheNextNumberTaken)
{
    TempDir dir;
    TestEditor editor;
    editor.SetText(L"Hello again");
    // Earlier saves hold the plain name and _2 for every second the save
    // might see.
    ULONGLONG first = LocalSeconds();
    std::vector<std::wstring> taken;
    for (const std::wstring& ending : { std::wstring(L".txt"), std::wstring(L"_2.txt") })
        for (const std::wstring& name : SaveNamesBetween(L"Hello", first, first + 10, ending)) {
            ASSERT_TRUE(WriteBytes(dir.Path() + name, "earlier"));
            taken.push_back(name);
        }

    std::vector<BoxSeen> boxes = Save(dir.Path());
    ULONGLONG after = LocalSeconds();
    ASSERT_LE(after, first + 10);

    EXPECT_TRUE(boxes.empty());
    std::vector<std::wstring> files = FileNames(dir.Path());
    ASSERT_EQ(files.size(), taken.size() + 1);
    for (const std::wstring& name : files) {
        if (Contains(taken, name))
            EXPECT_EQ(ReadBytes(dir.Path() + name), "earlier") << Utf8(name);
        else {
            EXPECT_TRUE(Contains(SaveNamesBetween(L"Hello", first, after, L"_3.txt"), name)) << Utf8(name);
            EXPECT_EQ(ReadBytes(dir.Path() + name), "Hello again");
        }
    }
}

TEST(SaveOnClose, FailureBoxTextAndCaptionAreTheProgramsOwn)
{
    EXPECT_EQ(std::wstring(SaveFailedText), ExpectedFailureText);
    EXPECT_EQ(lstrlenW(SaveFailedText), 42);
    EXPECT_EQ(std::wstring(SaveFailedCaption), ExpectedFailureCaption);
}

TEST(SaveOnClose, AFileThatCannotBeCreatedShowsTheFailureBoxAndLeavesNoFile)
{
    TempDir dir;
    TestEditor editor;
    editor.SetText(L"lost text");
    ExpectTheFailureBox(Save(dir.Path() + L"gone\\"));
    EXPECT_TRUE(FileNames(dir.Path()).empty());
}

TEST(SaveOnClose, NoFreeNameShowsTheFailureBox)
{
    TempDir dir;
    TestEditor editor;
    editor.SetText(L"crowd");
    ULONGLONG first = LocalSeconds();
    std::vector<std::wstring> endings = { L".txt" };
    for (int number = 2; number <= 99; ++number)
        endings.push_back(L"_" + std::to_wstring(number) + L".txt");
    for (const std::wstring& ending : endings)
        for (const std::wstring& name : SaveNamesBetween(L"crowd", first, first + 5, ending))
            ASSERT_TRUE(WriteBytes(dir.Path() + name, "earlier"));
    size_t existing = FileNames(dir.Path()).size();

    std::vector<BoxSeen> boxes = Save(dir.Path());
    ASSERT_LE(LocalSeconds(), first + 5);
    ExpectTheFailureBox(boxes);
    EXPECT_EQ(FileNames(dir.Path()).size(), existing);
}

TEST(SaveOnClose, AnExeDirWithNoRoomForTheNameShowsTheFailureBox)
{
    TempDir dir;
    TestEditor editor;
    editor.SetText(L"too deep");
    // As InitExeDir leaves a module path that was cut.
    std::wstring cut = dir.Path() + std::wstring(MAX_PATH - 1 - dir.Path().size(), L'd');
    ExpectTheFailureBox(Save(cut));
    EXPECT_TRUE(FileNames(dir.Path()).empty());
}

// Text of random code points from one plane, with spaces and line breaks.
std::wstring PlaneText(int plane, std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> low(0, 0xFFFF);
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        if (i % 40 == 39) {
            text += (i % 3 == 0) ? L"\r\n" : L" ";
            continue;
        }
        unsigned codePoint = unsigned(plane) << 16 | unsigned(low(random));
        if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            continue;
        if (codePoint < 0x10000) {
            text += wchar_t(codePoint);
        } else {
            codePoint -= 0x10000;
            text += wchar_t(0xD800 + (codePoint >> 10));
            text += wchar_t(0xDC00 + (codePoint & 0x3FF));
        }
    }
    return text;
}

// Loads the file at path into a fresh editor and saves it; gives the bytes
// of the one file the save wrote.
std::string LoadAndSave(const std::wstring& path, const std::wstring& exeDir)
{
    TestEditor editor;
    LoadTextFile(editor.Edit(), path.c_str());
    std::vector<BoxSeen> boxes = Save(exeDir);
    EXPECT_TRUE(boxes.empty());
    std::vector<std::wstring> files = FileNames(exeDir);
    EXPECT_EQ(files.size(), 1u);
    return files.size() == 1 ? ReadBytes(exeDir + files[0]) : std::string();
}

TEST(RoundTrip, WellFormedUtf8ComesBackByteForByteOnEveryPlane)
{
    std::mt19937 random(20241218);
    TempDir input;
    for (int plane = 0; plane <= 16; ++plane) {
        std::string bytes = Utf8(PlaneText(plane, random, 2000));
        if (plane == 0)
            bytes = "\xEF\xBB\xBF" + bytes + "\r\n\n\r"; // mark and odd line ends too
        std::wstring path = input.Path() + L"plane.txt";
        ASSERT_TRUE(WriteBytes(path, bytes));
        TempDir output;
        EXPECT_TRUE(LoadAndSave(path, output.Path()) == bytes) << "plane " << plane;
    }
}

TEST(RoundTrip, CombiningMarksThatBeginARunComeBackByteForByte)
{
    TempDir input;
    for (const wchar_t* text : MarksBeginningARun) {
        std::string bytes = Utf8(text);
        std::wstring path = input.Path() + L"marks.txt";
        ASSERT_TRUE(WriteBytes(path, bytes));
        TempDir output;
        EXPECT_EQ(Hex(LoadAndSave(path, output.Path())), Hex(bytes));
    }
}

TEST(RoundTrip, RealUtf8TextsOnThisMachineComeBackByteForByte)
{
    // Large UTF-8 files that come with the X11 locale data Wine depends on.
    const wchar_t* const candidates[] = {
        L"Z:\\usr\\share\\X11\\locale\\en_US.UTF-8\\Compose",
        L"Z:\\usr\\share\\X11\\locale\\el_GR.UTF-8\\Compose",
        L"Z:\\usr\\share\\X11\\locale\\pt_BR.UTF-8\\Compose",
    };
    int checked = 0;
    for (const wchar_t* candidate : candidates) {
        std::string bytes = ReadBytes(candidate);
        bool wellFormed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                                              nullptr, 0) > 0;
        if (bytes.empty() || !wellFormed || bytes.find('\0') != std::string::npos)
            continue;
        TempDir output;
        EXPECT_TRUE(LoadAndSave(candidate, output.Path()) == bytes) << Utf8(candidate);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no large UTF-8 text found on this machine";
}

} // namespace

namespace {

// Run only where the file size is limited below 128 KiB (ulimit -f), as a
// full disk would stop the write part-way: by its own CTest entry, which
// says so through TALVRIN_FULL_DISK.
TEST(SaveOnCloseOnAFullDisk, AShortWriteShowsTheFailureBoxAndKeepsWhatWasWritten)
{
    if (GetEnvironmentVariableW(L"TALVRIN_FULL_DISK", nullptr, 0) == 0)
        GTEST_SKIP() << "needs a file-size limit: run by the SaveOnCloseOnAFullDisk CTest entry";
    TempDir dir;
    TestEditor editor;
    std::wstring text;
    while (text.size() < 200000)
        text += L"a full disk must not pass for a save\r\n";
    editor.SetText(text);
    ExpectTheFailureBox(Save(dir.Path()));
    std::vector<std::wstring> files = FileNames(dir.Path());
    ASSERT_EQ(files.size(), 1u);
    std::string written = ReadBytes(dir.Path() + files[0]);
    EXPECT_LT(written.size(), text.size());
    EXPECT_EQ(written, Utf8(text.substr(0, written.size())));
}

} // namespace
