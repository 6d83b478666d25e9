#!/usr/bin/env python3
"""Turns the benchmark's raw results into docs/benchmarks.md (on standard
output) and a summary table for the plot.

report.py RESULTS.tsv FACES.tsv COVERAGE.tsv CONDITIONS.tsv SUMMARY.tsv EXE_BYTES ELAPSED_SECONDS RUNS"""
import csv
import statistics
import sys

(results_path, faces_path, coverage_path, conditions_path, summary_path, exe_bytes, elapsed,
 runs) = sys.argv[1:9]
rows = list(csv.DictReader(open(results_path), delimiter="\t"))
faces = {r["program"]: r["face"] for r in csv.DictReader(open(faces_path, encoding="utf-8"), delimiter="\t")}
coverage = {(r["kind"], int(r["mebibytes"])): r for r in csv.DictReader(open(coverage_path), delimiter="\t")}
conditions = dict(line.rstrip("\n").split("\t", 1) for line in open(conditions_path, encoding="utf-8"))
MiB = 1048576.0

# Failed runs (the window never held the text, or the file was wrong) are
# listed, not counted.
groups = {}
for row in rows:
    if row["ok"] == "1":
        key = (row["kind"], int(row["mebibytes"]), row["program"])
        groups.setdefault(key, []).append(row)

PROGRAMS = ["talvrin", "floor", "notepad-600x400", "notepad-default"]
KINDS = ["empty", "ascii", "japanese", "mixed", "fallback"]


def spread(values, scale=1.0, digits=3):
    values = [v / scale for v in values]
    return "%.*f (%.*f–%.*f)" % (digits, statistics.median(values), digits, min(values), digits, max(values))


def median(key, field):
    return statistics.median(float(r[field]) for r in groups[key])


keys = sorted(groups, key=lambda k: (KINDS.index(k[0]), k[1], PROGRAMS.index(k[2])))
failed = [r for r in rows if r["ok"] != "1"]

out = []
out.append("# Benchmarks")
out.append("")
out.append("Made by `bench/bench.sh`: %s runs of each program on each workload, one after another (each run "
           "begins with the next program in turn), under Wine on an Xvfb display of the benchmark's own with an X "
           "resource database, as a desktop has, and no window manager (so that Wine's windows are unmanaged). "
           "The whole run took %s s. Figures are medians, with min and max." % (runs, elapsed))
out.append("")
out.append("Run on %s: %s cores (%s), %s; load average (1, 5, 15 minutes) %s at the start and %s at the end. "
           "Absolute times differ severalfold between machines and with their load; the ratios of one run "
           "compare programs measured under the same conditions." % (
               conditions["date"], conditions["cores"], conditions["processor"], conditions["wine"],
               conditions["load_start"], conditions["load_end"]))
out.append("")
out.append("- **Ready**: from process start until the window exists and its edit control holds the whole text "
           "(it answers `WM_GETTEXTLENGTH` with the file's length).")
out.append("- **Close**: from Esc (a `WM_KEYDOWN` of `VK_ESCAPE`) until the process has ended; the file it wrote "
           "is then checked byte for byte.")
out.append("- **Peak memory**: the peak working set that Win32 reports for the process (`GetProcessMemoryInfo`, "
           "sampled every millisecond), that peak per byte of file, and what it rises above the same program's "
           "empty start per byte of file (Wine's own libraries make up most of the figure at these sizes).")
out.append("- **floor**: `bench/floor.cpp`, the least a program must do: one read, one conversion, a plain edit "
           "control of Talvrin's style and font that has its final size from the start; on close one get, one "
           "conversion, one write.")
out.append("- **notepad**: Wine's own notepad opening the same file from its command line, with word wrap on and "
           "Talvrin's font (MS Gothic at 16.5 points, set in notepad's registry settings, gives Talvrin's 22-pixel "
           "lines and character widths), 608 by 400 pixels (where it formats to Talvrin's width) and at its "
           "default size; it is ended once ready.")
out.append("- **Layout**, measured in each program's edit control once it is ready: the number of lines "
           "(`EM_GETLINECOUNT`), the line height and the advance of the second line's first character "
           "(`EM_POSFROMCHAR`), the width of the formatting rectangle (`EM_GETRECT`), and whether the first "
           "2,000 lines start where Talvrin's do (`EM_LINEINDEX`, the byte-order mark that notepad drops left "
           "out). Where all agree, both programs did the same layout work.")
out.append("- **Face**: the family name in the own `name` table of the font that each program's font settings "
           "select (read in the benchmark's process, with the same settings and prefix): " +
           ", ".join("%s %s" % (program, faces[program]) for program in faces) + ".")
out.append("- Workloads begin with a UTF-8 byte-order mark, so that notepad reads them as UTF-8 too (without "
           "one it takes them for the ANSI code page); Talvrin keeps the mark as the unit U+FEFF and writes it "
           "back. Lines of about 70 columns end in CR LF. ascii: English prose; japanese: hiragana and the "
           "kanji of everyday Japanese text (JIS X 0208 level 1), three bytes each; mixed: the same with Latin "
           "letters and emoji (four bytes, two units); fallback: hiragana and the first 2,000 code points of the "
           "CJK block in code-point order, the text that `japanese` was before 19 December 2026.")
