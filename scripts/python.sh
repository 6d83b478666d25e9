# shellcheck shell=bash
# The Python that the commands and the tests run: Debian's, which the
# commands install. A python3 of another kind earlier on PATH (a version
# manager's, whose shim alone takes a few tenths of a second) is not what
# they were tried with. Sourced by run.sh and common.sh, and read by the
# CMake files for the tests; its one line is the one place of the path.
# shellcheck disable=SC2034 # for the files that source this one
PYTHON=/usr/bin/python3
