#!/usr/bin/env python3
"""The README's run command as a user meets it, under Wine: what a table
of the run command's decisions cannot show. Saves, through the run's own
link, into homes that Windows could not name; FILEs opened through a link;
windows side by side and closed together; a killed run's window closed
later; the terminal, Ctrl+C, SIGTERM and SIGHUP; a lost display; runs
that build a fresh tree together; and, as root, full disks.

    run_command_test.py [Group]

Needs TALVRIN_BUILD, the build tree under test, with its run prefix made.
Each group brings its own display with a window manager, as a desktop
has, its own user's home and runtime directory, its own terminal server,
and its own copy of the run prefix, with a Wine server of its own: Wine
has one foreground window for all the windows of a server, so that two
groups that shared one would take each other's keys. So the groups can
run side by side, and beside the suite. The full-disk group needs root,
for its tmpfs mounts; without root it is skipped, and the command exits
with 77, as CTest's SKIP_RETURN_CODE.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import desktop  # noqa: E402
from files import fill  # noqa: E402
from desktop import (SKIPPED, activate, found, output, saves_said, start_display, stop, unquoted,  # noqa: E402
                     waited, window_of)

BUILD = os.environ.get("TALVRIN_BUILD", os.path.join(ROOT, "build"))
WORLD = None  # the test's own world (desktop.World)
WORK = None  # its directory, removed at its end
PREFIX = None  # its copy of the run prefix
DISPLAY = None  # its X display
RUNS = []  # every run started, so that none outlives a failed case
# How soon a stopped run has ended, all that it started with it: measured,
# half a second; a stop that reached only a shell, while wineboot or xprop
# ran on, took 3.7 to 10 s.
STOP_SECONDS = 2.5


# ---- The test's world ----

def setUpModule():
    global WORLD, WORK, PREFIX, DISPLAY
    if not os.path.isfile(os.path.join(BUILD, "build.ninja")):
        raise RuntimeError(f"{BUILD} is not a build tree: run this test through scripts/test.sh, or set "
                           "TALVRIN_BUILD to a tree that it built")
    WORLD = desktop.World(BUILD, "run-command")
    WORK, PREFIX, DISPLAY = WORLD.work, WORLD.prefix, WORLD.display
    # The run command's own windows use the prefix that TALVRIN_PREFIX
    # names; a Wine that a case starts itself uses the run prefix.
    os.environ.pop("WINEPREFIX", None)


def tearDownModule():
    if WORLD is None:
        return
    subprocess.run(terminal("kill-server"), stderr=subprocess.DEVNULL)
    subprocess.run(["umount", *(os.path.join(WORK, name) for name in os.listdir(WORK) if name.startswith("mnt-"))],
                   stderr=subprocess.DEVNULL)
    WORLD.end()


def terminal(*args):
    """A tmux command to the test's own terminal server, on a socket in its
    directory, with none of the caller's settings."""
    return ["env", "-u", "TMUX", "-u", "TMUX_TMPDIR", "tmux", "-S", os.path.join(WORK, "tmux.socket"), "-f", "/dev/null",
            *args]


def work(*names):
    return os.path.join(WORK, *names)


def as_the_shell_reads(words):
    """What bash makes of WORDS typed after printf %s: a path that a shell
    takes whole comes back as it was; one that it splits, without the
    spaces between its words."""
    return subprocess.run(["bash", "-c", f"printf %s {words}"], stdout=subprocess.PIPE, check=True,
                          text=True, errors="surrogateescape").stdout


def bound(listener, port):
    """Whether LISTENER could be bound to PORT on the loopback: one that
    another test command holds is left to it."""
    try:
        listener.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False


def blocks_sigint(pid):
    """Whether the process PID blocks SIGINT, as /proc shows its mask."""
    try:
        with open(f"/proc/{pid}/status") as status:
            masks = [line.split()[1] for line in status if line.startswith("SigBlk:")]
    except OSError:
        return False
    return bool(masks) and bool(int(masks[0], 16) & (1 << (signal.SIGINT - 1)))


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def read(path):
    return read_bytes(path).decode(errors="replace")


# ---- Runs, and their windows ----

class Run:
    """One run of the run command, started in a session of its own (as a
    terminal's command is in a process group of its own), its output in
    files of the test's."""

    def __init__(self, name, home, *args, before=":", root=ROOT, **environ):
        """A run of NAME with TALVRIN_HOME=HOME, the command's ARGS and the
        ENVIRON added, after the shell's words BEFORE (a redirection, say),
        of the run command in the source tree ROOT."""
        self.name = name
        env = dict(os.environ, TALVRIN_HOME=home, **environ)
        with open(work(f"{name}.out"), "w") as out, open(work(f"{name}.err"), "w") as err:
            self.process = subprocess.Popen(["bash", "-c", f'{before} && exec bash "$0" "$@"',
                                             os.path.join(root, "scripts", "run.sh"), *args], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)
        RUNS.append(self)

    @property
    def out(self):
        return read(work(f"{self.name}.out"))

    @property
    def err(self):
        return read(work(f"{self.name}.err"))

    def said(self):
        return f"run {self.name} said: {self.out}{self.err}"

    def window(self, seconds=90):
        """The Talvrin window that this run's program shows, once it is
        shown; None when none shows, or the run ends first."""
        return found(lambda: window_of(self.process.pid), seconds, unless=lambda: self.process.poll() is not None)

    def end(self, seconds=30):
        """Waits for the run to end, and gives its exit status. One that does
        not end is sent SIGTERM, which closes its window, and fails."""
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            self.process.wait()
            raise AssertionError(f"run {self.name} had not ended {seconds} s later: {self.out}{self.err}")

    def signal(self, number):
        os.kill(self.process.pid, number)

    def saved(self):
        """The one file that the run said it saved, and what it holds."""
        saved = saves_said(self.out)
        if len(saved) != 1 or sum(line.startswith("Saved") for line in self.out.splitlines()) != 1:
            raise AssertionError(f"run {self.name} did not name one save of its own: {self.out}{self.err}")
        return saved[0], read(saved[0])


