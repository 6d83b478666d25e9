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

// A control that formats soft line breaks would make CR CR LF its own;
// the program's control keeps every line end as the file holds it.
TEST(RoundTrip, LineEndsComeBackAsTheFileHoldsThem)
{
    const char* const texts[] = {
        "a\r\r\nb", "x\r\r\n", "a\r\r\r\nb", "a\nb\n", "a\rb", "\n\r\n\r",
    };
    TempDir input;
    for (const char* bytes : texts) {
        std::wstring path = input.Path() + L"line-ends.txt";
        ASSERT_TRUE(WriteBytes(path, bytes));
        TempDir output;
        EXPECT_EQ(Hex(LoadAndSave(path, output.Path())), Hex(bytes));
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

// Real texts of the tree's own, the same on every machine: the READMEs,
// in English, Japanese and box-drawing characters, each alone and, for a
// text of some 400 KB, all of them eight times over.
TEST(RoundTrip, TheTreesOwnUtf8TextsComeBackByteForByte)
{
    std::string readme = ReadBytes(Utf16(TALVRIN_README));
    std::string windowsReadme = ReadBytes(Utf16(TALVRIN_WINDOWS_README));
    ASSERT_FALSE(readme.empty()) << TALVRIN_README;
    ASSERT_FALSE(windowsReadme.empty()) << TALVRIN_WINDOWS_README;
    std::string both;
    for (int copy = 0; copy < 8; ++copy)
        both += readme + windowsReadme;
    TempDir input;
    for (const std::string& bytes : { readme, windowsReadme, both }) {
        std::wstring path = input.Path() + L"real.txt";
        ASSERT_TRUE(WriteBytes(path, bytes));
        TempDir output;
        std::string saved = LoadAndSave(path, output.Path());
        EXPECT_EQ(saved.size(), bytes.size());
        EXPECT_TRUE(saved == bytes) << bytes.size() << " bytes";
    }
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

// Run only with the clock stopped at one instant, in a zone whose local
// date then differs from UTC's: by the SaveOnCloseAtAFixedTime CTest entry,
// which gives that instant's local and UTC time (YYYYMMDD_hhmmss) as
// TALVRIN_FIXED_LOCAL_TIME and TALVRIN_FIXED_UTC_TIME, computed apart from
// Wine. Every save name is then known to the second.
class SaveOnCloseAtAFixedTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        local_ = Variable(L"TALVRIN_FIXED_LOCAL_TIME");
        utc_ = Variable(L"TALVRIN_FIXED_UTC_TIME");
        if (local_.empty())
            GTEST_SKIP() << "needs a stopped clock: run by the SaveOnCloseAtAFixedTime CTest entry";
        ASSERT_EQ(local_.size(), 15u) << Utf8(local_);
        ASSERT_NE(local_.substr(0, 8), utc_.substr(0, 8)) << "the instant must fall on another date in UTC";
    }

    // The save name of a text that begins with these five units, with ending.
    std::wstring Name(const std::wstring& prefix, const std::wstring& ending = L".txt") const
    {
        return prefix + L"_" + local_ + ending;
    }

private:
    static std::wstring Variable(const wchar_t* name)
    {
        wchar_t value[64] = {};
        DWORD length = GetEnvironmentVariableW(name, value, 64);
        return length > 0 && length < 64 ? value : L"";
    }

    std::wstring local_;
    std::wstring utc_;
};

TEST_F(SaveOnCloseAtAFixedTime, TheNameCarriesTheLocalDateAndTime)
{
    TempDir dir;
    TestEditor editor;
    editor.SetText(L"Meeting notes");
    EXPECT_TRUE(Save(dir.Path()).empty());
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::wstring>{ Name(L"Meeti") });
}

TEST_F(SaveOnCloseAtAFixedTime, EarlierSavesAreKeptAndTheFirstFreeNumberTaken)
{
    // The plain name and _2 up to the last number are taken. With all 99
    // taken (no ending) nothing is saved and the failure box shows.
    struct CopiesCase {
        int lastTaken;
        const wchar_t* ending;
    };
    const CopiesCase cases[] = { { 2, L"_3.txt" }, { 98, L"_99.txt" }, { 99, nullptr } };
    for (const CopiesCase& c : cases) {
        TempDir dir;
        TestEditor editor;
        editor.SetText(L"Hello again");
        std::vector<std::wstring> taken = { Name(L"Hello") };
        for (int number = 2; number <= c.lastTaken; ++number)
            taken.push_back(Name(L"Hello", L"_" + std::to_wstring(number) + L".txt"));
        for (const std::wstring& name : taken)
            ASSERT_TRUE(WriteBytes(dir.Path() + name, "earlier"));

        std::vector<BoxSeen> boxes = Save(dir.Path());
        for (const std::wstring& name : taken)
            EXPECT_EQ(ReadBytes(dir.Path() + name), "earlier") << "up to _" << c.lastTaken << ": " << Utf8(name);
        if (c.ending == nullptr) {
            ExpectTheFailureBox(boxes);
            EXPECT_EQ(FileNames(dir.Path()).size(), taken.size()) << "up to _" << c.lastTaken;
        } else {
            EXPECT_TRUE(boxes.empty()) << "up to _" << c.lastTaken;
            EXPECT_EQ(FileNames(dir.Path()).size(), taken.size() + 1) << "up to _" << c.lastTaken;
            EXPECT_EQ(ReadBytes(dir.Path() + Name(L"Hello", c.ending)), "Hello again")
                << "up to _" << c.lastTaken << ": no save as " << Utf8(Name(L"Hello", c.ending));
        }
    }
}

} // namespace
