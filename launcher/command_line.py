"""The run command's command line."""
from status import Refusal, Status
from terminal import shown

USAGE = "usage: scripts/run.sh [-h | --help] [--] [FILE]"
HELP = USAGE + """

Builds talvrin.exe and opens its window under Wine on your X display,
with FILE's text when FILE is given. The program is copied into your
notes directory, ~/Talvrin or the one that TALVRIN_HOME names, and runs
from there: closing its window saves the whole text there, as a new
file. When the window has gone, this says which file the window saved,
that its text was empty, or that the save failed and the text was lost.
SIGHUP, SIGTERM and SIGINT (Ctrl+C) close the window as its close box
does, and the command waits for the save.

Exit status: 0 saved, or the text was empty; 1 no window opened, or
Talvrin ended inside its save; 2 a wrong command line; 3 the text was
lost (the save failed, or Talvrin ended without its window's close); 4
it cannot tell what the save did."""


class Asked:
    """What a command line asks for (named constants, as status.Status
    says why)."""

    HELP = "help"
    RUN = "run"


def usage(why):
    return Refusal(why, Status.USAGE, (USAGE,))


def parse(args: list) -> tuple:
    """What the command line asks for: (Asked.HELP, None) or (Asked.RUN,
    FILE or None). A wrong one is refused, with the usage."""
    file, options = None, True
    for arg in args:
        if options and arg == "--":
            options = False
        elif options and arg in ("-h", "--help"):
            return Asked.HELP, None
        elif options and arg.startswith("-"):
            raise usage(f"{shown(arg)} is not an option (put -- before a FILE whose name begins with -)")
        elif file is not None:
            raise usage("it takes one FILE at most")
        elif arg == "":
            raise usage("an empty FILE names no file")
        else:
            file = arg
    return Asked.RUN, file
