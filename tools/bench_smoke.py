#!/usr/bin/env python3
"""Runs every benchmark program of a build folder once, briefly: a smoke run
that shows each program builds its scenes and ends with status 0, not a
measurement (performance.md's figures come from full runs).

    tools/bench_smoke.py build/release [--min-time S] [--limit S] [--only NAME]

Each program runs alone with Google Benchmark's --benchmark_min_time (0.001 s
a row by default) and a time limit of its own (--limit, 300 s); the rows
that take more than a second however short the run asks (processes on the
loopback, fixed counts of a level's frames, fixed minimum times) are
filtered out as LONG_ROWS lists them (bench_whole_game plays its runs before
its rows, whatever the filter: its minute stays). Prints each program's status and seconds, the total,
and the output of every program that failed; exits 1 when any did.
"""
import argparse
import os
import subprocess
import sys
import time

# Rows of more than a second at any minimum time, by program: a negative
# Google Benchmark filter.
LONG_ROWS = {
    # Four games on the loopback for two minutes a row.
    "bench_online_traffic": "-.",
    # 3000 frames of a level a row.
    "bench_whole_level": "-.",
    # A host's loss and its peers' idle wait between processes.
    "bench_host_migration": "-BM_HostLossToNewHost|BM_LeaveToIdleWithThreePeers",
    # Rows with a minimum time of two seconds.
    "bench_post_process": "-BM_Layers",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="the build folder holding the bench_* programs")
    parser.add_argument("--min-time", default="0.001", help="seconds a row (--benchmark_min_time)")
    parser.add_argument("--limit", type=float, default=300.0, help="seconds a program may take")
    parser.add_argument("--only", action="append", default=[], help="only this program (again for more)")
    args = parser.parse_args()

    programs = sorted(
        name
        for name in os.listdir(args.build)
        if name.startswith("bench_")
        and os.path.isfile(os.path.join(args.build, name))
        and os.access(os.path.join(args.build, name), os.X_OK)
        and (not args.only or name in args.only)
    )
    if not programs:
        print(f"bench_smoke: no benchmark program in {args.build}")
        return 1
    failed = []
    started = time.monotonic()
    for name in programs:
        command = [os.path.join(args.build, name), f"--benchmark_min_time={args.min_time}"]
        if name in LONG_ROWS:
            command.append(f"--benchmark_filter={LONG_ROWS[name]}")
        begun = time.monotonic()
        try:
            run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=args.limit)
            status, output = run.returncode, run.stdout.decode(errors="replace")
        except subprocess.TimeoutExpired as expired:
            status = "timed out"
            output = (expired.stdout or b"").decode(errors="replace")
        took = time.monotonic() - begun
        print(f"{took:8.1f} s  {name}: {status}", flush=True)
        if status != 0:
            failed.append((name, status, output))
    print(f"{time.monotonic() - started:8.1f} s  {len(programs)} programs, {len(failed)} failed")
    for name, status, output in failed:
        print(f"== {name} ({status}), its output's end:")
        print("\n".join(output.splitlines()[-40:]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