out.append("- **Lacking**: the share of a workload's characters (line breaks and the byte-order mark aside) "
           "that the program's face has no glyph for, asked of the face itself in the benchmark's prefix "
           "(`GetGlyphIndicesW` with `GGI_MARK_NONEXISTING_GLYPHS`; beyond the Basic Multilingual Plane, the "
           "font's own character map). Wine's edit control draws every run of text holding such a character "
           "through font fallback, which costs far more than the face's own glyphs.")
out.append("")
out.append("## Workloads")
out.append("")
out.append("| workload | bytes | characters | lacking in the face |")
out.append("|---|---|---|---|")
for key in sorted(coverage, key=lambda k: (KINDS.index(k[0]), k[1])):
    if key[0] == "empty":
        continue
    counted = coverage[key]
    characters, lacking = int(counted["characters"]), int(counted["lacking"])
    size = next((int(r["bytes"]) for r in rows if (r["kind"], int(r["mebibytes"])) == key), 0)
    out.append("| %s %d MiB | %s | %s | %s (%.1f %%) |" % (key[0], key[1], format(size, ","), format(characters, ","),
                                                         format(lacking, ","), 100.0 * lacking / characters))
out.append("")
out.append("`talvrin.exe`: **%s bytes** stripped (%.1f KiB)." % (exe_bytes, int(exe_bytes) / 1024.0))
out.append("")
if failed:
    out.append("Runs that failed and are left out of the figures (the window never held the text, or the file "
               "was wrong): " + ", ".join("%s %s MiB %s run %s" % (r["kind"], r["mebibytes"], r["program"], r["run"])
                                          for r in failed) + ".")
    out.append("")
out.append("## Figures")
out.append("")
out.append("| workload | program | ready (s) | close (s) | peak memory (MiB) | peak per byte of file "
           "| above the empty start, per byte | lines | line height, advance, width (px) | line starts as Talvrin's |")
out.append("|---|---|---|---|---|---|---|---|---|---|")
for key in keys:
    kind, mebibytes, program = key
    group = groups[key]
    size = int(group[0]["bytes"])
    ready = spread([float(r["ready"]) for r in group])
    closes = program.startswith("talvrin") or program == "floor"
    close = spread([float(r["close"]) for r in group]) if closes else "—"
    peak = spread([float(r["peak_memory"]) for r in group], MiB, 1)
    per_byte = "%.1f" % (median(key, "peak_memory") / size) if size else "—"
    empty = ("empty", 0, program)
    above = ("%.2f" % ((median(key, "peak_memory") - median(empty, "peak_memory")) / size)
             if size and empty in groups else "—")
    lines = "%d" % median(key, "lines")
    layout = "%d, %d, %d" % (median(key, "line_height"), median(key, "advance"), median(key, "format_width"))
    mine = {r["line_starts"] for r in groups.get((kind, mebibytes, "talvrin"), [])}
    same = "yes" if {r["line_starts"] for r in group} == mine and len(mine) == 1 else "no"
    workload = "empty start" if kind == "empty" else "%s %d MiB" % (kind, mebibytes)
    out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
        workload, program, ready, close, peak, per_byte, above, lines, layout, same))
out.append("")
out.append("## Ratios of the medians")
out.append("")
out.append("Talvrin divided by the floor (target: at most 1.05 at 4 and 16 MiB), and by notepad (target for Ready "
           "at the same size: below 1).")
out.append("")
out.append("| workload | ready ÷ floor | close ÷ floor | peak ÷ floor | ready ÷ notepad 600×400 | peak ÷ notepad 600×400 "
           "| ready ÷ notepad default | peak ÷ notepad default |")
out.append("|---|---|---|---|---|---|---|---|")
summary = open(summary_path, "w")
summary.write("program\tkind\tmebibytes\tready\tpeak_mib\n")
for kind, mebibytes in sorted({(k[0], k[1]) for k in keys}, key=lambda k: (KINDS.index(k[0]), k[1])):
    def ratio(program, field):
        mine, theirs = median((kind, mebibytes, "talvrin"), field), median((kind, mebibytes, program), field)
        return "%.2f" % (mine / theirs) if theirs > 0 else "—"
    workload = "empty start" if kind == "empty" else "%s %d MiB" % (kind, mebibytes)
    out.append("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
        workload, ratio("floor", "ready"), ratio("floor", "close"), ratio("floor", "peak_memory"),
        ratio("notepad-600x400", "ready"), ratio("notepad-600x400", "peak_memory"),
        ratio("notepad-default", "ready"), ratio("notepad-default", "peak_memory")))
# The plot's table: one program and kind after another, sizes in order, so
# that each line of the plot joins its own points.
for program in PROGRAMS:
    for kind in KINDS[1:]:
        for key in sorted(k for k in groups if k[2] == program and k[0] == kind):
            summary.write("%s\t%s\t%d\t%.4f\t%.2f\n" % (program, kind, key[1], median(key, "ready"),
                                                      median(key, "peak_memory") / MiB))
summary.close()
out.append("")
out.append("![Ready time and peak memory against file size](benchmarks.png)")
out.append("")
print("\n".join(out))
