#!/usr/bin/env python3
"""Writes the WASP boss's animation text, fbi_boss_wasp.anim.txt, from which
kyanim makes the file its boss level loads:

    python3 data/anim/fbi_boss_wasp/wasp_art.py
    kyanim data/anim/fbi_boss_wasp/fbi_boss_wasp.anim.txt data/anim/fbi_boss_wasp/fbi_boss_wasp.vxa

The WASP is a huge robot wasp: a striped yellow and black abdomen, a steel
thorax and a head with two red compound eyes, two spinning propellers on
its back, a gun wing under its thorax and, under its belly, a long steel
stinger blade that slides out and glows red hot before it strikes.
Exported clip "wasp": one frame per state pose, each labelled with the name
its state plays, and the child "guy" swapped for that pose's animation,
which plays once: "idle" (hovering, bobbing), "turn" (the body swings round
to face the other way), "dash" (stretched forward, propellers flat out),
"stomp" (drawn up before a hop), "impact" (squashed by a landing, dust
flying) and "die" (tipping over, bursting apart).
On the whole boss, above the pose: "propeller1" and "propeller2", the two
spinning rotors whose paths sweep a melee attack; "blade", whose frame
labels "idle" (out), "glow" (out, with "bladeglowobject" heating from dark
to red hot over 8 frames), "retract" and "extend" (its child "bladeobj"
slides the blade in or out over 8 frames); "wing1_muzzle0", the machine
gun's muzzle at the wing's tip.
The mini wasps, the WASP's minions, are striped yellow and black robot bees
with a red eye, a buzzing wing and a stinger blade. Exported clip
"miniwasp": labels "idle", "prepare", "impact", "die" (the pose under
"guy") and a hidden "warning" mark above it. Exported clip "wasp_hive": the
comb heap on the boss's yard.
Pixels, 96 to the world unit, y downward; the origin is the WASP's thorax
(it is about 3.5 units long). It faces right.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi_boss_wasp.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

YELLOW, BLACK, EDGE = "0xFFC107FF", "0x212121FF", "0x263238FF"
STEEL, STEEL_DARK = "0x90A4AEFF", "0x455A64FF"
EYE, EYE_GLINT = "0xE53935FF", "0xFFCDD2FF"
ROTOR, ROTOR_HUB = "0xE3F2FD90", "0x37474FFF"
BLADE, BLADE_EDGE = "0xCFD8DCFF", "0x37474FFF"
GLOW, GLOW_CORE = "0xFF3D00A0", "0xFFAB40C0"
DUST = "0x8D6E63C0"
MUZZLE = "0x263238FF"
WING = "0xE3F2FDA0"
SPARK = "0xFFEB3BFF"


def meshes():
    out = [
        # 1000 the WASP's body: striped abdomen behind, steel thorax, head
        # with two red eyes in front, a stubby antenna pair.
        ("mesh 1000", ["ellipse -120 10 110 62 %s %s 6" % (YELLOW, EDGE),
                       "rect -190 -40 26 96 %s" % BLACK, "rect -140 -52 26 122 %s" % BLACK,
                       "rect -90 -52 26 120 %s" % BLACK,
                       "poly %s %s 3 -228 10 -270 24 -228 34" % (STEEL, EDGE),
                       "ellipse 0 0 62 52 %s %s 6" % (STEEL, EDGE),
                       "ellipse 10 20 40 18 %s" % STEEL_DARK,
                       "ellipse 92 -8 50 44 %s %s 6" % (BLACK, EDGE),
                       "ellipse 110 -18 22 18 %s %s 2" % (EYE, EDGE), "ellipse 114 -24 6 5 %s" % EYE_GLINT,
                       "ellipse 80 -22 16 14 %s %s 2" % (EYE, EDGE),
                       "bar 96 -50 120 -92 5 %s" % BLACK, "bar 80 -50 88 -96 5 %s" % BLACK,
                       "ellipse 120 -92 7 7 %s" % EYE, "ellipse 88 -96 7 7 %s" % EYE]),
        # 1001 a propeller: its hub and its spinning disc
        ("mesh 1001", ["ellipse 0 0 80 14 %s" % ROTOR, "bar -76 0 76 0 6 %s" % STEEL_DARK,
                       "ellipse 0 0 12 10 %s %s 2" % (ROTOR_HUB, EDGE), "bar 0 8 0 40 8 %s" % STEEL_DARK]),
        # 1002 the gun wing under the thorax, its barrel forward
        ("mesh 1002", ["poly %s %s 4 -40 0 60 -6 70 16 -30 24" % (STEEL_DARK, EDGE),
                       "rect 60 2 48 10 %s" % MUZZLE, "rect 100 0 10 14 %s" % STEEL]),
        # 1003 the stinger blade, hanging down from the belly
        ("mesh 1003", ["poly %s %s 4 -14 0 14 0 4 110 -4 110" % (BLADE, BLADE_EDGE),
                       "bar 0 6 0 96 3 %s" % STEEL_DARK, "rect -20 -8 40 14 %s %s 3" % (STEEL_DARK, EDGE)]),
        # 1004 the blade's heat: a red-hot sheath over it
        ("mesh 1004", ["poly %s - 0 -22 -4 22 -4 8 122 -8 122" % GLOW,
                       "poly %s - 0 -8 4 8 4 2 100 -2 100" % GLOW_CORE]),
        # 1005 dust thrown up by a landing, 1006 sparks of the bursting wreck
        ("mesh 1005", ["ellipse -110 0 70 24 %s" % DUST, "ellipse 110 0 70 24 %s" % DUST,
                       "ellipse 0 -12 60 22 %s" % DUST]),
        ("mesh 1006", ["bar -40 -30 -70 -60 6 %s" % SPARK, "bar 30 -40 60 -80 6 %s" % SPARK,
                       "bar 0 30 10 70 6 %s" % SPARK, "ellipse 0 0 50 50 0xFF6D00B0"]),
        # 1007 the hive: a heap of yellow comb cells on the yard's ground,
        # its foot at 0
        ("mesh 1007", ["ellipse 0 -60 150 70 0xC79100FF %s 5" % EDGE]
                      + ["poly 0xFFD54FFF %s 3 %d %d %d %d %d %d %d %d %d %d %d %d" % (
                          EDGE, x - 24, y, x - 12, y - 20, x + 12, y - 20, x + 24, y, x + 12, y + 20, x - 12, y + 20)
                         for x, y in ((-80, -50), (-30, -80), (20, -50), (70, -80), (-30, -20), (70, -20),
                                      (120, -50), (20, -110))]),
        # 1013 a mini wasp's body: a striped yellow and black robot bee with a
        # red eye, 1014 its buzzing wing, 1015 its stinger blade, 1016 the
        # warning mark, 1017 the dust of its impact
        ("mesh 1013", ["ellipse 0 0 34 22 %s %s 3" % (YELLOW, EDGE), "rect -14 -20 8 40 %s" % BLACK,
                       "rect 4 -20 8 40 %s" % BLACK, "ellipse 30 -4 14 14 %s %s 2" % (STEEL_DARK, EDGE),
                       "ellipse 34 -6 6 6 %s" % EYE]),
        ("mesh 1014", ["ellipse 0 -14 26 12 %s" % WING]),
        ("mesh 1015", ["poly %s %s 2 -34 -6 -62 0 -34 6" % (STEEL, EDGE)]),
        ("mesh 1016", ["poly %s %s 3 0 -90 -16 -62 16 -62" % (EYE, EDGE), "rect -2 -84 4 14 0xFFFFFFFF"]),
        ("mesh 1017", ["ellipse -30 0 26 10 %s" % DUST, "ellipse 30 0 26 10 %s" % DUST]),
    ]
    # Marker points: invisible dots in a clip of their own (1018), so that the
    # states find them by name.
    return boss_art.mesh_lines(out) + ["shape 1011 2 0x00000000"]


def body_pose(cid, frames, fx=None):
    t = ["clip %d %d" % (cid, frames), "place 1 1000 body 0 0"]
    if fx is not None:
        t.append(boss_art.fx_place(2, fx))
    return t


def clips():
    t = ["clip 1018 1", "place 1 1011 dot 0 0", "clip 1019 1", "place 1 1016 mark 0 0"]
    # 1020 idle: the body bobs (8 frames).
    t += body_pose(1020, 8)
    for f in range(2, 9):
        t.append("move %d 1 0 %d" % (f, [0, 2, 4, 6, 4, 2, 0, -2][f - 1]))
    # 1021 turn: the body swings round, through edge-on, to face the other
    # way (8 frames); the machine flips the boss once it ends.
    t += body_pose(1021, 8)
    for f in range(2, 9):
        t.append("move %d 1 0 0 %.2f 1" % (f, 1.0 - 2.0 * (f - 1) / 7.0 if f < 8 else -1.0))
    # 1022 dash: stretched forward (4 frames, loops).
    t += body_pose(1022, 4)
    for f in range(2, 5):
        t.append("move %d 1 %d 0 1.15 0.9" % (f, 4 * (f % 2)))
    # 1023 stomp: drawn up before a hop (6 frames).
    t += body_pose(1023, 6)
    for f in range(2, 7):
        t.append("move %d 1 0 %d 0.95 1.08" % (f, -3 * f))
    # 1024 impact: squashed by a landing, dust flying (8 frames).
    t += body_pose(1024, 8, (1005, 0, 140, 0.6, 0.6))
    for f in range(2, 9):
        k = 1.0 - 0.04 * (4 - abs(f - 4))
        t += ["move %d 1 0 %d 1.05 %.2f" % (f, 6, k), "move %d 2 0 140 %.2f %.2f" % (f, 0.6 + 0.1 * f, 0.6 + 0.05 * f)]
    # 1025 die: tipping over, then bursting in sparks (12 frames).
    t += body_pose(1025, 12, (1006, 0, 0, 0.1, 0.1))
    for f in range(2, 13):
        k = 0.1 + 0.12 * f
        t += ["move %d 1 %d %d %.2f %.2f" % (f, 3 * f, 5 * f, max(0.1, 1 - 0.07 * f), max(0.1, 1 - 0.07 * f)),
              "move %d 2 0 0 %.2f %.2f" % (f, k, k)]
    # 1030 a propeller spinning (4 frames, loops): the disc narrows and widens.
    t += ["clip 1030 4", "place 1 1001 rotor 0 0"]
    for f in range(2, 5):
        t.append("move %d 1 0 0 %.2f 1" % (f, [1.0, 0.55, 0.2, 0.55][f - 1]))
    # 1031 "bladeobj" extending: the blade slides down out of the belly
    # (8 frames); 1032 retracting, the same backwards.
    t += ["clip 1031 8", "place 1 1003 blade 0 -80 1 0.2"]
    for f in range(2, 9):
        t.append("move %d 1 0 %d 1 %.2f" % (f, -80 + 10 * (f - 1), 0.2 + 0.8 * (f - 1) / 7.0))
    t += ["clip 1032 8", "place 1 1003 blade 0 -10 1 1"]
    for f in range(2, 9):
        t.append("move %d 1 0 %d 1 %.2f" % (f, -10 - 10 * (f - 1), 1.0 - 0.8 * (f - 1) / 7.0))
    # 1033 "bladeglowobject": the heat rising over the blade (8 frames).
    t += ["clip 1033 8", "place 1 1004 heat 0 -10 0.3 0.3"]
    for f in range(2, 9):
        k = 0.3 + 0.7 * (f - 1) / 7.0
        t.append("move %d 1 0 -10 %.2f %.2f" % (f, k, k))
    # 1035 the blade out with its heat over it.
    t += ["clip 1035 1", "place 1 1003 blade 0 -10", "place 2 1033 bladeglowobject 0 0"]
    # 1034 "blade": one frame per label; the machine moves it, it never plays.
    t += ["clip 1034 4", "label 1 idle", "label 2 glow", "label 3 retract", "label 4 extend",
          "place 1 1003 blade 0 -10",
          "swap 2 1 1035 bladehot 0 0",
          "swap 3 1 1032 bladeobj 0 0",
          "swap 4 1 1031 bladeobj 0 0"]
    # 1040 the wasp: one frame per pose, "guy" swapped for it; the
    # propellers, the blade and the muzzle above it.
    labels = ["idle", "turn", "dash", "stomp", "impact", "die"]
    t += [""] + boss_art.state_poses_clip(1040, labels, 1020, [
        "place 2 1030 propeller1 -60 -70", "place 3 1030 propeller2 -170 -80",
        "place 4 1034 blade 0 50", "place 5 1002 wing 0 34", "place 6 1018 wing1_muzzle0 110 40"])
    t += ["export wasp 1040"]
    # 1060-1063 the mini wasp's poses: hovering with its wings buzzing
    # ("idle", 4 frames), tipping nose down with the blade out ("prepare",
    # 6 frames), striking the ground ("impact", 6 frames), and spinning
    # down in pieces ("die", 12 frames).
    def wasp_pose(cid, frames, tilt=0):
        return ["clip %d %d" % (cid, frames), "place 1 1015 blade 0 %d" % tilt, "place 2 1013 body 0 0",
                "place 3 1014 wing 0 0"]
    t += [""] + wasp_pose(1060, 4)
    for f in range(2, 5):
        t.append("move %d 3 0 0 1 %.2f" % (f, 0.4 if f % 2 == 0 else 1.0))
    t += wasp_pose(1061, 6)
    for f in range(2, 7):
        t += ["move %d 1 %d %d" % (f, -4 * f, 2 * f), "move %d 3 0 0 1 %.2f" % (f, 0.4 if f % 2 == 0 else 1.0)]
    t += wasp_pose(1062, 6) + ["place 4 1017 dust 0 24"]
    for f in range(2, 7):
        t.append("move %d 4 0 24 %.2f 1" % (f, 1 + 0.2 * f))
    t += wasp_pose(1063, 12)
    for f in range(2, 13):
        k = max(0.05, 1 - 0.08 * f)
        t += ["move %d 2 %d %d %.2f %.2f" % (f, 3 * f, 2 * f, k, k), "move %d 1 %d %d %.2f %.2f" % (f, -6 * f, 3 * f, k, k),
              "move %d 3 %d %d %.2f %.2f" % (f, 4 * f, -5 * f, k, k)]
    # 1064 the mini wasp: one frame per pose, "guy" swapped for it, and the
    # hidden "warning" mark above it.
    labels = ["idle", "prepare", "impact", "die"]
    t += [""] + boss_art.state_poses_clip(1064, labels, 1060, ["place 2 1019 warning 0 -10"])
    t += ["export miniwasp 1064"]
    # 1065 the hive on the boss's yard.
    t += ["", "clip 1065 1", "place 1 1007 hive 0 0", "export wasp_hive 1065"]
    return t


def main():
    boss_art.write_anim(TEXT, "WASP boss's", "wasp_art.py", meshes() + [""] + clips())


if __name__ == "__main__":
    main()
