// The directory of the executable and the name of the save file.
#include <gtest/gtest.h>

#include "../storage/save_name.h"
#include "test_support.h"

#include <wchar.h>

#include <vector>

namespace {

// Checks how the save path is built, from the executable's module path to the numbered copy of a
// taken name. Most tests are tables: a loop feeds a row's input to one function, writes into a
// local WCHAR buffer and compares the result as a std::wstring, with the input as UTF-8 in the
// failure message. The README tests take their rows from the two documents at run time, so a
// change to the naming or to the documents alone makes them fail. The length tests rest on one
// sum: a save name takes 25 units and a path holds at most MAX_PATH - 1, or 259. Only the
// InitExeDir test touches shared state, the global ExeDir.
struct ExeDirCase {
    const wchar_t* modulePath;
    const wchar_t* exeDir;
};

TEST(ExeDir, IsTheModulePathUpToItsLastBackslash)
{
    const ExeDirCase cases[] = {
        { L"C:\\Tools\\app.exe", L"C:\\Tools\\" },
        { L"D:\\app.exe", L"D:\\" },
        { L"\\\\server\\share\\bin\\app.exe", L"\\\\server\\share\\bin\\" },
        { L"C:\\a.b\\c\\app", L"C:\\a.b\\c\\" },
        { L"C:/Tools/app.exe", L"C:/Tools/app.exe" }, // only the backslash separates
        { L"app.exe", L"app.exe" },
        { L"", L"" },
    };
    for (const ExeDirCase& c : cases) {
        WCHAR path[MAX_PATH] = {};
        lstrcpyW(path, c.modulePath);
        // The length excludes the terminator, as GetModuleFileNameW reports it when the path fits.
        // A length equal to the capacity means a cut path, which the next test covers.
        ExeDirFromModulePath(path, DWORD(lstrlenW(path)));
        EXPECT_EQ(std::wstring(path), c.exeDir) << Utf8(c.modulePath);
    }
}

TEST(ExeDir, CutModulePathLeavesNoRoomForASave)
{
    // GetModuleFileNameW returns the full capacity when it had to cut.
    WCHAR path[MAX_PATH];
    lstrcpyW(path, L"C:\\");
    // Backslashes fall at 50, 100, 150, 200 and 250, so trimming at the last one would leave 251
    // units. The length check below therefore tells an untouched path from a trimmed one.
    for (int i = 3; i < MAX_PATH - 1; ++i)
        path[i] = (i % 50 == 0) ? L'\\' : L'd';
    path[MAX_PATH - 1] = 0;
    ExeDirFromModulePath(path, MAX_PATH);
    EXPECT_EQ(lstrlenW(path), MAX_PATH - 1);

    SYSTEMTIME time = {};
    time.wYear = 2024;
    WCHAR savePath[MAX_PATH];
    EXPECT_FALSE(MakeSavePath(path, L"Hello", time, savePath));
    // The buffer starts uninitialised, so this holds only if a failing MakeSavePath itself writes
    // the terminator.
    EXPECT_EQ(savePath[0], 0);
}

TEST(ExeDir, InitExeDirNamesTheDirectoryOfTheRunningExecutable)
{
    InitExeDir();
    std::wstring exeDir = ExeDir;
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), L'\\');
    // Ties the test to the name of its own binary: a build that names the test executable
    // differently fails here even when the directory is right.
    EXPECT_TRUE(FileExists(exeDir + L"storage_tests.exe")) << Utf8(exeDir);
}

struct PrefixCase {
    const wchar_t* firstUnits;
    const wchar_t* titlePrefix;
};

