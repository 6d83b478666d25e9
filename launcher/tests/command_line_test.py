#!/usr/bin/env python3
"""The run command's command line: what each asks for."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import command_line  # noqa: E402
from command_line import Asked  # noqa: E402
from status import Refusal, Status  # noqa: E402

# Each row: the arguments, and what they ask for, or why they are refused.
CASES = [
    ([], (Asked.RUN, None)),
    (["notes.txt"], (Asked.RUN, "notes.txt")),
    (["-h"], (Asked.HELP, None)),
    (["--help"], (Asked.HELP, None)),
    (["notes.txt", "--help"], (Asked.HELP, None)),
    (["--"], (Asked.RUN, None)),
    (["--", "-notes.txt"], (Asked.RUN, "-notes.txt")),
    (["--", "--help"], (Asked.RUN, "--help")),
    (["-x"], "-x is not an option (put -- before a FILE whose name begins with -)"),
    (["-"], "- is not an option (put -- before a FILE whose name begins with -)"),
    ([""], "an empty FILE names no file"),
    (["a.txt", "b.txt"], "it takes one FILE at most"),
    (["--", "a.txt", "-b"], "it takes one FILE at most"),
]


class CommandLine(unittest.TestCase):
    def test_each_command_line_asks_for_its_own(self):
        for args, asked in CASES:
            with self.subTest(args):
                if isinstance(asked, tuple):
                    self.assertEqual(command_line.parse(args), asked)
                    continue
                with self.assertRaises(Refusal) as refused:
                    command_line.parse(args)
                self.assertEqual(refused.exception.lines(), [f"run.sh: {asked}.", command_line.USAGE])
                self.assertEqual(refused.exception.status, Status.USAGE)


if __name__ == "__main__":
    unittest.main()
