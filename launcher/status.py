"""How a run ends: its exit statuses, and the refusal that keeps it from
opening its window."""


class Status:
    """The run command's exit statuses. The kinds of the run command are
    classes of named constants: enum is not among what its start may
    import (launcher/tests/later_start_test.py)."""

    SAVED = 0  # the text was saved whole, or was empty
    FAILED = 1  # no window (refused, or stopped first), or the program ended inside its save
    USAGE = 2  # a wrong command line
    LOST = 3  # the text was lost: the save failed, or the program ended before its close
    CANNOT_TELL = 4  # the trace cannot tell what the save did


class Refusal(Exception):
    """What keeps a run from opening its window, in words: raised where it
    is found, and said once, by main, as "run.sh: " and the words, then
    the ADVICE, line by line; the run then exits with STATUS."""

    def __init__(self, words: str, status: int = Status.FAILED, advice: tuple = ()):
        super().__init__(words)
        self.words, self.status, self.advice = words, status, advice

    def lines(self) -> list:
        return [f"run.sh: {self.words}.", *self.advice]


# What a run says when a signal stops it before its window has opened.
STOPPED = "stopped before the window opened: no window was open, and nothing was lost"
