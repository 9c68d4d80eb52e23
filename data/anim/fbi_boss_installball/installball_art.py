#!/usr/bin/env python3
"""Writes the install ball's animation text, fbi_boss_installball.anim.txt,
from which kyanim makes the file its boss level loads:

    python3 data/anim/fbi_boss_installball/installball_art.py
    kyanim data/anim/fbi_boss_installball/fbi_boss_installball.anim.txt data/anim/fbi_boss_installball/fbi_boss_installball.vxa

The install ball is a huge white eyeball with a blue iris, rolling on two
stubby metal legs, with two short robot arms ending in fists; red veins run
over its white. Exported clip "installball": one frame per state pose, each
labelled with the name its state plays, and the child "guy" swapped for that
pose's animation, which plays once:
"idle", "run" (footfalls on frames 5 and 12), "turn", "taunt", "eyedrops"
(the eye drips and fires a tear on its last frame), "uppercut" (the fist
rises, "atkshape" and "atkshape0".."atkshape2" along the arm), "tantrum"
(arms up on frame 7, then pounding with "atkshape"), "saiyan" (the mohawk
bursts into flame), "die", "leap", "slamup", "slamdown" ("atkshape" under
the fists), "slam" (its shots on frame 2), "sumoup", "sumodown", "sumo"
("elbow" at the landing fist), "megaup", "megadown", "mega".
On the whole boss, above the pose: "eyeball", the iris and pupil, one frame
per degree of the look (frame 90 looks ahead, 180 down, 270 back, 1 up);
"mohawk", labels "none" (no hair) and "idle" (a crackling blue mohawk whose
child "mohawkObject" flickers through 8 frames); "muzzle" at the front foot,
where the slams hit the ground; "trail" under the ball, where the jump jet
burns. Exported clip "installball_ledge": the steel girder ledge of its
yard.
Pixels, 96 to the world unit, y downward; the origin is the ball's
centre (radius 1.25 units), the feet at y = 120. It faces right.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi_boss_installball.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

WHITE, SHADE, EDGE = "0xF5F5F5FF", "0xCFD8DCFF", "0x263238FF"
VEIN = "0xE53935FF"
IRIS, IRIS_DARK, PUPIL, GLINT = "0x1E88E5FF", "0x0D47A1FF", "0x0A0A0AFF", "0xFFFFFFFF"
METAL, METAL_DARK = "0x90A4AEFF", "0x455A64FF"
HAIR, HAIR_CORE, SPARK = "0x00B0FFFF", "0xE1F5FEFF", "0xFFEB3BFF"
TEAR, FLAME, FLAME_CORE = "0x4FC3F7E0", "0xFF6D00E0", "0xFFD180F0"
DUST = "0x8D6E63C0"
STAR = "0xFFD600FF"


def meshes():
    out = [
        # 1000 the ball: white with shading and red veins
        ("mesh 1000", ["ellipse 0 0 118 118 %s %s 6" % (WHITE, EDGE),
                       "ellipse 30 40 80 66 %s" % SHADE,
                       "ellipse -10 -10 96 96 %s" % WHITE,
                       "ellipse -50 -60 26 16 0xFFFFFFFF",
                       "bar -100 20 -70 10 4 %s" % VEIN, "bar -70 10 -55 30 3 %s" % VEIN,
                       "bar -60 70 -30 60 4 %s" % VEIN, "bar -30 60 -20 80 3 %s" % VEIN,
                       "bar 10 -100 20 -80 4 %s" % VEIN, "bar 20 -80 40 -85 3 %s" % VEIN]),
        # 1001 a stubby metal leg with its foot, 1002 an arm with its fist
        ("mesh 1001", ["bar 0 0 0 30 20 %s" % METAL, "ellipse 10 34 26 12 %s %s 3" % (METAL_DARK, EDGE)]),
        ("mesh 1002", ["bar 0 0 40 0 16 %s" % METAL, "ellipse 52 0 22 20 %s %s 3" % (METAL_DARK, EDGE),
                       "rect 44 -12 8 24 %s" % METAL]),
        # 1003 the iris and pupil (drawn looking straight ahead at 0, 0)
        ("mesh 1003", ["ellipse 0 0 44 44 %s %s 4" % (IRIS, IRIS_DARK), "ellipse 0 0 20 20 %s" % PUPIL,
                       "ellipse -10 -12 7 7 %s" % GLINT]),
        # 1004 the mohawk: a crest of blue electric spikes, 1005 its sparks
        ("mesh 1004", ["poly %s %s 3 -60 -100 -45 -170 -30 -100" % (HAIR, EDGE),
                       "poly %s %s 3 -30 -100 0 -195 30 -100" % (HAIR, EDGE),
                       "poly %s %s 3 30 -100 45 -170 60 -100" % (HAIR, EDGE),
                       "poly %s - 0 -15 -105 0 -160 15 -105" % HAIR_CORE]),
        ("mesh 1005", ["bar -40 -170 -20 -150 4 %s" % SPARK, "bar 30 -180 45 -160 4 %s" % SPARK,
                       "bar 0 -200 5 -185 3 %s" % SPARK]),
        # 1006 a tear, 1007 the jump jet's flame, 1008 dust of a landing,
        # 1009 dizzy stars, 1010 the flaming aura of the summon
        ("mesh 1006", ["ellipse 0 0 12 18 %s" % TEAR, "ellipse -3 -6 4 6 0xFFFFFFC0"]),
        ("mesh 1007", ["poly %s - 0 -30 0 30 0 0 90" % FLAME, "poly %s - 0 -14 0 14 0 0 50" % FLAME_CORE]),
        ("mesh 1008", ["ellipse -80 0 50 20 %s" % DUST, "ellipse 80 0 50 20 %s" % DUST, "ellipse 0 -10 40 18 %s" % DUST]),
        ("mesh 1009", ["poly %s - 0 -60 -150 -50 -140 -60 -130 -70 -140" % STAR,
                       "poly %s - 0 60 -150 70 -140 60 -130 50 -140" % STAR]),
        ("mesh 1010", ["ellipse 0 0 160 160 0xFFAB0060", "ellipse 0 0 130 130 0xFFD18050"]),
        # 1012 the yard's steel girder ledge, four units wide, its top at 0
        ("mesh 1012", ["rect 0 0 384 28 %s %s 3" % (METAL, EDGE), "rect 0 0 384 6 %s" % METAL_DARK]
                      + ["bar %d 6 %d 28 4 %s" % (x, x + 24, METAL_DARK) for x in range(12, 372, 48)]
                      + ["bar %d 28 %d 6 4 %s" % (x + 24, x + 48, METAL_DARK) for x in range(12, 348, 48)]),
    ]
    # Marker points: invisible dots in a clip of their own (1018), so that the
    # states find them by name.
    return boss_art.mesh_lines(out) + ["shape 1011 2 0x00000000"]


# Depths inside a pose: 1 back leg, 2 front leg, 3 back arm, 4 ball, 5 front
# arm, 6 effect, 7 "atkshape", 8-10 "atkshape0".."atkshape2", 11 "elbow".
def pose(cid, frames, legs=((-40, 86), (40, 86)), arms=((-120, 10), (90, 10)), fx=None, ball=(0, 0)):
    t = ["clip %d %d" % (cid, frames),
         "place 1 1001 legback %d %d" % legs[0], "place 2 1001 legfront %d %d" % legs[1],
         "place 3 1002 armback %d %d -1 1" % arms[0], "place 4 1000 ball %d %d" % ball,
         "place 5 1002 armfront %d %d" % arms[1]]
    if fx is not None:
        t.append(boss_art.fx_place(6, fx))
    return t


def clips():
    t = ["clip 1018 1", "place 1 1011 dot 0 0"]
    # 1020 idle: the ball breathes, the arms sway (8 frames).
    t += pose(1020, 8)
    for f in range(2, 9):
        d = 3 if f in (3, 4, 5, 6) else 0
        t += ["move %d 4 0 %d" % (f, d), "move %d 5 90 %d" % (f, 10 + d)]
    # 1021 run: legs stride, arms pump, feet land on frames 5 and 12 (14 frames).
    t += pose(1021, 14)
    for f in range(2, 15):
        s = [0, 12, 24, 34, 40, 24, 10, 0, -12, -24, -34, -40, -24, -10][f - 1]
        t += ["move %d 1 %d 86" % (f, -40 - s), "move %d 2 %d 86" % (f, 40 + s),
              "move %d 5 %d 10" % (f, 90 - s // 2), "move %d 4 0 %d" % (f, -abs(s) // 6)]
    # 1022 turn: the ball squashes and spins its arms round (6 frames).
    t += pose(1022, 6)
    for f in range(2, 7):
        k = [1, 0.9, 0.6, 0.3, 0.6, 0.9][f - 1]
        t += ["move %d 4 0 0 %.2f 1" % (f, k), "move %d 5 %d 10" % (f, int(90 * k))]
    # 1023 taunt: arms up, bouncing, stars of pride (16 frames).
    t += pose(1023, 16, arms=((-110, -80), (110, -80)), fx=(1009, 0, 0, "1", "1"))
    for f in range(2, 17):
        d = -10 if f % 4 in (1, 2) else 0
        t += ["move %d 4 0 %d" % (f, d), "move %d 6 0 %d" % (f, d)]
    # 1024 eyedrops: the eye wells up and a tear flies ahead (12 frames).
    t += pose(1024, 12, fx=(1006, 60, 0, "1", "1"))
    for f in range(2, 13):
        t += ["move %d 6 %d %d %.2f %.2f" % (f, 60 + 8 * f, -2 * f, 1 + 0.1 * f, 1 + 0.1 * f)]
    # 1025 uppercut: the front fist swings from the ground up over the ball
    # (14 frames); "atkshape" rides the fist and three more mark the arm.
    t += pose(1025, 14)
    t += ["place 7 1018 atkshape 140 80", "place 8 1018 atkshape0 100 80",
          "place 9 1018 atkshape1 120 80", "place 10 1018 atkshape2 140 80"]
    for f in range(2, 15):
        a = math.radians(60 - 14 * f)
        x, y = int(140 * math.cos(a)), int(140 * math.sin(a))
        t += ["move %d 5 %d %d" % (f, x - 50, y), "move %d 7 %d %d" % (f, x, y),
              "move %d 8 %d %d" % (f, int(x * 0.7), int(y * 0.7)),
              "move %d 9 %d %d" % (f, int(x * 0.85), int(y * 0.85)), "move %d 10 %d %d" % (f, x, y),
              "move %d 4 %d 0" % (f, min(20, 2 * f))]
    # 1026 tantrum: arms go up on frame 7, then pound the ground (18 frames).
    t += pose(1026, 18)
    t += ["place 7 1018 atkshape 110 100"]
    for f in range(2, 19):
        up = f <= 7 or f % 4 in (0, 1)
        y = -90 if up else 90
        t += ["move %d 3 -110 %d -1 1" % (f, y), "move %d 5 90 %d" % (f, y),
              "move %d 7 %d %d" % (f, 110 if f % 2 else -110, y)]
    # 1027 saiyan: the ball shakes in a flaming aura and the mohawk bursts up (20 frames).
    t += pose(1027, 20, arms=((-120, 40), (90, 40)), fx=(1010, 0, 0, "0.2", "0.2"))
    for f in range(2, 21):
        k = min(1.2, 0.2 + 0.08 * f)
        t += ["move %d 4 %d 0" % (f, 5 if f % 2 else -5), "move %d 6 0 0 %.2f %.2f" % (f, k, k)]
    # 1028 die: the ball rolls its eye, wobbles, shrinks and fades in smoke (24 frames).
    t += pose(1028, 24, fx=(1009, 0, 0, "1", "1"))
    for f in range(2, 25):
        k = max(0.05, 1.0 - 0.04 * f)
        t += ["move %d 4 %d %d %.2f %.2f" % (f, 6 if f % 2 else -6, 2 * f, k, k),
              "move %d 1 -40 86 %.2f %.2f" % (f, k, k), "move %d 2 40 86 %.2f %.2f" % (f, k, k),
              "move %d 3 -120 10 %.2f %.2f" % (f, -k, k), "move %d 5 90 10 %.2f %.2f" % (f, k, k)]
    # 1029 leap: crouch, spring, legs tucked (10 frames).
    t += pose(1029, 10, arms=((-110, -60), (110, -60)))
    for f in range(2, 11):
        t += ["move %d 1 -30 %d" % (f, 86 - 6 * f), "move %d 2 30 %d" % (f, 86 - 6 * f)]
    # 1030 slamup: rising on its jet, both fists raised (8 frames).
    t += pose(1030, 8, arms=((-100, -110), (100, -110)), fx=(1007, 0, 110, "1", "1"))
    for f in range(2, 9):
        t.append("move %d 6 0 110 1 %.2f" % (f, 0.8 + 0.1 * (f % 3)))
    # 1031 slamdown: diving with both fists below, "atkshape" under them (8 frames).
    t += pose(1031, 8, arms=((-60, 110), (60, 110)))
    t += ["place 7 1018 atkshape 0 150"]
    for f in range(2, 9):
        t.append("move %d 4 0 %d 1 %.2f" % (f, -f, 1 + 0.02 * f))
    # 1032 slam: the fists hit the ground, dust flies (10 frames; the shots on frame 2).
    t += pose(1032, 10, arms=((-110, 100), (110, 100)), fx=(1008, 0, 120, "0.5", "0.5"))
    for f in range(2, 11):
        k = 0.5 + 0.15 * f
        t += ["move %d 6 0 120 %.2f %.2f" % (f, k, k), "move %d 4 0 %d 1.05 %.2f" % (f, 10 if f < 5 else 0, 0.9 if f < 5 else 1)]
    # 1033 sumoup: legs spread, rising high (8 frames).
    t += pose(1033, 8, legs=((-80, 80), (80, 80)), arms=((-120, -40), (120, -40)))
    # 1034 sumodown: dropping bottom first, "atkshape" under the ball (8 frames).
    t += pose(1034, 8, legs=((-90, 70), (90, 70)), arms=((-130, -80), (130, -80)))
    t += ["place 7 1018 atkshape 0 130"]
    # 1035 sumo: the ground shakes under the sitting ball; "elbow" at the
    # landing fist (12 frames; the shot on frame 2).
    t += pose(1035, 12, legs=((-90, 90), (90, 90)), arms=((-130, 100), (130, 100)), fx=(1008, 0, 120, "1", "1"))
    t += ["place 11 1018 elbow 130 110"]
    for f in range(2, 13):
        t += ["move %d 4 0 %d 1.1 0.9" % (f, 12 if f % 2 else 8), "move %d 6 0 120 %.2f 1" % (f, 1 + 0.1 * f)]
    # 1036 megaup: soaring on its jet, arms out like wings (8 frames).
    t += pose(1036, 8, arms=((-140, -20), (140, -20)), fx=(1007, 0, 110, "1.5", "1.5"))
    for f in range(2, 9):
        t.append("move %d 6 0 110 1.5 %.2f" % (f, 1.3 + 0.2 * (f % 2)))
    # 1037 megadown: falling fists first (8 frames).
    t += pose(1037, 8, arms=((-50, 120), (50, 120)))
    # 1038 mega: the great impact, a wide wave of dust (14 frames; the shot on frame 2).
    t += pose(1038, 14, arms=((-130, 100), (130, 100)), fx=(1008, 0, 120, "1", "1"))
    for f in range(2, 15):
        t.append("move %d 6 0 120 %.2f %.2f" % (f, 1 + 0.25 * f, 1 + 0.05 * f))
    # 1040 the eye: one frame a degree; frame n looks at the angle n - 90
    # (frame 90 straight ahead, 180 straight down, 1 straight up).
    t += ["clip 1040 360", "place 1 1003 iris 0 0"]
    for f in range(2, 361):
        a = math.radians(f - 90)
        t.append("move %d 1 %d %d" % (f, int(round(60 * math.cos(a))), int(round(60 * math.sin(a)))))
    # 1041 the mohawk's flickering flame, 1042 the mohawk: "none", then "idle".
    t += ["clip 1041 8", "place 1 1004 hair 0 0", "place 2 1005 sparks 0 0"]
    for f in range(2, 9):
        k = 1.0 + (0.08 if f % 2 else -0.04)
        t += ["move %d 1 0 0 %.2f %.2f" % (f, 1.0, k), "move %d 2 %d %d" % (f, (f * 7) % 20 - 10, -(f * 5) % 12)]
    t += ["clip 1042 2", "label 1 none", "label 2 idle", "place 1 1041 mohawkObject 0 0 0.01 0.01",
          "move 2 1 0 0 1 1"]
    # 1050 the boss: one frame per pose, "guy" swapped for it; the eye, the
    # mohawk and the marker points above it.
    labels = ["idle", "run", "turn", "taunt", "eyedrops", "uppercut", "tantrum", "saiyan", "die", "leap",
              "slamup", "slamdown", "slam", "sumoup", "sumodown", "sumo", "megaup", "megadown", "mega"]
    t += boss_art.state_poses_clip(1050, labels, 1020, ["place 2 1040 eyeball 0 0", "place 3 1042 mohawk 0 0",
                                                         "place 4 1018 muzzle 60 116", "place 5 1018 trail 0 110"])
    t += ["", "export installball 1050"]
    # 1051 the girder ledge of the install ball's yard.
    t += ["", "clip 1051 1", "place 1 1012 girder 0 0", "export installball_ledge 1051"]
    return t


def main():
    boss_art.write_anim(TEXT, "install ball's", "installball_art.py", meshes() + [""] + clips())


if __name__ == "__main__":
    main()
