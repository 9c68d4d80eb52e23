#!/usr/bin/env python3
"""Prints the slowest ctest tests (the test programs and the checks) and the
slowest single tests of the last test run in a build folder.

  slowest_tests.py BUILD_DIR [--top N]

The ctest times come from the JUnit file that ./test.sh has ctest write
(Testing/ctest.xml); the single tests' times from the files that
tools/run_tests.py writes (test-times/<program>.tsv).
"""

import argparse
import glob
import os
import sys
import xml.etree.ElementTree as ElementTree


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--top", type=int, default=10)
    args = parser.parse_args()

    junit = os.path.join(args.build, "Testing", "ctest.xml")
    if os.path.exists(junit):
        entries = []
        for case in ElementTree.parse(junit).getroot().iter("testcase"):
            entries.append((float(case.get("time", "0")), case.get("name", "?")))
        entries.sort(reverse=True)
        print(f"slowest ctest tests ({len(entries)} ran):")
        for seconds, name in entries[:args.top]:
            print(f"{seconds:9.1f} s  {name}")

    tests = []
    for path in glob.glob(os.path.join(args.build, "test-times", "*.tsv")):
        program = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as times:
            for line in times:
                name, _, seconds = line.rstrip("\n").rpartition("\t")
                if name:
                    tests.append((float(seconds), f"{name} ({program})"))
    if tests:
        tests.sort(reverse=True)
        print(f"slowest tests ({len(tests)} ran):")
        for seconds, name in tests[:args.top]:
            print(f"{seconds:9.1f} s  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
