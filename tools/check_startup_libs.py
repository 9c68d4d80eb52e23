#!/usr/bin/env python3
"""Fails when a program loads, at start-up, a library that it should open
only on first use.

FFmpeg and libcurl together pull in some 110 shared libraries. The video
decoder and the HTTP worker open them with dlopen when they are first needed,
so the game and every test process start without loading and relocating them.
A direct link (a library target that names them again) would bring that cost
back silently; this check catches it.

Usage: check_startup_libs.py PROGRAM...
"""
import re
import subprocess
import sys

# Libraries that are opened on first use (sonames, as regular expressions).
LAZY = [r"libav(format|codec|util)\.so", r"libsw(scale|resample)\.so", r"libcurl\.so"]


def needed(program):
    out = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def main(programs):
    if not programs:
        print(__doc__.strip())
        return 2
    failed = False
    for program in programs:
        for lib in needed(program):
            if any(re.match(pattern, lib) for pattern in LAZY):
                print(f"{program}: loads {lib} at start-up; it is opened on first use (dlopen)")
                failed = True
    if not failed:
        print(f"{len(programs)} programs start without the libraries opened on first use")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
