"""What the run's set-up (scripts/run_setup.sh) found: whether the display
answers, and whether talvrin.exe and its Wine prefix are ready, with the
words that start Wine and the environment that the program runs with.

scripts/run.sh starts the set-up's look beside this command's own start,
and hands its findings over on descriptor 3 (saying so with LOOKED as
the first argument): the run reads whether the display answers as soon
as the look has asked, and the rest once it has made its notes
directory and its own. The set-up itself, which installs, builds and makes
what is missing, runs only when the look found work to do, once the
run's checks have passed, and writes its findings into a file.
"""
import os

import processes
from status import STOPPED, Refusal

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts", "run_setup.sh")
LOOKED = "--looked-on-3"
LOOKED_FD = 3
ANSWERS, SILENT = "answers", "silent"
READY, WORK, END = "ready", "work", "end"


class Findings:
    """What the set-up found. (A plain class, as save_trace.Save is.)"""

    def __init__(self, display_answers: bool, ready: bool, wine: list, environment: dict):
        self.display_answers = display_answers
        self.ready = ready  # whether nothing is left to install, build or make
        self.wine = wine  # the words that start Wine
        self.environment = environment  # the program's environment, once ready

    def __eq__(self, other):
        return isinstance(other, Findings) and vars(self) == vars(other)

    def __repr__(self):
        return f"Findings({vars(self)})"


def parsed(data: bytes) -> "Findings | None":
    """The findings that the set-up wrote as DATA; None when it wrote them
    only in part (it failed, or was stopped, on its way)."""
    words = data.decode("utf-8", "surrogateescape").split("\0")
    # Each word ends in a NUL, so whole findings end in an empty piece.
    if len(words) < 7 or words[-2:] != [END, ""]:
        return None
    display, verdict, body = words[-4], words[-3], words[:-4]
    if display not in (ANSWERS, SILENT) or verdict not in (READY, WORK) or body.count("") != 2 or body[-1] != "":
        return None
    gap = body.index("")
    wine, environment = body[:gap], body[gap + 1:-1]
    if not wine or not all("=" in word for word in environment):
        return None
    return Findings(display == ANSWERS, verdict == READY, wine, dict(word.split("=", 1) for word in environment))


def display_word(data: bytes) -> "str | None":
    """The display's answer in the findings written so far as DATA, once
    they hold it: the word after the environment's end."""
    words = data.split(b"\0")[:-1]
    ends = [i for i, word in enumerate(words) if word == b""]
    return words[ends[1] + 1].decode() if len(ends) >= 2 and ends[1] + 1 < len(words) else None


class Look:
    """The set-up's look, read as it comes: whether the display answers,
    its first word, as soon as it is there, and then the rest. From the
    look that scripts/run.sh started, when HANDED_OVER, else, or when that
    one fails, from one run here and waited for, which says on standard
    error what went wrong in it."""

    def __init__(self, handed_over: bool):
        self.fd = LOOKED_FD if handed_over else None
        self.data = b""

    def read(self, until_display: bool) -> None:
        """Reads what the look that run.sh started writes, up to the
        display's answer or to its end; then, at its end, reaps it: it is
        this process's only child yet (run.sh started it, then became this
        process). Refuses the run when a signal has stopped it meanwhile."""
        while self.fd is not None and not (until_display and display_word(self.data) is not None):
            try:
                chunk = os.read(self.fd, 1 << 16)
            except OSError:
                chunk = b""
            if chunk:
                self.data += chunk
                continue
            os.close(self.fd)
            self.fd = None
            try:
                os.waitpid(-1, 0)
            except ChildProcessError:
                pass
        # Ctrl+C reaches the look that run.sh started, in the terminal's
        # process group, too: what it wrote since, "silent" for a display
        # whose xprop it ended, say, is not to be believed. The run stops,
        # and looks no more.
        if processes.pending_stop() is not None:
            raise Refusal(STOPPED)

    def display_answers(self) -> bool:
        self.read(until_display=True)
        if display_word(self.data) not in (ANSWERS, SILENT):
            self.look_here()
        return display_word(self.data) == ANSWERS

    def findings(self) -> Findings:
        """The whole findings; refuses the run when the look fails here too."""
        self.read(until_display=False)
        found = parsed(self.data)
        if found is None:
            self.look_here()
            found = parsed(self.data)
        if found is None:
            raise Refusal("the set-up could not look at what is built and made (scripts/run_setup.sh --look): "
                          "its words are above")
        return found

    def look_here(self):
        report, reported = os.pipe()
        try:
            child = processes.start(["bash", SCRIPT, "--look", "/dev/stdout"], output=reported)
        finally:
            os.close(reported)
        with os.fdopen(report, "rb") as file:
            self.data = file.read()
        child.wait()


def read_file(path: str) -> bytes:
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return b""
