"""What talvrin.exe itself decides, and the run command must know: each
rule once, with the place in the program that it repeats."""

# The names that Win32 opens as devices, not files: IsDeviceStem and
# MakeTitlePrefix in storage/save_name.cpp. The stem is the part of a name
# before its first dot, trailing spaces aside; CON, PRN, AUX and NUL, and
# COM or LPT with a digit or a superscript one, two or three, in any case
# of their ASCII letters.
PLAIN_DEVICES = ("CON", "PRN", "AUX", "NUL")
NUMBERED_DEVICES = ("COM", "LPT")
DEVICE_NUMBERS = "0123456789\u00b9\u00b2\u00b3"


def device_stem(name: str) -> "str | None":
    """The stem of a name when Win32 would open that name as a device,
    else None."""
    stem = name.split(".", 1)[0].rstrip(" ")
    # Only ASCII letters are compared without regard to case.
    upper = "".join(c.upper() if "a" <= c <= "z" else c for c in stem)
    if len(upper) == 3 and upper in PLAIN_DEVICES:
        return stem
    if len(upper) == 4 and upper[:3] in NUMBERED_DEVICES and upper[3] in DEVICE_NUMBERS:
        return stem
    return None


# A save's name: SaveNameFormat ("%s_%04d%02d%02d_%02d%02d%02d.txt") in
# storage/save_name.cpp, and the copy number that NumberSavePath puts
# before ".txt". A pattern for re, which compiles it on its first use,
# once the program has started.
SAVE_NAME = r"[^/]+_[0-9]{8}_[0-9]{6}(_[0-9]+)?\.txt"

# The last copy number that a save tries, after its plain name and _2:
# LastCopyNumber in storage/save_on_close.cpp. A save tries a number only
# when every name before it is taken.
LAST_COPY_NUMBER = 99

# The largest file that LoadTextFile reads (LargestLoadableSize in
# storage/load_text.cpp); it takes the size that the file reports, so a
# file that reports 0 bytes is shown empty, and the text ends at the first
# zero byte.
LARGEST_LOADED = 2**31 - 1

# The title of the program's window: MainWindowTitle in
# window/main_window.cpp.
WINDOW_TITLE = "Talvrin"

# What every build of talvrin.exe holds, and a file of a user's own does
# not: a Windows program (its first bytes "MZ"), no larger than LARGEST_BUILD,
# holding as UTF-16 the window's title and the failure box's caption
# (SaveFailedCaption in storage/save_on_close.cpp).
BUILD_START = b"MZ"
BUILD_MARKS = (WINDOW_TITLE, "保存エラー")
LARGEST_BUILD = 1 << 20