def type_into(window, text):
    activate(window)
    subprocess.run(["xdotool", "type", "--delay", "20", text])
    time.sleep(0.3)


def press(window, key):
    activate(window)
    subprocess.run(["xdotool", "key", key])


def failure_box():
    """The failure box, once it shows; None when none shows within 30 s."""
    boxes = found(lambda: output(["xdotool", "search", "--onlyvisible", "--name", "^保存エラー$"]).split(), 30)
    return boxes[0] if boxes else None


def dismiss_box():
    """Dismisses the failure box, as a user does with OK; False when none
    shows."""
    box = failure_box()
    if box is None:
        return False
    subprocess.run(["xdotool", "windowactivate", "--sync", box], stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "Return"])
    return True


def take_names(home, stem, numbers=()):
    """Makes every name that a save of a text that begins with STEM can take
    in the coming 20 s: the plain name, and each of NUMBERS."""
    now = int(time.time())
    for second in range(now, now + 21):
        stamp = time.strftime("%Y%m%d_%H%M%S", time.localtime(second))
        for number in ("", *(f"_{n}" for n in numbers)):
            fill(os.path.join(home, f"{stem}_{stamp}{number}.txt"), "")


class RunCommandCase(unittest.TestCase):
    def tearDown(self):
        # What a failed case left open is closed, as a user would close it.
        for run in RUNS:
            if run.process.poll() is None:
                run.signal(signal.SIGTERM)
                try:
                    run.process.wait(30)
                except subprocess.TimeoutExpired:
                    os.killpg(run.process.pid, signal.SIGKILL)
                    run.process.wait()
        RUNS.clear()

    def run_and_close(self, name, home, *args, typed="", close="Escape", **environ):
        """Starts a run, waits for its window, types TYPED into it and
        closes it with a key, or a signal; gives the run once it has ended
        with 0."""
        run = Run(name, home, *args, **environ)
        window = run.window()
        if window is None:
            run.end()
            self.fail(f"no window appeared: {run.said()}")
        if typed:
            type_into(window, typed)
        if isinstance(close, str):
            press(window, close)
        else:
            run.signal(close)
        self.assertEqual(run.end(), 0, run.said())
        return run

    def expect_refusal(self, name, home, *args, status=1, **environ):
        """Starts a run that must not open a window, and gives it once it has
        ended with STATUS. One that opens a window fails at once, and says so."""
        run = Run(name, home, *args, **environ)
        if run.window(120) is not None:
            run.signal(signal.SIGTERM)
            run.end()
            self.fail(f"a run that should refuse opened a window: {run.said()}")
        self.assertEqual(run.end(), status, run.said())
        return run


# ---- Saves, homes and FILEs ----

