"""What a run says when its window has gone, and the status it exits with.

A run names only a save that its own window made and wrote whole, as
its Wine trace shows it; it says so when the save failed and the text
was lost, and when it cannot tell.
"""
import enum
import os
import signal

import program_rules
import save_trace
from terminal import shown


class Status(enum.IntEnum):
    """The run command's exit statuses."""

    SAVED = 0  # the text was saved whole, or was empty
    FAILED = 1  # no window (refused, or stopped first), or the program ended without its close
    USAGE = 2  # a wrong command line
    LOST = 3  # the save failed, and the text was lost
    CANNOT_TELL = 4  # the trace cannot tell what the save did


def how_it_ended(returncode, wine_said):
    """Why the program ended without its window's close, in a few words
    that end a sentence; None when it ended as a close ends it, with 0.
    Wine's own words, when it wrote any, say it best (the display's loss,
    say)."""
    if returncode == 0:
        return None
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
        return ["Saved nothing (the text was empty)."], Status.SAVED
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
            return [f"Saved: {path}"], Status.SAVED
        return [f"Cannot tell what became of the save to {path}: its window wrote it whole, "
                "and it is no longer there."], Status.CANNOT_TELL
    if not save.made:
        if save.name.endswith(f"_{program_rules.LAST_COPY_NUMBER}.txt"):
            line = f"Saved nothing: every name for that second was taken, up to {path}"
        else:
            line = f"Saved nothing: {path} could not be made"
        return [line + ", and the window's text was lost."], Status.LOST
    if save.asked == 0:
        what = f"{path} was made, but the text was never written into it"
    elif save.written == 0:
        what = f"none of the text's {save.asked} bytes went into {path}, which is left empty (the disk is full, say)"
    else:
        what = f"only {save.written} of the text's {save.asked} bytes went into {path} (the disk is full, say)"
    return [f"Saved nothing whole: {what}, and the window's text was lost."], Status.LOST


def report(save, returncode, wine_said, home, before, after):
    """What the run prints, as (stream, line) pairs with the stream
    "out" or "err", and the status it exits with."""
    ended_badly = how_it_ended(returncode, wine_said)
    said = [] if ended_badly else [("err", line) for line in wine_said]
    if ended_badly and save == save_trace.NOT_TRIED:
        return said + [("err", f"run.sh: Talvrin ended without its window's close, and its text was not saved: "
                               f"{ended_badly}.")], Status.FAILED
    lines, status = said_of_save(save, home, before, after)
    said += [("out", line) for line in lines]
    if ended_badly:
        said.append(("err", f"run.sh: Talvrin ended without its window's close: {ended_badly}."))
        status = Status.FAILED
    return said, status
