#!/usr/bin/env python3
"""The run command's command line: what each asks for."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import command_line  # noqa: E402

# Each row: the arguments, and what they ask for.
CASES = [
    ([], ("run", None)),
    (["notes.txt"], ("run", "notes.txt")),
    (["-h"], ("help", None)),
    (["--help"], ("help", None)),
    (["notes.txt", "--help"], ("help", None)),
    (["--"], ("run", None)),
    (["--", "-notes.txt"], ("run", "-notes.txt")),
    (["--", "--help"], ("run", "--help")),
    (["-x"], ("usage", "-x is not an option (put -- before a FILE whose name begins with -)")),
    (["-"], ("usage", "- is not an option (put -- before a FILE whose name begins with -)")),
    ([""], ("usage", "an empty FILE names no file")),
    (["a.txt", "b.txt"], ("usage", "it takes one FILE at most")),
    (["--", "a.txt", "-b"], ("usage", "it takes one FILE at most")),
]


class CommandLine(unittest.TestCase):
    def test_each_command_line_asks_for_its_own(self):
        for args, asked in CASES:
            with self.subTest(args):
                self.assertEqual(command_line.parse(args), asked)


if __name__ == "__main__":
    unittest.main()
