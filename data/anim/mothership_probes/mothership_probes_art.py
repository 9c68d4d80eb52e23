#!/usr/bin/env python3
"""Writes the mothership's probes' animation text, mothership_probes.anim.txt,
from which kyanim makes the file the boss level loads:

    python3 data/anim/mothership_probes/mothership_probes_art.py
    kyanim data/anim/mothership_probes/mothership_probes.anim.txt \\
           data/anim/mothership_probes/mothership_probes.vxa

The probe ("mothershipprobe"): a small violet alien drone, a flattened egg
with a green glass dome and a scanner lens at its front, held up by a glowing
green thruster ring. Its clip is laid out as the fly bot's, whose flight
states it shares: "idle" (hovering, the ring pulsing), "landing1" (falling,
sparking), "die" (a burst, then smoke) and, last, "turn" (the lens sliding to
the other side, stepped by hand). Its children: "fx" (each pose's motion),
"body" (the shell; its label "boost" shows a green jet flame), "eyes" (the
scanner lens, frame 1 lit, frame 2 dark) and "warning" (a red light on the
dome that blinks while the fuse burns, hidden otherwise).

The probe launcher ("mothershipprobelauncher"): a hatch pod that hangs under
the saucer, a dark violet drum with two hatch doors at its bottom. One frame
per pose, each labelled with its name, whose child "guy" is the pose's
animation (played once): "idle" (closed), "appear" (drops down out of the
hull, 12 frames), "clonedrop" (the doors swing open and a green evil clone of
the players' alien falls out on frame 15, 30 frames), "hatchclose" (the doors
shut, 10 frames) and "destroyed" (sparks and smoke, the doors hanging open,
20 frames).

Pixels, 96 to the world unit, y downward; both face right.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "mothership_probes.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

HULL, HULL_DARK, HULL_LIGHT = "0x6A4C93FF", "0x3B2A55FF", "0x9C7CC8FF"
EDGE = "0x140F1EFF"
GLASS, GLOW, GLOW_HOT = "0x7CFFC4B0", "0x39FF88FF", "0xC8FFE0FF"
LENS_DARK = "0x1D4A33FF"
RED, RED_DARK = "0xFF3030FF", "0x5A1010FF"
CLONE, CLONE_DARK = "0x4CAF50FF", "0x1B5E20FF"
SPARK, SMOKE, BURST = "0xFFEB3BFF", "0x424242C0", "0xB388FFE0"


def meshes():
    shell = ["ellipse 0 6 22 10 %s" % GLOW,
             "ellipse 0 0 40 26 %s %s 4" % (HULL, EDGE),
             "ellipse -8 -6 20 8 %s" % HULL_LIGHT,
             "ellipse -4 -18 20 14 %s %s 3" % (GLASS, EDGE)]
    return [
        # 100 the probe's shell, 101 the shell with its green jet flame.
        ("mesh 100", shell),
        ("mesh 101", ["poly %s - 0 -10 24 10 24 0 80" % GLOW, "poly %s - 0 -5 24 5 24 0 60" % GLOW_HOT] + shell),
        # 102 the scanner lens lit, 103 dark.
        ("mesh 102", ["ellipse 30 0 9 9 %s %s 2" % (GLOW_HOT, EDGE), "ellipse 30 0 4 4 %s" % GLOW]),
        ("mesh 103", ["ellipse 30 0 9 9 %s %s 2" % (LENS_DARK, EDGE)]),
        # 104 the red warning light lit, 105 dark.
        ("mesh 104", ["ellipse 0 0 8 8 %s %s 2" % (RED, RED_DARK), "ellipse -2 -2 3 3 0xFFC0C0FF"]),
        ("mesh 105", ["ellipse 0 0 8 8 %s %s 2" % (RED_DARK, "0x200808FF")]),
        # 106 the thruster ring's glow, 107 a spark, 108 a smoke puff, 109 a burst.
        ("mesh 106", ["ellipse 0 0 26 6 %s" % GLOW]),
        ("mesh 107", ["poly %s - 0 0 -8 4 0 0 8 -4 0" % SPARK]),
        ("mesh 108", ["ellipse 0 0 16 13 %s" % SMOKE]),
        ("mesh 109", ["ellipse 0 0 40 40 %s" % BURST, "ellipse 0 0 22 22 %s" % GLOW_HOT]),
        # 110 the launcher's drum, 111 one hatch door, 112 the evil clone.
        ("mesh 110", ["rect -60 -50 120 90 %s %s 5" % (HULL_DARK, EDGE),
                      "rect -50 -40 100 12 %s" % HULL, "rect -30 -10 60 8 %s" % GLOW]),
        ("mesh 111", ["rect 0 -6 58 12 %s %s 3" % (HULL, EDGE)]),
        ("mesh 112", ["ellipse 0 -30 22 20 %s %s 3" % (CLONE, CLONE_DARK),
                      "ellipse -8 -34 6 8 0x000000FF", "ellipse 8 -34 6 8 0x000000FF",
                      "rect -16 -10 32 40 %s %s 3" % (CLONE, CLONE_DARK),
                      "bar -16 -4 -30 20 6 %s" % CLONE, "bar 16 -4 30 20 6 %s" % CLONE]),
    ]


def probe_clips():
    t = []
    # 120 body: frame 1 plain, frame 2 labelled "boost" with the flame.
    t += ["clip 120 2", "label 2 boost", "place 1 100 shell 0 0", "swap 2 1 101 shell 0 0"]
    # 121 eyes: frame 1 lit, frame 2 dark (the states step it).
    t += ["clip 121 2", "place 1 102 lens 0 0", "swap 2 1 103 lens 0 0"]
    # 122 warning: blinks, four frames lit, four dark.
    t += ["clip 122 8", "place 1 104 light 0 0", "swap 5 1 105 light 0 0"]
    # 123 hovering: the thruster ring pulsing (8 frames, loops).
    t += ["clip 123 8", "place 1 106 ring 0 28"]
    for f in range(2, 9):
        k = 1.0 if f % 2 else 0.7
        t.append("move %d 1 0 28 %.1f %.1f" % (f, k, k))
    # 124 falling: the ring out, sparks flying off (8 frames).
    t += ["clip 124 8", "place 1 107 spark -20 -10"]
    for f in range(2, 9):
        t.append("move %d 1 %d %d" % (f, -20 - 3 * f, -10 - 4 * f))
    # 125 the blast: a burst grows, then smoke rises (12 frames).
    t += ["clip 125 12", "place 1 109 burst 0 0 0.4 0.4"]
    for f in range(2, 7):
        k = 0.4 + 0.25 * (f - 1)
        t.append("move %d 1 0 0 %.2f %.2f" % (f, k, k))
    t.append("swap 7 1 108 smoke 0 0")
    for f in range(8, 13):
        k = f - 7
        t.append("move %d 1 %d %d %.2f %.2f" % (f, k, -6 * k, 1 + 0.15 * k, 1 + 0.15 * k))
    # 126 the probe, laid out as the fly bot's clip: "idle", "landing1",
    # "die" and "turn" (frames 4-9: the lens slides to the other side).
    t += ["clip 126 9",
          "label 1 idle", "label 2 landing1", "label 3 die", "label 4 turn",
          "place 1 120 body 0 0",
          "place 2 121 eyes 0 0",
          "place 3 123 fx 0 0",
          "place 4 122 warning -4 -34",
          "swap 2 3 124 fx 0 0",
          "swap 3 3 125 fx 0 0",
          "move 3 1 0 0 0.01 0.01",
          "move 3 2 0 0 0.01 0.01",
          "swap 4 3 123 fx 0 0",
          "move 4 1 0 0 1 1"]
    for i, f in enumerate(range(4, 10)):
        t.append("move %d 2 %d 0 %s 1" % (f, -int(i * 60 / 5), "1" if i < 3 else "-1"))
    return t


def launcher_pose(cid, frames, door_angle_x=58, clone=None, dy=0):
    """A launcher pose: the drum (dy pixels down), the two doors (their free
    ends door_angle_x pixels out) and, with clone = (x, y, scale), the
    falling clone."""
    t = ["clip %d %d" % (cid, frames), "place 1 110 drum 0 %d" % dy,
         "place 2 111 doorleft -58 %d %.2f 1" % (40 + dy, door_angle_x / 58.0),
         "place 3 111 doorright %d %d %.2f 1" % (58 - door_angle_x, 40 + dy, door_angle_x / 58.0)]
    if clone is not None:
        t.append("place 4 112 clone %d %d %.2f %.2f" % clone)
    return t


def launcher_clips():
    t = []
    # 130 idle: closed.
    t += launcher_pose(130, 1)
    # 131 appear: drops 80 px down out of the hull (12 frames).
    t += launcher_pose(131, 12, dy=-80)
    for f in range(2, 13):
        dy = -80 + int(80 * f / 12)
        t += ["move %d 1 0 %d" % (f, dy), "move %d 2 -58 %d" % (f, 40 + dy), "move %d 3 0 %d" % (f, 40 + dy)]
    # 132 clonedrop: the doors swing open over frames 2-10, the clone falls
    # out from frame 15 and is gone below by frame 26 (30 frames).
    t += launcher_pose(132, 30, clone=(0, -20, 0.01, 0.01))
    for f in range(2, 31):
        w = max(4, 58 - 6 * (f - 1)) if f <= 10 else 4
        t += ["move %d 2 -58 40 %.2f 1" % (f, w / 58.0), "move %d 3 %d 40 %.2f 1" % (f, 58 - w, w / 58.0)]
        if f >= 15:
            k = min(1.0, 0.4 + 0.15 * (f - 15))
            t.append("move %d 4 0 %d %.2f %.2f" % (f, 40 + 14 * (f - 15), k, k))
    # 133 hatchclose: the doors shut again (10 frames).
    t += launcher_pose(133, 10, door_angle_x=4)
    for f in range(2, 11):
        w = min(58, 4 + 6 * f)
        t += ["move %d 2 -58 40 %.2f 1" % (f, w / 58.0), "move %d 3 %d 40 %.2f 1" % (f, 58 - w, w / 58.0)]
    # 134 destroyed: sparks and smoke, the doors hanging open (20 frames).
    t += launcher_pose(134, 20, door_angle_x=10) + ["place 5 107 fx 20 -20", "add 10 6 108 smoke -10 -40"]
    for f in range(2, 21):
        t += ["move %d 1 %d %d" % (f, 2 if f % 2 else -2, 2 * f),
              "move %d 5 %d %d" % (f, (f * 37) % 80 - 40, (f * 53) % 60 - 40)]
    t += boss_art.state_poses_clip(135, ["idle", "appear", "clonedrop", "hatchclose", "destroyed"], 130)
    return t


def main():
    body = (boss_art.mesh_lines(meshes()) + [""] + probe_clips() + [""] + launcher_clips() + [""] +
            ["export mothershipprobe 126", "export mothershipprobelauncher 135"])
    boss_art.write_anim(TEXT, "mothership's probes'", "mothership_probes_art.py", body)


if __name__ == "__main__":
    main()
