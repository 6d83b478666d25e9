// Measures talvrin.exe against the floor program and Wine's notepad: the
// time until the window holds the whole text, the time from Esc until the
// process has ended with its file written, and the peak memory, over
// generated UTF-8 files of several sizes.
//
// bench.exe WORKDIR TALVRIN FLOOR RUNS KIND:MIB...   (writes WORKDIR\results.tsv)
// where KIND is ascii, japanese, mixed or fallback (see workload.cpp); an
// empty start is always measured.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../window/edit_control.h"
#include "files.h"
#include "font_family.h"
#include "process_window.h"
#include "workload.h"

namespace {

// ---- Workloads ----

struct Workload {
    std::string kind;   // a kind of MakeText, or empty
    int mebibytes = 0;  // 0 for the empty start
    std::wstring path;  // empty for the empty start
    std::string bytes;  // the file, byte-order mark first
    int units = 0;      // UTF-16 units the file decodes to, the mark included
};

// ---- One run of one program ----

double Now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

struct Run {
    double ready = 0;       // seconds from process start
    double close = 0;       // seconds from Esc to process end, file written
    double gone = 0;        // seconds from Esc until the window is gone, save done
    double peakMemory = 0;  // peak working set, bytes
    double peakPrivate = 0; // peak private bytes (page-file usage)
    long lines = 0;         // lines the edit control shows the text in
    int lineHeight = 0;     // pixels from the first line to the second
    int advance = 0;        // pixels the second line's first character takes
    int formatWidth = 0;    // pixels of the edit control's formatting rectangle
    unsigned lineStarts = 0; // a hash of the first lines' start positions
    bool ok = false;        // the window held the text and the file was right
};

// Samples the peak memory of a process until it ends or is told to stop.
class MemoryWatch {
public:
    explicit MemoryWatch(HANDLE process) : process_(process), thread_([this] { Watch(); }) {}
    ~MemoryWatch() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    double peakMemory = 0, peakPrivate = 0;

private:
    void Watch()
    {
        while (!stop_) {
            PROCESS_MEMORY_COUNTERS_EX counters = {};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(process_, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
                peakMemory = std::max(peakMemory, double(counters.PeakWorkingSetSize));
                peakPrivate = std::max(peakPrivate, double(std::max(counters.PeakPagefileUsage, counters.PrivateUsage)));
            }
            if (WaitForSingleObject(process_, 1) == WAIT_OBJECT_0)
                return;
        }
    }
    HANDLE process_;
    std::atomic<bool> stop_{ false };
    std::thread thread_;
};

// Starts a program, waits until its edit control holds `units` units, then
// (for programs that save) presses Esc and waits for the end. `check` is
// given nothing and says whether the output is right; null for a peer that
// is ended instead.
LRESULT Ask(HWND edit, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(edit, message, wParam, lParam, SMTO_NORMAL, 600000, &answer);
    return LRESULT(answer);
}

// How many line starts the hash takes in: enough to show that two programs
// wrap alike without asking for every line of a large file. Each is one
// message to the other process: 20,000 of them took 20 to 30 s a run,
// longer than most of the runs they checked.
const long HashedLines = 2000;

// What the edit control's layout is: its line height, the advance of one
// character, its formatting width, and where its first lines start.
// `skipped` units at the start (a byte-order mark that one program keeps
// and another drops) are left out of the positions.
void MeasureLayout(HWND edit, int skipped, Run& run)
{
    run.lines = long(Ask(edit, EM_GETLINECOUNT));
    RECT format = {};
    Ask(edit, EM_GETRECT, 0, LPARAM(&format));
    run.formatWidth = format.right - format.left;
    if (run.lines < 2)
        return;
    LRESULT second = Ask(edit, EM_LINEINDEX, 1);
    LRESULT top = Ask(edit, EM_POSFROMCHAR, WPARAM(second)), next = Ask(edit, EM_POSFROMCHAR, WPARAM(second + 1));
    run.lineHeight = short(HIWORD(top)) - short(HIWORD(Ask(edit, EM_POSFROMCHAR, WPARAM(skipped))));
    run.advance = short(LOWORD(next)) - short(LOWORD(top));
    unsigned hash = 2166136261u;
    for (long line = 1; line < std::min(run.lines, HashedLines); ++line) {
        unsigned start = unsigned(Ask(edit, EM_LINEINDEX, WPARAM(line)) - skipped);
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ (start >> shift & 0xFF)) * 16777619u;
    }
    run.lineStarts = hash;
}

