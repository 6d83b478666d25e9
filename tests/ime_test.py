#!/usr/bin/env python3
"""Japanese typed into talvrin.exe through a real input method, as its
users type it: uim's XIM server with Anthy, which Wine reaches through
XIM, keys sent from outside Wine as a keyboard sends them. Each case
checks the window's state after each Esc, and the bytes that the close
saved; one more types through the run command.

    ime_test.py

Needs TALVRIN_BUILD, the build tree under test, with its program built and
its run prefix made. The test brings its own display with a window
manager, its own HOME and runtime directory, its own input method, and its
own copy of the run prefix with a Wine server of its own, so it runs
beside the suite. Without the input method's packages or the Japanese
locale, which scripts/test.sh installs, it is skipped, and says why.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

import desktop

BUILD = os.environ.get("TALVRIN_BUILD", os.path.join(desktop.ROOT, "build"))
PROGRAM = os.path.join(BUILD, "bin", "talvrin.exe")
WORLD = None  # the test's own world (desktop.World), with the input method
WORK = None  # its directory, removed at its end
PREFIX = None  # its copy of the run prefix
# A save's name: the first five units of the text, the local time, ".txt".
SAVE_NAME = re.compile(r"(.{5})_\d{8}_\d{6}\.txt")
# Wine's trace of a key that reaches the program, as X gave it: its flags
# hold KEYEVENTF_KEYUP (2) for a release.
ESC_SENT = re.compile(r"X11DRV_send_keyboard_input hwnd \S+ vkey=001b scan=\S+ flags=([0-9a-f]+)")


def setUpModule():
    global WORLD, WORK, PREFIX
    if not os.path.isfile(PROGRAM):
        raise RuntimeError(f"{PROGRAM} is not built: run this test through scripts/test.sh, or set TALVRIN_BUILD")
    WORLD = desktop.World(BUILD, "ime", input_method=True)
    WORK, PREFIX = WORLD.work, WORLD.prefix
    # Every program from here on, Wine's and the run command's, in the
    # Japanese locale and with the input method, as a user's desktop
    # starts them.
    os.environ.update(desktop.INPUT_METHOD)


def tearDownModule():
    if WORLD is not None:
        WORLD.end()


def read(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def stem(text):
    """The first five units of a text as a save names them, for the texts
    here: BMP characters that a name keeps, filled up with "_"."""
    return (text + "_____")[:5]


class Talvrin:
    """talvrin.exe, copied into a directory of its own and started under
    Wine with its keyboard trace on, so that the test sees which of the
    keys that X gave reached the program."""

    def __init__(self, directory):
        self.directory = directory
        os.mkdir(directory)
        shutil.copy(PROGRAM, directory)
        self.trace = os.path.join(directory, "..", os.path.basename(directory) + ".wine.log")
        others = set(desktop.talvrin_windows())
        with open(self.trace, "w") as trace:
            self.process = subprocess.Popen(desktop.wine(os.path.join(directory, "talvrin.exe")), cwd=directory,
                                            env=dict(os.environ, WINEDEBUG="-all,err+all,+key"),
                                            stdin=subprocess.DEVNULL, stdout=trace, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        shown = desktop.found(lambda: set(desktop.talvrin_windows()) - others, 60,
                              unless=lambda: self.process.poll() is not None)
        self.window = shown.pop() if shown else None

    def running(self):
        return self.process.poll() is None and self.window in desktop.talvrin_windows()

    def escapes_since(self, start):
        """The flags of each Esc that reached the program after the trace's
        first START characters."""
        return ESC_SENT.findall(read(self.trace)[start:])

    def saves(self):
        return [name for name in os.listdir(self.directory) if name != "talvrin.exe"]

    def end(self):
        """Waits for the program to end; ends it outright, and fails, when
        it does not."""
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("talvrin.exe had not ended 30 s after its close")

    def kill(self):
        """Ends the program outright, Wine's processes with it."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "50", text], check=True)


# What a row types, with the input method turned on (Shift+Space) first:
# romaji, then keys. "Held Esc" is an Esc pressed while the input method
# holds characters, which must leave the window open.
HELD_ESC = "held Esc"
ON = ("keys", "shift+space")


def kanji(romaji):
    """Romaji converted once with Space, and the first candidate confirmed."""
    return [("type", romaji), ("keys", "space"), ("keys", "Return")]


def kana(romaji):
    """Romaji confirmed as it shows, in hiragana."""
    return [("type", romaji), ("keys", "Return")]


