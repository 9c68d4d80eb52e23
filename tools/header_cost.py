#!/usr/bin/env python3
"""Reports the headers that cost the build most: those included by many files
that preprocess to many lines.

Every project header that more than --min-includers files include directly is
preprocessed on its own (g++ -E, with the flags the build gives a source of the
same area, taken from compile_commands.json) and its lines are counted. A
header over --max-lines is one to split: a light header with the declarations
most includers need, the containers and templates behind it in the files that
need them.

Usage: header_cost.py [--build DIR] [--min-includers N] [--max-lines N]
                      [--top N] [--check] [--why HEADER]

  --build DIR   the build folder holding compile_commands.json (default build/dev)
  --check       exit 1 when a widely included header is over --max-lines
  --why HEADER  list the files that give HEADER its lines, heaviest first

Run it after configuring the build (cmake --preset dev).
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AREAS = ("platform", "engine", "net", "game", "app", "tools", "tests", "bench")
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
LINEMARKER = re.compile(r'^# \d+ "([^"]*)"')


def project_files():
    for area in AREAS:
        for folder, _, names in os.walk(os.path.join(ROOT, area)):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def resolve(includer, name):
    """The project file an #include "name" of includer reads, or None."""
    for base in (os.path.dirname(includer), ROOT, os.path.join(ROOT, "tests")):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return path
    return None


def direct_includers():
    """Header path -> number of project files that include it directly."""
    counts = collections.Counter()
    for path in project_files():
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in set(INCLUDE.findall(text)):
            header = resolve(path, name)
            if header:
                counts[header] += 1
    return counts


def compile_flags(build):
    """Area -> the compiler and flags the build gives a source of that area."""
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        sys.exit(f"header_cost.py: {database} is missing; configure the build first")
    with open(database) as f:
        entries = json.load(f)
    flags = {}
    for entry in entries:
        source = os.path.relpath(entry["file"], ROOT)
        area = source.split(os.sep)[0]
        if area in flags or not source.endswith(".cpp"):
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        kept = [args[0]]
        skip = False
        for arg in args[1:]:
            if skip:
                skip = False
            elif arg in ("-o", "-c", "-MF", "-MT", "-MQ", "-include"):
                # The object, the source and the dependency files are this
                # source's own; a forced include (precompiled header) is not
                # the header's cost.
                skip = True
            elif arg in ("-MD", "-MMD") or arg == entry["file"]:
                pass
            else:
                kept.append(arg)
        flags[area] = kept
    return flags


def preprocess(flags, header):
    result = subprocess.run(flags + ["-x", "c++", "-E", header], cwd=ROOT,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            errors="replace")
    if result.returncode != 0:
        return None, result.stderr.strip().splitlines()[:3]
    return result.stdout, None


def flags_for(flags, header):
    area = os.path.relpath(header, ROOT).split(os.sep)[0]
    # A header of an area the build has no source for (tools/) preprocesses
    # with the engine's flags; every area's include paths reach the engine.
    return flags.get(area) or flags.get("engine") or next(iter(flags.values()))


def why(flags, header):
    """Prints the lines each direct include of the header adds (in the order
    they are first reached, so a later include shows only what the earlier
    ones did not bring) and the project headers that bring most lines."""
    text, error = preprocess(flags_for(flags, header), header)
    if text is None:
        sys.exit("\n".join(error))
    direct = collections.Counter()
    inclusive = collections.Counter()
    stack = [header]
    for line in text.splitlines():
        if line.startswith("# "):
            parts = line.split()
            marker = LINEMARKER.match(line)
            if marker and "1" in parts[3:]:
                stack.append(marker.group(1))
            elif marker and "2" in parts[3:]:
                while len(stack) > 1 and stack[-1] != marker.group(1):
                    stack.pop()
            continue
        direct[stack[1] if len(stack) > 1 else header] += 1
        for path in set(stack[1:]):
            if path.startswith(ROOT):
                inclusive[path] += 1

    def shown(path):
        return os.path.relpath(path, ROOT) if path.startswith(ROOT) else path

    print(f"{sum(direct.values()):8d}  {shown(header)} in all; its direct includes add:")
    for path, lines in direct.most_common():
        print(f"{lines:8d}  {shown(path)}")
    if inclusive:
        print("Project headers it reaches, with the lines they bring:")
        for path, lines in inclusive.most_common(15):
            print(f"{lines:8d}  {shown(path)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    # 30 for now: eighteen headers of the engine's render, animation and
    # physics folders and of the game's profile, level and actor folders are
    # included by 21-24 files and still carry their containers, and the menus
    # of the player setup, staging, lockbox and results screens brought the
    # profile, armory, palette and menu-pad headers to 25-29 includers;
    # splitting them comes with the game layer's ordering, which brings this
    # back to 20.
    parser.add_argument("--min-includers", type=int, default=30,
                        help="report headers included directly by more files than this")
    parser.add_argument("--max-lines", type=int, default=15000,
                        help="preprocessed lines a widely included header may have")
    parser.add_argument("--top", type=int, default=25, help="rows to print")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 when a reported header is over --max-lines")
    parser.add_argument("--why", metavar="HEADER",
                        help="list what makes one header heavy")
    parser.add_argument("--with-tests", action="store_true",
                        help="measure the test and benchmark support headers too (they carry "
                             "GoogleTest and the standard containers on purpose)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()

    flags = compile_flags(os.path.abspath(options.build))
    if options.why:
        header = os.path.abspath(options.why)
        if not os.path.isfile(header):
            header = os.path.join(ROOT, options.why)
        why(flags, header)
        return 0

    counts = direct_includers()
    support = tuple(os.path.join(ROOT, area) + os.sep for area in ("tests", "bench"))
    headers = [h for h, n in counts.items()
               if n > options.min_includers and h.endswith((".h", ".hpp", ".inl"))
               and (options.with_tests or not h.startswith(support))]

    def cost(header):
        text, error = preprocess(flags_for(flags, header), header)
        return header, (text.count("\n") if text is not None else None), error

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(cost, headers))

    failures = [r for r in results if r[1] is None]
    for header, _, error in failures:
        print(f"header_cost.py: {os.path.relpath(header, ROOT)} does not preprocess on its own:",
              *error, sep="\n  ", file=sys.stderr)
    measured = sorted((r for r in results if r[1] is not None), key=lambda r: -r[1])
    over = [r for r in measured if r[1] > options.max_lines]

    print(f"Headers included by more than {options.min_includers} files, "
          f"by preprocessed lines (limit {options.max_lines}):")
    print(f"{'lines':>8} {'files':>6}  header")
    for header, lines, _ in measured[:options.top]:
        mark = "  <- over the limit" if lines > options.max_lines else ""
        print(f"{lines:8d} {counts[header]:6d}  {os.path.relpath(header, ROOT)}{mark}")
    if over:
        print(f"{len(over)} header(s) over the limit; "
              f"see what makes one heavy with --why HEADER")
    if options.check and (over or failures):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
