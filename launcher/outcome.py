"""What a run says when its window has gone, and the status it exits with.

A run names only a save that its own window made and wrote whole, as
its Wine trace shows it; it says so when the save failed and the text
was lost, and when it cannot tell.
"""
import os
import re
import signal

import program_rules
import save_trace
from status import Status
from terminal import shown


# How the lines on standard output that say what became of the save
# begin, as docs/run-command.md gives them.
SAVED = "Saved: "
SAVED_NOTHING = "Saved nothing (the text was empty)."
LOST = "Lost: the window's text was not saved: "

# Xlib's last words when a display goes away, in its two forms: the
# display is group 1 or group 2.
DISPLAY_LOST = r"^X connection to (\S+) broken|^XIO: +fatal IO error .*? on X server \"([^\"]+)\""


def how_it_ended(returncode, wine_said):
    """Why the program ended without its window's close, in a few words
    that end a sentence; None when it ended as a close ends it, with 0.
    Wine's own words, when it wrote any, say it best; a display's loss is
    said in words, with Xlib's line cut short after the display's name."""
    if returncode == 0:
        return None
    for line in wine_said:
        lost = re.search(DISPLAY_LOST, line)
        if lost:
            display = lost.group(1) or lost.group(2)
            return f"its display {display} went away (Wine said: {line[:lost.end()].rstrip('.')})"
    if wine_said:
        return "; ".join(line.rstrip(".") for line in wine_said)
    if returncode < 0:
        try:
            return f"killed by {signal.Signals(-returncode).name}"
        except ValueError:
            return f"killed by signal {-returncode}"
    return f"exit status {returncode}"


def said_of_save(save, home, before, after):
    """The lines that tell what the save did, and the status: SAVE as
    save_trace.read_save gave it, HOME the notes directory, BEFORE the
    names of the saves there when the window opened, AFTER those there
    now."""
    if save == save_trace.NOT_TRIED:
        return [SAVED_NOTHING], Status.SAVED
    if save == save_trace.NO_TRACE or not save.finished():
        why = ("its Wine trace holds nothing of it" if save == save_trace.NO_TRACE
               else "its Wine trace ends before the save's outcome")
        new = sorted(set(after) - set(before))
        lines = [f"Cannot tell what this window saved: {why}."]
        lines += [f"New in {shown(home)} since the window opened, and not vouched for: {name}" for name in new]
        if not new:
            lines.append(f"Nothing is new in {shown(home)} since the window opened: its text was empty, "
                         "or its save failed.")
        return lines, Status.CANNOT_TELL
    path = shown(os.path.join(home, save.name))
    if save.saved():
        if save.name in after:
            return [f"{SAVED}{path}"], Status.SAVED
        return [f"Cannot tell what became of the save to {path}: its window wrote it whole, "
                "and it is no longer there."], Status.CANNOT_TELL
    return [f"{LOST}{why_lost(save, path)}."], Status.LOST


def why_lost(save, path):
    """Why a save that failed lost the text, as a clause, with what it
    left at PATH."""
    if not save.made:
        if save.name.endswith(f"_{program_rules.LAST_COPY_NUMBER}.txt"):
            return f"every name for that second was taken, up to {path}"
        return f"{path} could not be made"
    if save.asked == 0:
        return f"{path} was made, but the text was never written into it"
    if save.written == 0:
        return f"none of its {save.asked} bytes went into {path}, which is left empty (the disk is full, say)"
    return f"only {save.written} of its {save.asked} bytes went into {path} (the disk is full, say)"


def closing(save, home: str, names: set) -> str:
    """What a run says when a signal has it close its window: SAVE as
    save_trace.read_save gives it so far, HOME the notes directory, NAMES
    the saves there now. Once the save has failed for good (a write that
    fell short, or a name that could not be made and that the program
    tries no number after), the window has gone and its failure box
    waits: closing the box ends Talvrin, and the text is lost already."""
    if isinstance(save, save_trace.Save) and save.finished() and failed_for_good(save, names):
        return (f"run.sh: closing the 保存エラー box, which ends Talvrin: its save has failed, and the window's "
                f"text was lost ({why_lost(save, shown(os.path.join(home, save.name)))})")
    return "run.sh: closing the window, which saves its text"


def failed_for_good(save, names):
    """Whether a finished save has failed and the program tries no other
    name: a name that is taken (one of NAMES) is followed by the next
    number, up to the last."""
    if save.made:
        return save.asked > 0 and not save.whole
    return save.name.endswith(f"_{program_rules.LAST_COPY_NUMBER}.txt") or save.name not in names


def report(save, returncode: int, wine_said: list, home: str, before: set, after: set) -> tuple:
    """What the run prints, as (stream, line) pairs with the stream
    "out" or "err", and the status it exits with."""
    ended_badly = how_it_ended(returncode, wine_said)
    said = [] if ended_badly else [("err", line) for line in wine_said]
    # A program that ended before its save began lost the window's text,
    # said as every loss is.
    if ended_badly and save == save_trace.NOT_TRIED:
        return said + [("out", f"{LOST}Talvrin ended without its window's close: {ended_badly}.")], Status.LOST
    lines, status = said_of_save(save, home, before, after)
    said += [("out", line) for line in lines]
    if ended_badly:
        said.append(("err", f"run.sh: Talvrin ended without its window's close: {ended_badly}."))
        status = Status.FAILED
    return said, status