template <typename Check>
Run RunProgram(std::wstring commandLine, int units, int skipped, bool closes, Check check)
{
    Run run;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    double start = Now();
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return run;
    CloseHandle(info.hThread);
    MemoryWatch memory(info.hProcess);

    HWND window = nullptr;
    HWND edit = nullptr;
    for (;;) {
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0)
            break;
        if (window == nullptr)
            window = ShownWindowOf(info.dwProcessId);
        if (window != nullptr && edit == nullptr)
            edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
        if (edit != nullptr) {
            // Answered only once the program's thread takes messages again.
            DWORD_PTR length = 0;
            SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 600000, &length);
            if (int(length) == units) {
                run.ready = Now() - start;
                break;
            }
        }
        Sleep(1);
    }
    if (run.ready > 0) {
        MeasureLayout(edit, skipped, run);
        if (closes) {
            double closing = Now();
            PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            while (IsWindow(window) && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
                Sleep(1);
            run.gone = Now() - closing;
            if (WaitForSingleObject(info.hProcess, 600000) == WAIT_OBJECT_0) {
                run.close = Now() - closing;
                run.ok = check();
            }
        } else {
            run.ok = true;
        }
    }
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) {
        Sleep(50); // one more memory sample at rest
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, 10000);
    }
    memory.Stop();
    run.peakMemory = memory.peakMemory;
    run.peakPrivate = memory.peakPrivate;
    CloseHandle(info.hProcess);
    return run;
}

// Talvrin's font and outer size as notepad's settings give them: its point
// size and window width, chosen so that it draws the same line height and
// character advance and formats to the same width as Talvrin (the report
// shows all three, measured, beside Talvrin's).
const DWORD NotepadPointSize = 165, NotepadWidth = 608, NotepadHeight = 400;

void SetNotepadSize(bool fixed)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Notepad", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    // Word wrap on, and Talvrin's font, so that both wrap the same lines.
    DWORD wrap = 1, width = NotepadWidth, height = NotepadHeight, pointSize = NotepadPointSize, weight = FW_NORMAL,
          charSet = DEFAULT_CHARSET, pitchAndFamily = FIXED_PITCH | FF_MODERN;
    RegSetValueExW(key, L"fWrap", 0, REG_DWORD, reinterpret_cast<BYTE*>(&wrap), sizeof wrap);
    RegSetValueExW(key, L"iPointSize", 0, REG_DWORD, reinterpret_cast<BYTE*>(&pointSize), sizeof pointSize);
    RegSetValueExW(key, L"lfWeight", 0, REG_DWORD, reinterpret_cast<BYTE*>(&weight), sizeof weight);
    RegSetValueExW(key, L"lfCharSet", 0, REG_DWORD, reinterpret_cast<BYTE*>(&charSet), sizeof charSet);
    RegSetValueExW(key, L"lfPitchAndFamily", 0, REG_DWORD, reinterpret_cast<BYTE*>(&pitchAndFamily),
                   sizeof pitchAndFamily);
    static const WCHAR face[] = L"MS Gothic";
    RegSetValueExW(key, L"lfFaceName", 0, REG_SZ, reinterpret_cast<const BYTE*>(face), sizeof face);
    if (fixed) {
        RegSetValueExW(key, L"iWindowPosDX", 0, REG_DWORD, reinterpret_cast<BYTE*>(&width), sizeof width);
        RegSetValueExW(key, L"iWindowPosDY", 0, REG_DWORD, reinterpret_cast<BYTE*>(&height), sizeof height);
    } else {
        RegDeleteValueW(key, L"iWindowPosDX");
        RegDeleteValueW(key, L"iWindowPosDY");
    }
    RegCloseKey(key);
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// The family that "MS Gothic" at this height really draws with here, read
// from the font itself: a replacement answers to that name.
std::wstring FaceDrawn(int height)
{
    HFONT font = CreateEditFont(height);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    std::wstring family = FontFamilyName(dc);
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(font);
    return family;
}

