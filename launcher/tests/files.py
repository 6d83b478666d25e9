"""Files that the run command's tests make."""


def fill(path: str, data="") -> None:
    """Writes DATA, bytes or text (as UTF-8), into the file at PATH."""
    with open(path, "wb") as file:
        file.write(data.encode() if isinstance(data, str) else data)
