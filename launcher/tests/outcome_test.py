#!/usr/bin/env python3
"""What a run says once its window has gone, and the status it exits
with: a row for each thing a save can do and each way a program ends,
and the forms that docs/run-command.md gives those lines."""
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "launcher"))
import outcome  # noqa: E402
import save_trace  # noqa: E402
from status import Status  # noqa: E402

HOME = "/home/u/Talvrin"
NAME = "Hello_20261219_144919.txt"
LAST = "Hello_20261219_144919_99.txt"
OLD = "Older_20240607_140509.txt"
LOST_DISPLAY = "X connection to :7 broken (explicit kill or server shutdown)."
XIO = ('XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server ":7"'
       "      after 91 requests (91 known processed) with 0 events remaining.")


def save(name=NAME, made=True, asked=18, written=18, whole=True, pending=None):
    return save_trace.Save("0100", name, made=made, handle=0x78, asked=asked, written=written, whole=whole,
                           pending=pending)


def out(line):
    return ("out", line)


def err(line):
    return ("err", line)


# Each row: what it is, the save as the trace gives it, the program's
# return code and Wine's own words, the saves there before and after, and
# what the run prints and exits with.
CASES = [
    ("saved", save(), 0, [], {OLD}, {OLD, NAME}, [out(f"Saved: {HOME}/{NAME}")], Status.SAVED),
    ("saved, and gone from the home since", save(), 0, [], set(), set(),
     [out(f"Cannot tell what became of the save to {HOME}/{NAME}: its window wrote it whole, and it is no longer "
          "there.")], Status.CANNOT_TELL),
    ("an empty text", save_trace.NOT_TRIED, 0, [], {OLD}, {OLD},
     [out("Saved nothing (the text was empty).")], Status.SAVED),
    ("a write that fell short", save(asked=120000, written=53248, whole=False), 0, [], set(), {NAME},
     [out(f"Lost: the window's text was not saved: only 53248 of its 120000 bytes went into {HOME}/{NAME} (the "
          "disk is full, say).")], Status.LOST),
    ("a write that failed", save(asked=10, written=0, whole=False), 0, [], set(), {NAME},
     [out(f"Lost: the window's text was not saved: none of its 10 bytes went into {HOME}/{NAME}, which is left "
          "empty (the disk is full, say).")], Status.LOST),
    ("a file made and never written", save(asked=0, written=0), 0, [], set(), {NAME},
     [out(f"Lost: the window's text was not saved: {HOME}/{NAME} was made, but the text was never written into "
          "it.")], Status.LOST),
    ("a name that could not be made", save(made=False), 0, [], set(), set(),
     [out(f"Lost: the window's text was not saved: {HOME}/{NAME} could not be made.")], Status.LOST),
    ("every name taken", save(name=LAST, made=False), 0, [], {NAME}, {NAME},
     [out(f"Lost: the window's text was not saved: every name for that second was taken, up to {HOME}/{LAST}.")],
     Status.LOST),
    ("no trace, and a new file", save_trace.NO_TRACE, 0, [], {OLD}, {OLD, NAME},
     [out("Cannot tell what this window saved: its Wine trace holds nothing of it."),
      out(f"New in {HOME} since the window opened, and not vouched for: {NAME}")], Status.CANNOT_TELL),
    ("a trace that ends before the outcome, and nothing new", save(pending=18), 0, [], {OLD}, {OLD},
     [out("Cannot tell what this window saved: its Wine trace ends before the save's outcome."),
      out(f"Nothing is new in {HOME} since the window opened: its text was empty, or its save failed.")],
     Status.CANNOT_TELL),
    # A loss is a loss, however it came: the Lost: line, and status 3.
    ("ended without its close: the display went away", save_trace.NOT_TRIED, 1, [LOST_DISPLAY], set(), set(),
     [out("Lost: the window's text was not saved: Talvrin ended without its window's close: its display :7 went "
          "away (Wine said: X connection to :7 broken).")], Status.LOST),
    ("the display went away, in Xlib's other words", save_trace.NOT_TRIED, 1, [XIO], set(), set(),
     [out("Lost: the window's text was not saved: Talvrin ended without its window's close: its display :7 went "
          'away (Wine said: XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server ":7").')],
     Status.LOST),
    ("ended without its close, with a status alone", save_trace.NOT_TRIED, 3, [], set(), set(),
     [out("Lost: the window's text was not saved: Talvrin ended without its window's close: exit status 3.")],
     Status.LOST),
    ("killed", save_trace.NOT_TRIED, -9, [], set(), set(),
     [out("Lost: the window's text was not saved: Talvrin ended without its window's close: killed by SIGKILL.")],
     Status.LOST),
    ("killed inside its save", save(pending=18), -9, [], set(), {NAME},
     [out("Cannot tell what this window saved: its Wine trace ends before the save's outcome."),
      out(f"New in {HOME} since the window opened, and not vouched for: {NAME}"),
      err("run.sh: Talvrin ended without its window's close: killed by SIGKILL.")], Status.FAILED),
    ("Wine's words after a close that saved", save(), 0, ["wine: a note"], set(), {NAME},
     [err("wine: a note"), out(f"Saved: {HOME}/{NAME}")], Status.SAVED),
]


