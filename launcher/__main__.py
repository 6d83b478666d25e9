"""The run command's entry (the run itself is run_command's).

scripts/run.sh starts this file as a script, not launcher/ as a package,
whose start would go through runpy; a script is compiled at every start,
so this one is short.
"""
import sys

import run_command

if __name__ == "__main__":
    sys.exit(run_command.main())
