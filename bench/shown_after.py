"""Starts a command and says how soon its Talvrin window is shown, to a
tenth of a millisecond or so; then closes the window as its close box
would, and waits for the command. Not a test: bench_start.sh's clock.

    shown_after.py COMMAND [ARGUMENT...]

The window counted is a viewable one with Talvrin's title among the window
manager's clients (_NET_CLIENT_LIST), whose process is the command's
own, as with a bare Wine start, or its child, as with the run command's.
The clock starts as the command is started, and the display is asked
every half millisecond: a poll that sleeps between xdotool searches
would count in steps of some 25 ms, as large as what is measured.
Prints the seconds, and exits 1 when the command ends without showing it.
"""
import ctypes
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "launcher"))
import x_window  # noqa: E402 (the launcher's own X bindings)
from program_rules import WINDOW_TITLE  # noqa: E402
from x_window import Atom, Window, x  # noqa: E402


class WindowAttributes(ctypes.Structure):
    # XWindowAttributes up to map_state, the only field read; the rest is
    # room for what Xlib writes after it.
    _fields_ = [("head", ctypes.c_int * 4), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("rest", ctypes.c_long * 16)]


IS_VIEWABLE = 2
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(WindowAttributes)]
x.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]


def clients(display, list_atom):
    """The window manager's client windows, as it lists them on the root."""
    kind, size, count, left = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x.XGetWindowProperty(display, x.XDefaultRootWindow(display), list_atom, 0, 4096, 0, 0, ctypes.byref(kind),
                            ctypes.byref(size), ctypes.byref(count), ctypes.byref(left),
                            ctypes.byref(data)) != 0 or not data:
        return []
    windows = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
    found = [windows[i] for i in range(count.value)]
    x.XFree(data)
    return found


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as file:
            # The name in parentheses may hold spaces: the fields after it.
            return int(file.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def is_talvrin(display, window):
    attributes, name = WindowAttributes(), ctypes.c_char_p()
    if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        return False
    if attributes.map_state != IS_VIEWABLE or not x.XFetchName(display, window, ctypes.byref(name)):
        return False
    titled = name.value == WINDOW_TITLE.encode()
    x.XFree(name)
    return titled


def main(command):
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("shown_after.py: the display cannot be opened")
    x.XSetErrorHandler(x_window.IGNORE_ERRORS)
    list_atom = x.XInternAtom(display, b"_NET_CLIENT_LIST", 0)
    pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)

    start = time.monotonic()
    started = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    program = None
    while program is None:
        if started.poll() is not None:
            sys.exit(f"shown_after.py: {command[0]} ended without showing its window")
        for window in clients(display, list_atom):
            pid = x_window.window_pid(display, window, pid_atom)
            if pid is not None and started.pid in (pid, parent_of(pid)) and is_talvrin(display, window):
                program = pid
                break
        else:
            time.sleep(0.0005)
    print(f"{time.monotonic() - start:.4f}", flush=True)
    x.XCloseDisplay(display)

    while not x_window.close(program):
        if parent_of(program) is None:
            print(f"shown_after.py: the window of {command[0]} went before it was closed", file=sys.stderr)
            break
        time.sleep(0.1)
    started.wait()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: shown_after.py COMMAND [ARGUMENT...]")
    main(sys.argv[1:])
