#!/usr/bin/env python3
"""A run's own directory: which of those that runs left a later run
removes, and where a run's directory goes when XDG_RUNTIME_DIR cannot
take it."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_dir  # noqa: E402
from status import Refusal  # noqa: E402

LIVE, DEAD, PROGRAM = 100, 200, 300

# Each row: what it is, the entry's name, whether it is a real directory
# and this user's, the program's process id that it recorded, whether a
# process holds its trace open, the processes alive, and whether a later
# run removes it.
CASES = [
    ("a run still alive", f"talvrin-run.{LIVE}.k3x_9q", True, True, PROGRAM, True, {LIVE, PROGRAM}, False),
    ("a run still alive, before its program", f"talvrin-run.{LIVE}.k3x_9q", True, True, None, False, {LIVE}, False),
    ("a run killed before it started its program", f"talvrin-run.{DEAD}.k3x_9q", True, True, None, False, set(),
     True),
    ("a run killed whose window is still open", f"talvrin-run.{DEAD}.k3x_9q", True, True, PROGRAM, True, {PROGRAM},
     False),
    ("a run killed whose window has closed since, its Wine server still up", f"talvrin-run.{DEAD}.k3x_9q", True,
     True, PROGRAM, True, set(), True),
    ("a run killed as it started its program, before it wrote down its id", f"talvrin-run.{DEAD}.k3x_9q", True,
     True, None, True, set(), False),
    ("another user's", f"talvrin-run.{DEAD}.k3x_9q", True, False, None, False, set(), False),
    ("a link", f"talvrin-run.{DEAD}.k3x_9q", False, True, None, False, set(), False),
    ("another name", f"talvrin-notes.{DEAD}.k3x_9q", True, True, None, False, set(), False),
    ("no process id", "talvrin-run.x.k3x_9q", True, True, None, False, set(), False),
    ("no letters of its own", f"talvrin-run.{DEAD}.", True, True, None, False, set(), False),
    ("letters that no run's name has", f"talvrin-run.{DEAD}.k3-9q", True, True, None, False, set(), False),
]


class Sweep(unittest.TestCase):
    def test_only_what_an_ended_run_and_its_ended_program_left_is_removed(self):
        for what, name, real, owned, recorded, in_use, alive, removed in CASES:
            with self.subTest(what):
                self.assertEqual(run_dir.removable(name, real, owned, alive.__contains__, recorded, in_use), removed)

    def test_a_sweep_removes_what_ended_runs_left_and_keeps_what_a_window_still_uses(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        with tempfile.TemporaryDirectory() as base:
            def left(run, program=None, traced=False):
                directory = tempfile.mkdtemp(prefix=f"talvrin-run.{run}.", dir=base)
                if program is not None:
                    run_dir.record_program(directory, program)
                with open(os.path.join(directory, run_dir.TRACE), "w") as trace:
                    if traced:
                        # A program that writes into the trace, as a window's does.
                        holders.append(subprocess.Popen(["sleep", "60"], stdout=trace))
                return os.path.basename(directory)
            holders = []
            try:
                kept = {left(os.getpid()), left(ended.pid, program=os.getpid()), left(ended.pid, traced=True)}
                left(ended.pid)
                left(ended.pid, program=ended.pid)
                left(ended.pid, program=ended.pid, traced=True)
                run_dir.sweep(base)
                self.assertEqual(set(os.listdir(base)), kept)
            finally:
                for holder in holders:
                    holder.kill()
                    holder.wait()


class Make(unittest.TestCase):
    def test_a_runtime_directory_that_cannot_be_used_falls_back_and_then_is_refused_in_words(self):
        with tempfile.TemporaryDirectory() as work:
            open(f"{work}/a-file", "w").close()
            made = run_dir.make({"XDG_RUNTIME_DIR": f"{work}/a-file"}, fallback=work)
            self.assertEqual(os.path.dirname(made), work)
            self.assertTrue(os.path.basename(made).startswith(f"talvrin-run.{os.getpid()}."))
            with self.assertRaises(Refusal) as refused:
                run_dir.make({"XDG_RUNTIME_DIR": "/run/what?"}, fallback=f"{work}/a-file")
            self.assertEqual(refused.exception.words,
                             "no directory can hold this run's own files: XDG_RUNTIME_DIR (Windows cannot name it, "
                             f"or its path is longer than 64), nor {work}/a-file (Not a directory). Free some space "
                             f"in {work}/a-file, or set XDG_RUNTIME_DIR to a short plain directory that you can "
                             "write")


if __name__ == "__main__":
    unittest.main()