class Saves(RunCommandCase):
    def test_each_run_saves_into_its_home_and_names_that_save(self):
        longest = "/".join(["会議のメモ帳?"] * 8 + ["a\nline: *what*"])
        fill(work("notes.txt"), "Hello from the run command\r\n")
        os.makedirs(work("in a folder"))
        fill(work("in a folder", "CON"), "Loaded from a device's name")
        fill(work("in a folder", "a\nline?.txt"), "Loaded through a link\r\n")
        fill(work("in a folder", "meeting notes.txt"), "Loaded with a space in its name")
        fill(work("in a folder", "sjis.txt"), "Shift_JIS メモ".encode("shift_jis"))
        fill(work("in a folder", "utf16.txt"), "UTF-16 note".encode("utf-16"))
        os.mkdir(work("real-notes"))
        os.symlink(work("real-notes"), work("linked-notes"))
        # Each row: what it is, the home, the arguments, what is typed, the
        # text that the save must hold, and the home that it names.
        cases = [
            ("a FILE opened and closed unchanged", work("home"), [work("notes.txt")], "",
             "Hello from the run command\r\n", work("home")),
            ("a long Japanese home with what Windows forbids in its names", work(longest), [], "typed note",
             "typed note", work(longest)),
            ("a home inside the run prefix's drive C:", os.path.join(PREFIX, "drive_c", "talvrin-test"), [],
             "drive C", "drive C", os.path.join(PREFIX, "drive_c", "talvrin-test")),
            # Wine names a link to one of its drives' roots as that root.
            ("the run prefix's drive C: itself", os.path.join(PREFIX, "drive_c"), [], "drive root", "drive root",
             os.path.join(PREFIX, "drive_c")),
            ("a FILE named as a device", work("home"), [work("in a folder", "CON")], "",
             "Loaded from a device's name", work("home")),
            ("a FILE whose name Windows cannot open", work("home"), [work("in a folder", "a\nline?.txt")], "",
             "Loaded through a link\r\n", work("home")),
            ("a home reached through a link, named where it is", work("linked-notes"), [], "linked note",
             "linked note", work("real-notes")),
            ("a FILE whose name holds a space", work("home"), [work("in a folder", "meeting notes.txt")], "",
             "Loaded with a space in its name", work("home")),
            # Each byte of Shift_JIS's two-byte characters is ill-formed
            # UTF-8, and becomes U+FFFD.
            ("a Shift_JIS FILE, warned of, shows garbled", work("home"), [work("in a folder", "sjis.txt")], "",
             "Shift_JIS " + "\ufffd" * 4, work("home")),
            ("a UTF-16 FILE, warned of, shows its garbled start", work("home"), [work("in a folder", "utf16.txt")], "",
             "\ufffd\ufffdU", work("home")),
        ]
        os.makedirs(work("home"))
        fill(work("home", "other.txt"), "someone else's")
        fill(work("home", "talvrin.exe"), read_bytes(os.path.join(BUILD, "bin", "talvrin.exe")) + b"an older build")
        # What the FILEs that are not UTF-8 are warned of.
        warned = {"sjis.txt": "is not UTF-8 (Shift_JIS, say)", "utf16.txt": "is not UTF-8, and holds a zero byte at "
                  "byte 3 (UTF-16 text does, say)"}
        saves = set()
        for what, home, args, typed, text, named in cases:
            with self.subTest(what):
                run = self.run_and_close("save", home, *args, typed=typed)
                path, saved = run.saved()
                self.assertEqual(os.path.dirname(path), named, run.said())
                # Its directory is said as every path is: one word that a
                # shell takes whole.
                into = re.fullmatch(r"Talvrin saves into (.*) \(set TALVRIN_HOME to choose another directory\)\.",
                                    run.out.splitlines()[0])
                self.assertIsNotNone(into, run.said())
                self.assertEqual(as_the_shell_reads(into.group(1)), named, run.said())
                self.assertEqual(saved, text, run.said())
                warning = warned.get(os.path.basename(args[0])) if args else None
                if warning is None:
                    self.assertEqual(run.err, "", run.said())
                else:
                    self.assertEqual(len(run.err.splitlines()), 1, run.said())
                    shown = args[0].replace(" ", "\\ ")
                    self.assertTrue(run.err.startswith(f"run.sh: warning: {shown} {warning}"), run.said())
                self.assertNotIn("Building", run.out, "a later start said that it builds")
                if home == work("home"):
                    saves.add(os.path.basename(path))
        self.assertEqual(read_bytes(work("home", "talvrin.exe")), read_bytes(os.path.join(BUILD, "bin", "talvrin.exe")),
                         "the program in the home is not the new build")
        self.assertEqual(read(work("home", "other.txt")), "someone else's")
        self.assertEqual(set(os.listdir(work("home"))), {"other.txt", "talvrin.exe"} | saves)
        # Nothing went into the user's desktop menus or file associations.
        for made in (".local/share/applications", ".local/share/mime", ".local/share/desktop-directories",
                     ".config/menus"):
            self.assertFalse(os.path.exists(os.path.join(os.environ["HOME"], made)), f"a run made ~/{made}")

    def test_a_file_that_talvrin_would_not_show_is_warned_of_and_not_given(self):
        os.makedirs(work("a-directory"), exist_ok=True)
        run = self.run_and_close("directory", work("home-directory"), work("a-directory"), close=signal.SIGTERM)
        self.assertEqual(run.err.splitlines(), [
            f"run.sh: warning: {work('a-directory')} is a directory, not a file; Talvrin starts with an empty text.",
            "run.sh: closing the window, which saves its text"])
        self.assertEqual(run.out.splitlines()[-1], desktop.outcome.SAVED_NOTHING)

    def test_every_name_taken_is_said_as_lost(self):
        fill(work("taken.txt"), "Taken text")
        # Ctrl+C or SIGTERM while the box waits closes it, and says that the
        # text is lost already; the loss is said as every loss is.
        for stop in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(stop).name):
                home = work(f"every-name-taken-{stop}")
                os.makedirs(home)
                run = Run("taken", home, work("taken.txt"))
                window = run.window()
                self.assertIsNotNone(window, run.said())
                take_names(home, "Taken", range(2, 100))
                press(window, "Escape")
                self.assertIsNotNone(failure_box(), "a save with every name taken showed no failure box")
                run.signal(stop)
                self.assertEqual(run.end(), 3, run.said())
                self.assertRegex(run.err, r"^run.sh: closing the 保存エラー box, which ends Talvrin: its save has "
                                          r"failed, and the window's text was lost \(every name for that second was "
                                          r"taken, up to .*/Taken_[0-9_]*_99\.txt\)\n$")
                self.assertRegex(run.out.splitlines()[-1], r"^Lost: the window's text was not saved: every name for "
                                                           r"that second was taken, up to .*/Taken_[0-9_]*_99\.txt\.$")
                self.assertEqual([name for name in os.listdir(home)
                                  if name.startswith("Taken_") and os.path.getsize(os.path.join(home, name))], [])

    def test_an_old_save_copied_in_while_a_window_is_open_is_not_its_own(self):
        home = work("copied-into")
        os.makedirs(home)
        run = Run("open", home)
        window = run.window()
        self.assertIsNotNone(window, run.said())
        fill(os.path.join(home, "Meeti_20240607_140509.txt"), "an old note")
        press(window, "Escape")
        self.assertEqual(run.end(), 0, run.said())
        self.assertIn(desktop.outcome.SAVED_NOTHING, run.out.splitlines())

    def test_what_is_refused_opens_no_window_and_builds_nothing(self):
        fill(work("a-file"), "not a directory")
        # Each row: what it is, the home, the arguments, the status, the
        # line said, and the environment.
        cases = [
            ("a home that is a file", work("a-file"), [], 1,
             f"run.sh: {work('a-file')} cannot hold your notes: it is a file, not a directory (set TALVRIN_HOME to "
             "a directory).", {}),
            ("a display that does not answer", work("never-made"), [], 1,
             f"run.sh: the display {DISPLAY}.9 does not answer: Talvrin is a window and needs a working X display.",
             {"DISPLAY": f"{DISPLAY}.9"}),
            ("an empty DISPLAY", work("never-made"), [], 1,
             "run.sh: no display (DISPLAY is empty): Talvrin is a window and needs an X display.", {"DISPLAY": ""}),
            ("an empty FILE", work("never-made"), [""], 2, "run.sh: an empty FILE names no file.", {}),
            ("a talvrin.exe of the user's own", work("own-program"), [], 1,
             f"run.sh: {work('own-program')} cannot hold your notes: talvrin.exe in it is not a build of Talvrin, "
             "and this command replaces only a talvrin.exe that it put there: move that file elsewhere, or set "
             "TALVRIN_HOME to another directory.", {}),
            ("a relative FILE, and the current directory deleted", work("never-made"), ["notes.txt"], 1,
             "run.sh: the current directory has been deleted, so FILE notes.txt cannot be found from it: cd to a "
             "directory that exists, or give FILE as an absolute path.",
             {"before": f"mkdir {work('gone')} && cd {work('gone')} && rmdir {work('gone')}"}),
        ]
        os.makedirs(work("own-program"))
        fill(work("own-program", "talvrin.exe"), "my own precious file")
        for what, home, args, status, line, environ in cases:
            with self.subTest(what):
                run = self.expect_refusal("refused", home, *args, status=status, TALVRIN_BUILD=work("unbuilt"),
                                          **environ)
                # Bash itself says first that it started in a deleted directory.
                said = [said for said in run.err.splitlines() if not said.startswith(("shell-init: ", "chdir: "))]
                self.assertEqual(said[0], line)
                self.assertEqual(run.out, "")
                self.assertFalse(os.path.exists(work("unbuilt")), "a refused run built")
                self.assertFalse(os.path.exists(work("never-made")), "a refused run made its home")
        self.assertEqual(os.listdir(work("own-program")), ["talvrin.exe"])
        self.assertEqual(read(work("own-program", "talvrin.exe")), "my own precious file")
        run = self.expect_refusal("help", work("never-made"), "--help", status=0)
        self.assertTrue(run.out.startswith("usage: scripts/run.sh [-h | --help] [--] [FILE]\n"), run.said())
        # Started by its bare name, from its own directory.
        bare = subprocess.run(["bash", "run.sh", "--help"], cwd=os.path.join(ROOT, "scripts"), capture_output=True,
                              text=True, timeout=60)
        self.assertEqual((bare.returncode, bare.stdout.splitlines()[:1], bare.stderr),
                         (0, ["usage: scripts/run.sh [-h | --help] [--] [FILE]"], ""))
        run = self.expect_refusal("help", work("never-made"), "--help", status=0, before="exec >&-")
        self.assertTrue(run.err.startswith("run.sh: standard output is closed: this run's lines go to standard "
                                           "error.\nusage: scripts/run.sh [-h | --help] [--] [FILE]\n"), run.said())

    def test_a_closed_output_or_a_deleted_directory_keeps_the_note(self):
        # Each row: what it is, the shell's words before the run, its FILE,
        # the stream that names the save, and the line that says why it
        # is there, if any.
        fill(work("absolute.txt"), "an absolute FILE")
        gone = f"mkdir {work('gone')} && cd {work('gone')} && rmdir {work('gone')}"
        cases = [
            ("standard output closed", "exec >&-", work("absolute.txt"), "err",
             "run.sh: standard output is closed: this run's lines go to standard error."),
            ("standard output a pipe that nothing reads", "exec > >(exit 0) && wait $!", work("absolute.txt"), "err",
             "run.sh: standard output cannot be written (Broken pipe): this run's lines go to standard error."),
            ("standard output a full device", "exec >/dev/full", work("absolute.txt"), "err",
             "run.sh: standard output cannot be written (No space left on device): this run's lines go to "
             "standard error."),
            ("standard input closed", "exec <&-", work("absolute.txt"), "out", None),
            ("FILE /dev/stdin, redirected from a file", f"exec <{work('absolute.txt')}", "/dev/stdin", "out", None),
            ("the current directory deleted", gone, work("absolute.txt"), "out", None),
        ]
        for what, before, file, stream, why in cases:
            with self.subTest(what):
                run = self.run_and_close("kept", work("home-kept"), file, before=before, close=signal.SIGTERM)
                said = run.err if stream == "err" else run.out
                self.assertEqual([read(path) for path in saves_said(said)], ["an absolute FILE"], run.said())
                if why is not None:
                    self.assertEqual(run.err.splitlines()[0], why, run.said())
                # Only the run's own words: none of Wine's (a deleted
                # directory, say) nor of bash's.
                self.assertEqual([line for line in run.err.splitlines() if line.startswith(("wine", "bash"))], [],
                                 run.said())
                self.assertEqual(os.listdir(work("home-kept")).count("talvrin.exe"), 1)


