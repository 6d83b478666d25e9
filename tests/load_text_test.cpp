// Loading a UTF-8 file into a real edit control.
#include <gtest/gtest.h>

#include "../storage/load_text.h"
#include "test_support.h"

namespace {

// The file must be closed again after every load: open it for writing,
// with no sharing, as an editor of the file would.
bool ClosedAfterLoad(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

struct LoadCase {
    const char* name;
    std::string bytes;
    std::wstring text;
};

TEST(LoadTextFile, DecodesTheWholeFileAsUtf8)
{
    const LoadCase cases[] = {
        { "ascii", "Text", L"Text" },
        { "byte-order mark kept", "\xEF\xBB\xBFHi", L"\uFEFFHi" },
        { "CR LF kept", "a\r\nb", L"a\r\nb" },
        { "lone LF and CR kept", "a\nb\rc", L"a\nb\rc" },
        { "zero byte ends the text", std::string("a\0b", 3), L"a" },
        { "byte that begins nothing", "a\xFF" "b", L"a\uFFFDb" },
        { "lone continuation byte", "a\x80" "b", L"a\uFFFDb" },
        { "three-byte character", "\xE6\x97\xA5", L"\u65E5" },
        { "four-byte character", "\xF0\x9F\x98\x80", L"\U0001F600" },
        { "UTF-16 file", std::string("\xFF\xFE" "A\0B\0", 6), L"\uFFFD\uFFFDA" },
        { "Japanese line", "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x83\xA1\xE3\x83\xA2\r\n", L"\u4F1A\u8B70\u30E1\u30E2\r\n" },
    };
    TempDir dir;
    for (const LoadCase& c : cases) {
        TestEditor editor;
        std::wstring path = dir.Path() + L"in.txt";
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        LoadTextFile(editor.Edit(), path.c_str());
        EXPECT_EQ(editor.Text(), c.text) << c.name;
        EXPECT_TRUE(ClosedAfterLoad(path)) << c.name;
    }
}

TEST(LoadTextFile, LeavesTheControlAsItWasWhenThereIsNothingToLoad)
{
    TempDir dir;
    std::wstring empty = dir.Path() + L"empty.txt";
    ASSERT_TRUE(WriteBytes(empty, ""));
    std::wstring subdirectory = dir.Path() + L"folder";
    ASSERT_TRUE(CreateDirectoryW(subdirectory.c_str(), nullptr));

    const std::wstring paths[] = { dir.Path() + L"missing.txt", subdirectory, empty, L"" };
    for (const std::wstring& path : paths) {
        TestEditor editor;
        editor.SetText(L"before");
        LoadTextFile(editor.Edit(), path.c_str());
        EXPECT_EQ(editor.Text(), L"before") << Utf8(path);
    }
    EXPECT_TRUE(ClosedAfterLoad(empty));
}

TEST(LoadTextFile, SharesTheFileWithReadersButSkipsOneThatIsOpenForWriting)
{
    // Another program holding the file: a viewer or a second window reads
    // it and lets others read it; an editor writes it.
    struct HolderCase {
        const char* name;
        DWORD access;
        DWORD sharing;
        std::wstring text;
    };
    const HolderCase cases[] = {
        { "held open for reading", GENERIC_READ, FILE_SHARE_READ, L"being read" },
        { "held open for writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, L"" },
    };
    for (const HolderCase& c : cases) {
        TempDir dir;
        std::wstring path = dir.Path() + L"held.txt";
        ASSERT_TRUE(WriteBytes(path, "being read"));
        HANDLE holder = CreateFileW(path.c_str(), c.access, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.name;

        TestEditor editor;
        LoadTextFile(editor.Edit(), path.c_str());
        EXPECT_EQ(editor.Text(), c.text) << c.name;
        CloseHandle(holder);

        // Once the holder is gone the same file loads, and is closed after.
        LoadTextFile(editor.Edit(), path.c_str());
        EXPECT_EQ(editor.Text(), L"being read") << c.name;
        EXPECT_TRUE(ClosedAfterLoad(path)) << c.name;
    }
}

TEST(LoadTextFile, ResolvesARelativePathAgainstTheCurrentDirectory)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.Path() + L"relative.txt", "from here"));
    WCHAR previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));

    TestEditor editor;
    LoadTextFile(editor.Edit(), L"relative.txt");
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(editor.Text(), L"from here");
}

// A sparse file of the given size that begins with a few bytes of text.
bool MakeLargeFile(const std::wstring& path, LONGLONG size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    LARGE_INTEGER end;
    end.QuadPart = size;
    bool made = WriteFile(file, "0123456789", 10, &written, nullptr) && SetFilePointerEx(file, end, nullptr, FILE_BEGIN)
                && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}

TEST(LoadTextFile, RefusesFilesOf2GiBOrMoreRatherThanLoadAPart)
{
    TempDir dir;
    // 4 GiB and 10 bytes reads as 10 bytes to anything that keeps only the
    // low 32 bits of the size.
    const LONGLONG sizes[] = { 0x80000000LL, 0x10000000ALL };
    for (LONGLONG size : sizes) {
        std::wstring path = dir.Path() + L"large.txt";
        ASSERT_TRUE(MakeLargeFile(path, size));
        TestEditor editor;
        editor.SetText(L"before");
        LoadTextFile(editor.Edit(), path.c_str());
        EXPECT_EQ(editor.Text(), L"before") << size;
        EXPECT_TRUE(ClosedAfterLoad(path));
        DeleteFileW(path.c_str());
    }
}

} // namespace
