#!/usr/bin/env python3
"""What the run command reads from the set-up's findings: a table of
findings and what each must give, findings cut short at every byte, and
the findings that scripts/run_setup.sh --look writes itself, for a tree
and a prefix that it must not make."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import set_up  # noqa: E402
from set_up import Findings  # noqa: E402

WINE = ["setarch", "x86_64", "-R", "/usr/lib/wine/wine64"]


def written(wine=WINE, environment=("HOME=/home/u", "TALVRIN_PROGRAM=/b/bin/talvrin.exe"), display="answers",
            verdict="ready"):
    """Findings as run_setup.sh writes them."""
    words = [*wine, "", *environment, "", display, verdict, "end"]
    return b"".join(word.encode("utf-8", "surrogateescape") + b"\0" for word in words)


READY = Findings(True, True, WINE, {"HOME": "/home/u", "TALVRIN_PROGRAM": "/b/bin/talvrin.exe"})

# Each row: what it is, what the set-up wrote, and what the run reads.
CASES = [
    ("ready", written(), READY),
    ("something to build or make", written(verdict="work"), Findings(True, False, WINE, READY.environment)),
    ("a display that does not answer", written(display="silent"), Findings(False, True, WINE, READY.environment)),
    ("a value holding =, a line break and bytes that are not UTF-8",
     written(environment=("A=b=c\nd\udcff",)), Findings(True, True, WINE, {"A": "b=c\nd\udcff"})),
    ("a variable set twice: the later counts", written(environment=("X=1", "X=2")), Findings(True, True, WINE,
                                                                                         {"X": "2"})),
    ("nothing", b"", None),
    ("no words that start Wine", written(wine=()), None),
    ("an environment entry that is no entry", written(environment=("HOME",)), None),
    ("an unknown answer", written(display="maybe"), None),
    ("an unknown verdict", written(verdict="later"), None),
    ("a word past the end", written() + b"more\0", None),
]


class Reading(unittest.TestCase):
    def test_each_finding_is_read_as_written(self):
        for what, data, expected in CASES:
            with self.subTest(what):
                self.assertEqual(set_up.parsed(data), expected)

    def test_findings_cut_short_anywhere_are_never_taken_for_whole_ones(self):
        data = written()
        answer_ends = data.index(b"answers\0") + len(b"answers\0")
        for end in range(len(data)):
            with self.subTest(end=end):
                self.assertIsNone(set_up.parsed(data[:end]))
                # The display's answer is read as soon as it is whole.
                self.assertEqual(set_up.display_word(data[:end]), "answers" if end >= answer_ends else None)


class TheLook(unittest.TestCase):
    def test_the_look_writes_findings_that_the_run_reads_and_makes_nothing(self):
        with tempfile.TemporaryDirectory() as work:
            # With no display, xprop cannot answer: the look says so. A tree
            # never built, and a prefix never made, are work for the set-up,
            # and the look makes neither.
            environ = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
            environ.update(TALVRIN_BUILD=os.path.join(work, "build"), TALVRIN_PREFIX=os.path.join(work, "prefix"))
            looked = subprocess.run(["bash", set_up.SCRIPT, "--look", os.path.join(work, "findings")], env=environ,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            self.assertEqual((looked.returncode, looked.stdout, looked.stderr), (0, b"", b""))
            with open(os.path.join(work, "findings"), "rb") as file:
                findings = set_up.parsed(file.read())
            self.assertIsNotNone(findings, "the run could not read what the look wrote")
            self.assertFalse(findings.display_answers)
            self.assertFalse(findings.ready)
            self.assertEqual(os.listdir(work), ["findings"])
            self.assertEqual(findings.wine[-1], "/usr/lib/wine/wine64")
            self.assertEqual(findings.environment["TALVRIN_PROGRAM"], os.path.join(work, "build", "bin",
                                                                                   "talvrin.exe"))


if __name__ == "__main__":
    unittest.main()