# ---- Windows side by side ----

class Windows(RunCommandCase):
    def test_windows_closed_together_each_name_their_own(self):
        # An empty window and one with text, in one directory under two
        # spellings, ended by SIGTERM a moment apart.
        os.makedirs(work("shared-real"), exist_ok=True)
        os.symlink(work("shared-real"), work("shared-link"))
        for gap in (0, 0.05):
            with self.subTest(f"an empty window and a full one, {gap} s apart"):
                fill(work("gap.txt"), f"gap {gap}")
                empty, full = Run("empty", work("shared-link")), Run("full", work("shared-real"), work("gap.txt"))
                self.assertIsNotNone(empty.window(), empty.said())
                self.assertIsNotNone(full.window(), full.said())
                empty.signal(signal.SIGTERM)
                time.sleep(gap)
                full.signal(signal.SIGTERM)
                self.assertEqual((empty.end(), full.end()), (0, 0), empty.said() + full.said())
                self.assertIn(desktop.outcome.SAVED_NOTHING, empty.out.splitlines(), empty.said())
                self.assertEqual(full.saved()[1], f"gap {gap}")
        # Two texts that begin alike, closed together while their plain
        # names are taken: each save takes a number, and each run names its own.
        with self.subTest("two texts that begin alike"):
            home = work("same")
            os.makedirs(home)
            fill(work("one.txt"), "Same1 from one")
            fill(work("two.txt"), "Same1 from two")
            one, two = Run("one", home, work("one.txt")), Run("two", home, work("two.txt"))
            self.assertIsNotNone(one.window(), one.said())
            self.assertIsNotNone(two.window(), two.said())
            take_names(home, "Same1")
            one.signal(signal.SIGTERM)
            two.signal(signal.SIGTERM)
            self.assertEqual((one.end(), two.end()), (0, 0), one.said() + two.said())
            for run, text in ((one, "Same1 from one"), (two, "Same1 from two")):
                path, saved = run.saved()
                self.assertRegex(path, r"/Same1_[0-9_]*_[23]\.txt$")
                self.assertEqual(saved, text)

    def test_a_killed_runs_window_saves_when_closed_after_later_runs(self):
        # The texts of windows left open while another is typed into come
        # from files: the keys for one window must all have arrived before
        # another takes the focus, and nothing outside Wine can see that.
        home = work("orphaned")
        runtime = os.environ["XDG_RUNTIME_DIR"]
        for name in ("first", "orphan", "second"):
            fill(work(f"{name}.txt"), f"{name} note")
        first, killed = Run("first", home, work("first.txt")), Run("killed", home, work("orphan.txt"))
        orphan = killed.window()
        self.assertIsNotNone(first.window(), first.said())
        self.assertIsNotNone(orphan, killed.said())
        killed.signal(signal.SIGKILL)
        killed.process.wait()
        left = [name for name in os.listdir(runtime) if name.startswith(f"talvrin-run.{killed.process.pid}.")]
        self.assertEqual(len(left), 1, os.listdir(runtime))
        # A later run starts and ends while the orphan's window is open: the
        # link that the orphan saves through stays.
        later = self.run_and_close("later", home, typed="later note")
        self.assertEqual(later.saved()[1], "later note")
        self.assertIn(left[0], os.listdir(runtime), "a later run removed the directory of a window still open")
        with open(os.path.join(runtime, left[0], "program.pid")) as record:
            orphan_program = int(record.read())
        press(orphan, "Escape")
        self.assertTrue(waited(lambda: not os.path.exists(f"/proc/{orphan_program}"), 30),
                        "the orphan window's program did not end")
        self.assertEqual([read(os.path.join(home, name)) for name in os.listdir(home) if name.startswith("orpha_")],
                         ["orphan note"], "the orphan window did not save into its home")
        # Two windows open, one run sent SIGTERM: only its window closes.
        second = Run("second", home, work("second.txt"))
        second_window = second.window()
        self.assertIsNotNone(second_window, second.said())
        self.assertNotIn(left[0], os.listdir(runtime), "a later run left what the killed run and its window left")
        first.signal(signal.SIGTERM)
        self.assertEqual(first.end(), 0, first.said())
        self.assertEqual(first.saved()[1], "first note")
        self.assertIsNotNone(window_of(second.process.pid), "closing the first window closed the second")
        type_into(second_window, " and more")
        press(second_window, "Escape")
        self.assertEqual(second.end(), 0, second.said())
        self.assertEqual(second.saved()[1], "second note and more")
        self.assertEqual(os.listdir(runtime), [], "the runs left their directories")
        # No run stopped the prefix's Wine server under another's window, and
        # once the last has gone, the server ends by itself.
        self.assertTrue(waited(lambda: not prefix_server(), 20), "the run prefix's Wine server still ran 20 s later")


