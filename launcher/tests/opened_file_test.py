#!/usr/bin/env python3
"""What the run command makes of the FILEs it is given: a table of files
made here, and the verdict and detail of each; and the lines that a
verdict and a size give."""
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import opened_file  # noqa: E402
from files import fill  # noqa: E402
from opened_file import Finding, Verdict  # noqa: E402

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MIB = 1 << 20


# Each row: what it is, how the file is made in a directory of the test's
# own (None when the path is the machine's), its path, and the verdict and
# the offset of the first zero byte that it gives.
CASES = [
    ("missing", None, "missing.txt", Verdict.MISSING, None),
    ("a directory", lambda p: os.mkdir(p), "folder", Verdict.DIRECTORY, None),
    ("a pipe, never opened", lambda p: os.mkfifo(p), "pipe", Verdict.SPECIAL, None),
    ("a device", None, "/dev/zero", Verdict.SPECIAL, None),
    ("under a file, so it cannot be read", lambda p: fill(os.path.dirname(p), b"a file"), "a-file/notes.txt",
     Verdict.UNREADABLE, None),
    ("2 GiB, sparse and never read", lambda p: os.truncate(fill(p, b"") or p, 2**31), "two-gib.txt", Verdict.LARGE,
     None),
    ("2 GiB - 1, the largest that Talvrin reads", lambda p: os.truncate(fill(p, b"x") or p, 2**31 - 1),
     "largest.txt", Verdict.ZERO, 1),
    ("Shift_JIS", lambda p: fill(p, "メモの日".encode("shift_jis")), "sjis.txt", Verdict.NOT_UTF8, None),
    ("UTF-16 with its byte order mark: garbled, and cut at its first zero byte",
     lambda p: fill(p, "notes".encode("utf-16")), "utf16.txt", Verdict.NOT_UTF8_ZERO, 3),
    ("UTF-16 without one: its first character, then a zero byte", lambda p: fill(p, "notes".encode("utf-16-le")),
     "utf16le.txt", Verdict.ZERO, 1),
    ("a UTF-8 byte order mark is UTF-8", lambda p: fill(p, "\ufeffnotes".encode()), "bom.txt", Verdict.OK, None),
    ("a zero byte past the first MiB", lambda p: fill(p, b"a" * (MIB + 5) + b"\0b"), "zero.txt", Verdict.ZERO,
     MIB + 5),
    ("ill-formed before a zero byte past the first MiB", lambda p: fill(p, b"\xff" + b"a" * MIB + b"\0"), "both.txt",
     Verdict.NOT_UTF8_ZERO, MIB + 1),
    ("ill-formed only after its zero byte", lambda p: fill(p, b"text\0\xff"), "after.txt", Verdict.ZERO, 4),
    ("a character cut by the first MiB's end", lambda p: fill(p, b"a" * (MIB - 1) + "日".encode()), "cut.txt",
     Verdict.OK, None),
    ("ill-formed past the first MiB", lambda p: fill(p, b"a" * (MIB + 1) + b"\xff"), "bad.txt", Verdict.NOT_UTF8,
     None),
    ("empty", lambda p: fill(p, b""), "empty.txt", Verdict.OK, None),
    ("a file of the kernel's, in /proc", None, "/proc/cpuinfo", Verdict.PROCESS, None),
    ("a process's own, through /proc/self", None, "/proc/self/status", Verdict.PROCESS, None),
    ("a relative link to a plain file", lambda p: (fill(p + ".real", b"text"), os.symlink("linked.real", p)),
     "linked", Verdict.OK, None),
]


