#!/usr/bin/env python3
"""Names as Windows and the terminal take them: the links through which
Talvrin opens a FILE, the names it opens as devices, the bases that a
run's directory may have, and paths as the run's messages show them."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_rules  # noqa: E402
import run_dir  # noqa: E402
import terminal  # noqa: E402
import windows_names  # noqa: E402

# Each row: a FILE's name and the name of the link that Talvrin opens.
LINKS = [
    ("notes.txt", "notes.txt"),
    ("日本語のメモ.txt", "日本語のメモ.txt"),
    ("with a space.txt", "with a space.txt"),
    ("what?.txt", "what_.txt"),
    ('all \\:*?"<>| of them', "all ________ of them"),
    ("a\ttab.txt", "a_tab.txt"),
    ("a\nline.txt", "a_line.txt"),
    ("caf\udce9.txt", "caf_.txt"),
    ("trail.", "trail"),
    ("ends in a space ", "ends in a space"),
    ("...", "file"),
    ("CON", "CON_"),
    ("nul", "nul_"),
    ("aux.txt", "aux_.txt"),
    ("lpt1.txt", "lpt1_.txt"),
    ("com1", "com1_"),
    ("COM\u00b9.log", "COM\u00b9_.log"),
    ("NUL.", "NUL_"),
    ("nul.tar.gz", "nul_.tar.gz"),
    ("con .txt", "con_ .txt"),
    ("console.txt", "console.txt"),
    ("COM10.txt", "COM10.txt"),
    ("ｃｏｎ.txt", "ｃｏｎ.txt"),
]


class Links(unittest.TestCase):
    def test_each_name_gets_a_link_that_windows_opens_as_a_file(self):
        for name, link in LINKS:
            with self.subTest(name):
                self.assertEqual(windows_names.link_name(name), link)
                self.assertIsNone(program_rules.device_stem(windows_names.link_name(name)))


# Each row: a base for a run's directory, and whether it is taken.
BASES = [
    ("/run/user/1000", True),
    ("/tmp", True),
    ("/home/u/.cache/run", True),
    ("relative/run", False),
    ("/run/user/1000/" + "x" * 49, True),
    ("/run/user/1000/" + "x" * 50, False),
    ("/run/what?", False),
    ("/run/user/ユーザー", False),
    ("/run/a\tb", False),
    ("/run/trail./x", False),
    ("/run/space /x", False),
    ("/run/con/x", False),
]


class Bases(unittest.TestCase):
    def test_a_base_is_taken_only_when_windows_names_it_shortly(self):
        for base, taken in BASES:
            with self.subTest(base):
                self.assertEqual(run_dir.nameable(base), taken)

    def test_a_runtime_directory_that_windows_cannot_name_falls_back_to_tmp(self):
        self.assertEqual(run_dir.bases({"XDG_RUNTIME_DIR": "/run/user/1000"}), ["/run/user/1000", "/tmp"])
        self.assertEqual(run_dir.bases({"XDG_RUNTIME_DIR": "/run/what?"}), ["/tmp"])
        self.assertEqual(run_dir.bases({}), ["/tmp"])


# Each row: a path, and how a message shows it.
SHOWN = [
    ("/home/u/Talvrin", "/home/u/Talvrin"),
    ("/home/u/会議 のメモ", "/home/u/会議\\ のメモ"),
    ("/home/u/Hello _20261219_144919.txt", "/home/u/Hello\\ _20261219_144919.txt"),
    ("/home/u/what?*[x] it's $HOME `x` \\ \"q\" (a|b) <c> {d}!,;&^", "/home/u/what\\?\\*\\[x\\]\\ it\\'s\\ \\$HOME\\ "
     "\\`x\\`\\ \\\\\\ \\\"q\\\"\\ \\(a\\|b\\)\\ \\<c\\>\\ \\{d\\}\\!\\,\\;\\&\\^"),
    ("~user/#x=y:z@w+%-_.", "\\~user/#x=y:z@w+%-_."),
    ("#notes", "\\#notes"),
    ("/home/u/a\ttab", "$'/home/u/a\\ttab'"),
    ("/home/u/a\nline, what's this?", "$'/home/u/a\\nline, what\\'s this?'"),
    ("/home/u/caf\udce9", "$'/home/u/caf\\351'"),
    ("/home/u/\x01\x7f\x1b", "$'/home/u/\\001\\177\\E'"),
]


class Shown(unittest.TestCase):
    def test_a_path_is_shown_as_a_shell_takes_it(self):
        for path, shown in SHOWN:
            with self.subTest(shown):
                self.assertEqual(terminal.shown(path), shown)
                if "\udc80" <= max(path) or "$'" in shown:
                    continue
                # Pasted into bash, it is one word that names the path, as
                # bash's printf %q would have written it.
                said = subprocess.run(["bash", "-c", f"printf '%s' {shown}; echo; printf '%q' \"$1\"", "-", path],
                                      stdout=subprocess.PIPE, text=True, check=True,
                                      env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
                self.assertEqual(said, f"{path}\n{shown}")


if __name__ == "__main__":
    unittest.main()