# ---- Signals and the display ----

class Signals(RunCommandCase):
    def test_a_signal_closes_the_window_as_its_close_box_does(self):
        # Each row: what it is, and how the signal is sent to the run.
        cases = [
            ("its terminal closes", lambda run: os.killpg(run.process.pid, signal.SIGHUP)),
            ("SIGTERM", lambda run: run.signal(signal.SIGTERM)),
            ("Ctrl+C twice", lambda run: (os.killpg(run.process.pid, signal.SIGINT), time.sleep(0.05),
                                          os.killpg(run.process.pid, signal.SIGINT))),
        ]
        for what, send in cases:
            with self.subTest(what):
                run = Run("signalled", work("home-signalled"))
                window = run.window()
                self.assertIsNotNone(window, run.said())
                type_into(window, "signalled note")
                send(run)
                self.assertEqual(run.end(), 0, run.said())
                self.assertEqual(run.saved()[1], "signalled note")
                self.assertEqual(run.err.splitlines(), ["run.sh: closing the window, which saves its text"])
                self.assertIsNone(window_of(run.process.pid))

    def test_ctrl_c_in_a_real_terminal_closes_and_saves(self):
        home = work("home-ctrl-c")
        fill(work("in-a-terminal.sh"),
              f"TALVRIN_HOME='{home}' bash '{ROOT}/scripts/run.sh' >'{work('ctrl-c.out')}' 2>'{work('ctrl-c.err')}'\n"
              f"echo $? >'{work('ctrl-c.code')}'\nsleep 60\n")
        subprocess.run(terminal("new-session", "-d", "-x", "120", "-y", "30", "bash", work("in-a-terminal.sh")),
                       check=True)
        pane = output(terminal("display", "-p", "#{pane_pid}")).strip()
        run = found(lambda: output(["pgrep", "-P", pane, "-x", "python3"]).strip(), 30)
        self.assertIsNotNone(run, "the run did not start in the terminal")
        window = found(lambda: window_of(run), 90)
        self.assertIsNotNone(window, "the run in a terminal showed no window: " + read(work("ctrl-c.err")))
        type_into(window, "interrupted note")
        subprocess.run(terminal("send-keys", "C-c"), check=True)
        self.assertTrue(waited(lambda: os.path.exists(work("ctrl-c.code")) and read(work("ctrl-c.code")).strip(), 30))
        self.assertEqual(read(work("ctrl-c.code")).strip(), "0", read(work("ctrl-c.err")))
        self.assertEqual([read(path) for path in saves_said(read(work("ctrl-c.out")))], ["interrupted note"],
                         read(work("ctrl-c.out")))
        subprocess.run(terminal("kill-server"), stderr=subprocess.DEVNULL)

    def test_ctrl_c_while_the_display_gives_no_answer_stops_the_run_and_says_so(self):
        # An X server of the test's own that takes connections and never
        # answers: the look's xprop waits for it, up to its 10 s.
        silent = socket.socket()
        number = next(n for n in range(100, 200) if bound(silent, 6000 + n))
        silent.listen()
        try:
            run = Run("unanswered", work("home-unanswered"), DISPLAY=f"127.0.0.1:{number}")
            connection, _ = silent.accept()
            # Ctrl+C once the run blocks it, as it does from its first step.
            self.assertTrue(waited(lambda: blocks_sigint(run.process.pid), 30), run.said())
            os.killpg(run.process.pid, signal.SIGINT)
            # At once: not after xprop's 10 s.
            self.assertEqual(run.end(STOP_SECONDS), 1, run.said())
            connection.close()
        finally:
            silent.close()
        self.assertEqual(run.err.splitlines(), ["run.sh: stopped before the window opened: no window was open, "
                                                "and nothing was lost."])
        self.assertFalse(os.path.exists(work("home-unanswered")))

    def test_a_display_taken_away_is_said_in_one_line_with_wines_words(self):
        display, xvfb = start_display()
        run = Run("lost", work("home-lost"), DISPLAY=display)
        # The test's own keys and searches go to that display meanwhile.
        os.environ["DISPLAY"] = display
        try:
            window = run.window()
            self.assertIsNotNone(window, run.said())
            type_into(window, "lost note")
        finally:
            os.environ["DISPLAY"] = DISPLAY
            xvfb.terminate()
            xvfb.wait()
        self.assertEqual(run.end(), 3, run.said())
        self.assertEqual(run.err, "", run.said())
        # Said as every loss is said: the Lost: line on standard output.
        self.assertRegex(run.out.splitlines()[-1], "^Lost: the window's text was not saved: Talvrin ended without its "
                         f"window's close: its display {display} went away \\(Wine said: [^\\n]*{display}[^\\n]*\\)\\.$")
        self.assertNotIn("Saved", run.out)


