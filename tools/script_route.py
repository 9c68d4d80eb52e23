#!/usr/bin/env python3
"""Tries a scripted player's play in a level: runs the game headless on a
script ("--script") and reports how the level went.

The run repeats under the fixed seed on the same binary, so a candidate can
be run, its log read and the next candidate written. A candidate is a
shipped script cut at its first line that starts with --cut (the player
standing in the level), followed by play that the tool writes from a few
numbers, and a wait for the level's end:

    tools/script_route.py [--binary PATH] [--data DIR] [--user DIR] [--seed N]
        [--script tests/app/whole_run_one_player.script.txt]
        [--cut "wait EmptyLowMenu"] [--friendly]
        [--shots N] [--shot-frames F] [--turn T] [--dodge D] [--grenade G]
        [--node MOVES] [--pad] [--play-lines L] [--walk FRAMES] [--pad-walk FRAMES]
        [--rest R] [--face DIRECTION] [--up] [--from FOLDER] [--unpaced]
        [--next-level] [--grep TEXT ...] [--limit SECONDS] [--keep SCRIPT]

The play: N shots (each held F frames, then R frames of rest: 3, or 2 with
--pad); after every T shots the player faces the other way; a dodge roll
after every D shots, a grenade after every G (0: never). With --friendly the staging screen's
difficulty chooser is set to friendly first (the menus' left bumper, the
permadeath choice kept, one step down, accept) in place of the script's own
choice. --node moves the map's
cursor before the vote (comma-separated directions, e.g. "left,left"), so
that another block of the map is played. --pad plays the same on "pad0" too,
for a script that seats a second player on it (whole_run_two_players_lose):
each shot is then both players' triggers held together. --face left turns
the players that way first (2 frames), and --up holds up through the shots
(the gun's 45-degree aim). --play FILE takes the play's lines from a file
instead. --play-lines L keeps the play's first
L lines only (the moment something came, e.g. the extraction beam), and
--walk FRAMES then holds right on the keyboard for FRAMES frames (into a
beam that came down ahead); with --pad the pad's player walks right on its
d-pad at the same time, for --pad-walk FRAMES (no more than --walk: the one
who stood nearer the beam stops first, in it rather than past it).

--next-level plays the level after the one a script wins: the whole of
--script is played (e.g. the won city, which ends on the map with the next
row open, or a restart on the user folder such a run left, with --user a
copy of it), then --node moves the map's cursor and the players vote; the
play follows as above, from the moment the level's first objective is made.

The won city, the level won after it, the first HQ won by one or by two
and the mothership won by two play a "fight" step now (it reads the level
each frame; tools/fight_wins.py counts its wins); the route below is that
of the one win still played by exact frames.

--from FOLDER copies a user folder in as the run's own first (each
candidate starts from the same save); --unpaced turns the copy's vertical
sync off and lifts its frame cap, so that the run takes its fixed steps as
fast as the machine goes (the same frames as a paced run, in a fraction of
the time). A folder to start from below an HQ: a run of the end-of-mission
or story-end tests with KYGAME_HQ_SAVE_TO=FOLDER copies the moved-on save
there. The one player's story end
(tests/app/story_end_one_player.script.txt, friendly, against the saucer
the global settings scale down for one player) is, up to the won level,
with such a folder of the last mission:
    tools/script_route.py --script tests/app/hq_last_mission.script.txt
        --friendly --seed 16 --face left --up --shots 424 --shot-frames 2
        --rest 14 --turn 0 --dodge 0 --grenade 0 --from FOLDER --unpaced

Printed: each objective created and ended, a player's last life going
("no revive"), the level's end (the post-level state; a won mission's relic
choice comes before the results, so the run stops there) and the script's
end, with their game-log times; the lines holding any --grep text; the exit
status. The whole log goes to the candidate's file name with ".log" added.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKS = ("Host chose node", "Created objective", "Ending objective", "Setting no revive state to 1", "state: RunMissionGameState.PostLevelState",
         "Results phase 1", "script: line", "script: done")
# A script's own step lines ("script: line 40 press shoot") are not printed;
# its refusals and time-outs are.
STEP = re.compile(r"script: line \d+ (press|hold|release) ")
FRIENDLY = ["press keyboard leftbumper 6", "idle 40", "press keyboard select 6", "idle 40",
            "press keyboard down 6", "idle 10", "press keyboard select 6", "expect difficulty category 0 30",
            "idle 60"]


def preset_user_folder(folder):
    """A user folder that starts as after a first start, as the tests' do: the
    GPU timing done, and the person at the machine has finished the tutorial
    once (a new profile is asked about the tutorial, not sent into it)."""
    prefs = os.path.join(folder, "vykb_save", "vykb_preferences.xml")
    if not os.path.exists(prefs):
        os.makedirs(os.path.dirname(prefs), exist_ok=True)
        with open(prefs, "w") as out:
            out.write('<?xml version="1.0"?>\n<preferences version="1">'
                      '<param type="gputestresult" value="1"/></preferences>\n')
    person = os.path.join(folder, "cloud", "vykb_save", "vykb_gup.xml")
    if not os.path.exists(person):
        os.makedirs(os.path.dirname(person), exist_ok=True)
        with open(person, "w") as out:
            out.write('<?xml version="1.0"?>\n<preferences><game/><display/><audio/><controls/><chat/><misc>'
                      '<param type="enableskiptutorialprompt" value="1"/></misc></preferences>\n')


def opening(script, cut, friendly, node_moves):
    """The script's steps up to and with its first line starting with `cut`."""
    lines = []
    friendly_done = False
    # With --friendly the script's own difficulty choice (e.g. the lost
    # runs' insane), from its chooser's left bumper to its expect, is left out.
    own_choice = False
    with open(script) as source:
        for line in source:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if friendly and friendly_done and line.startswith("press keyboard leftbumper"):
                own_choice = True
            if own_choice:
                own_choice = not line.startswith("expect difficulty category")
                continue
            lines.append(line)
            # Once the player holds the profile chosen on staging.
            if friendly and not friendly_done and line.startswith("expect User 0 takes panel 0 with a profile"):
                lines += ["idle 90"] + FRIENDLY
                friendly_done = True
            if node_moves and line.startswith("expect The node map takes the players' input"):
                for move in node_moves:
                    lines += ["idle 30", f"press keyboard {move} 6"]
                lines.append("idle 30")
            if line.startswith(cut):
                return lines
    sys.exit(f"no line of {script} starts with '{cut}'")


