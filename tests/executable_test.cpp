// The built talvrin.exe as a file: a hardened 64-bit GUI program with no
// resources that imports only system DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "test_support.h"

namespace {

// A program that cannot be opened comes back as an empty string, so the test fails at its size
// check.
std::string ExeBytes()
{
    return ReadBytes(TestProgramDir() + L"talvrin.exe");
}

// The file offset of a relative virtual address, through the section table.
size_t FileOffset(const IMAGE_NT_HEADERS64* headers, DWORD rva)
{
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    // A section is mapped at VirtualAddress but stored at PointerToRawData, so the distance into
    // it is carried from one to the other: with a section mapped at 0x2000 and stored at 0x600,
    // rva 0x2010 gives 0x610.
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section)
        if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
            return rva - section->VirtualAddress + section->PointerToRawData;
    // Zero means that no section holds the address; the DOS header lies at that offset.
    return 0;
}

TEST(Executable, IsAHardened64BitGuiProgramWithNoResourcesImportingOnlySystemDlls)
{
    std::string image = ExeBytes();
    // These checks end the test at once, because the casts below read straight from the bytes.
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
    ASSERT_EQ(headers->Signature, DWORD(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(headers->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // A 32-bit image lays out its optional header differently, so the fields read below hold only
    // once this magic matches.
    ASSERT_EQ(headers->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(headers->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    // ASLR with high entropy, DEP, terminal-server aware, as the
    // platform's own programs are; the relocations that ASLR needs kept.
    const struct {
        const char* name;
        WORD flag;
    } hardening[] = {
        { "DYNAMIC_BASE", IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE },
        { "HIGH_ENTROPY_VA", IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA },
        { "NX_COMPAT", IMAGE_DLLCHARACTERISTICS_NX_COMPAT },
        { "TERMINAL_SERVER_AWARE", IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE },
    };
    for (const auto& characteristic : hardening)
        EXPECT_TRUE(headers->OptionalHeader.DllCharacteristics & characteristic.flag) << characteristic.name;
    EXPECT_EQ(headers->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0);
    bool relocations = false;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    // A section name fills up to eight bytes and has no terminator when it fills them all, so
    // exactly the six of ".reloc" are taken.
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section)
        relocations |= std::string(reinterpret_cast<const char*>(section->Name), 6) == ".reloc";
    EXPECT_TRUE(relocations) << "a .reloc section";
    EXPECT_GT(headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
    EXPECT_EQ(headers->FileHeader.TimeDateStamp, 0u) << "no build time in the image";

    const IMAGE_DATA_DIRECTORY* directories = headers->OptionalHeader.DataDirectory;
    EXPECT_EQ(directories[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress, 0u) << "no icon, manifest or version";
    EXPECT_EQ(directories[IMAGE_DIRECTORY_ENTRY_RESOURCE].Size, 0u);

    std::vector<std::string> imports;
    size_t offset = FileOffset(headers, directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    // With offset 0 the walk below would read the DOS header as import descriptors.
    ASSERT_NE(offset, 0u);
    // The table carries no count: a descriptor with a zero Name ends it. Name is itself a relative
    // virtual address and needs its own trip through FileOffset.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset); entry->Name != 0;
         ++entry) {
        std::string name = image.data() + FileOffset(headers, entry->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
        imports.push_back(name);
    }
    // Capitals and sorting take the linker's spelling and order out of the comparison. The lists
    // must be equal, so an additional DLL fails the test just as a missing one does.
    std::sort(imports.begin(), imports.end());
    EXPECT_EQ(imports, (std::vector<std::string>{ "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "USER32.DLL" }));
}

} // namespace
