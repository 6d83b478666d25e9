#!/usr/bin/env python3
"""What the run command imports before it starts its program.

A later start of the run command should show its window within a few
milliseconds of a bare Wine start: bash and Python's own start take
about 11 ms of those, and the command's own work must fit in the rest
(docs/measurements.md). So, until the moment it starts the program, the
run imports only what a bare interpreter has loaded at its start
(python3 -E -s -S, as scripts/run.sh starts it), its own modules, and
ALLOWED: os with what it loads, and stat and errno. Everything else waits
until the program has started, when it costs nothing that a user sees:
re, enum and signal (with enum and functools, about 3 ms; the run uses
the interpreter's own _signal, which is loaded at its start), subprocess
(12 ms with what it loads), tempfile and shutil (4 ms). The run reads
the program's trace and says what became of the save (outcome,
save_trace) only once the program has started, and those may import
what they like.

The test runs the real command, scripts/run.sh's way, with a set-up's
findings of its own on descriptor 3, and stops it at the start of its
program, where it lists what has been imported by then.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.dirname(HERE)
sys.path.insert(0, LAUNCHER)
import program_rules  # noqa: E402

PYTHON = sys.executable
# How scripts/run.sh starts the command's Python.
FLAGS = ["-E", "-s", "-S", "-X", "utf8"]
ALLOWED = {"os", "os.path", "posixpath", "genericpath", "_collections_abc", "stat", "_stat", "errno"}
# Imported only once the program has started.
AFTER_THE_START = {"outcome", "save_trace"}

# Runs the command as __main__.py does, and, at the start of the
# program (the one start of a child with the Wine trace in its
# environment), writes the names of the modules imported by then.
RUNNER = """
import os, sys
sys.path.insert(0, sys.argv.pop(1))
import processes
started = processes.start
def start(args, env=None, **kwargs):
    if env is not None and "WINEDEBUG" in env:
        with open(os.environ["IMPORTED_AT_START"], "w") as listing:
            listing.write("\\n".join(sorted(sys.modules)))
        os._exit(0)
    return started(args, env=env, **kwargs)
processes.start = start
import run_command
sys.exit(run_command.main(sys.argv[1:]))
"""


def findings(program):
    """A set-up's findings: all is built and made, the display answers."""
    words = ["/bin/true", "", f"TALVRIN_PROGRAM={program}", "", "answers", "ready", "end"]
    return b"".join(word.encode() + b"\0" for word in words)


def at_interpreter_start():
    listed = subprocess.run([PYTHON, *FLAGS, "-c", "import sys; print('\\n'.join(sys.modules))"],
                            capture_output=True, text=True, check=True, env={})
    return set(listed.stdout.split())


def own_modules():
    return {name[:-3] for name in os.listdir(LAUNCHER) if name.endswith(".py")}


class LaterStart(unittest.TestCase):
    def imported_before_the_program(self, *arguments):
        with tempfile.TemporaryDirectory() as work:
            program = os.path.join(work, "talvrin.exe")
            with open(program, "wb") as built:
                built.write(program_rules.BUILD_START + b"".join(m.encode("utf-16-le")
                                                                 for m in program_rules.BUILD_MARKS))
            with open(os.path.join(work, "findings"), "wb") as file:
                file.write(findings(program))
            with open(os.path.join(work, "note.txt"), "w") as note:
                note.write("a note\n")
            listing = os.path.join(work, "imported")
            env = {"PATH": os.environ.get("PATH", os.defpath), "DISPLAY": ":1", "HOME": work,
                   "TALVRIN_HOME": os.path.join(work, "notes"), "XDG_RUNTIME_DIR": work,
                   "IMPORTED_AT_START": listing}
            looked = os.open(os.path.join(work, "findings"), os.O_RDONLY)
            try:
                run = subprocess.run([PYTHON, *FLAGS, "-c", RUNNER, LAUNCHER, "--looked-on-3", *arguments],
                                     env=env, cwd=work, preexec_fn=lambda: os.dup2(looked, 3), pass_fds=(3,),
                                     capture_output=True, text=True, timeout=60)
            finally:
                os.close(looked)
            self.assertTrue(os.path.exists(listing),
                            f"the run never started its program (exit {run.returncode}): {run.stderr}")
            with open(listing) as file:
                return set(file.read().split())

    def test_before_its_program_starts_the_run_imports_only_what_a_later_start_can_afford(self):
        bare, own = at_interpreter_start(), own_modules()
        for arguments in ((), ("note.txt",)):
            with self.subTest(arguments=arguments):
                imported = self.imported_before_the_program(*arguments)
                self.assertEqual(imported - bare - own - ALLOWED, set(), "imported before the program started")
                self.assertEqual(imported & AFTER_THE_START, set(), "read the trace before the program started")


if __name__ == "__main__":
    unittest.main()