class InputMethod(unittest.TestCase):
    def setUp(self):
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.kill()

    def start(self, name):
        self.program = Talvrin(os.path.join(WORK, name))
        self.assertIsNotNone(self.program.window, "talvrin.exe showed no window: " + read(self.program.trace)[-2000:])
        desktop.activate(self.program.window)
        return self.program

    def play(self, steps):
        for step in steps:
            if step == HELD_ESC:
                self.held_esc()
            elif step[0] == "type":
                typed(step[1])
            else:
                keys(*step[1:])

    def held_esc(self):
        """An Esc while the input method holds characters: only its release
        reaches the program, and the window stays."""
        start = len(read(self.program.trace))
        keys("Escape")
        self.assertTrue(desktop.waited(lambda: self.program.escapes_since(start), 10),
                        "the program saw nothing of an Esc within 10 s")
        self.assertEqual([int(flags, 16) & 2 for flags in self.program.escapes_since(start)], [2],
                         "an Esc with characters pending reached the program otherwise than as a release alone")
        self.assertTrue(self.program.running(), "an Esc with characters pending closed the window")

    def assert_saved(self, text):
        """The program has ended with 0 and saved TEXT, under the name that
        its first five characters make."""
        self.assertEqual(self.program.end(), 0)
        saves = self.program.saves()
        self.assertEqual(len(saves), 1, saves)
        name = SAVE_NAME.fullmatch(saves[0])
        self.assertIsNotNone(name, saves[0])
        self.assertEqual(name.group(1), stem(text), saves[0])
        with open(os.path.join(self.program.directory, saves[0]), "rb") as saved:
            self.assertEqual(saved.read().decode(), text)

    def test_esc_closes_only_once_nothing_is_pending_and_saves_what_was_confirmed(self):
        # Each row: what it is, what it types and presses, and the text that
        # the closing Esc saves.
        cases = [
            ("romaji confirmed as kana, and kana converted to kanji",
             [ON, *kanji("kaigi"), *kana("nomemo")], "会議のめも"),
            ("unconverted characters pending: one Esc clears them",
             [ON, *kanji("kaigi"), ("type", "ashita"), HELD_ESC], "会議"),
            ("a conversion pending: one Esc goes back to the reading, one more clears it",
             [ON, *kana("memo"), ("type", "kaigi"), ("keys", "space"), HELD_ESC, HELD_ESC], "めも"),
            ("a later candidate: Esc goes back to the reading, which Enter confirms",
             [ON, ("type", "kaigi"), ("keys", "space", "space"), HELD_ESC, ("keys", "Return")], "かいぎ"),
            ("the input method's space with nothing pending",
             [ON, *kanji("kaigi"), ("keys", "space"), *kana("memo")], "会議\u3000めも"),
        ]
        for number, (what, steps, text) in enumerate(cases):
            with self.subTest(what):
                program = self.start(f"esc-{number}")
                self.play(steps)
                start = len(read(program.trace))
                keys("Escape")
                self.assert_saved(text)
                # The program ends on the key-down, often before the release.
                self.assertEqual([int(flags, 16) & 2 for flags in program.escapes_since(start)][:1], [0],
                                 "the closing Esc did not reach the program going down")

    def test_characters_pending_at_another_close_are_saved_with_the_text(self):
        # Under Wine the input method's pending characters go into the text
        # when the window closes otherwise than by Esc.
        def close_box(program):
            where = dict(re.findall(r"^ *(Absolute upper-left [XY]|Width): *(-?\d+)$",
                                    desktop.output(["xwininfo", "-id", program.window]), re.M))
            # Openbox's close box is the last button of its title bar, just
            # above the window's top right corner.
            x = int(where["Absolute upper-left X"]) + int(where["Width"]) - 8
            y = int(where["Absolute upper-left Y"]) - 10
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)

        def from_outside(program):
            # WM_DELETE_WINDOW, as a taskbar's Close or another program sends it.
            subprocess.run([sys.executable, os.path.join(desktop.ROOT, "launcher", "x_window.py"),
                            desktop.output(["xdotool", "getwindowpid", program.window]).strip()], check=True)

        for what, close in (("its close box", close_box), ("a close request from outside", from_outside)):
            with self.subTest(what):
                program = self.start(what.replace(" ", "-"))
                self.play([ON, *kanji("kaigi"), ("type", "ashita")])
                close(program)
                self.assert_saved("会議あした")


class RunCommand(unittest.TestCase):
    def test_the_run_command_keeps_the_users_input_method(self):
        home = os.path.join(WORK, "notes")
        out, err = os.path.join(WORK, "run.out"), os.path.join(WORK, "run.err")
        with open(out, "w") as stdout, open(err, "w") as stderr:
            run = subprocess.Popen(["bash", os.path.join(desktop.ROOT, "scripts", "run.sh")],
                                   env=dict(os.environ, TALVRIN_HOME=home, TALVRIN_PREFIX=PREFIX),
                                   stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, start_new_session=True)
        try:
            window = desktop.found(desktop.talvrin_windows, 90, unless=lambda: run.poll() is not None)
            self.assertIsNotNone(window, "the run showed no window: " + read(out) + read(err))
            desktop.activate(window[0])
            keys("shift+space")
            typed("kaigi")
            keys("space", "Return")
            typed("nomemo")
            keys("Return", "Escape")
            self.assertEqual(run.wait(30), 0, read(out) + read(err))
        finally:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGTERM)
                run.wait()
        saved = desktop.saves_said(read(out))
        self.assertEqual(len(saved), 1, read(out) + read(err))
        self.assertEqual(os.path.dirname(saved[0]), home)
        self.assertRegex(os.path.basename(saved[0]), r"^会議のめも_\d{8}_\d{6}\.txt$")
        self.assertEqual(read(saved[0]), "会議のめも")


if __name__ == "__main__":
    if desktop.input_method_missing():
        print(f"skipped: {desktop.input_method_missing()}")
        sys.exit(desktop.SKIPPED)
    result = unittest.main(exit=False, verbosity=2).result
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(desktop.SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)
