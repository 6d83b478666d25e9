#!/usr/bin/env python3
"""What the run command knows of the program is what the program's C++
source says: a row for each rule that program_rules restates, with the
source file and how the value is found there, so that a change to one
side fails here until the other follows."""
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "launcher"))
import program_rules  # noqa: E402


def wide_strings(text):
    """The values of the C++ wide string literals in TEXT, L"..." with the
    escapes that the program's source uses."""
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}
    def value(literal):
        return re.sub(r"\\(u[0-9A-Fa-f]{4}|.)", lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "u"
                      else escapes[m.group(1)], literal)
    return [value(literal) for literal in re.findall(r'L"((?:[^"\\]|\\.)*)"', text)]


def found(name, pattern):
    """The first group of PATTERN in the source file NAME; fails when the
    file no longer holds it."""
    with open(os.path.join(ROOT, name), encoding="utf-8") as source:
        match = re.search(pattern, source.read())
    if match is None:
        raise AssertionError(f"{name} no longer holds {pattern!r}: the rule has moved, and program_rules with it")
    return match.group(1)


# Each row: the Python name, its value there, the C++ file, the pattern
# that finds the value there, and how the found text becomes a value.
RULES = [
    ("LAST_COPY_NUMBER", program_rules.LAST_COPY_NUMBER, "storage/save_on_close.cpp",
     r"LastCopyNumber = (\d+);", int),
    ("LARGEST_LOADED", program_rules.LARGEST_LOADED, "storage/load_text.cpp",
     r"LargestLoadableSize = (0x[0-9A-Fa-f]+|\d+);", lambda text: int(text, 0)),
    ("PLAIN_DEVICES", program_rules.PLAIN_DEVICES, "storage/save_name.cpp",
     r"plainDevices\[\] = \{([^}]*)\}", lambda text: tuple(wide_strings(text))),
    ("NUMBERED_DEVICES", program_rules.NUMBERED_DEVICES, "storage/save_name.cpp",
     r"numberedDevices\[\] = \{([^}]*)\}", lambda text: tuple(wide_strings(text))),
    ("DEVICE_NUMBERS", program_rules.DEVICE_NUMBERS, "storage/save_name.cpp",
     r"deviceNumbers\[\] = (L\"[^\"]*\");", lambda text: wide_strings(text)[0]),
    ("WINDOW_TITLE", program_rules.WINDOW_TITLE, "window/main_window.cpp",
     r"MainWindowTitle\[\] = (L\"[^\"]*\");", lambda text: wide_strings(text)[0]),
    # The shell's way to find the window (xdotool's name pattern).
    ("WINDOW_TITLE in scripts/common.sh", program_rules.WINDOW_TITLE, "scripts/common.sh",
     r"xdotool search --onlyvisible --name '\^([^$']*)\$'", str),
    ("BUILD_MARKS[1], the failure box's caption", program_rules.BUILD_MARKS[1], "storage/save_on_close.cpp",
     r"SaveFailedCaption\[\] = (L\"[^\"]*\");", lambda text: wide_strings(text)[0]),
]


class Rules(unittest.TestCase):
    def test_each_rule_is_the_programs(self):
        for name, value, source, pattern, convert in RULES:
            with self.subTest(name):
                self.assertEqual(convert(found(source, pattern)), value, f"{name} differs from {source}")

    def test_the_save_name_shape_takes_every_name_that_the_program_formats(self):
        # SaveNameFormat is a wsprintfW format, which Python's % reads alike
        # for these conversions; a copy number goes before ".txt".
        form = wide_strings(found("storage/save_name.cpp", r"SaveNameFormat\[\] = (L\"[^\"]*\");"))[0]
        plain = form % ("会議のメモ", 2024, 6, 7, 14, 5, 9)
        for name in (plain, plain[:-len(".txt")] + f"_{program_rules.LAST_COPY_NUMBER}.txt"):
            with self.subTest(name):
                self.assertIsNotNone(re.fullmatch(program_rules.SAVE_NAME, name), name)

    def test_a_build_holds_what_the_command_tells_a_build_by(self):
        built = os.path.join(os.environ.get("TALVRIN_BUILD", os.path.join(ROOT, "build")), "bin", "talvrin.exe")
        if not os.path.isfile(built):
            self.skipTest(f"{built} is not built")
        with open(built, "rb") as program:
            image = program.read()
        self.assertTrue(image.startswith(program_rules.BUILD_START))
        self.assertLessEqual(len(image), program_rules.LARGEST_BUILD)
        for mark in program_rules.BUILD_MARKS:
            self.assertIn(mark.encode("utf-16-le"), image, mark)


if __name__ == "__main__":
    unittest.main()
