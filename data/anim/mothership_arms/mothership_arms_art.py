#!/usr/bin/env python3
"""Writes the mothership's arms' animation text, mothership_arms.anim.txt,
from which kyanim makes the file the boss level loads:

    python3 data/anim/mothership_arms/mothership_arms_art.py
    kyanim data/anim/mothership_arms/mothership_arms.anim.txt \\
           data/anim/mothership_arms/mothership_arms.vxa

The arms reach in from outside a screen edge, built of pieces that the
multi-piece arm puts together every frame: a long violet alien arm segment
with green-glowing joints (its anchor "wrist" at the far end), and a hand on
it. Every piece that animates holds one frame per pose, labelled with the
pose's name, whose child "guy" is that pose's animation (played once).

The grab arm: the segment "grabarm.arm" and the hand "grabarm.hand", a
three-fingered claw with "idle" (fingers twitching), "reload" (reaches down,
closes on a bundle of agents: the nested clip "tumble" marks the bundle, 60
frames), "loaded" (holds the struggling agents), "throw" (winds back and
flings them, the bundle leaving the claw on frame 41 of 50) and "die" (sparks
and smoke, the fingers falling open). The hand's "damage_receiver" sits in
the palm and its "muzzle" at the finger tips, so the throw goes from the palm
through the tips.

The M-beam arm: the segment "mbeamarm.arm", the wrist "mbeamarm.wrist"
("idle", "extend": slides out, its anchor "hand" moving with it) and the
emitter hand "mbeamarm.hand", a cannon with a glowing green lens ("idle",
"charge": the lens brightens, sparks gather; "sweep": the cannon turns down
at the floor, the green beam fires from frame 30 and, the cannon tilting back
up, sweeps along the floor away from the arm until frame 56, 64 frames;
"die"). Its "muzzle" is the lens, turned with the cannon.

The giant fist of the final phase ("mothershipfist.fist"): a clenched violet
alien fist, knuckles forward (to the right), a glowing green cuff at the
wrist. "idle" (it hangs, flexing), "smack" (it lunges 96 pixels forward and
slams, impact sparks on frame 9, 16 frames), "shake" (hurt: it trembles and
smokes, 12 frames), "backoff" (it draws back and shrinks away, 12 frames) and
"death" (cracks, sparks and smoke, it sags and shrinks, 16 frames). The
fists-together fists, the thrown fists and the extract-and-smack fist all
wear it; the left ones are mirrored.

The molten boulder ("mothership.moltenboulder": a glowing orange rock,
labels "idle" and "die") and its launch crater on the ground
("mothership.boulderlaunch": a cracked glowing ring that erupts).

Pixels, 96 to the world unit, y downward; every piece faces right.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "mothership_arms.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

HULL, HULL_DARK, HULL_LIGHT = "0x6A4C93FF", "0x3B2A55FF", "0x9C7CC8FF"
EDGE = "0x140F1EFF"
GLOW, GLOW_HOT = "0x39FF88FF", "0xC8FFE0FF"
CLAW = "0x4E5A66FF"
AGENT_SUIT, AGENT_SKIN = "0x1E1E24FF", "0xF2C9A0FF"
BEAM, BEAM_CORE = "0x39FF88B0", "0xE8FFF0F0"
SPARK, SMOKE = "0xFFEB3BFF", "0x424242C0"
ROCK, ROCK_HOT, LAVA = "0x5D2E12FF", "0xFF7A1AFF", "0xFFD54FFF"

ANCHOR = 1019  # the anchor: a clip holding only the invisible shape 1009


def meshes():
    return [
        # 1000 the arm segment: a tapered violet limb from the shoulder at the
        # origin to the wrist at (300, 0), glowing joints at both ends.
        ("mesh 1000", ["poly %s %s 4 0 -34 300 -20 300 20 0 34" % (HULL, EDGE),
                       "poly %s %s 4 20 -22 280 -12 280 -4 20 -10" % (HULL_LIGHT, EDGE),
                       "ellipse 0 0 40 40 %s %s 4" % (HULL_DARK, EDGE), "ellipse 0 0 16 16 %s" % GLOW,
                       "ellipse 300 0 26 26 %s %s 3" % (HULL_DARK, EDGE), "ellipse 300 0 10 10 %s" % GLOW,
                       "rect 120 -6 60 12 %s" % GLOW]),
        # 1001 the claw open, 1002 the claw closed
        ("mesh 1001", ["ellipse 0 0 44 38 %s %s 4" % (HULL, EDGE), "ellipse 0 0 14 14 %s" % GLOW,
                       "bar 20 -20 90 -50 16 %s" % CLAW, "bar 90 -50 120 -20 12 %s" % CLAW,
                       "bar 30 0 110 0 16 %s" % CLAW, "bar 110 0 135 20 12 %s" % CLAW,
                       "bar 20 20 90 50 16 %s" % CLAW, "bar 90 50 120 30 12 %s" % CLAW]),
        ("mesh 1002", ["ellipse 0 0 44 38 %s %s 4" % (HULL, EDGE), "ellipse 0 0 14 14 %s" % GLOW,
                       "bar 20 -20 70 -30 16 %s" % CLAW, "bar 70 -30 80 -6 12 %s" % CLAW,
                       "bar 30 0 80 0 16 %s" % CLAW, "bar 80 0 84 10 12 %s" % CLAW,
                       "bar 20 20 70 30 16 %s" % CLAW, "bar 70 30 80 8 12 %s" % CLAW]),
        # 1003 a bundle of three agents in black suits
        ("mesh 1003", ["rect -30 -20 18 44 %s" % AGENT_SUIT, "ellipse -21 -28 9 9 %s" % AGENT_SKIN,
                       "rect -8 -24 18 48 %s" % AGENT_SUIT, "ellipse 1 -32 9 9 %s" % AGENT_SKIN,
                       "rect 14 -20 18 44 %s" % AGENT_SUIT, "ellipse 23 -28 9 9 %s" % AGENT_SKIN]),
        # 1004 sparks, 1005 smoke
        ("mesh 1004", ["bar -20 -20 20 20 4 %s" % SPARK, "bar -20 20 20 -20 4 %s" % SPARK,
                       "bar 0 -26 0 26 4 %s" % SPARK]),
        ("mesh 1005", ["ellipse 0 0 60 46 %s" % SMOKE, "ellipse 30 -20 40 30 %s" % SMOKE]),
        # 1006 the wrist sleeve, 1007 the emitter cannon (its turned poses
        # with and without the beam are the sweep's meshes from 1100)
        ("mesh 1006", ["rect -10 -24 120 48 %s %s 4" % (HULL_DARK, EDGE), "rect 10 -6 80 12 %s" % GLOW]),
        ("mesh 1007", ["rect -20 -34 110 68 %s %s 4" % (HULL, EDGE), "rect 80 -26 30 52 %s %s 3" % (HULL_DARK, EDGE),
                       "ellipse 112 0 20 22 %s %s 3" % (GLOW, EDGE), "ellipse 112 0 8 10 %s" % GLOW_HOT]),
        # 1010 the molten boulder, 1011 its crater
        ("mesh 1010", ["ellipse 0 0 60 54 %s %s 5" % (ROCK, EDGE), "bar -30 -10 10 20 8 %s" % ROCK_HOT,
                       "bar 10 -30 30 10 7 %s" % ROCK_HOT, "ellipse -10 -10 14 12 %s" % LAVA]),
        ("mesh 1011", ["ellipse 0 0 80 18 %s %s 4" % (ROCK, EDGE), "ellipse 0 0 56 10 %s" % ROCK_HOT,
                       "ellipse 0 0 24 5 %s" % LAVA]),
        # 1012 the giant fist: the cuff at the wrist (left), the back of the
        # hand, four knuckles in front (right) and the thumb below.
        ("mesh 1012", ["rect -120 -44 50 88 %s %s 5" % (HULL_DARK, EDGE), "rect -110 -8 30 16 %s" % GLOW,
                       "ellipse -10 0 86 66 %s %s 5" % (HULL, EDGE),
                       "ellipse 60 -48 26 20 %s %s 4" % (HULL_LIGHT, EDGE),
                       "ellipse 72 -16 28 20 %s %s 4" % (HULL_LIGHT, EDGE),
                       "ellipse 72 16 28 20 %s %s 4" % (HULL_LIGHT, EDGE),
                       "ellipse 60 46 26 20 %s %s 4" % (HULL_LIGHT, EDGE),
                       "bar -20 50 40 64 22 %s" % HULL_DARK, "ellipse -20 -10 18 14 %s" % GLOW]),
        # 1013 cracks across the fist
        ("mesh 1013", ["bar -40 -40 0 0 5 %s" % EDGE, "bar 0 0 -20 40 5 %s" % EDGE, "bar 0 0 40 -10 4 %s" % EDGE]),
    ]


def segment_clips():
    # 1020 the arm segment with its "wrist" anchor at the far end.
    # 1020 the grab arm's, 1022 the M-beam arm's (the same drawing).
    return ["clip 1020 1", "place 1 1000 limb 0 0", "place 2 %d wrist 300 0" % ANCHOR,
            "clip 1022 1", "place 1 1000 limb 0 0", "place 2 %d wrist 300 0" % ANCHOR]


def claw_pose(cid, frames, claw=1001, agents=False):
    t = ["clip %d %d" % (cid, frames), "place 1 %d claw 0 0" % claw,
         "place 2 %d damage_receiver 0 0" % ANCHOR, "place 3 %d muzzle 110 0" % ANCHOR]
    if agents:
        t.append("place 4 1003 tumble 70 0")
    return t


def grab_hand_clips():
    t = []
    # 1030 idle: the claw bobs, fingers flexing (12 frames).
    t += claw_pose(1030, 12)
    for f in range(2, 13):
        d = [0, 2, 4, 4, 2, 0, -2, -4, -4, -2, 0, 0][f - 1]
        t.append("move %d 1 0 %d" % (f, d))
    # 1031 reload: reaches down, closes on the agents at frame 30, lifts them
    # (60 frames); "tumble" is the bundle, there from the start.
    t += claw_pose(1031, 60, agents=True)
    for f in range(2, 61):
        dy = min(f, 30) * 4 if f <= 30 else max(0, 120 - (f - 30) * 4)
        t += ["move %d 1 0 %d" % (f, dy), "move %d 4 70 %d" % (f, max(dy, 120) if f > 30 else 120)]
    t += ["swap 30 1 1002 claw 0 120"]
    # 1032 loaded: the closed claw holding the struggling bundle (12 frames).
    t += claw_pose(1032, 12, claw=1002, agents=True)
    for f in range(2, 13):
        t.append("move %d 4 %d 0" % (f, 70 + (4 if f % 2 else -4)))
    # 1033 throw: winds back, swings forward and opens on frame 41, the bundle
    # flying off (50 frames).
    t += claw_pose(1033, 50, claw=1002, agents=True)
    for f in range(2, 51):
        if f <= 25:
            x, y = -3 * f, -2 * f
        elif f <= 41:
            x, y = -75 + (f - 25) * 10, -50 + (f - 25) * 4
        else:
            x, y = 85 - (f - 41) * 8, 14 - (f - 41)
        t.append("move %d 1 %d %d" % (f, x, y))
        if f <= 41:
            t.append("move %d 4 %d %d" % (f, x + 70, y))
        else:
            t.append("move %d 4 %d %d 0.6 0.6" % (f, x + 70 + (f - 41) * 60, y - (f - 41) * 10))
    t += ["swap 41 1 1001 claw 85 14"]
    # 1034 die: sparks, smoke, the claw drooping open (20 frames).
    t += claw_pose(1034, 20) + ["place 5 1004 fx 20 -20"]
    for f in range(2, 21):
        t += ["move %d 1 %d %d" % (f, 2 if f % 2 else -2, 3 * f),
              "move %d 5 %d %d" % (f, (f * 37) % 80 - 40, (f * 53) % 60 - 40)]
    t += ["swap 10 5 1005 fx 0 -20"]
    labels = ["idle", "reload", "loaded", "throw", "die"]
    t += boss_art.state_poses_clip(1039, labels, 1030)
    return t


# The M-beam hand hovers this far above the floor (the arm's
# "grounddistforinposition", 3 units): the sweep's beam is drawn down to a
# floor that far below the hand's origin.
HOVER = 3 * 96
# The sweep: frames 1-20 lower the cannon from level until it points at the
# floor one unit ahead, the beam fires on frame 30 and, until frame 56, its
# floor point runs out to 24 units ahead (the cannon tilting back up), then it
# goes out and the cannon comes back level by frame 64.
SWEEP_FIRST, SWEEP_LAST = 30, 56
SWEEP_NEAR, SWEEP_FAR = 1.0, 24.0


def turned(x, y, degrees):
    """(x, y) turned about the hand's origin, downward for a positive angle."""
    a = math.radians(degrees)
    return (x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a))


