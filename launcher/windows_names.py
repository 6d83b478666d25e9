"""How Windows names what Linux names: the paths that Wine gives the
program, and the names of the links through which it opens a FILE."""
import program_rules

# What Windows forbids in a name besides the separators: these, and the
# control characters U+0001 to U+001F.
FORBIDDEN = '\\:*?"<>|'


def windows_path(path: str) -> str:
    """An absolute Linux path as the program sees it: Wine shows the
    Linux root as drive Z:."""
    return "Z:" + path.replace("/", "\\")


def link_name(name: str) -> str:
    """A name that Windows opens as a file, for a link to the file NAME.

    Each character that Windows cannot take becomes "_": a forbidden one,
    a control character, and each byte that is not UTF-8 (which Python
    holds as a lone surrogate). Windows drops a final dot or space, so
    those go; a device's stem gets "_" after it, so that the link is
    opened as a file. Whatever is left is the name; "file" when nothing
    is."""
    kept = "".join("_" if c in FORBIDDEN or c < " " or "\udc80" <= c <= "\udcff" else c for c in name)
    kept = kept.rstrip(". ")
    stem = program_rules.device_stem(kept)
    if stem is not None:
        kept = stem + "_" + kept[len(stem):]
    return kept or "file"