TEST(TitlePrefix, IsFiveUnitsSafeForAFileName)
{
    // A unit is one UTF-16 code unit, so an emoji takes two of the five: after "abc" it fits,
    // after "abcd" only its first half would, and an underscore takes that place. Literals such as
    // L"\x7F" L"abcd" are split because a hex escape would otherwise swallow the letters a to d as
    // further digits.
    const PrefixCase cases[] = {
        { L"Hello, world", L"Hello" },
        { L"ab", L"ab___" },
        { L"x", L"x____" },
        { L"", L"_____" },
        { L"a\r\nbcd", L"a__bc" },
        { L"\tabcdef", L"_abcd" },
        { L"C:\\x", L"C__x_" },
        { L"a/b|c", L"a_b_c" },
        { L"12:30 lunch", L"12_30" },
        { L"?*<>\"", L"_____" },
        { L"  hi", L"  hi_" },
        { L"Gr\u00FC\u00DFe, Welt", L"Gr\u00FC\u00DFe" },
        { L"\x7F" L"abcd", L"\x7F" L"abcd" },
        { L"\x1F" L"abcd", L"_abcd" },
        { L"\uFEFFHello", L"\uFEFFHell" },
        { L"\u65E5\u672C\u8A9E\u306E\u30E1\u30E2", L"\u65E5\u672C\u8A9E\u306E\u30E1" },
        // A surrogate pair stays whole; half of one becomes an underscore.
        { L"abc\U0001F600", L"abc\U0001F600" },
        { L"abcd\U0001F600", L"abcd_" },
        { L"\xDE00" L"abcd", L"_abcd" },
        { L"a\xD83D" L"bcd", L"a_bcd" },
        // Names that Win32 would open as a device lose their first dot.
        { L"nul. ", L"nul_ " },
        { L"con.x", L"con_x" },
        { L"AUX.t", L"AUX_t" },
        { L"Prn .", L"Prn _" },
        { L"com1.", L"com1_" },
        { L"LPT9.a", L"LPT9_" },
        { L"lpt\u00B9.", L"lpt\u00B9_" },
        { L"COM\u00B3.", L"COM\u00B3_" },
        { L"nul..", L"nul_." },
        // Other names stay as they are.
        { L"nul", L"nul__" },
        { L"nulx.", L"nulx." },
        { L"com.x", L"com.x" },
        { L"COMa.", L"COMa." },
        { L"com\u00B4.", L"com\u00B4." },
        { L" nul.", L" nul." },
        { L"a.nul", L"a.nul" },
        { L"...ab", L"...ab" },
    };
    for (const PrefixCase& c : cases) {
        WCHAR prefix[TitlePrefixCapacity];
        MakeTitlePrefix(c.firstUnits, prefix);
        EXPECT_EQ(std::wstring(prefix), c.titlePrefix) << Utf8(c.firstUnits);
        EXPECT_EQ(prefix[5], 0);
    }
}

// Fills the fields unchecked, so a row can hold a month of 65535, which no calendar has. The last
// two parameters exist to show that milliseconds and weekday leave the name unchanged.
SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second, int milliseconds = 0,
                int dayOfWeek = 0)
{
    SYSTEMTIME time = {};
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    time.wSecond = WORD(second);
    time.wMilliseconds = WORD(milliseconds);
    time.wDayOfWeek = WORD(dayOfWeek);
    return time;
}

struct SavePathCase {
    const wchar_t* exeDir;
    const wchar_t* firstUnits;
    SYSTEMTIME time;
    const wchar_t* savePath;
};

TEST(SavePath, IsExeDirAndPrefixWithLocalTimeToTheSecond)
{
    // Field widths are minimums: year 7 becomes 0007, while year 65535, month 65535, day 10 and
    // hour 100 run on as 655356553510_1000000. Seconds are cut, not rounded, so 9.999 s gives 09.
    // In "ab____" three underscores pad the prefix and the fourth separates it from the date.
    const SavePathCase cases[] = {
        { L"C:\\Tools\\", L"Hello", Time(2024, 3, 5, 9, 7, 3), L"C:\\Tools\\Hello_20240305_090703.txt" },
        { L"", L"ab", Time(2024, 1, 2, 3, 4, 5), L"ab____20240102_030405.txt" },
        { L"", L"Notes", Time(2025, 12, 31, 23, 59, 59), L"Notes_20251231_235959.txt" },
        { L"", L"Meeting notes", Time(2024, 6, 7, 14, 5, 9, 999, 5), L"Meeti_20240607_140509.txt" },
        { L"", L"x", Time(7, 1, 1, 0, 0, 0), L"x_____00070101_000000.txt" },
        { L"", L"x", Time(65535, 65535, 10, 100, 0, 0), L"x_____655356553510_1000000.txt" },
        { L"D:\\", L"nul. ", Time(2024, 1, 1, 0, 0, 0), L"D:\\nul_ _20240101_000000.txt" },
    };
    for (const SavePathCase& c : cases) {
        WCHAR savePath[MAX_PATH];
        EXPECT_TRUE(MakeSavePath(c.exeDir, c.firstUnits, c.time, savePath));
        EXPECT_EQ(std::wstring(savePath), c.savePath);
    }
}