def documented_forms():
    """The rows of docs/run-command.md's table of what a run says when its
    window has gone: each line's form, as a pattern in which PATH and WHY
    stand for any text, and the status beside it."""
    with open(os.path.join(ROOT, "docs", "run-command.md"), encoding="utf-8") as page:
        text = page.read()
    header = "| It says | When | Status |"
    if header not in text:
        raise AssertionError(f"docs/run-command.md has no table headed {header!r}")
    forms = []
    for row in text[text.index(header):].splitlines()[2:]:
        if not row.startswith("|"):
            break
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        form = cells[0].strip("`")
        forms.append((form, re.escape(form).replace("PATH", ".+").replace("WHY", ".+"), int(cells[-1])))
    return forms


class Reports(unittest.TestCase):
    def test_every_line_that_says_what_became_of_the_text_has_a_documented_form(self):
        forms = documented_forms()
        met = set()
        for what, traced, returncode, wine_said, before, after, lines, status in CASES:
            with self.subTest(what):
                said, _ = outcome.report(traced, returncode, wine_said, HOME, before, after)
                verdict = next(line for stream, line in said if stream == "out")
                matching = [(form, documented) for form, pattern, documented in forms
                            if re.fullmatch(pattern, verdict)]
                self.assertEqual(len(matching), 1, f"{verdict!r} has no one form in docs/run-command.md")
                form, documented = matching[0]
                met.add(form)
                # A program that ended inside its save ends the run with 1.
                if status != Status.FAILED:
                    self.assertEqual(status, documented, form)
        self.assertEqual(met, {form for form, _, _ in forms}, "forms that no run says")

    def test_each_outcome_is_said_and_gives_its_status(self):
        for what, traced, returncode, wine_said, before, after, lines, status in CASES:
            with self.subTest(what):
                self.assertEqual(outcome.report(traced, returncode, wine_said, HOME, before, after), (lines, status))

    def test_a_signal_while_the_failure_box_waits_says_that_the_text_is_lost(self):
        # Each row: what it is, the save so far, the saves there, and the
        # line said as the run closes what the program shows.
        closing_the_window = "run.sh: closing the window, which saves its text"
        cases = [
            ("no save yet", save_trace.NOT_TRIED, set(), closing_the_window),
            ("a write under way", save(pending=18), set(), closing_the_window),
            ("a save made, its write to come", save(asked=0, written=0), set(), closing_the_window),
            ("a name taken, so the next is tried", save(made=False), {NAME}, closing_the_window),
            ("saved", save(), {NAME}, closing_the_window),
            ("a write that fell short", save(asked=20, written=4, whole=False), {NAME},
             "run.sh: closing the 保存エラー box, which ends Talvrin: its save has failed, and the window's text was "
             f"lost (only 4 of its 20 bytes went into {HOME}/{NAME} (the disk is full, say))"),
            ("a name that cannot be made", save(made=False), set(),
             "run.sh: closing the 保存エラー box, which ends Talvrin: its save has failed, and the window's text was "
             f"lost ({HOME}/{NAME} could not be made)"),
            ("the last name taken too", save(name=LAST, made=False), {NAME, LAST},
             "run.sh: closing the 保存エラー box, which ends Talvrin: its save has failed, and the window's text was "
             f"lost (every name for that second was taken, up to {HOME}/{LAST})"),
        ]
        for what, traced, names, line in cases:
            with self.subTest(what):
                self.assertEqual(outcome.closing(traced, HOME, names), line)

    def test_the_root_as_home_is_named_with_one_slash(self):
        self.assertEqual(outcome.report(save(), 0, [], "/", set(), {NAME}), ([out(f"Saved: /{NAME}")], Status.SAVED))

    def test_a_home_that_would_break_the_line_is_said_quoted(self):
        self.assertEqual(outcome.report(save(), 0, [], "/home/u/a\nline", set(), {NAME}),
                         ([out(f"Saved: $'/home/u/a\\nline/{NAME}'")], Status.SAVED))


if __name__ == "__main__":
    unittest.main()
