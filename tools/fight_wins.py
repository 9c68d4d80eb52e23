#!/usr/bin/env python3
"""Counts how often the scripted player's "fight" step wins the first city.

The fight plays the city's objectives too (the beacon held, the props shot,
the supplies carried, the squad sought), so the seeds cover every objective
the city's playlist draws.

Each run plays tests/app/won_city_one_player.script.txt (the title, staging,
the map's first block, then "fight" until the won level's results) headless
under one seed, on a fresh user folder that runs unpaced (its fixed steps as
fast as the machine goes: the same frames as a paced run). With --normal the
staging screen's difficulty is left at normal instead of friendly (the
script's chooser lines are dropped). Runs go a few at a time.

With --person the fight plays "as person", within a person's limits (what
the camera and the HUD draw, a reaction time, an aim error, six button
changes a second). With --level FILE it plays that street instead
(tests/app/street_won_one_player.script.txt under --level FILE): the
staging screen's part of the city's script makes the profile of each
difficulty once, and every run starts from a copy of that user folder.

    tools/fight_wins.py [--binary build/release/kygame] [--data data]
        [--seeds 1-10] [--normal] [--both] [--person] [--level city_02.xml]
        [--jobs 4] [--keep DIR]

Printed: one line a run (seed, difficulty, won or where it ended: the
script's failure line, the kills and the lives lost), then the win count
of each difficulty.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "tests", "app", "won_city_one_player.script.txt")
STREET_SCRIPT = os.path.join(ROOT, "tests", "app", "street_won_one_player.script.txt")
# The city's script up to this line makes and readies the profile: the map waits.
STAGED_LAST = "expect The node map takes the players' input"
# The staging lines that set friendly: from the chooser's comment to the
# expect that confirms it.
FRIENDLY_FIRST = "# friendly:"
FRIENDLY_LAST = "expect difficulty category 0"
PREFS = ('<?xml version="1.0"?>\n<preferences version="1"><display>'
         '<param type="windowvsync" value="0"/><param type="maxframerate" value="5000"/></display>'
         '<param type="gputestresult" value="1"/></preferences>\n')
PERSON = ('<?xml version="1.0"?>\n<preferences><game/><display/><audio/><controls/><chat/><misc>'
          '<param type="enableskiptutorialprompt" value="1"/></misc></preferences>\n')


def script_text(normal, person, path=SCRIPT, staging_only=False):
    with open(path) as source:
        lines = source.read().split("\n")
    if not any(line.startswith("fight ") for line in lines):
        sys.exit(f"{path} has no fight step")
    if staging_only:
        last = next(i for i, line in enumerate(lines) if line.startswith(STAGED_LAST))
        lines = lines[:last + 1]
    if person:
        lines = [line + " as person" if line.startswith("fight ") else line for line in lines]
    if not normal:
        return "\n".join(lines)
    out, skipping = [], False
    for line in lines:
        if line.startswith(FRIENDLY_FIRST):
            skipping = True
        if not skipping:
            out.append(line)
        if skipping and line.startswith(FRIENDLY_LAST):
            skipping = False
    return "\n".join(out)


def new_user(user):
    os.makedirs(os.path.join(user, "vykb_save"), exist_ok=True)
    os.makedirs(os.path.join(user, "cloud", "vykb_save"), exist_ok=True)
    with open(os.path.join(user, "vykb_save", "vykb_preferences.xml"), "w") as out:
        out.write(PREFS)
    with open(os.path.join(user, "cloud", "vykb_save", "vykb_gup.xml"), "w") as out:
        out.write(PERSON)


def stage(binary, data, folder, normal, limit):
    """The user folder of a profile made and readied on staging, for the street runs."""
    name = f"{'normal' if normal else 'friendly'}-staged"
    user = os.path.join(folder, name + "-user")
    new_user(user)
    script = os.path.join(folder, name + ".script.txt")
    with open(script, "w") as out:
        out.write(script_text(normal, False, staging_only=True))
    argv = [binary, "--headless", "--data", data, "--user-dir", user, "--script", script]
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=folder)
    for key in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    with open(os.path.join(folder, name + ".log"), "w") as out:
        status = subprocess.run(argv, stdout=out, stderr=subprocess.STDOUT, env=env, timeout=limit).returncode
    if status != 0:
        sys.exit(f"staging the {name} profile failed (exit {status}): {os.path.join(folder, name + '.log')}")
    return user


def run_one(binary, data, folder, seed, normal, limit, person=False, level=None, staged=None):
    name = f"{'normal' if normal else 'friendly'}-{seed}"
    user = os.path.join(folder, name + "-user")
    if staged:
        shutil.copytree(staged, user)
    else:
        new_user(user)
    script = os.path.join(folder, name + ".script.txt")
    with open(script, "w") as out:
        out.write(script_text(normal, person, STREET_SCRIPT if level else SCRIPT))
    argv = [binary, "--headless", "--data", data, "--user-dir", user, "--script", script, "--seed", str(seed)]
    if level:
        argv += ["--level", level]
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=folder)
    for key in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    log = os.path.join(folder, name + ".log")
    with open(log, "w") as out:
        try:
            status = subprocess.run(argv, stdout=out, stderr=subprocess.STDOUT, env=env, timeout=limit).returncode
        except subprocess.TimeoutExpired:
            status = "timeout"
    with open(log, errors="replace") as source:
        text = source.read()
    # A lost level has its results too: won is the player never out of lives.
    won = "Results phase 1" in text and "Setting no revive state to 1" not in text
    failure = re.findall(r"kygame: (script: .*)", text)
    kills = re.findall(r"statistics of user 0: (.*)", text)
    lives = text.count("state: RunMissionGameState.FailLevelState")
    return seed, normal, won, status, failure[-1] if failure else "", kills[-1] if kills else "", lives


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "kygame"))
    parser.add_argument("--data", default=os.path.join(ROOT, "data"))
    parser.add_argument("--seeds", default="1-10", help="FIRST-LAST")
    parser.add_argument("--normal", action="store_true", help="normal only")
    parser.add_argument("--both", action="store_true", help="friendly and normal")
    parser.add_argument("--person", action="store_true", help="the fight plays as person")
    parser.add_argument("--level", help="a street's level file (city_02.xml) instead of the first city")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--limit", type=float, default=1200.0, help="wall-clock seconds a run may take")
    parser.add_argument("--keep", help="keeps the runs' folders and logs here")
    args = parser.parse_args()
    first, _, last = args.seeds.partition("-")
    seeds = range(int(first), int(last or first) + 1)
    modes = [False, True] if args.both else [args.normal]
    folder = args.keep or tempfile.mkdtemp(prefix="fight-wins-")
    os.makedirs(folder, exist_ok=True)
    try:
        staged = {normal: stage(args.binary, args.data, folder, normal, args.limit) if args.level else None
                  for normal in modes}
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [pool.submit(run_one, args.binary, args.data, folder, seed, normal, args.limit, args.person,
                                   args.level, staged[normal])
                       for normal in modes for seed in seeds]
            results = []
            for future in futures:
                seed, normal, won, status, failure, kills, _ = future.result()
                results.append((normal, won))
                print(f"seed {seed} {'normal' if normal else 'friendly'}: {'won' if won else 'lost'} "
                      f"(exit {status}) {kills} {failure}", flush=True)
        for normal in modes:
            wins = sum(1 for mode, won in results if mode == normal and won)
            total = sum(1 for mode, _ in results if mode == normal)
            print(f"{'normal' if normal else 'friendly'}: {wins} of {total} won")
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