// A code span of the README's table: \t, \r, \n and \uXXXX stand for the
// units that a table cannot show.
std::wstring FromReadme(const std::wstring& cell)
{
    std::wstring text;
    for (size_t i = 0; i < cell.size(); ++i) {
        // A backslash that ends the cell has nothing to escape and stays as it is.
        if (cell[i] != L'\\' || i + 1 >= cell.size()) {
            text += cell[i];
        } else if (cell[i + 1] == L'u' && i + 5 < cell.size()) {
            text += wchar_t(wcstoul(cell.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 5;
        } else {
            wchar_t escaped = cell[++i];
            // Any other escaped unit stands for itself, so a doubled backslash gives one.
            text += escaped == L't' ? L'\t' : escaped == L'r' ? L'\r' : escaped == L'n' ? L'\n' : escaped;
        }
    }
    return text;
}

// The cells of a table row, "| `a` | `b` |", without their backticks.
std::vector<std::wstring> Cells(const std::wstring& row)
{
    std::vector<std::wstring> cells;
    size_t at = 0;
    while ((at = row.find(L'`', at)) != std::wstring::npos) {
        size_t end = row.find(L'`', at + 1);
        // A backtick without a partner ends the row; the cells found so far are kept, and the
        // caller's count of two catches the loss.
        if (end == std::wstring::npos)
            break;
        cells.push_back(row.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return cells;
}

TEST(SavePath, EveryExampleOfTheReadmeIsTheNameTheProgramGives)
{
    std::wstring readme = Utf16(ReadBytes(Utf16(TALVRIN_README)));
    const std::wstring header = L"| The text begins with | It is saved as |";
    size_t at = readme.find(header);
    ASSERT_NE(at, std::wstring::npos) << "no table of save names in " << TALVRIN_README;

    // The README's examples close at 14:05:09 on 7 June 2024.
    const SYSTEMTIME closed = Time(2024, 6, 7, 14, 5, 9);
    int rows = 0;
    at = readme.find(L'\n', readme.find(L'\n', at) + 1) + 1; // past the header and its rule
    // The table ends at the first line that does not begin with a bar.
    while (at < readme.size() && readme[at] == L'|') {
        size_t end = readme.find(L'\n', at);
        std::wstring row = readme.substr(at, end - at);
        // A last row without a line break has end at npos: substr clamps the length to the rest of
        // the text, and this moves to the end so the loop stops.
        at = end == std::wstring::npos ? readme.size() : end + 1;
        std::vector<std::wstring> cells = Cells(row);
        ASSERT_EQ(cells.size(), 2u) << Utf8(row);
        WCHAR savePath[MAX_PATH];
        // With an empty directory the path is the bare file name, which is what the table shows.
        ASSERT_TRUE(MakeSavePath(L"", FromReadme(cells[0]).c_str(), closed, savePath)) << Utf8(row);
        EXPECT_EQ(Utf8(savePath), Utf8(FromReadme(cells[1]))) << Utf8(row);
        ++rows;
    }
    // Without this, a table whose rows were not found would pass with nothing checked.
    EXPECT_GT(rows, 0) << "the table of save names has no rows";
}

TEST(SavePath, EveryExampleOfTheWindowsReadmeIsTheNameTheProgramGives)
{
    // Its tables, in Japanese and English, are indented lines of a text, two
    // or more spaces, and the name it is saved as at 14:05:09 on 7 June 2024;
    // in a text, U+23CE stands for a line break as Enter types it.
    std::wstring readme = Utf16(ReadBytes(Utf16(TALVRIN_WINDOWS_README)));
    const std::wstring indent = L"    ", ending = L"_20240607_140509.txt";
    const SYSTEMTIME closed = Time(2024, 6, 7, 14, 5, 9);
    int rows = 0;
    for (size_t at = 0, end; at < readme.size(); at = end + 1) {
        end = readme.find(L'\n', at);
        if (end == std::wstring::npos)
            end = readme.size();
        std::wstring line = readme.substr(at, end - at);
        // With CR LF line ends the CR would stay on the line and keep it from matching the ending
        // below.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // The size test must come before the compare, since line.size() - ending.size() is
        // unsigned and would wrap on a shorter line.
        if (line.compare(0, indent.size(), indent) != 0 || line.size() < ending.size() ||
            line.compare(line.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        // The first double space after the indent ends the text, so an example text cannot itself
        // hold two spaces in a row.
        size_t textEnd = line.find(L"  ", indent.size());
        // rfind cannot fail here, because the indent alone holds a double space. A line with no
        // gap between text and name is caught by the next check on textEnd.
        size_t nameStart = line.rfind(L"  ") + 2; // a name may hold a single space
        ASSERT_NE(textEnd, std::wstring::npos) << Utf8(line);
        std::wstring text = line.substr(indent.size(), textEnd - indent.size());
        for (size_t mark; (mark = text.find(L'\u23CE')) != std::wstring::npos;)
            text.replace(mark, 1, L"\r\n");
        WCHAR savePath[MAX_PATH];
        ASSERT_TRUE(MakeSavePath(L"", text.c_str(), closed, savePath)) << Utf8(line);
        EXPECT_EQ(Utf8(savePath), Utf8(line.substr(nameStart))) << Utf8(line);
        ++rows;
    }
    EXPECT_GT(rows, 0) << "no examples of save names in " << TALVRIN_WINDOWS_README;
}

TEST(SavePath, FitsExactlyWhileExeDirHasAtMost234Units)
{
    SYSTEMTIME time = Time(2024, 3, 5, 9, 7, 3);
    // 3 + 230 + 1 = 234 units, and the 25 of Hello_20240305_090703.txt bring the path to 259, the
    // most that leaves room for the terminator.
    std::wstring exeDir = L"C:\\" + std::wstring(230, L'd') + L"\\";
    ASSERT_EQ(exeDir.size(), 234u);

    WCHAR savePath[MAX_PATH];
    ASSERT_TRUE(MakeSavePath(exeDir.c_str(), L"Hello", time, savePath));
    EXPECT_EQ(lstrlenW(savePath), MAX_PATH - 1);

    exeDir.insert(3, L"d");
    EXPECT_FALSE(MakeSavePath(exeDir.c_str(), L"Hello", time, savePath));
    // The buffer still held the full path of the successful call, so this shows that a failure
    // clears an earlier result.
    EXPECT_EQ(savePath[0], 0);
}

// The number that follows a phrase of a text, or -1 when none does.
int NumberAfter(const std::wstring& text, const std::wstring& phrase)
{
    size_t at = text.find(phrase);
    if (at == std::wstring::npos)
        return -1;
    int number = -1;
    // The -1 is replaced by the first digit, not multiplied: "120" goes from -1 to 1, 12 and 120.
    // A phrase with no digit right after it keeps -1, and only the phrase's first occurrence is
    // looked at.
    for (at += phrase.size(); at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        number = (number < 0 ? 0 : number * 10) + (text[at] - L'0');
    return number;
}

TEST(SavePath, TheWindowsReadmesLongestFolderTakesEveryNumberedName)
{
    // README.txt gives the longest folder in UTF-16 units, in Japanese and
    // in English: a folder of that length takes the last numbered copy of
    // a save, and one a unit longer does not.
    std::wstring readme = Utf16(ReadBytes(Utf16(TALVRIN_WINDOWS_README)));
    int japanese = NumberAfter(readme, L"UTF-16 \u3067 ");
    int english = NumberAfter(readme, L"may hold at most ");
    // Also guards the subtraction below: a missing number, -1, would turn units - 4 into a huge
    // size_t.
    ASSERT_GT(japanese, 3) << "README.txt gives no longest folder in Japanese";
    EXPECT_EQ(english, japanese) << "README.txt gives another longest folder in English";

    SYSTEMTIME time = Time(2024, 3, 5, 9, 7, 3);
    for (int units : { japanese, japanese + 1 }) {
        std::wstring exeDir = L"C:\\" + std::wstring(size_t(units - 4), L'd') + L"\\";
        WCHAR savePath[MAX_PATH], numbered[MAX_PATH];
        // The plain name must fit in both folders, so that the difference lies in the number
        // alone. "_99" adds three units: a folder of 231 gives 231 + 25 + 3 = 259 and fits, one of
        // 232 gives 260 and does not.
        ASSERT_TRUE(MakeSavePath(exeDir.c_str(), L"Hello", time, savePath)) << units;
        // 99 is the widest number tried, so a folder that takes it takes the shorter suffixes as
        // well.
        EXPECT_EQ(NumberSavePath(savePath, 99, numbered), units == japanese) << units;
    }
}

TEST(SavePath, NumberedCopiesGoBeforeTheExtension)
{
    const wchar_t* path = L"C:\\T\\Hello_20240305_090703.txt";
    WCHAR numbered[MAX_PATH];
    ASSERT_TRUE(NumberSavePath(path, 2, numbered));
    EXPECT_EQ(std::wstring(numbered), L"C:\\T\\Hello_20240305_090703_2.txt");
    ASSERT_TRUE(NumberSavePath(path, 99, numbered));
    EXPECT_EQ(std::wstring(numbered), L"C:\\T\\Hello_20240305_090703_99.txt");

    // The path already fills all 259 units, so even the two of "_2" find no room.
    std::wstring full = L"C:\\" + std::wstring(230, L'd') + L"\\Hello_20240305_090703.txt";
    ASSERT_EQ(full.size(), size_t(MAX_PATH - 1));
    EXPECT_FALSE(NumberSavePath(full.c_str(), 2, numbered));
}

} // namespace
