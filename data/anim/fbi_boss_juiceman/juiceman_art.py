#!/usr/bin/env python3
"""Writes the Juiceman boss's animation text, fbi_boss_juiceman.anim.txt,
from which kyanim makes the file the boss level loads:

    python3 data/anim/fbi_boss_juiceman/juiceman_art.py
    kyanim data/anim/fbi_boss_juiceman/fbi_boss_juiceman.anim.txt \\
           data/anim/fbi_boss_juiceman/fbi_boss_juiceman.vxa

The Juiceman is a giant angry orange on two stubby legs: a round orange body
with a green leaf sprouting on top, frowning eyes, a wide mouth (the laser
comes out of it) and two big white boxing gloves. Exported clip "juiceman":
one frame per state pose, each labelled with the name its state plays, and
the child "guy" swapped for that pose's animation, which plays once:
"idle", "run" (footfalls on frames 6 and 13), "jump.up" (labels "liftoff"
and "fall"), "readytell", "ready", "set", "set_flail", "dive", "dig",
"burst", "land", "deflect", "laser", "knockoutTell", "KnockoutFire", "die".
The child "muzzle" marks the mouth, where the laser and the dive's sweep
start. Pixels, 96 to the world unit, y downward; the origin is the body's
centre (radius 1.25 units), the feet at y = 150. It faces right.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi_boss_juiceman.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

ORANGE, ORANGE_DARK, ORANGE_LIGHT = "0xFF9800FF", "0xB35C00FF", "0xFFC266FF"
LEAF, LEAF_DARK = "0x43A047FF", "0x1B5E20FF"
WHITE, EDGE = "0xFAFAFAFF", "0x1A1A1AFF"
EYE, BROW = "0x111111FF", "0x3E2723FF"
MOUTH, MOUTH_GLOW = "0x5D1A00FF", "0xFF1744FF"
BEAM, BEAM_CORE = "0xFF1744C0", "0xFFFFFFE0"
LEG = "0xE65100FF"
DIRT, DIRT_DARK = "0x795548FF", "0x4E342EFF"
RING = "0x40C4FF90"
SMOKE, BURST = "0x424242C0", "0xFFB300E0"
JUICE = "0xFFA000D0"


def face(mouth_open):
    parts = [
        "ellipse 0 0 120 116 %s %s 6" % (ORANGE, ORANGE_DARK),
        "ellipse -40 -48 34 24 %s" % ORANGE_LIGHT,
        # dimples of the peel
        "ellipse -60 30 5 5 %s" % ORANGE_DARK, "ellipse 20 70 5 5 %s" % ORANGE_DARK,
        "ellipse -20 -80 4 4 %s" % ORANGE_DARK, "ellipse 80 40 4 4 %s" % ORANGE_DARK,
        # the leaf and its stalk
        "bar 0 -112 6 -138 8 %s" % LEAF_DARK,
        "poly %s %s 3 6 -136 50 -170 70 -150 30 -128" % (LEAF, LEAF_DARK),
        # frowning eyes
        "ellipse 30 -30 18 20 %s %s 3" % (WHITE, EDGE),
        "ellipse 78 -30 16 18 %s %s 3" % (WHITE, EDGE),
        "ellipse 36 -26 8 9 %s" % EYE, "ellipse 82 -26 7 8 %s" % EYE,
        "bar 8 -62 50 -44 9 %s" % BROW, "bar 62 -44 100 -60 9 %s" % BROW,
    ]
    if mouth_open:
        parts += ["ellipse 62 34 36 30 %s %s 4" % (MOUTH, EDGE), "ellipse 66 36 20 16 %s" % MOUTH_GLOW]
    else:
        parts += ["poly %s %s 4 24 26 100 20 92 44 34 48" % (MOUTH, EDGE),
                  "rect 40 26 10 8 %s" % WHITE, "rect 62 24 10 8 %s" % WHITE]
    return parts


def meshes():
    out = [
        ("mesh 900", face(False)),
        ("mesh 901", face(True)),
        # 902 a boxing glove, 903 a leg with its foot
        ("mesh 902", ["ellipse 0 0 34 30 %s %s 4" % (WHITE, EDGE), "ellipse 18 -14 14 12 %s %s 3" % (WHITE, EDGE),
                      "rect -44 -12 16 24 %s %s 3" % ("0xD32F2FFF", EDGE)]),
        ("mesh 903", ["bar 0 0 0 34 22 %s" % LEG, "ellipse 8 38 26 12 %s %s 3" % (LEG, EDGE)]),
        # 904 the mouth laser: a long red beam with a white core
        ("mesh 904", ["rect 0 -14 900 28 %s" % BEAM, "rect 0 -5 900 10 %s" % BEAM_CORE]),
        # 905 flying dirt, 906 the deflect ring, 907 smoke, 908 the burst, 909 juice drops
        ("mesh 905", ["ellipse -40 0 30 16 %s" % DIRT, "ellipse 30 -8 26 14 %s" % DIRT_DARK,
                      "ellipse 0 -20 16 10 %s" % DIRT]),
        ("mesh 906", ["ellipse 0 0 150 150 %s 0x80D8FFFF 8" % RING]),
        ("mesh 907", ["ellipse 0 0 60 50 %s" % SMOKE]),
        ("mesh 908", ["ellipse 0 0 130 130 %s" % BURST, "ellipse 0 0 70 70 0xFFF59DFF"]),
        ("mesh 909", ["ellipse 0 0 10 14 %s" % JUICE, "ellipse 30 10 8 11 %s" % JUICE,
                      "ellipse -26 14 7 10 %s" % JUICE]),
    ]
    # The muzzle point: an invisible dot.
    return boss_art.mesh_lines(out) + ["shape 910 2 0x00000000"]


# Depths inside a pose: 1 back leg, 2 front leg, 3 back glove, 4 body,
# 5 front glove, 6 effects.
def pose(cid, frames, body=900, legs=((-40, 100), (40, 100)), gloves=((-110, 20), (110, 20)), fx=None):
    t = ["clip %d %d" % (cid, frames),
         "place 1 903 legback %d %d" % legs[0], "place 2 903 legfront %d %d" % legs[1],
         "place 3 902 gloveback %d %d" % gloves[0], "place 4 %d body 0 0" % body,
         "place 5 902 glovefront %d %d" % gloves[1]]
    if fx is not None:
        t.append(boss_art.fx_place(6, fx))
    return t


def clips():
    t = []
    # 920 idle: the body bobs and the gloves pump (8 frames).
    t += pose(920, 8)
    for f in range(2, 9):
        d = 4 if f in (3, 4, 5, 6) else 0
        t += ["move %d 4 0 %d" % (f, d), "move %d 3 -110 %d" % (f, 20 + d), "move %d 5 110 %d" % (f, 20 + d)]
    # 921 run: legs stride, gloves swing, feet land on frames 6 and 13 (16 frames).
    t += pose(921, 16)
    for f in range(2, 17):
        s = [0, 10, 20, 30, 30, 20, 10, 0, -10, -20, -30, -30, -20, -10, 0, 10][f - 1]
        t += ["move %d 1 %d %d" % (f, -40 - s, 100), "move %d 2 %d %d" % (f, 40 + s, 100),
              "move %d 3 %d 20" % (f, -110 + s), "move %d 5 %d 20" % (f, 110 - s),
              "move %d 4 0 %d" % (f, -abs(s) // 5)]
    # 922 jump.up: crouch, "liftoff" (frame 4), rise, "fall" (frame 9) arms up.
    t += pose(922, 12)
    t += ["label 4 liftoff", "label 9 fall"]
    for f, (dy, gy) in zip(range(2, 13), [(10, 30), (20, 40), (-10, -10), (-14, -40), (-16, -60), (-16, -70),
                                          (-14, -70), (-10, -90), (-8, -90), (-6, -90), (-4, -90)]):
        t += ["move %d 4 0 %d" % (f, dy), "move %d 3 -110 %d" % (f, gy), "move %d 5 110 %d" % (f, gy)]
    # 923 readytell: squashes down, gloves high, juice flying (10 frames).
    t += pose(923, 10, fx=(909, 0, -140, "1", "1"))
    for f in range(2, 11):
        k = 1.0 - 0.02 * f
        t += ["move %d 4 0 %d 1 %.2f" % (f, 3 * f, k), "move %d 3 -120 %d" % (f, -10 * f),
              "move %d 5 120 %d" % (f, -10 * f), "move %d 6 0 %d" % (f, -140 - 6 * f)]
    # 924 ready: stretched tall, leaving the ground (6 frames).
    t += pose(924, 6, gloves=((-90, -120), (90, -120)))
    for f in range(2, 7):
        t.append("move %d 4 0 %d 0.9 %.2f" % (f, -4 * f, 1.0 + 0.04 * f))
    # 925 set: curled into a ball, hanging (8 frames, stepped).
    t += pose(925, 8, legs=((-30, 60), (30, 60)), gloves=((-60, 0), (60, 0)))
    for f in range(2, 9):
        t.append("move %d 4 0 0 %.2f %.2f" % (f, 1 - 0.01 * f, 1 - 0.01 * f))
    # 926 set_flail: the ball with gloves flailing (8 frames, stepped).
    t += pose(926, 8, legs=((-30, 60), (30, 60)), gloves=((-120, -60), (120, -60)))
    for f in range(2, 9):
        a = 40 if f % 2 else -40
        t += ["move %d 3 -120 %d" % (f, -60 + a), "move %d 5 120 %d" % (f, -60 - a)]
    # 927 dive: nose down, legs up, dirt trailing (4 frames).
    t += pose(927, 4, legs=((-40, -110), (40, -110)), gloves=((-70, 110), (70, 110)), fx=(905, 0, -150, "1", "1"))
    for f in range(2, 5):
        t.append("move %d 6 0 %d" % (f, -150 - 10 * f))
    # 928 dig: sinks into the ground, dirt spraying (12 frames, stepped).
    t += pose(928, 12, fx=(905, 0, 120, "1.5", "1.5"))
    for f in range(2, 13):
        t += ["move %d 4 0 %d 1 %.2f" % (f, 14 * f, max(0.1, 1 - 0.08 * f)),
              "move %d 3 -110 %d" % (f, 20 + 14 * f), "move %d 5 110 %d" % (f, 20 + 14 * f),
              "move %d 1 -40 %d 1 0.1" % (f, 100), "move %d 2 40 %d 1 0.1" % (f, 100),
              "move %d 6 %d 120 1.5 1.5" % (f, 6 if f % 2 else -6)]
    # 929 burst: bursts up out of the ground in a spray of dirt (6 frames).
    t += pose(929, 6, gloves=((-100, -100), (100, -100)), fx=(905, 0, 120, "2", "2"))
    for f in range(2, 7):
        t += ["move %d 4 0 %d" % (f, 40 - 8 * f), "move %d 6 0 %d 2 2" % (f, 120 + 10 * f)]
    # 930 land: squashes on the ground and springs back (8 frames).
    t += pose(930, 8, fx=(905, 0, 140, "1", "0.5"))
    for f in range(2, 9):
        k = [1, 0.8, 0.75, 0.8, 0.9, 1.05, 1.0, 1.0][f - 1]
        t.append("move %d 4 0 %d 1.1 %.2f" % (f, int(20 * (1 - k)), k))
    # 931 deflect: gloves crossed in front, a shimmering ring (8 frames).
    t += pose(931, 8, gloves=((60, -20), (90, 30)), fx=(906, 0, 0, "1", "1"))
    for f in range(2, 9):
        k = 1.0 + (0.05 if f % 2 else -0.05)
        t.append("move %d 6 0 0 %.2f %.2f" % (f, k, k))
    # 932 laser: mouth open, the beam streaming out ahead (8 frames, loops).
    t += pose(932, 8, body=901, gloves=((-110, -20), (110, -20)), fx=(904, 100, 34, "1", "1"))
    for f in range(2, 9):
        t.append("move %d 6 100 34 1 %.2f" % (f, 1.2 if f % 2 else 0.8))
    # 933 knockoutTell: winds the front glove far back (12 frames).
    t += pose(933, 12)
    for f in range(2, 13):
        t += ["move %d 5 %d %d 1.%d 1.%d" % (f, 110 - 20 * f, 20 - 4 * f, f // 2, f // 2), "move %d 4 %d 0" % (f, -2 * f)]
    # 934 KnockoutFire: the huge glove punches out (10 frames).
    t += pose(934, 10, gloves=((-110, 20), (-100, -20)))
    for f in range(2, 11):
        x = min(260, -100 + 90 * f)
        t += ["move %d 5 %d 0 1.6 1.6" % (f, x), "move %d 4 %d 0" % (f, min(30, 10 * f))]
    # 935 die: shakes, swells, bursts in a shower of juice, smoke rises (24 frames).
    t += pose(935, 24, fx=(909, 0, 0, "0.1", "0.1"))
    for f in range(2, 13):
        k = 1.0 + 0.03 * f
        t.append("move %d 4 %d 0 %.2f %.2f" % (f, 6 if f % 2 else -6, k, k))
    t += ["swap 13 4 908 body 0 0", "move 13 6 0 0 3 3"]
    for f in range(14, 25):
        k = 1.0 + 0.1 * (f - 13)
        t += ["move %d 4 0 %d %.2f %.2f" % (f, -4 * (f - 13), max(0.05, 1.3 - 0.12 * (f - 13)),
                                             max(0.05, 1.3 - 0.12 * (f - 13))),
              "move %d 6 0 %d %.2f %.2f" % (f, 6 * (f - 13), 3 + 0.1 * (f - 13), 3 + 0.1 * (f - 13)),
              "move %d 1 -40 100 0.01 0.01" % f, "move %d 2 40 100 0.01 0.01" % f,
              "move %d 3 -110 20 0.01 0.01" % f, "move %d 5 110 20 0.01 0.01" % f]
    # 940 the boss: one frame per pose, "guy" swapped for it; "muzzle" at the mouth.
    labels = ["idle", "run", "jump.up", "readytell", "ready", "set", "set_flail", "dive", "dig", "burst",
              "land", "deflect", "laser", "knockoutTell", "KnockoutFire", "die"]
    t += boss_art.state_poses_clip(940, labels, 920, ["place 2 910 muzzle 100 34"])
    t += ["", "export juiceman 940"]
    return t


def main():
    boss_art.write_anim(TEXT, "Juiceman boss's", "juiceman_art.py", meshes() + [""] + clips())


if __name__ == "__main__":
    main()
