#!/usr/bin/env python3
"""Tells, before Talvrin starts, what it would make of the FILE it opens.

    check_file.py FILE

Talvrin reads a regular file of less than 2 GiB whole as UTF-8, and its
text ends at the first zero byte. Prints one line, a verdict and a
detail apart by a tab, and exits 0:
  missing            FILE does not exist
  directory          FILE is a directory
  special            FILE is neither a file nor a directory (a pipe, a
                     device, a socket): it is never opened, so a pipe
                     that nobody writes never blocks, and a device that
                     never ends is never read
  unreadable REASON  FILE cannot be opened or read
  large              FILE has 2 GiB or more, which Talvrin does not open
  not-utf8           FILE begins with a UTF-16 byte order mark, or its
                     text is not well-formed UTF-8
  zero OFFSET        FILE holds a zero byte at OFFSET, where its text ends
  ok                 none of these
It reads no more of FILE than the text that Talvrin would show.
"""
import codecs
import os
import stat
import sys

LARGEST = 2**31 - 1
CHUNK = 1 << 20


def check(path):
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return "missing", ""
    except OSError as error:
        return "unreadable", error.strerror
    if stat.S_ISDIR(mode):
        return "directory", ""
    if not stat.S_ISREG(mode):
        return "special", ""
    try:
        # Not blocking, and looked at again once open: what was a file a
        # moment ago may be a pipe now.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError as error:
        return "unreadable", error.strerror
    with os.fdopen(fd, "rb") as file:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return "special", ""
        if info.st_size > LARGEST:
            return "large", ""
        decoder = codecs.getincrementaldecoder("utf-8")("strict")
        offset = 0
        try:
            while True:
                chunk = file.read(CHUNK)
                if offset == 0 and chunk[:2] in (b"\xff\xfe", b"\xfe\xff"):
                    return "not-utf8", ""
                zero = chunk.find(b"\0")
                decoder.decode(chunk if zero < 0 else chunk[:zero], final=not chunk or zero >= 0)
                if zero >= 0:
                    return "zero", str(offset + zero)
                if not chunk:
                    return "ok", ""
                offset += len(chunk)
        except UnicodeDecodeError:
            return "not-utf8", ""
        except OSError as error:
            return "unreadable", error.strerror


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_file.py FILE")
    print("\t".join(check(sys.argv[1])))


main()
