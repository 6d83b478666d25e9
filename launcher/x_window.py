#!/usr/bin/env python3
"""Closes the windows of one process as their close box would.

    x_window.py PID

Sends WM_DELETE_WINDOW to each top-level X window whose _NET_WM_PID is PID
and that takes that request; Wine turns it into the close that the title
bar's close box gives (SC_CLOSE). Run as a command, it exits 1 when no
such window is there. Uses only libX11, which Wine itself needs.
"""
import ctypes
import sys

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    # XEvent is 24 longs whatever it holds.
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XGetWMProtocols.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.POINTER(Atom)),
                              ctypes.POINTER(ctypes.c_int)]
x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x.XSetErrorHandler.argtypes = [ErrorHandler]
x.XSetErrorHandler.restype = ctypes.c_void_p
# A window may go while the tree is walked (this program's own, as it
# closes, or any other's): Xlib's own handler would end this script at
# the error, before or after it has sent the close. The error is ignored
# instead, and the call that met it fails, so that window is passed over.
IGNORE_ERRORS = ErrorHandler(lambda display, error: 0)


def children(display, window):
    root, parent = Window(), Window()
    kids, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                        ctypes.byref(count)):
        return []
    found = [kids[i] for i in range(count.value)]
    if kids:
        x.XFree(kids)
    return found


def window_pid(display, window, pid_atom):
    kind, size, count, left = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(size),
                            ctypes.byref(count), ctypes.byref(left), ctypes.byref(data)) != 0 or not data:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value == 1 and size.value == 32 else None
    x.XFree(data)
    return pid


def takes_delete(display, window, delete_atom):
    protocols, count = ctypes.POINTER(Atom)(), ctypes.c_int()
    if not x.XGetWMProtocols(display, window, ctypes.byref(protocols), ctypes.byref(count)):
        return False
    takes = any(protocols[i] == delete_atom for i in range(count.value))
    x.XFree(protocols)
    return takes


def close(pid: int) -> bool:
    """Closes the windows of the process PID; False when it has none, or
    the display cannot be opened."""
    display = x.XOpenDisplay(None)
    if not display:
        return False
    x.XSetErrorHandler(IGNORE_ERRORS)
    pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)
    protocols_atom = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete_atom = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)

    closed = 0
    pending = children(display, x.XDefaultRootWindow(display))
    while pending:
        window = pending.pop()
        if window_pid(display, window, pid_atom) == pid and takes_delete(display, window, delete_atom):
            event = Event()
            event.client.type = 33  # ClientMessage
            event.client.window = window
            event.client.message_type = protocols_atom
            event.client.format = 32
            event.client.data[0] = delete_atom
            event.client.data[1] = 0  # CurrentTime
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            closed += 1
        else:
            # Under a window manager the program's window lies inside its frame.
            pending.extend(children(display, window))
    x.XSync(display, 0)
    x.XCloseDisplay(display)
    return closed > 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        sys.exit("usage: x_window.py PID")
    sys.exit(0 if close(int(sys.argv[1])) else 1)
