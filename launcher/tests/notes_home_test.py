#!/usr/bin/env python3
"""The notes directories that the run command takes, makes or refuses: a
table of homes made here, each with the clause of its refusal (None when
it is taken); and the copy of the program into a home."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import notes_home  # noqa: E402
from files import fill  # noqa: E402
import program_rules  # noqa: E402
from status import Refusal  # noqa: E402

# A build of talvrin.exe as far as the command can tell one.
BUILD = program_rules.BUILD_START + b"\0" * 64 + b"".join(mark.encode("utf-16-le") for mark in program_rules.BUILD_MARKS)


# Each row: what it is, what is made first in a directory of the test's
# own ("W" stands for its path), the home, and its refusal.
CASES = [
    ("a new directory", None, "W/notes", None),
    ("a new directory under new ones", None, "W/a/b/notes", None),
    ("one there already", lambda w: os.mkdir(f"{w}/notes"), "W/notes", None),
    ("a link to a directory", lambda w: (os.mkdir(f"{w}/real"), os.symlink(f"{w}/real", f"{w}/notes")),
     "W/notes", None),
    ("Japanese, long, with what Windows forbids", None, "W/" + "/".join(["会議のメモ帳?*:<>|\"\\"] * 12) + "/trail. ",
     None),
    ("a name with a line break and a tab", None, "W/a\nline\tand a tab", None),
    ("a path that is not UTF-8", None, "W/caf\udce9", None),
    ("a file", lambda w: fill(f"{w}/notes", "not a directory"), "W/notes",
     "it is a file, not a directory (set TALVRIN_HOME to a directory)"),
    ("under a file", lambda w: fill(f"{w}/notes", "not a directory"), "W/notes/more", "it cannot be made (Not a directory)"),
    ("a link to nothing", lambda w: os.symlink(f"{w}/nowhere", f"{w}/notes"), "W/notes",
     "it is a symbolic link to W/nowhere, which does not exist"),
    ("under a link to nothing", lambda w: os.symlink(f"{w}/nowhere", f"{w}/notes"), "W/notes/more/deeper",
     "it lies under W/notes, a symbolic link to W/nowhere, which does not exist"),
    ("a loop of links", lambda w: (os.symlink(f"{w}/b", f"{w}/a"), os.symlink(f"{w}/a", f"{w}/b")), "W/a",
     "it is a symbolic link that leads round a loop of links"),
    ("under a loop of links", lambda w: os.symlink(f"{w}/loop", f"{w}/loop"), "W/loop/notes",
     "it lies under W/loop, a symbolic link that leads round a loop of links"),
    ("a directory where no file can be made", None, "/proc/self", "a file cannot be created in it"),
    ("talvrin.exe there is a directory", lambda w: os.makedirs(f"{w}/notes/talvrin.exe"), "W/notes",
     "talvrin.exe in it is a directory, and this command replaces only a file of that name"),
    ("talvrin.exe there is a link", lambda w: (os.mkdir(f"{w}/notes"), os.symlink("/bin/sh", f"{w}/notes/talvrin.exe")),
     "W/notes", "talvrin.exe in it is a symbolic link, and this command replaces only a file of that name"),
    ("talvrin.exe there is an old build", lambda w: (os.mkdir(f"{w}/notes"), fill(f"{w}/notes/talvrin.exe", BUILD)),
     "W/notes", None),
    ("talvrin.exe there is a file of the user's own",
     lambda w: (os.mkdir(f"{w}/notes"), fill(f"{w}/notes/talvrin.exe", b"my own precious file")), "W/notes",
     "talvrin.exe in it is not a build of Talvrin, and this command replaces only a talvrin.exe that it put there"),
    ("talvrin.exe there is another Windows program",
     lambda w: (os.mkdir(f"{w}/notes"), fill(f"{w}/notes/talvrin.exe", b"MZ another program")), "W/notes",
     "talvrin.exe in it is not a build of Talvrin"),
    ("talvrin.exe there holds a build and more, as no build does",
     lambda w: (os.mkdir(f"{w}/notes"), fill(f"{w}/notes/talvrin.exe", BUILD + b"\0" * program_rules.LARGEST_BUILD)),
     "W/notes", "talvrin.exe in it is not a build of Talvrin"),
]


class Homes(unittest.TestCase):
    def test_each_home_is_taken_or_refused(self):
        for what, make, home, refusal in CASES:
            with tempfile.TemporaryDirectory() as work, self.subTest(what):
                if make is not None:
                    make(work)
                home = home.replace("W", work, 1) if home.startswith("W") else home
                before = {name: read(f"{work}/notes/{name}") for name in listing(f"{work}/notes")}
                if refusal is None:
                    notes_home.prepare(home)
                    self.assertTrue(os.path.isdir(home))
                    continue
                with self.assertRaises(Refusal) as refused:
                    notes_home.prepare(home)
                said = refused.exception.words
                self.assertTrue(said.startswith(f"{home} cannot hold your notes: {refusal.replace('W', work)}"),
                                said)
                # What was there is left as it was.
                self.assertEqual({name: read(f"{work}/notes/{name}") for name in listing(f"{work}/notes")}, before)

    def test_a_home_refused_once_made_is_unmade(self):
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(f"{work}/locked")
            made = notes_home.prepare(f"{work}/locked/a/b")
            self.assertEqual(made, [f"{work}/locked/a/b", f"{work}/locked/a"])
            fill(f"{work}/locked/a/mine.txt", b"of the user's")
            notes_home.unmake(made)
            self.assertEqual(os.listdir(f"{work}/locked"), ["a"])
            self.assertEqual(os.listdir(f"{work}/locked/a"), ["mine.txt"])

    def test_the_home_is_named_absolute_and_a_tilde_is_refused(self):
        for environ, home, refused in [
            ({"HOME": "/home/u"}, "/home/u/Talvrin", False),
            ({"HOME": "/home/u", "TALVRIN_HOME": ""}, "/home/u/Talvrin", False),
            ({"TALVRIN_HOME": "notes"}, "/here/notes", False),
            ({"TALVRIN_HOME": "-notes/"}, "/here/-notes", False),
            ({"TALVRIN_HOME": "/elsewhere/notes"}, "/elsewhere/notes", False),
            ({"TALVRIN_HOME": "~/notes"}, None, True),
            ({"TALVRIN_HOME": "~user/notes"}, None, True),
        ]:
            with self.subTest(environ):
                if not refused:
                    self.assertEqual(notes_home.named(environ, "/here"), home)
                    continue
                with self.assertRaises(Refusal) as refusal:
                    notes_home.named(environ, "/here")
                self.assertIn("$HOME", refusal.exception.words)

    def test_a_relative_home_is_refused_once_the_current_directory_has_gone(self):
        self.assertEqual(notes_home.named({"TALVRIN_HOME": "/elsewhere/notes"}, None), "/elsewhere/notes")
        with self.assertRaises(Refusal) as refusal:
            notes_home.named({"TALVRIN_HOME": "notes"}, None)
        self.assertEqual(refusal.exception.words, "the current directory has been deleted, so the notes directory "
                                                  "notes cannot be found from it: cd to a directory that exists, or "
                                                  "set TALVRIN_HOME to an absolute path")


class Copy(unittest.TestCase):
    def test_the_program_is_copied_once_and_replaced_when_it_changes(self):
        with tempfile.TemporaryDirectory() as work:
            fill(f"{work}/built.exe", BUILD)
            os.mkdir(f"{work}/notes")
            notes_home.copy_program(f"{work}/built.exe", f"{work}/notes")
            copied = os.stat(f"{work}/notes/talvrin.exe")
            notes_home.copy_program(f"{work}/built.exe", f"{work}/notes")
            self.assertEqual(os.stat(f"{work}/notes/talvrin.exe").st_ino, copied.st_ino)
            fill(f"{work}/built.exe", BUILD + b"a later build")
            notes_home.copy_program(f"{work}/built.exe", f"{work}/notes")
            self.assertEqual(read(f"{work}/notes/talvrin.exe"), BUILD + b"a later build")
            self.assertEqual(sorted(os.listdir(f"{work}/notes")), ["talvrin.exe"])

    def test_a_users_file_that_took_the_programs_place_meanwhile_is_kept(self):
        with tempfile.TemporaryDirectory() as work:
            fill(f"{work}/built.exe", BUILD)
            os.mkdir(f"{work}/notes")
            fill(f"{work}/notes/talvrin.exe", b"my own precious file")
            with self.assertRaises(Refusal):
                notes_home.copy_program(f"{work}/built.exe", f"{work}/notes")
            self.assertEqual(read(f"{work}/notes/talvrin.exe"), b"my own precious file")

    def test_a_copy_that_cannot_be_made_is_said_and_leaves_nothing(self):
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(f"{work}/notes")
            with self.assertRaises(Refusal) as refused:
                notes_home.copy_program(f"{work}/no-build.exe", f"{work}/notes")
            self.assertEqual(refused.exception.words, f"{work}/notes cannot hold your notes: talvrin.exe cannot "
                                                      "be copied into it (No such file or directory)")
            self.assertEqual(os.listdir(f"{work}/notes"), [])

    def test_only_save_names_are_saves(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ["Hello_20261219_144919.txt", "Hello_20261219_144919_2.txt", "会議のメモ_20261219_144919.txt",
                         "notes.txt", "Hello_20261219_1449.txt", "talvrin.exe"]:
                fill(f"{work}/{name}")
            os.mkdir(f"{work}/Later_20261219_144919.txt")
            self.assertEqual(notes_home.saves(work), {"Hello_20261219_144919.txt", "Hello_20261219_144919_2.txt",
                                                     "会議のメモ_20261219_144919.txt"})


def listing(path):
    return os.listdir(path) if os.path.isdir(path) else []


def read(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as file:
        return file.read()


if __name__ == "__main__":
    unittest.main()
