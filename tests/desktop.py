"""A desktop of a test's own, on which Talvrin's window is used from
outside Wine as a user uses it: an Xvfb display whose number the X server
picks, a window manager, the Japanese input method, a copy of a Wine
prefix for a Wine server of the test's own, and xdotool's keys and
searches. Shared by the tests that drive a window through X."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
COMMON = os.path.join(ROOT, "scripts", "common.sh")
sys.path.insert(0, os.path.join(ROOT, "launcher"))
import outcome  # noqa: E402 (the run command's report lines)
from program_rules import WINDOW_TITLE  # noqa: E402
# CTest's SKIP_RETURN_CODE: a test that cannot run here says why, and is
# counted as skipped, never as passed.
SKIPPED = 77
# The Japanese input method: uim's XIM server with Anthy, in a Japanese
# UTF-8 locale, as a Linux desktop runs it for its users.
JAPANESE_LOCALE = "ja_JP.UTF-8"
INPUT_METHOD = {"LANG": JAPANESE_LOCALE, "LC_ALL": JAPANESE_LOCALE, "XMODIFIERS": "@im=uim"}
ANTHY_PLUGIN = "/usr/lib/x86_64-linux-gnu/uim/plugin/libuim-anthy-utf8.so"


def output(args, env=None):
    """What a command writes to its standard output; its errors go unread."""
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env).stdout


def found(find, seconds, unless=lambda: False):
    """What FIND first gives that is not empty, within SECONDS, and before
    UNLESS comes true; None when it gives nothing."""
    deadline = time.monotonic() + seconds
    while True:
        thing = find()
        if thing or unless() or time.monotonic() > deadline:
            return thing or None
        time.sleep(0.1)


def waited(condition, seconds):
    """Whether CONDITION came true within SECONDS."""
    return found(condition, seconds) is not None


def stop(process):
    """Ends a server that the test started: SIGTERM, and SIGKILL when it
    has not gone 10 s later."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_display():
    """Starts an Xvfb of the test's own, on a number that it picks itself,
    as the commands start theirs (start_display in scripts/common.sh), in
    a shell that stops it when the shell is ended; gives the display's
    name and that shell's process."""
    shell = subprocess.Popen(["bash", "-c", 'trap "stop_display; exit" TERM && . "$0" && start_display && '
                              'echo "$DISPLAY" && wait', COMMON], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    with shell.stdout:
        display = shell.stdout.readline().strip()
    if not display:
        stop(shell)
        raise RuntimeError("the display, an Xvfb, did not start")
    return display, shell


def start_window_manager():
    """Starts openbox on the display that DISPLAY names, as a desktop has
    one, and gives its process once it manages the display."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not waited(lambda: "window id" in output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 10):
        stop(manager)
        raise RuntimeError("the window manager, openbox, did not come up")
    return manager


def input_method_missing():
    """Why the Japanese input method cannot run on this machine, or None."""
    if shutil.which("uim-xim") is None or not os.path.exists(ANTHY_PLUGIN):
        return "uim-xim and uim-anthy are not installed (scripts/test.sh installs them, as root or through sudo)"
    if "ja_JP.utf8" not in output(["locale", "-a"]).split():
        return f"the locale {JAPANESE_LOCALE} is not made (scripts/test.sh makes it, as root or through sudo)"
    return None


def start_input_method(log):
    """Starts uim's XIM server with Anthy on the display that DISPLAY
    names, in the environment's HOME and XDG_RUNTIME_DIR, its messages
    into the file LOG; gives its process once programs can reach it.
    One that does not come up fails, with what it said."""
    with open(log, "w") as messages:
        server = subprocess.Popen(["uim-xim", "--engine=anthy-utf8"], env=dict(os.environ, **INPUT_METHOD),
                                  stdin=subprocess.DEVNULL, stdout=messages, stderr=subprocess.STDOUT)
    # An XIM server names itself in the root window's XIM_SERVERS.
    if not waited(lambda: "@server=uim" in output(["xprop", "-root", "XIM_SERVERS"]), 10):
        stop(server)
        with open(log, errors="replace") as messages:
            said = messages.read().strip() or "nothing"
        raise RuntimeError(f"the input method, uim-xim with Anthy, did not come up within 10 s; it said: {said}")
    return server


def copy_prefix(prefix, copy):
    """A copy of a Wine prefix, for a server of its own: its files linked,
    not copied, but for the registry, the only files of the prefix that
    Wine writes into (it makes others only beside them)."""
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        raise RuntimeError(f"{prefix} is not made: scripts/test.sh makes it before it runs the tests")
    if subprocess.run(["cp", "-al", prefix, copy], stderr=subprocess.DEVNULL).returncode != 0:
        shutil.rmtree(copy, ignore_errors=True)
        subprocess.run(["cp", "-a", prefix, copy], check=True)
    for name in ("system.reg", "user.reg", "userdef.reg"):
        os.remove(os.path.join(copy, name))
        shutil.copy2(os.path.join(prefix, name), os.path.join(copy, name))


def wine(*args):
    """The words that run a Windows program under Wine as the commands run
    it (run_wine in scripts/common.sh)."""
    return ["bash", "-c", '. "$0" && run_wine "$@"', COMMON, *args]


def prefix_server(prefix):
    """The process id of the Wine server that runs for PREFIX, or None
    (prefix_server in scripts/common.sh)."""
    pid = output(["bash", "-c", '. "$0" && prefix_server "$1"', COMMON, prefix]).strip()
    return int(pid) if pid else None


def window_of(started):
    """The shown Talvrin window whose program is the process STARTED or
    its child (talvrin_window_of in scripts/common.sh); None when none
    shows."""
    found = output(["bash", "-c", '. "$0" && talvrin_window_of "$1"', COMMON, str(started)]).split()
    return found[0] if found else None


def talvrin_windows():
    """The shown Talvrin windows on the display that DISPLAY names."""
    return output(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"]).split()


def activate(window):
    """Brings a window forward with a click into its text, as a user does
    (Wine takes the keyboard focus from a click, not from the X focus
    alone), and puts the caret at the end of the text."""
    for _ in range(20):
        subprocess.run(["xdotool", "windowactivate", "--sync", window], stderr=subprocess.DEVNULL)
        time.sleep(0.1)
        if output(["xdotool", "getactivewindow"]).strip() == window:
            break
    subprocess.run(["xdotool", "mousemove", "--window", window, "300", "200", "click", "1"])
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "ctrl+End"])


class World:
    """A test's own world, made by the test's setUpModule and taken down by
    its tearDownModule: a directory of its own (WORK) with a user's home
    and runtime directory, a copy of the run prefix (PREFIX) beside it in
    the build tree, with a Wine server of its own, an X display with a
    window manager, and, when asked, the Japanese input method.
    os.environ is set for it: DISPLAY, HOME, XDG_RUNTIME_DIR, and the copy
    as TALVRIN_PREFIX and WINEPREFIX. A step that fails takes down what
    the steps before it made."""

    def __init__(self, build, name, input_method=False):
        self.servers = []
        self.work = tempfile.mkdtemp(prefix=f"talvrin-{name}-")
        self.prefix = None
        try:
            for directory in ("user", "runtime"):
                os.mkdir(os.path.join(self.work, directory))
            # Beside the run prefix, on its file system, where its files can
            # be linked.
            self.prefix = os.path.join(build, f"{name}-prefix." + os.path.basename(self.work))
            copy_prefix(os.path.join(build, "run-prefix"), self.prefix)
            self.display, xvfb = start_display()
            self.servers.append(xvfb)
            os.environ.update(DISPLAY=self.display, HOME=os.path.join(self.work, "user"),
                              XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"), TALVRIN_PREFIX=self.prefix,
                              WINEPREFIX=self.prefix)
            for variable in ("TALVRIN_HOME", "TMUX", "TMUX_TMPDIR"):
                os.environ.pop(variable, None)
            self.servers.append(start_window_manager())
            if input_method:
                self.servers.append(start_input_method(os.path.join(self.work, "uim-xim.log")))
        except BaseException:
            self.end()
            raise

    def end(self):
        if self.prefix is not None:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.prefix),
                           stderr=subprocess.DEVNULL)
            shutil.rmtree(self.prefix, ignore_errors=True)
        for server in reversed(self.servers):
            stop(server)
        shutil.rmtree(self.work, ignore_errors=True)


def unquoted(path):
    """A path as the run command prints it, as a shell takes it: with a
    backslash before each character that the shell would split or
    expand, or in the shell's $'...' (bytes that are not UTF-8 as the
    surrogates that Python's file names hold)."""
    if not (path.startswith("$'") and path.endswith("'")):
        return re.sub(r"\\(.)", r"\1", path)
    escapes = {"n": "\n", "t": "\t", "r": "\r", "E": "\x1b", "\\": "\\", "'": "'"}
    return re.sub(r"\\([0-7]{3}|.)", lambda m: chr(0xDC00 + int(m.group(1), 8)) if len(m.group(1)) == 3
                  else escapes.get(m.group(1), m.group(1)), path[2:-1])


def saves_said(text):
    """The files that the "Saved: " lines of a run's output name, each as
    a path."""
    return [unquoted(line[len(outcome.SAVED):]) for line in text.splitlines() if line.startswith(outcome.SAVED)]