def next_level(script, node_moves):
    """All of a script's steps, then the vote for another block and the level's start."""
    with open(script) as source:
        lines = [line.rstrip("\n") for line in source if line.strip() and not line.lstrip().startswith("#")]
    for move in node_moves:
        lines += [f"press keyboard {move} 6", "idle 30"]
    # Only a profile's first level opens with its two pages: the play starts
    # as the objective is made.
    return lines + ["press keyboard select 6", "expect Created objective 300"]


def play(shots, shot_frames, turn, dodge, grenade, devices=("keyboard",), rest=None, face=None, up=False):
    def each(step):
        return [step.format(device) for device in devices]

    if rest is None:
        rest = 3 if len(devices) == 1 else 2
    lines = []
    if face:
        lines += each("hold {} " + face) + ["idle 2"] + each("release {} " + face)
    if up:
        lines += each("hold {} up")
    for k in range(shots):
        if len(devices) == 1:
            lines += [f"press keyboard shoot {shot_frames}", f"idle {rest}"]
        else:
            lines += each("hold {} shoot") + [f"idle {shot_frames}"] + each("release {} shoot") + [f"idle {rest}"]
        if turn and k % (2 * turn) == turn:
            lines += each("press {} left 2")
        if turn and k % (2 * turn) == 0:
            lines += each("press {} right 2")
        if dodge and k % dodge == dodge // 2:
            lines += each("press {} dodge 3")
        if grenade and k % grenade == grenade - 1:
            lines += each("press {} grenade 4")
    if up:
        lines += each("release {} up")
    return lines


def copy_user_folder(source, folder, unpaced):
    """The run's user folder as a copy of another; unpaced, its frames are not held to the display's rate."""
    if not os.path.exists(folder):
        shutil.copytree(source, folder)
    prefs = os.path.join(folder, "vykb_save", "vykb_preferences.xml")
    if unpaced and os.path.exists(prefs):
        with open(prefs, "rb") as source_prefs:
            text = source_prefs.read()
        text = text.replace(b'"windowvsync" value="1"', b'"windowvsync" value="0"')
        text = text.replace(b'"maxframerate" value="0"', b'"maxframerate" value="5000"')
        with open(prefs, "wb") as out:
            out.write(text)