class Verdicts(unittest.TestCase):
    def test_each_file_gives_its_verdict(self):
        with tempfile.TemporaryDirectory() as work:
            for what, make, name, verdict, zero in CASES:
                path = os.path.join(work, name)
                if make is not None:
                    make(path)
                with self.subTest(what):
                    found = opened_file.check(path)
                    self.assertEqual((found.verdict, found.zero, found.path), (verdict, zero, path))

    def test_a_file_that_reports_no_bytes_and_holds_some_is_shown_empty(self):
        # As a file of the kernel's or a FUSE file system does.
        self.assertEqual(opened_file.read_verdict(io.BytesIO(b"processor : 0\n"), 0), (Verdict.REPORTS_EMPTY, None))
        self.assertEqual(opened_file.read_verdict(io.BytesIO(b""), 0), (Verdict.OK, None))

    def test_standard_input_is_the_file_behind_it(self):
        # /dev/stdin, and a link of the user's to it, as this command's
        # process sees them: the file it was redirected from is opened as
        # that file; a pipe is not a file.
        with tempfile.TemporaryDirectory() as work:
            fill(f"{work}/notes.txt", "会議のメモ".encode())
            os.symlink("/dev/stdin", f"{work}/my-input")
            check = ("import sys; sys.path.insert(0, sys.argv[1]); import opened_file; "
                     "f = opened_file.check(sys.argv[2]); print(f.verdict.name, f.path)")
            for path in ("/dev/stdin", f"{work}/my-input"):
                for source, said in ((f"{work}/notes.txt", f"OK {work}/notes.txt"), (None, f"SPECIAL {path}")):
                    with self.subTest(f"{path} from {source or 'a pipe'}"):
                        with open(source or os.devnull, "rb") as stdin:
                            run = subprocess.run([sys.executable, "-c", check, LAUNCHER, path],
                                                 stdin=stdin if source else subprocess.PIPE, stdout=subprocess.PIPE,
                                                 text=True, check=True)
                        self.assertEqual(run.stdout.strip(), said)


# Where a cost's figures come from, as the warning says.
COST_SOURCE = ("as it did under Wine 8.0 on the machine of docs/measurements.md (another machine may take much less "
               "or more).")

# Each row: a finding, and the lines that it gives.
LINES = [
    (Finding(Verdict.OK, "f", 10), []),
    (Finding(Verdict.MISSING, "f"), ["does not exist; Talvrin starts with an empty text."]),
    (Finding(Verdict.UNREADABLE, "f", reason="Permission denied"),
     ["cannot be read (Permission denied); Talvrin starts with an empty text."]),
    (Finding(Verdict.ZERO, "f", 10, 7), ["holds a zero byte at byte 7 (UTF-16 text without a byte order mark does, "
                                         "say): Talvrin shows its text only up to there."]),
    (Finding(Verdict.NOT_UTF8_ZERO, "f", 12, 3),
     ["is not UTF-8, and holds a zero byte at byte 3 (UTF-16 text does, say): Talvrin reads UTF-8 only, and ends "
      "the text at a zero byte, so it shows only the garbled text before byte 3, and saves it so."]),
    (Finding(Verdict.PROCESS, "f"), ["lies in /proc, whose files report 0 bytes or are each process's own: Talvrin "
                                     "would show it empty, so it starts with an empty text."]),
    (Finding(Verdict.OK, "f", 64 * MIB - 1), []),
    (Finding(Verdict.OK, "f", 64 * MIB),
     ["has 64 MiB: Talvrin may take about 2 minutes and 0.6 GB of memory to show it, " + COST_SOURCE]),
    (Finding(Verdict.OK, "f", 256 * MIB),
     ["has 256 MiB: Talvrin may take about 8 minutes and 2.4 GB of memory to show it, " + COST_SOURCE]),
    (Finding(Verdict.ZERO, "f", 2**31 - 1, 0),
     ["holds a zero byte at byte 0 (UTF-16 text without a byte order mark does, say): Talvrin shows its text only "
      "up to there.",
      "has 2048 MiB: Talvrin may take a minute or less and 6.6 GB of memory to show it, " + COST_SOURCE]),
    # Too large to open: its one line, and none of what showing it costs.
    (Finding(Verdict.LARGE, "f", 2**31), ["is 2 GiB or more, which Talvrin does not open; it starts with an empty "
                                          "text."]),
    (Finding(Verdict.LARGE, "f", 5 * 2**30), ["is 2 GiB or more, which Talvrin does not open; it starts with an "
                                              "empty text."]),
    (Finding(Verdict.REPORTS_EMPTY, "f", 0), ["reports a size of 0 bytes but holds text (a file of the kernel's, "
                                              "say): Talvrin reads a file by its size, so it starts with an empty "
                                              "text."]),
]


class Lines(unittest.TestCase):
    def test_each_finding_gives_its_lines(self):
        for finding, lines in LINES:
            with self.subTest(finding):
                self.assertEqual(opened_file.warnings(finding), lines)


if __name__ == "__main__":
    unittest.main()