std::string Utf8(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

// The faces the programs draw with: Talvrin and the floor ask for a cell
// of 22 pixels, notepad for its point size.
void WriteFaces(const std::wstring& path)
{
    HDC screen = GetDC(nullptr);
    int notepadHeight = -MulDiv(int(NotepadPointSize), GetDeviceCaps(screen, LOGPIXELSY), 720);
    ReleaseDC(nullptr, screen);
    std::string asked = Utf8(FaceDrawn(22)), notepad = Utf8(FaceDrawn(notepadHeight));
    FILE* faces = _wfopen(path.c_str(), L"w");
    fprintf(faces, "program\tface\n");
    for (const char* program : { "talvrin", "floor" })
        fprintf(faces, "%s\t%s\n", program, asked.c_str());
    for (const char* program : { "notepad-600x400", "notepad-default" })
        fprintf(faces, "%s\t%s\n", program, notepad.c_str());
    fclose(faces);
}

// How many of each workload's characters the program's face lacks, asked
// of the face itself in this prefix: Wine draws every run of text holding
// one through font fallback, which costs far more than the face's own
// glyphs.
void WriteCoverage(const std::wstring& path, const std::vector<Workload>& workloads)
{
    HFONT font = CreateEditFont(EditCellHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    FILE* coverage = _wfopen(path.c_str(), L"w");
    fprintf(coverage, "kind\tmebibytes\tcharacters\tlacking\n");
    for (const Workload& load : workloads) {
        std::wstring text(size_t(load.units), L'\0');
        if (load.units > 0)
            MultiByteToWideChar(CP_UTF8, 0, load.bytes.data(), int(load.bytes.size()), &text[0], load.units);
        FaceCoverage counted = CoverageOf(dc, text);
        fprintf(coverage, "%s\t%d\t%ld\t%ld\n", load.kind.c_str(), load.mebibytes, counted.characters,
                counted.lacking);
    }
    fclose(coverage);
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(font);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: bench WORKDIR TALVRIN FLOOR RUNS KIND:MIB...\n");
        return 2;
    }
    std::wstring workDir = argv[1];
    if (workDir.back() != L'\\')
        workDir += L'\\';
    std::wstring talvrin = argv[2], floor = argv[3];
    int runs = _wtoi(argv[4]);
    std::wstring talvrinDir = talvrin.substr(0, talvrin.rfind(L'\\') + 1);
    std::wstring inputDir = workDir + L"input\\";
    CreateDirectoryW(inputDir.c_str(), nullptr);

    std::vector<Workload> workloads(1);
    workloads[0].kind = "empty";
    for (int i = 5; i < argc; ++i) {
        std::wstring named = argv[i];
        size_t colon = named.find(L':');
        Workload load;
        load.kind = std::string(named.begin(), named.begin() + std::ptrdiff_t(colon == std::wstring::npos ? 0 : colon));
        load.mebibytes = colon == std::wstring::npos ? 0 : _wtoi(named.c_str() + colon + 1);
        if (!IsTextKind(load.kind)) {
            fwprintf(stderr, L"bench: workload %ls is not KIND:MIB\n", argv[i]);
            return 2;
        }
        load.bytes = MakeText(load.kind, size_t(load.mebibytes) << 20);
        load.path = inputDir + named.substr(0, colon) + L"-" + std::to_wstring(load.mebibytes) + L".txt";
        load.units = MultiByteToWideChar(CP_UTF8, 0, load.bytes.data(), int(load.bytes.size()), nullptr, 0);
        WriteBytes(load.path, load.bytes);
        workloads.push_back(load);
    }

    WriteFaces(workDir + L"faces.tsv");
    WriteCoverage(workDir + L"coverage.tsv", workloads);
    FILE* results = _wfopen((workDir + L"results.tsv").c_str(), L"w");
    fprintf(results, "kind\tmebibytes\tbytes\tprogram\trun\tready\tclose\tgone\tpeak_memory\tpeak_private\tlines"
                     "\tline_height\tadvance\tformat_width\tline_starts\tok\n");
    double benchStart = Now();
    for (const Workload& load : workloads) {
        const std::wstring argument = load.path.empty() ? L"" : L" " + Quoted(load.path);
        const std::string expected = load.bytes;
        const std::wstring floorOut = workDir + L"floor-out.bin";
        // Notepad drops the byte-order mark: one unit fewer, and its
        // positions start one unit earlier.
        const int notepadUnits = load.units > 0 ? load.units - 1 : 0;
        const int mark = load.units > 0 ? 1 : 0;

        struct Program {
            const char* name;
            std::function<Run()> run;
        };
        const std::vector<Program> programs = {
            { "talvrin", [&] {
                 return RunProgram(Quoted(talvrin) + argument, load.units, mark, true, [&] {
                     std::vector<std::wstring> saves = FileNames(talvrinDir, L"*.txt");
                     bool right = expected.empty()
                                      ? saves.empty()
                                      : saves.size() == 1 && ReadBytes(talvrinDir + saves[0]) == expected;
                     for (const std::wstring& name : saves)
                         DeleteFileW((talvrinDir + name).c_str());
                     return right;
                 });
             } },
            { "floor", [&] {
                 DeleteFileW(floorOut.c_str());
                 return RunProgram(Quoted(floor) + (load.path.empty() ? L" \"\"" : argument) + L" " + Quoted(floorOut),
                                   load.units, mark, true, [&] {
                                       bool right = ReadBytes(floorOut) == expected;
                                       DeleteFileW(floorOut.c_str());
                                       return right;
                                   });
             } },
            { "notepad-600x400", [&] {
                 SetNotepadSize(true);
                 return RunProgram(L"notepad.exe" + argument, notepadUnits, 0, false, [] { return true; });
             } },
            { "notepad-default", [&] {
                 SetNotepadSize(false);
                 return RunProgram(L"notepad.exe" + argument, notepadUnits, 0, false, [] { return true; });
             } },
        };
        for (int run = 1; run <= runs; ++run) {
            // Each run starts with another program, so that none is always
            // the first to meet a cold cache or always follows the same one.
            for (size_t turn = 0; turn < programs.size(); ++turn) {
                const Program& program = programs[(turn + size_t(run) - 1) % programs.size()];
                Run result = program.run();
                fprintf(results, "%s\t%d\t%zu\t%s\t%d\t%.4f\t%.4f\t%.4f\t%.0f\t%.0f\t%ld\t%d\t%d\t%d\t%08x\t%d\n",
                        load.kind.c_str(), load.mebibytes, load.bytes.size(), program.name, run, result.ready,
                        result.close, result.gone, result.peakMemory, result.peakPrivate, result.lines,
                        result.lineHeight, result.advance, result.formatWidth, result.lineStarts, result.ok ? 1 : 0);
                fflush(results);
                printf("%-8s %2d MiB %-16s run %d: ready %.3f s, close %.3f s (window gone %.3f s), peak %.1f MiB, "
                       "lines %ld of %d px, advance %d px, width %d px%s\n",
                       load.kind.c_str(), load.mebibytes, program.name, run, result.ready, result.close, result.gone,
                       result.peakMemory / 1048576.0, result.lines, result.lineHeight, result.advance,
                       result.formatWidth, result.ok ? "" : "  FAILED");
                fflush(stdout);
            }
        }
    }
    fclose(results);
    printf("bench: %.0f s in all\n", Now() - benchStart);
    return 0;
}
