#!/usr/bin/env python3
"""Runs the tests of one GoogleTest program in as few processes as it can.

Starting a sanitizer test program costs far more than most of its tests, so
ctest starts this runner once per program instead of the program once per
test. The runner still reports each test by its name:

- a test that fails is named with its output;
- a test that crashes (a signal, a sanitizer report that ends the process) is
  named, and the program is started again with the tests after it;
- a test that runs past the time limit is ended with its process and named,
  and the program is started again with the tests after it; the limit counts
  from the test's last progress line ("[ PROGRESS ] ...", which the tests
  that run the game print as the game moves on), so a test that is slow but
  moving runs on, up to three limits in all; the test's last progress line
  is named when it is ended;
- a test during which a sanitizer reports without ending the process
  (ThreadSanitizer's warnings) fails;
- a fault after the last test (a leak that LeakSanitizer reports at exit, a
  crash in a destructor at exit) is traced to the test that causes it by
  running halves of the tests that ran in that process until one test is left;
- a test named by --retry whose check fails or that runs past its limit (not
  a crash, a sanitizer report or a fault at exit) runs once more in a process
  of its own;
  when that run passes, the test passes with a note that names it, and the
  first run's output stays in the log. These are the runs of two programs
  that play against each other, whose timing a loaded machine can upset.

The runner prints one line when every test passes, otherwise the output of
each failing test and a list of the failures. The whole output of the
program goes to --log; each test's time to --times (name, seconds).

  run_tests.py [--timeout S] [--filter GTEST_FILTER] [--retry GTEST_FILTER]
               [--log FILE] [--times FILE] PROGRAM
"""

import argparse
import fnmatch
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

RUN = "[ RUN      ] "
PROGRESS = "[ PROGRESS ] "
# A test that keeps making progress is still ended after this many limits.
GUARD_LIMITS = 3
ENDS = {"[       OK ] ": "passed", "[  FAILED  ] ": "failed", "[  SKIPPED ] ": "skipped"}
# Reports of the sanitizers; UBSan's "runtime error:" as it prints it, after the source position.
SANITIZER = re.compile(r"==\d+==ERROR: \w+Sanitizer|WARNING: ThreadSanitizer:|^\S+:\d+:\d+: runtime error: ")
GTEST_MS = re.compile(r"\((\d+) ms\)\s*$")
# The failing tests' output of the last run_program (for the self-test).
LAST_OUTPUT = {}
# Lines kept of one failing test's output, and runs allowed to trace a fault at exit.
SHOWN_LINES = 400
MAX_TRACE_RUNS = 64