# ---- Runs that build a fresh tree together ----

class Build(RunCommandCase):
    def test_runs_started_together_build_in_turn(self):
        fresh = work("fresh-build")
        environ = dict(TALVRIN_BUILD=fresh)
        first = Run("first", work("together"), **environ)
        self.assertTrue(waited(lambda: "Building" in first.out or first.process.poll() is not None, 60), first.said())
        # Two more, while the first builds: both wait for their turn. The
        # last is stopped while it waits: it says that no window was open,
        # and builds nothing.
        second, stopped = Run("second", work("together"), **environ), Run("stopped", work("together"), **environ)
        for run in (second, stopped):
            self.assertTrue(waited(lambda: "Waiting for another run" in run.out or run.process.poll() is not None,
                                   60), run.said())
            self.assertEqual(run.out.splitlines(), [f"Waiting for another run to finish building in {fresh}"])
        stopped.signal(signal.SIGTERM)
        self.assertEqual(stopped.end(), 1, stopped.said())
        self.assertEqual(stopped.err.splitlines(),
                         ["run.sh: stopped before the window opened: no window was open, and nothing was lost."])
        self.assertEqual(stopped.out.splitlines(), [f"Waiting for another run to finish building in {fresh}"])
        for run in (first, second):
            self.assertIsNotNone(run.window(), run.said())
            run.signal(signal.SIGTERM)
        for run in (first, second):
            self.assertEqual(run.end(), 0, run.said())
            self.assertIn(desktop.outcome.SAVED_NOTHING, run.out.splitlines())
        # The second found everything built: it built nothing, and said so by
        # saying nothing of building.
        self.assertIn("Building talvrin.exe", first.out, first.said())
        self.assertNotIn("Building", second.out, second.said())
        # The second, which waited, found the tree built: Ninja ran the link
        # of talvrin.exe once. Each line of its log: start, end, time stamp,
        # target, hash.
        built = [line.split("\t")[3] for line in read(os.path.join(fresh, ".ninja_log")).splitlines()[1:]]
        self.assertEqual(built.count("bin/talvrin.exe"), 1, built)

    def test_a_changed_source_is_built_again_and_its_new_build_started(self):
        sources, build, home = copy_of_sources("changed-sources"), work("changed-build"), work("home-changed")
        first = self.run_and_close("unchanged", home, close=signal.SIGTERM, root=sources, TALVRIN_BUILD=build)
        self.assertIn("Building talvrin.exe", first.out, first.said())
        old = read_bytes(os.path.join(build, "bin", "talvrin.exe"))
        # A change that the built program shows: the failure box's words.
        source = os.path.join(sources, "storage", "save_on_close.cpp")
        with open(source, encoding="utf-8") as file:
            text = file.read()
        with open(source, "w", encoding="utf-8") as file:
            file.write(text.replace("使用してください。", "使用してください！"))
        second = self.run_and_close("changed", home, close=signal.SIGTERM, root=sources, TALVRIN_BUILD=build)
        self.assertIn("Building talvrin.exe", second.out, second.said())
        new = read_bytes(os.path.join(build, "bin", "talvrin.exe"))
        self.assertNotEqual(new, old, "the change did not reach the build")
        self.assertEqual(read_bytes(os.path.join(home, "talvrin.exe")), new, "the run started the old build")

    def test_a_build_that_fails_shows_the_compilers_words(self):
        # A copy of the sources with an error in one of them.
        sources = copy_of_sources("broken-sources")
        with open(os.path.join(sources, "storage", "save_name.cpp"), "a") as source:
            source.write("\n#error an error planted by the test\n")
        run = self.expect_refusal("broken", work("home-broken"), root=sources, TALVRIN_BUILD=work("broken-build"))
        self.assertIn("an error planted by the test", run.err, run.said())
        self.assertFalse(os.path.exists(work("home-broken")), "a run that opened no window left the home it made")
        self.assertEqual(run.err.splitlines()[-1], f"run.sh: talvrin.exe could not be built in {work('broken-build')}: "
                                                   "the build's words are above.")

    def test_a_prefix_that_cannot_be_made_is_said_with_what_to_do(self):
        run = self.expect_refusal("no-prefix", work("home-no-prefix"), TALVRIN_PREFIX="/proc/talvrin-prefix")
        self.assertEqual(run.err.splitlines(), [
            "run.sh: the Wine prefix /proc/talvrin-prefix cannot be made there (No such file or directory): set "
            f"TALVRIN_PREFIX to a directory that you can write, or leave it unset for {BUILD}/run-prefix."])
        self.assertFalse(os.path.exists(work("home-no-prefix")), "a run that opened no window left the home it made")

    def test_another_user_running_from_this_tree_is_told_whose_prefix_it_is(self):
        if os.geteuid() != 0:
            self.skipTest("making a user needs root")
        user = f"talvrin-run-{os.getpid()}"
        subprocess.run(["useradd", "--no-create-home", "--shell", "/bin/bash", user], check=True)
        self.addCleanup(subprocess.run, ["userdel", user], stderr=subprocess.DEVNULL)
        if subprocess.run(["runuser", "-u", user, "--", "test", "-r", os.path.join(ROOT, "scripts", "run.sh")]).returncode:
            self.skipTest(f"{ROOT} cannot be read by another user")
        home = tempfile.mkdtemp(prefix="talvrin-other-user-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        os.chmod(home, 0o777)
        run = subprocess.run(["runuser", "-u", user, "--", "env", "-i", "PATH=/usr/bin:/bin", f"HOME={home}",
                              f"DISPLAY={DISPLAY}", f"TALVRIN_HOME={home}/notes", f"TALVRIN_BUILD={BUILD}", "bash",
                              os.path.join(ROOT, "scripts", "run.sh")], capture_output=True, text=True, timeout=120)
        # The display answers it: the reason is the prefix, which is root's.
        self.assertEqual((run.returncode, run.stdout, run.stderr.splitlines()), (1, "", [
            f"run.sh: the Wine prefix {BUILD}/run-prefix belongs to another user, and Wine runs only in a prefix of "
            "your own: set TALVRIN_PREFIX to a directory of your own, or run from a checkout of your own."]))
        self.assertFalse(os.path.exists(os.path.join(home, "notes")), "a run that opened no window left its home")

    def test_a_stop_while_the_prefix_is_made_leaves_no_wine_and_no_half_made_prefix(self):
        prefix = work("stopped-prefix")
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                        stderr=subprocess.DEVNULL)
        run = Run("stopped", work("home-stopped"), TALVRIN_PREFIX=prefix)
        self.assertTrue(waited(lambda: "Making the Wine prefix" in run.out or run.process.poll() is not None, 60),
                        run.said())
        # Well inside the making, when Wine's services have started.
        self.assertTrue(waited(lambda: prefix_server(prefix), 20), "no Wine server ran for the prefix being made")
        time.sleep(2)
        run.signal(signal.SIGINT)
        # At once, and with everything that the making started.
        self.assertEqual(run.end(STOP_SECONDS), 1, run.said())
        self.assertEqual(run.err.splitlines()[-1],
                         "run.sh: stopped before the window opened: no window was open, and nothing was lost.")
        self.assertEqual(processes_of(prefix), [], "processes of the prefix's making outlived the stop")
        self.assertFalse(os.path.exists(prefix), "a half-made prefix was left")
        self.assertFalse(os.path.exists(work("home-stopped")), "a run that opened no window left the home it made")