def cannon_parts(degrees, beam):
    """The emitter cannon turned down by degrees: its body, front plate and
    lens; with beam, the green beam from the lens down to the floor."""
    def poly(colour, width, corners):
        points = " ".join("%d %d" % tuple(round(v) for v in turned(x, y, degrees)) for x, y in corners)
        return "poly %s %s %d %s" % (colour, EDGE, width, points)
    lx, ly = turned(112, 0, degrees)
    parts = []
    if beam:
        fx = HOVER / math.tan(math.radians(degrees))
        parts += ["bar %d %d %d %d 28 %s" % (lx, ly, fx, HOVER, BEAM),
                  "bar %d %d %d %d 10 %s" % (lx, ly, fx, HOVER, BEAM_CORE),
                  "ellipse %d %d 40 12 %s" % (fx, HOVER, BEAM_CORE)]
    parts += [poly(HULL, 4, [(-20, -34), (90, -34), (90, 34), (-20, 34)]),
              poly(HULL_DARK, 3, [(80, -26), (110, -26), (110, 26), (80, 26)]),
              "ellipse %d %d 21 21 %s %s 3" % (lx, ly, GLOW, EDGE), "ellipse %d %d 9 9 %s" % (lx, ly, GLOW_HOT)]
    return parts


def sweep_angles():
    """The cannon's angle below level on each frame 1-64 of the sweep, and
    whether the beam shows."""
    lowest = math.degrees(math.atan2(HOVER, SWEEP_NEAR * 96))
    frames = []
    for f in range(1, 65):
        if f < SWEEP_FIRST:
            frames.append((lowest * min(1.0, (f - 1) // 2 * 2 / 19.0), False))
        elif f <= SWEEP_LAST:
            d = SWEEP_NEAR + (f - SWEEP_FIRST) * (SWEEP_FAR - SWEEP_NEAR) / (SWEEP_LAST - SWEEP_FIRST)
            frames.append((math.degrees(math.atan2(HOVER, d * 96)), True))
        else:
            last = math.degrees(math.atan2(HOVER, SWEEP_FAR * 96))
            frames.append((last * max(0.0, 1.0 - (f - SWEEP_LAST + 1) // 2 * 2 / 8.0), False))
    return frames


SWEEP_POSE = 1100  # the cannon's poses of the sweep: 1100 + one per distinct pose


def sweep_meshes():
    """The meshes of the sweep's distinct cannon poses, and each frame's mesh."""
    meshes, ids, frame_mesh = [], {}, []
    for degrees, beam in sweep_angles():
        key = (round(degrees, 2), beam)
        if key not in ids:
            ids[key] = SWEEP_POSE + len(ids)
            meshes.append(("mesh %d" % ids[key], cannon_parts(degrees, beam)))
        frame_mesh.append((ids[key], degrees))
    return meshes, frame_mesh


def mbeam_clips():
    t = []
    # 1040 wrist idle (1 frame), 1041 wrist extend: slides out 60 px in 10
    # frames and stays out as long as the sweep lasts (64 frames).
    t += ["clip 1040 1", "place 1 1006 sleeve 0 0", "place 2 %d hand 110 0" % ANCHOR]
    t += ["clip 1041 64", "place 1 1006 sleeve 0 0", "place 2 %d hand 110 0" % ANCHOR]
    for f in range(2, 11):
        t += ["move %d 1 %d 0" % (f, 6 * f), "move %d 2 %d 0" % (f, 110 + 6 * f)]
    t += boss_art.state_poses_clip(1042, ["idle", "extend"], 1040)

    def cannon(cid, frames):
        return ["clip %d %d" % (cid, frames), "place 1 1007 cannon 0 0", "place 2 %d muzzle 112 0" % ANCHOR]
    # 1050 idle: the lens pulses (12 frames).
    t += cannon(1050, 12)
    # 1051 charge: the cannon trembles, sparks gather at the lens (20 frames).
    t += cannon(1051, 20) + ["place 3 1004 fx 112 0 0.3 0.3"]
    for f in range(2, 21):
        k = 0.3 + 0.05 * f
        t += ["move %d 1 %d 0" % (f, 2 if f % 2 else -2), "move %d 3 112 0 %.2f %.2f" % (f, k, k)]
    # 1052 sweep (64 frames): the cannon turns down, fires on frame 30 and
    # tilts back up until frame 56, its "muzzle" (the lens) going with it,
    # so the beam's floor point runs away from the arm.
    _, frame_mesh = sweep_meshes()
    t += ["clip 1052 64", "place 1 %d cannon 0 0" % frame_mesh[0][0], "place 2 %d muzzle 112 0" % ANCHOR]
    for f in range(2, 65):
        mesh, degrees = frame_mesh[f - 1]
        if mesh != frame_mesh[f - 2][0]:
            x, y = turned(112, 0, degrees)
            t += ["swap %d 1 %d cannon 0 0" % (f, mesh), "move %d 2 %.1f %.1f" % (f, x, y)]
    # 1053 die: smoke, the cannon sagging (20 frames).
    t += cannon(1053, 20) + ["place 3 1005 fx 40 -20"]
    for f in range(2, 21):
        t += ["move %d 1 0 %d" % (f, 3 * f), "move %d 3 %d %d" % (f, 40 + f, -20 - 2 * f)]
    t += boss_art.state_poses_clip(1059, ["idle", "charge", "sweep", "die"], 1050)
    return t


def boulder_clips():
    t = []
    # 1060 the boulder glowing (8 frames), 1061 bursting (12 frames).
    t += ["clip 1060 8", "place 1 1010 rock 0 0"]
    for f in range(2, 9):
        k = 1.0 + (0.04 if f % 2 else 0.0)
        t.append("move %d 1 0 0 %.2f %.2f" % (f, k, k))
    t += ["clip 1061 12", "place 1 1010 rock 0 0", "place 2 1004 fx 0 0"]
    for f in range(2, 13):
        k = 1.0 + 0.1 * f
        t += ["move %d 1 0 0 %.2f %.2f" % (f, max(0.05, 1.0 - 0.09 * f), max(0.05, 1.0 - 0.09 * f)),
              "move %d 2 0 0 %.2f %.2f" % (f, k, k)]
    t += boss_art.state_poses_clip(1062, ["idle", "die"], 1060)
    # 1063 the launch crater erupting (16 frames).
    t += ["clip 1063 16", "place 1 1011 crater 0 0", "place 2 1004 fx 0 -20 0.5 0.5"]
    for f in range(2, 17):
        t.append("move %d 2 0 %d %.2f %.2f" % (f, -20 - 4 * f, 0.5 + 0.05 * f, 0.5 + 0.05 * f))
    return t


def fist_clips():
    t = []

    def fist(cid, frames, extras=()):
        return ["clip %d %d" % (cid, frames), "place 1 1012 fist 0 0"] + list(extras)
    # 1070 idle: the fist hangs, flexing (8 frames).
    t += fist(1070, 8)
    for f in range(2, 9):
        k = 1.0 + (0.03 if f % 2 else 0.0)
        t.append("move %d 1 0 %d %.2f %.2f" % (f, [0, 2, 4, 2, 0, -2, -4, -2][f - 1], k, k))
    # 1071 smack: winds back, lunges 96 px forward by frame 9 and slams,
    # sparks flying from the knuckles (16 frames).
    t += fist(1071, 16, ["place 2 1004 fx 100 0 0.01 0.01"])
    for f in range(2, 17):
        x = -4 * f if f <= 4 else min(96, -16 + (f - 4) * 23)
        t.append("move %d 1 %d 0" % (f, x))
        if f >= 9:
            k = 0.6 + 0.15 * (f - 9)
            t.append("move %d 2 %d 0 %.2f %.2f" % (f, x + 100, k, k))
    # 1072 shake: hurt, it trembles with smoke rising (12 frames).
    t += fist(1072, 12, ["place 2 1005 fx 0 -60 0.5 0.5", "place 3 1013 crack 0 0"])
    for f in range(2, 13):
        t += ["move %d 1 %d %d" % (f, 6 if f % 2 else -6, 3 if f % 3 else -3),
              "move %d 2 %d %d 0.5 0.5" % (f, (f * 13) % 20 - 10, -60 - 4 * f)]
    # 1073 backoff: draws back and shrinks away (12 frames).
    t += fist(1073, 12)
    for f in range(2, 13):
        k = max(0.1, 1.0 - 0.07 * f)
        t.append("move %d 1 %d 0 %.2f %.2f" % (f, -10 * f, k, k))
    # 1074 death: cracks, sparks and smoke; it sags and shrinks (16 frames).
    t += fist(1074, 16, ["place 2 1013 crack 0 0", "place 3 1004 fx 0 0", "place 4 1005 fx2 0 -40"])
    for f in range(2, 17):
        k = max(0.1, 1.0 - 0.05 * f)
        t += ["move %d 1 0 %d %.2f %.2f" % (f, 4 * f, k, k), "move %d 2 0 %d %.2f %.2f" % (f, 4 * f, k, k),
              "move %d 3 %d %d" % (f, (f * 37) % 80 - 40, (f * 53) % 60 - 40),
              "move %d 4 0 %d %.2f %.2f" % (f, -40 - 5 * f, 0.5 + 0.06 * f, 0.5 + 0.06 * f)]
    t += boss_art.state_poses_clip(1079, ["idle", "smack", "shake", "backoff", "death"], 1070)
    return t


def main():
    body = (boss_art.mesh_lines(meshes() + sweep_meshes()[0]) + ["shape 1009 2 0x00000000", "", "clip %d 1" % ANCHOR, "place 1 1009 dot 0 0", ""] + segment_clips() + [""] +
            grab_hand_clips() + [""] + mbeam_clips() + [""] + boulder_clips() + [""] + fist_clips() + [""] +
            ["export grabarm.arm 1020", "export grabarm.hand 1039", "export mbeamarm.arm 1022",
             "export mbeamarm.wrist 1042", "export mbeamarm.hand 1059", "export mothership.moltenboulder 1062",
             "export mothership.boulderlaunch 1063", "export mothershipfist.fist 1079"])
    boss_art.write_anim(TEXT, "mothership's arms'", "mothership_arms_art.py", body)


if __name__ == "__main__":
    main()
