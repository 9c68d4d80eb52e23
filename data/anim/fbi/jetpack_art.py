#!/usr/bin/env python3
"""Writes the jetpack agent's drawing into fbi.anim.txt (between the
"jetpack" markers, at the end of the file): the exported clip
"agent_jetpack".

    python3 data/anim/fbi/jetpack_art.py     # then kyanim as fbi.anim.txt says

The jetpack agent is the standard agent (the "agent" clip's poses: its
child "guy" and every label of it, so that its hits, tumbles and deaths play
as the agent's do) with a grey twin-tank jetpack on its back and, after the
agent's frames, the label "jetidle" (hovering: the guy at rest over its burning jets). Its child "body" is the pack with the gun arm: frame 1 the arm
level, 2 raised, 3 straight ahead, 4 lowered (the air shot's aim frames);
"boost" (frames 5-8) the long dash flame; "freakout" (9-12) the pack
sputtering sparks, the arm flailing, when an alien rides it as a rocket;
"resist" (13-16) the arm jabbing back at a rider. Pixels as in fbi.anim.txt
(96 to the world unit, y downward, the origin at the body's centre); it
faces right, so the pack sits at negative x.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flybot_art  # noqa: E402  (the shared block and mesh writers)

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi.anim.txt")
BEGIN = "# --- jetpack (written by jetpack_art.py; edit the drawing there) ---"
END = "# --- end of jetpack ---"
AGENT_CLIP = 10

TANK, TANK_EDGE = "0x9EA7ADFF", "0x263238FF"
STRAP = "0x212121FF"
NOZZLE = "0x4A4F55FF"
FLAME, FLAME_CORE = "0xFF8F00FF", "0xFFE082FF"
SPARK = "0xFFF59DFF"
SLEEVE, HAND, GUN = "0x37474FFF", "0xF2C7A5FF", "0x1A1A1AFF"


def meshes():
    out = []
    # 950 the pack: two tanks side by side on a strap plate, nozzles below.
    pack = [
        "rect -62 -34 14 52 %s %s 3" % (TANK, TANK_EDGE),
        "rect -48 -34 14 52 %s %s 3" % (TANK, TANK_EDGE),
        "ellipse -55 -34 7 5 %s %s 2" % (TANK, TANK_EDGE),
        "ellipse -41 -34 7 5 %s %s 2" % (TANK, TANK_EDGE),
        "rect -36 -24 10 6 %s" % STRAP,
        "rect -60 18 10 8 %s %s 2" % (NOZZLE, TANK_EDGE),
        "rect -46 18 10 8 %s %s 2" % (NOZZLE, TANK_EDGE),
    ]
    # 951 a small flame under each nozzle, 952 the long dash flame.
    small = ["poly %s - 0 -61 26 -49 26 -55 44" % FLAME, "poly %s - 0 -47 26 -35 26 -41 44" % FLAME]
    large = ["poly %s - 0 -63 26 -47 26 -55 86" % FLAME, "poly %s - 0 -49 26 -33 26 -41 86" % FLAME,
             "poly %s - 0 -59 26 -51 26 -55 60" % FLAME_CORE, "poly %s - 0 -45 26 -37 26 -41 60" % FLAME_CORE]
    out.append(("mesh 950", pack + small))
    out.append(("mesh 951", pack + ["poly %s - 0 -61 26 -49 26 -55 36" % FLAME,
                                    "poly %s - 0 -47 26 -35 26 -41 36" % FLAME]))
    out.append(("mesh 952", pack + large))
    # 953 sputtering: a crooked flame and sparks.
    out.append(("mesh 953", pack + ["poly %s - 0 -63 26 -47 26 -70 62" % FLAME,
                                    "poly %s - 0 -49 26 -33 26 -20 58" % FLAME,
                                    "poly %s - 0 -80 0 -72 4 -80 8 -88 4" % SPARK,
                                    "poly %s - 0 -20 -10 -12 -6 -20 -2 -28 -6" % SPARK]))
    # 954-957 the gun arm from the shoulder (0, -20): level, raised, ahead, lowered.
    for mid, (x, y) in zip(range(954, 958), ((34, -20), (28, -52), (38, -10), (28, 12))):
        out.append(("mesh %d" % mid, [
            "bar 0 -20 %d %d 12 %s" % (x, y, SLEEVE),
            "ellipse %d %d 7 7 %s" % (x, y, HAND),
            "bar %d %d %d %d 6 %s" % (x, y, x + (x - 0) // 3, y + (y + 20) // 3, GUN),
        ]))
    # 958 the arm flailing up, 959 the elbow jabbing back.
    out.append(("mesh 958", ["bar 0 -20 10 -66 12 %s" % SLEEVE, "ellipse 10 -66 7 7 %s" % HAND]))
    out.append(("mesh 959", ["bar 0 -20 -24 -30 12 %s" % SLEEVE, "ellipse -26 -30 7 7 %s" % HAND]))
    return flybot_art.mesh_lines(out)


def agent_clip(text):
    """The agent clip's frame count, labels and guy lines."""
    m = re.search(r"^clip %d (\d+)\n(.*?)\n\nexport agent %d$" % (AGENT_CLIP, AGENT_CLIP), text, re.S | re.M)
    if not m:
        raise SystemExit("the agent clip %d was not found in %s" % (AGENT_CLIP, TEXT))
    return int(m.group(1)), m.group(2).splitlines()


def clips(frames, lines):
    t = []
    # 960 the body child: the aim frames, then "boost", "freakout", "resist".
    t += ["clip 960 16", "label 5 boost", "label 9 freakout", "label 13 resist",
          "place 1 950 pack 0 0", "place 2 954 arm 0 0",
          "swap 2 2 955 arm 0 0", "swap 3 2 956 arm 0 0", "swap 4 2 957 arm 0 0",
          "swap 5 2 954 arm 0 0"]
    for f in range(5, 9):
        t.append("swap %d 1 %d pack 0 0" % (f, 952 if f % 2 else 950))
    t.append("swap 9 2 958 arm 0 0")
    for f in range(9, 13):
        t.append("swap %d 1 %d pack 0 0" % (f, 953 if f % 2 else 951))
        t.append("move %d 2 0 0 %s 1" % (f, "1" if f % 2 else "-1"))
    t.append("swap 13 1 950 pack 0 0")
    t.append("swap 13 2 959 arm 0 0")
    t.append("move 13 2 0 0 1 1")
    for f in range(13, 17):
        t.append("move %d 2 %d %d" % (f, -6 * (f - 13), 2 * (f - 13)))
    # 961 the jetpack agent: the agent's frames and labels, then "jetidle"
    # (8 frames: the resting guy).
    jet = frames + 1
    t += ["clip 961 %d" % (frames + 8)]
    t += [l for l in lines if l.startswith("label ")]
    t.append("label %d jetidle" % jet)
    t += [l for l in lines if l.startswith("place ") or l.startswith("swap ")]
    t.append("swap %d 1 100 guy 0 0" % jet)
    t.append("place 2 960 body 0 0")
    t.append("")
    t.append("export agent_jetpack 961")
    return t


def main():
    with open(TEXT) as handle:
        text = handle.read()
    frames, lines = agent_clip(text)
    text = flybot_art.replace_block(text, BEGIN, END, ["# agent_jetpack: the jetpack agent (\"agent_jetpack\" entity)."] +
                                    meshes() + clips(frames, lines))
    with open(TEXT, "w") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