def list_tests(program, gtest_filter, timeout):
    """The program's tests matching the filter, in the order it runs them."""
    out = subprocess.run([program, "--gtest_list_tests", "--gtest_filter=" + gtest_filter],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace", timeout=timeout)
    if out.returncode != 0:
        sys.stdout.write(out.stdout)
        raise SystemExit(f"run_tests: {program} --gtest_list_tests ended with {out.returncode}")
    tests = []
    suite = None
    for line in out.stdout.splitlines():
        text = line.split("#", 1)[0].rstrip()
        if not text.strip():
            continue
        if not line.startswith(" "):
            suite = text.strip()
        elif suite is not None:
            tests.append(suite + text.strip())
    return tests


def is_disabled(name):
    suite, _, test = name.partition(".")
    return suite.startswith("DISABLED_") or "/DISABLED_" in suite or test.startswith("DISABLED_")


class Run:
    """One start of the program over a list of tests."""

    def __init__(self, runner, tests, env=None):
        self.tests = tests
        self.results = {}   # name -> (outcome, seconds)
        self.output = {}    # name -> its lines, kept for failures
        self.current = None
        self.status = None
        self.hung = None    # the test (or "" outside any test) that ran past the limit
        self.hung_note = ""  # why: no progress for a limit, or three limits in all
        self.after_last = []  # output after the last test ended
        self.seen = set()
        runner.run_count += 1
        with tempfile.NamedTemporaryFile("w", prefix="ky_gtest_", suffix=".flags", delete=False) as flags:
            # A flag file takes a filter of any length, unlike the command line.
            flags.write("--gtest_filter=" + ":".join(tests) + "\n")
            flagfile = flags.name
        try:
            self._execute(runner, flagfile, env)
        finally:
            os.unlink(flagfile)

    def _execute(self, runner, flagfile, env):
        proc = subprocess.Popen([runner.program, "--gtest_flagfile=" + flagfile, "--gtest_color=no"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True, env=env)
        lines = queue.Queue()

        def read():
            for raw in proc.stdout:
                lines.put(raw.decode("utf-8", "replace"))
            lines.put(None)

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        segment = []
        previous = None
        started = last_event = moved = time.monotonic()
        last_progress = None
        reported = False
        while True:
            try:
                line = lines.get(timeout=1.0)
            except queue.Empty:
                line = ""
            now = time.monotonic()
            if line is None:
                break
            if line:
                runner.log.write(line)
                event = self._event(line)
                if event is not None:
                    kind, name, ms = event
                    if kind == "progress":
                        moved, last_progress = now, name
                        (segment if self.current else self.after_last).append(line)
                        continue
                    if kind == "run":
                        self._blame_between(previous)
                        self.current, started, segment, reported = name, now, [line], False
                        moved, last_progress = now, None
                        self.seen.add(name)
                        self.after_last = []
                    elif name == self.current:
                        segment.append(line)
                        seconds = ms / 1000.0 if ms is not None else now - started
                        outcome = "sanitizer" if reported and kind == "passed" else kind
                        self._finish(name, outcome, seconds, segment)
                        self.current, previous = None, name
                    else:
                        (segment if self.current else self.after_last).append(line)
                    last_event = now
                else:
                    if SANITIZER.search(line):
                        reported = True
                    (segment if self.current else self.after_last).append(line)
            # Each test has the time limit from its last progress, and three
            # limits in all; the time outside any test (start-up, the exit's
            # leak check), which no test is charged with, has the limit.
            since = moved if self.current else last_event
            if now - since > runner.timeout or (self.current and now - started > GUARD_LIMITS * runner.timeout):
                self.hung = self.current or ""
                _kill(proc)
                stood = f"; its last progress: {last_progress}" if last_progress else ""
                self.hung_note = (f"no progress for {runner.timeout:g} s" if now - since > runner.timeout
                                  else f"{GUARD_LIMITS} limits of {runner.timeout:g} s in all") + stood
                runner.log.write(f"\n[run_tests] ended the process in {self.hung or 'no test'}: "
                                 f"{self.hung_note}\n")
                break
        reader.join(timeout=10)
        self.status = proc.wait()
        if self.current is not None:
            segment.append(f"[run_tests] {self._why_ended()}\n")
            self._finish(self.current, "timeout" if self.hung else "crashed", now - started, segment)

    @staticmethod
    def _event(line):
        at = line.find(PROGRESS)
        if at >= 0:
            return "progress", line[at + len(PROGRESS):].strip(), None
        at = line.find(RUN)
        if at >= 0:
            return "run", line[at + len(RUN):].split()[0], None
        for marker, kind in ENDS.items():
            at = line.find(marker)
            if at >= 0:
                words = line[at + len(marker):].split()
                if not words:
                    return None
                found = GTEST_MS.search(line)
                return kind, words[0].rstrip(","), int(found.group(1)) if found else None
        return None

    def _blame_between(self, previous):
        """A sanitizer report between two tests fails the test before it."""
        if previous is not None and any(SANITIZER.search(line) for line in self.after_last):
            seconds = self.results[previous][1]
            lines = self.output.get(previous, []) + ["[run_tests] reported after the test ended:\n"]
            self._finish(previous, "sanitizer", seconds, lines + self.after_last)

    def _finish(self, name, outcome, seconds, segment):
        self.results[name] = (outcome, seconds)
        if outcome not in ("passed", "skipped"):
            self.output[name] = list(segment)

    def _why_ended(self):
        if self.hung is not None:
            return f"the test ran past its limit ({self.hung_note}); the process was ended"
        if self.status < 0:
            return f"the process ended by signal {-self.status} ({signal.Signals(-self.status).name})"
        return f"the process ended with status {self.status} during the test"

    def failed_any(self):
        return any(outcome not in ("passed", "skipped") for outcome, _ in self.results.values())

    def fault_at_exit(self):
        """True when the process failed after its last test ended."""
        if self.current is not None or (self.hung is not None and self.hung != ""):
            return False
        if self.hung == "" or any(SANITIZER.search(line) for line in self.after_last):
            return True
        return self.status != 0 and not self.failed_any()


def _kill(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Runner:
    def __init__(self, program, timeout, log):
        self.program = program
        self.timeout = timeout
        self.log = log
        self.run_count = 0
        self.results = {}
        self.output = {}
        self.notes = []

    def run_all(self, tests, env=None):
        """Runs the tests in one process, and in more when one crashes or hangs."""
        remaining = list(tests)
        while remaining:
            run = Run(self, remaining, env)
            self._take(run)
            left = [name for name in remaining if name not in run.seen]
            if run.fault_at_exit():
                ran = [name for name in remaining if name in run.results]
                self._trace_fault(ran, run, env)
            elif run.current is not None:
                # A crash or a hang skips the exit's leak check: the tests that
                # passed before it have theirs in a process of their own.
                passed = [name for name in remaining if run.results.get(name, ("",))[0] == "passed"]
                if passed:
                    check = Run(self, passed, env)
                    if check.fault_at_exit():
                        self._trace_fault(passed, check, env)
            if len(left) == len(remaining):
                # Not one test started: the program fails before its first test.
                for name in left:
                    self.results[name] = ("not run", 0.0)
                    self.output[name] = [f"[run_tests] the program ended with status {run.status} "
                                         "before running this test\n"] + run.after_last[-SHOWN_LINES:]
                break
            remaining = left

    def retry_failed(self, names, env_of):
        """Runs each named test whose check failed or that ran past its limit
        once more, alone; a pass there stands, with a note."""
        for name in names:
            if self.results.get(name, ("",))[0] not in ("failed", "timeout"):
                continue
            first = self.output.get(name, [])
            how = "failed" if self.results[name][0] == "failed" else "ran past its limit in"
            self.log.write(f"\n[run_tests] {name}: {self.results[name][0]}; running it once more on its own\n")
            run = Run(self, [name], env_of(name))
            outcome = run.results.get(name, ("not run", 0.0))[0]
            if outcome == "passed" and not run.fault_at_exit():
                self.results[name] = run.results[name]
                self.output.pop(name, None)
                self.notes.append(f"{name} {how} its first run and passed its second "
                                  f"(the first run's output is in the log)")
                failure = [line for line in first if "Failure" in line or "Which is" in line]
                if failure:
                    self.notes.append("  its first failure: " + " ".join(x.strip() for x in failure[:4]))
            else:
                self.output[name] = first + [f"[run_tests] and again on its own: {outcome}\n"] + \
                    run.output.get(name, [])

    def _take(self, run):
        for name, result in run.results.items():
            if name not in self.results or self.results[name][0] in ("passed", "skipped"):
                self.results[name] = result
                if name in run.output:
                    self.output[name] = run.output[name]

    def _trace_fault(self, ran, first, env):
        """Names the tests after which the process fails at exit."""
        found = []

        def faults(tests):
            if self.run_count - start >= MAX_TRACE_RUNS:
                return None
            run = Run(self, tests, env)
            return run if run.fault_at_exit() else False

        def search(tests, run):
            if len(tests) == 1:
                found.append((tests[0], run))
                return
            half = len(tests) // 2
            hit = False
            for part in (tests[:half], tests[half:]):
                part_run = faults(part)
                if part_run is None:
                    break
                if part_run:
                    hit = True
                    search(part, part_run)
            if not hit:
                # Only these tests together fail: name them all.
                for name in tests:
                    found.append((name, run))

        start = self.run_count
        search(ran, first)
        if not found:
            found = [(name, first) for name in ran]
        for name, run in found:
            lines = [f"[run_tests] the process that ran this test "
                     f"{'alone' if len(run.tests) == 1 else 'with ' + str(len(run.tests) - 1) + ' others'}"
                     f" failed after it (status {run.status}):\n"] + run.after_last[-SHOWN_LINES:]
            self.results[name] = ("fault at exit", self.results.get(name, ("", 0.0))[1])
            self.output[name] = lines
        if self.run_count - start >= MAX_TRACE_RUNS:
            self.notes.append(f"tracing the fault at exit stopped after {MAX_TRACE_RUNS} runs")


def matches(gtest_filter, name):
    """Whether GoogleTest's filter (POSITIVE[:...][-NEGATIVE[:...]]) selects the name."""
    positive, _, negative = gtest_filter.partition("-")
    def any_of(patterns):
        return any(fnmatch.fnmatchcase(name, p) for p in patterns.split(":") if p)
    return (any_of(positive) if positive else True) and not any_of(negative)


def run_program(args):
    """Runs the program's tests as the arguments ask; prints the report.

    Returns each test's outcome.
    """
    program = os.path.abspath(args.program)
    listed = list_tests(program, args.filter, max(args.timeout, 60))
    tests = [name for name in listed if not is_disabled(name)]
    disabled = len(listed) - len(tests)
    alone = [name for name in tests if args.alone and matches(args.alone, name)]
    apart = [name for name in tests if name not in alone and args.apart and matches(args.apart, name)]
    together = [name for name in tests if name not in alone and name not in apart]
    apart_env = dict(os.environ)
    for setting in args.apart_env:
        key, _, value = setting.partition("=")
        apart_env[key] = value
    began = time.monotonic()
    if args.log:
        os.makedirs(os.path.dirname(os.path.abspath(args.log)), exist_ok=True)
    with open(args.log or os.devnull, "w", encoding="utf-8", errors="replace") as log:
        runner = Runner(program, args.timeout, log)
        runner.run_all(together)
        runner.run_all(apart, apart_env)
        for name in alone:
            runner.run_all([name])
        if args.retry:
            runner.retry_failed([name for name in tests if matches(args.retry, name)],
                                lambda name: apart_env if name in apart else None)

    outcomes = {name: runner.results.get(name, ("not run", 0.0))[0] for name in tests}
    LAST_OUTPUT.clear()
    LAST_OUTPUT.update(runner.output)
    if args.times:
        os.makedirs(os.path.dirname(os.path.abspath(args.times)), exist_ok=True)
        with open(args.times, "w", encoding="utf-8") as times:
            for name in tests:
                if name in runner.results:
                    times.write(f"{name}\t{runner.results[name][1]:.3f}\n")

    failures = [(name, outcome) for name, outcome in outcomes.items() if outcome not in ("passed", "skipped")]
    for name, outcome in failures:
        lines = runner.output.get(name, ["[run_tests] the program never ran this test\n"])
        print(f"---- {name}: {outcome}")
        if len(lines) > SHOWN_LINES:
            print(f"[run_tests] the first {SHOWN_LINES // 2} and last {SHOWN_LINES // 2} "
                  f"of its {len(lines)} lines:")
            lines = lines[:SHOWN_LINES // 2] + ["...\n"] + lines[-SHOWN_LINES // 2:]
        sys.stdout.write("".join(lines))
    counts = {}
    for outcome in outcomes.values():
        counts[outcome] = counts.get(outcome, 0) + 1
    print(f"{os.path.basename(program)}: {counts.get('passed', 0)} passed, {counts.get('skipped', 0)} skipped"
          + (f", {disabled} disabled" if disabled else "")
          + f", {len(failures)} failed, in {runner.run_count} process"
          + ("es" if runner.run_count != 1 else "") + f", {time.monotonic() - began:.1f} s")
    for note in runner.notes:
        print("run_tests:", note)
    for name, outcome in failures:
        print(f"FAILED ({outcome}): {name}")
    if args.log:
        print(f"whole output: {args.log}")
    return outcomes


# What the runner must report for each test of tools/run_tests_probe.cpp.
PROBE_EXPECTED = {
    "RunTestsProbe.PassesFirst": "passed",
    "RunTestsProbe.Fails": "failed",
    "RunTestsProbe.LeaksBeforeACrash": "fault at exit",
    "RunTestsProbe.ReadsFreedMemory": "crashed",
    "RunTestsProbe.PassesAfterTheCrash": "passed",
    "RunTestsProbe.Hangs": "timeout",
    "RunTestsProbe.PassesAfterTheHang": "passed",
    "RunTestsProbe.MovesOnSlowlyPastTheLimit": "passed",
    "RunTestsProbe.StopsMovingAtItsScriptLine": "timeout",
    "RunTestsProbe.LeaksBeforeTheExit": "fault at exit",
    "RunTestsProbe.PassesLast": "passed",
    "RunTestsProbe.FailsOnlyItsFirstRun": "passed",
}
# The probe tests that the self-test lets run again.
PROBE_RETRY = "RunTestsProbe.Fails:RunTestsProbe.FailsOnlyItsFirstRun"


def self_test(args):
    """Runs the probe program, whose tests fail on purpose, and checks that
    each fault is reported by its test's name and the rest still ran."""
    os.environ["KY_RUN_TESTS_PROBE"] = "1"
    print("run_tests --self-test: the failures below are on purpose")
    with tempfile.TemporaryDirectory(prefix="ky_probe_") as marks:
        # FailsOnlyItsFirstRun fails while this folder has no mark of it.
        os.environ["KY_RUN_TESTS_PROBE_MARKS"] = marks
        args.retry = PROBE_RETRY
        outcomes = run_program(args)
    wrong = [(name, expected, outcomes.get(name, "missing"))
             for name, expected in PROBE_EXPECTED.items() if outcomes.get(name) != expected]
    for name, expected, got in wrong:
        print(f"SELF-TEST FAILED: {name} should be reported as {expected}, not {got}")
    stalled = "".join(LAST_OUTPUT.get("RunTestsProbe.StopsMovingAtItsScriptLine", []))
    if "its last progress: probe: script: frame 600, line 7" not in stalled:
        wrong.append(("RunTestsProbe.StopsMovingAtItsScriptLine", "its last progress named", stalled))
        print("SELF-TEST FAILED: the stalled test's report should name its last progress line")
    args.filter, args.retry = "RunTestsProbe.NoSuchTest", ""
    if exit_status(args, run_program(args)) == 0:
        wrong.append(("RunTestsProbe.NoSuchTest", "no test selected", "passed"))
        print("SELF-TEST FAILED: a filter that selects no test should fail")
    if not wrong:
        print("run_tests --self-test: each fault was reported by its test's name")
    return 1 if wrong else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds each test may run")
    parser.add_argument("--filter", default="*", help="GoogleTest filter of the tests to run")
    parser.add_argument("--alone", default="",
                        help="GoogleTest filter of the tests that each run in a process of their own")
    parser.add_argument("--apart", default="",
                        help="GoogleTest filter of the tests that run in processes of their own, with --apart-env")
    parser.add_argument("--apart-env", action="append", default=[], metavar="NAME=VALUE",
                        help="environment of the --apart tests")
    parser.add_argument("--retry", default="",
                        help="GoogleTest filter of the tests that run once more, alone, when their check fails")
    parser.add_argument("--log", help="file for the program's whole output")
    parser.add_argument("--times", help="file for each test's time (name, tab, seconds)")
    parser.add_argument("--self-test", action="store_true",
                        help="run PROGRAM, tools/run_tests_probe.cpp built, and check the report")
    parser.add_argument("program")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args)
    return exit_status(args, run_program(args))


def exit_status(args, outcomes):
    """0 when every test passed or was skipped. A filter that selects no test
    fails too: a test renamed or not yet built into the program would
    otherwise pass its ctest entry without running."""
    if not outcomes:
        print(f"run_tests: --filter={args.filter} selects no test of {args.program}")
        return 1
    return 1 if any(outcome not in ("passed", "skipped") for outcome in outcomes.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