def run(binary, script, user, seed, limit, data):
    preset_user_folder(user)
    argv = [binary, "--headless", "--data", data, "--user-dir", user, "--script", script]
    if seed:
        argv += ["--seed", str(seed)]
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    env["HOME"] = env["XDG_DATA_HOME"] = os.path.dirname(user)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    with open(script + ".log", "w") as log:
        try:
            status = subprocess.run(argv, stdout=log, stderr=subprocess.STDOUT, env=env, timeout=limit).returncode
        except subprocess.TimeoutExpired:
            status = None
    with open(script + ".log", errors="replace") as log:
        return status, log.read().splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "dev", "kygame"))
    parser.add_argument("--data", default=os.path.join(ROOT, "data"), help="a copy of data/ with changed balance")
    parser.add_argument("--script", default=os.path.join(ROOT, "tests", "app", "whole_run_one_player.script.txt"))
    parser.add_argument("--cut", default="wait EmptyLowMenu")
    parser.add_argument("--friendly", action="store_true")
    parser.add_argument("--play")
    parser.add_argument("--node", default="", help="map cursor moves before the vote, e.g. left,left")
    parser.add_argument("--pad", action="store_true", help="pad0 plays the same (a two-player script)")
    parser.add_argument("--shots", type=int, default=900)
    parser.add_argument("--shot-frames", type=int, default=3)
    parser.add_argument("--turn", type=int, default=20)
    parser.add_argument("--dodge", type=int, default=3)
    parser.add_argument("--grenade", type=int, default=12)
    parser.add_argument("--play-lines", type=int, help="keep only the play's first lines")
    parser.add_argument("--walk", type=int, default=0, help="frames of walking right after the play")
    parser.add_argument("--rest", type=int, help="frames between shots (3, or 2 with --pad)")
    parser.add_argument("--face", choices=("left", "right"), help="the way the players turn before the play")
    parser.add_argument("--up", action="store_true", help="up held through the shots (the 45-degree aim)")
    parser.add_argument("--from", dest="source", help="a user folder the run starts from a copy of")
    parser.add_argument("--unpaced", action="store_true", help="the copy's frames not held to the display's rate")
    parser.add_argument("--pad-walk", type=int, help="with --pad: frames of the pad's walk (default: --walk)")
    parser.add_argument("--next-level", action="store_true", help="play the level after the whole --script")
    parser.add_argument("--user")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--grep", action="append", default=[])
    parser.add_argument("--limit", type=float, default=600.0)
    parser.add_argument("--keep", help="the candidate's file (default: a new temporary one)")
    args = parser.parse_args()

    moves = [m for m in args.node.split(",") if m]
    if args.next_level:
        lines = next_level(args.script, moves)
    else:
        lines = opening(args.script, args.cut, args.friendly, moves)
    if args.play:
        with open(args.play) as source:
            steps = [line.rstrip("\n") for line in source if line.strip() and not line.lstrip().startswith("#")]
    else:
        devices = ("keyboard", "pad0") if args.pad else ("keyboard",)
        steps = play(args.shots, args.shot_frames, args.turn, args.dodge, args.grenade, devices, args.rest, args.face,
                     args.up)
    lines += steps[:args.play_lines]
    if args.walk and args.pad:
        # Both walk; the one nearer the beam stops first.
        pad_walk = min(args.walk, args.pad_walk if args.pad_walk is not None else args.walk)
        lines += ["hold keyboard right", "hold pad0 right", f"idle {pad_walk}", "release pad0 right"]
        if args.walk > pad_walk:
            lines.append(f"idle {args.walk - pad_walk}")
        lines.append("release keyboard right")
    elif args.walk:
        lines += ["hold keyboard right", f"idle {args.walk}", "release keyboard right"]
    # A won mission's relic choice comes before the results: the run ends as
    # the level does, won or lost.
    lines.append("wait RunMissionGameState.PostLevelState 1500")
    work = tempfile.mkdtemp(prefix="route-")
    candidate = os.path.abspath(args.keep or os.path.join(work, "candidate.txt"))
    with open(candidate, "w") as out:
        out.write("\n".join(lines) + "\n")
    user = os.path.abspath(args.user or os.path.join(work, "user"))
    if args.source:
        copy_user_folder(os.path.abspath(args.source), user, args.unpaced)
    status, log = run(args.binary, candidate, user, args.seed, args.limit, os.path.abspath(args.data))
    for line in log:
        if any(mark in line for mark in MARKS + tuple(args.grep)) and not STEP.search(line):
            print(line[11:19], line[line.find(": ", 40) + 2:] if ": " in line[40:] else line)
    print("status:", status, "candidate:", candidate, "user folder:", user)
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