def copy_of_sources(name):
    """A copy of the tree's sources, as git sees them, for a run to build."""
    sources = work(name)
    names = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           stdout=subprocess.PIPE, check=True, text=True).stdout.split("\0")[:-1]
    for entry in names:
        os.makedirs(os.path.dirname(os.path.join(sources, entry)), exist_ok=True)
        shutil.copy2(os.path.join(ROOT, entry), os.path.join(sources, entry))
    return sources


def processes_of(prefix):
    """The processes that run with PREFIX as their Wine prefix (wineboot,
    its services, the server), as "pid name"."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={prefix}".encode() in environ.read().split(b"\0"):
                    with open(f"/proc/{pid}/comm") as name:
                        found.append(f"{pid} {name.read().strip()}")
        except OSError:
            pass
    return found


def prefix_server(prefix=None):
    """Whether a Wine server runs for PREFIX, the run prefix unless given."""
    return desktop.prefix_server(prefix or PREFIX) is not None


# ---- Full disks (root) ----

class FullDisk(RunCommandCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("mounting a tmpfs needs root")

    def mount(self, name, size):
        path = work(name)
        os.makedirs(path)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", path], check=True)
        return path

    def test_a_home_too_full_for_the_program_is_refused(self):
        home = self.mount("mnt-full", "16k")
        subprocess.run(["dd", "if=/dev/zero", f"of={home}/filler", "bs=1k", "count=64"], stderr=subprocess.DEVNULL)
        run = self.expect_refusal("full", home)
        self.assertEqual(run.err.splitlines()[-1], f"run.sh: {home} cannot hold your notes: talvrin.exe cannot be "
                                                   "copied into it (No space left on device).")

    def test_a_save_onto_a_full_disk_is_said_as_lost_with_what_it_left(self):
        long = "".join("Long note, line %05d\r\n" % i for i in range(5000))
        fill(work("long.txt"), long)
        fill(work("short.txt"), "Short text")
        # Each row: what it is, the text, whether the disk is filled once the
        # window is open, and what the run says.
        cases = [
            ("full midway", "long.txt", False, rf"^Lost: the window's text was not saved: only (\d+) of its {len(long)} "
                                               r"bytes went into (.*/Long\\ _\d{8}_\d{6}\.txt) \(the disk is full, "
                                               r"say\)\.$"),
            ("full before the first byte", "short.txt", True, r"^Lost: the window's text was not saved: none of its 10 "
                                                              r"bytes went into (.*/Short_\d{8}_\d{6}\.txt), which is "
                                                              r"left empty \(the disk is full, say\)\.$"),
        ]
        for number, (what, text, filled, said) in enumerate(cases):
            with self.subTest(what):
                home = self.mount(f"mnt-part-{number}", "64k")
                run = Run("part", home, work(text))
                window = run.window()
                self.assertIsNotNone(window, run.said())
                if filled:
                    subprocess.run(["dd", "if=/dev/zero", f"of={home}/filler", "bs=1k", "count=64"],
                                   stderr=subprocess.DEVNULL)
                press(window, "Escape")
                self.assertTrue(dismiss_box(), "a save onto a full disk showed no failure box")
                self.assertEqual(run.end(), 3, run.said())
                lines = [line for line in run.out.splitlines() if line.startswith(("Saved", "Lost"))]
                self.assertEqual(len(lines), 1, run.said())
                self.assertRegex(lines[0], said)
                match = re.match(said, lines[0])
                path = unquoted(match.group(match.lastindex))
                self.assertEqual(os.path.getsize(path), int(match.group(1)) if match.lastindex == 2 else 0)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)
