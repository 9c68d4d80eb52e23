#!/usr/bin/env python3
"""Writes the mechanical bosses' animation text, bosses_mech.anim.txt, from
which kyanim makes the file the game loads at start-up:

    python3 data/anim/bosses_mech/bosses_mech_art.py
    kyanim data/anim/bosses_mech/bosses_mech.anim.txt \\
           data/anim/bosses_mech/bosses_mech.vxa

The Megabot (exported clip "megabot") is a big steel-blue walking mech that
hovers on the jets under its feet: a wide armoured torso with a red visor
slit, shoulder missile pods, a machine-gun arm in front, a beam emitter under
its chin and two thick legs with glowing thrusters. One frame per state pose,
each labelled with the name its state plays, the child "guy" swapped for that
pose's animation, which plays once: "idle" (bobbing on its jets), "turn"
(swivels round), "dashprep" (crouches, jets flaring), "dash" (leans into a
charge, fire trailing), "angry" (shakes, visor and vents glowing red),
"die" (sparks, the torso cracks and falls apart in smoke).

The Bustletron (exported clip "bustletron") is a squat yellow-and-black
robot on one big tyre: a rounded hazard-striped body with a green eye
visor, a gun arm and an exhaust stack. Its labels: "idle", "run" (spokes
turning), "reverse", "turn", "jump" (frame labels "liftoff" and "land"),
"rev" (smoke, shaking), "revdash" (flames, leaning in), "spintop" (arms
out, spinning), "transform" (unfolds its gun arm into a cannon), "gunidle",
"gunturn" (frame label "flip"), "recoil", "revert" (folds back) and "die".
Its wheel entity (clip "bustletronwheel": a big tyre with a hub, labels
"idle", "run", "stop", the child "guy" holding "spineroot" at the tyre's
top), the wheel segments it stacks ("bustletron.segment", a thick tyre
ring with a yellow band) and the back panel between its seats
("fbi.boss.bustletron.back", a hazard-striped armour plate).

Pixels, 96 to the world unit, y downward; the Megabot's origin is its
torso's centre, the feet at y = 150; the Bustletron's the body's centre, the
tyre below. Both face right.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "bosses_mech.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

STEEL, STEEL_DARK, STEEL_LIGHT = "0x5C7A99FF", "0x2E3D4CFF", "0x9DB4CCFF"
EDGE = "0x101418FF"
VISOR, VISOR_HOT = "0xE53935FF", "0xFF8A80FF"
GUN, GUN_DARK = "0x37474FFF", "0x1C2429FF"
POD, POD_TIP = "0x8D6E63FF", "0xFFCA28FF"
JET, JET_CORE = "0xFF6F00D0", "0xFFF59DF0"
SPARK, SMOKE = "0xFFEB3BFF", "0x424242C0"
CRACK = "0x000000FF"



def megabot_meshes():
    torso = [
        # the armoured torso: a wide rounded hull with a brighter chest plate
        "poly %s %s 6 -110 -80 100 -80 118 0 80 60 -80 60 -118 0" % (STEEL, EDGE),
        "poly %s %s 4 -70 -60 70 -60 56 20 -56 20" % (STEEL_LIGHT, EDGE),
        # the visor slit and its glow
        "rect -50 -48 120 18 %s %s 3" % (VISOR, EDGE),
        "rect -30 -44 70 8 %s" % VISOR_HOT,
        # rivets and vents
        "ellipse -90 -60 6 6 %s" % STEEL_DARK, "ellipse 90 -60 6 6 %s" % STEEL_DARK,
        "rect -60 30 20 10 %s" % STEEL_DARK, "rect -30 30 20 10 %s" % STEEL_DARK,
        "rect 0 30 20 10 %s" % STEEL_DARK, "rect 30 30 20 10 %s" % STEEL_DARK,
        # the beam emitter under the chin
        "ellipse 0 64 18 12 %s %s 3" % (GUN_DARK, EDGE), "ellipse 0 66 8 6 %s" % VISOR_HOT,
    ]
    angry = list(torso) + ["rect -50 -48 120 18 %s %s 3" % (VISOR_HOT, EDGE),
                           "rect -60 30 110 10 %s" % VISOR]
    broken = list(torso) + ["bar -60 -70 -10 10 6 %s" % CRACK, "bar -10 10 30 -40 6 %s" % CRACK,
                            "bar 40 -60 70 20 5 %s" % CRACK]
    return [
        ("mesh 800", torso),
        ("mesh 801", angry),
        ("mesh 802", broken),
        # 803 a leg: thigh, shin and a heavy foot with the thruster nozzle
        ("mesh 803", ["bar 0 0 0 50 34 %s" % STEEL_DARK, "ellipse 0 50 22 22 %s %s 3" % (STEEL, EDGE),
                      "bar 0 50 0 80 28 %s" % STEEL_DARK,
                      "poly %s %s 3 -34 80 34 80 30 96 -30 96" % (STEEL, EDGE),
                      "rect -14 96 28 8 %s" % GUN_DARK]),
        # 804 the machine-gun arm: a boxy arm with a long barrel
        ("mesh 804", ["rect -20 -20 50 40 %s %s 3" % (GUN, EDGE), "rect 30 -10 90 20 %s %s 3" % (GUN_DARK, EDGE),
                      "rect 112 -14 12 28 %s" % GUN, "ellipse -20 0 22 22 %s %s 3" % (STEEL, EDGE)]),
        # 805 a shoulder missile pod with three yellow-tipped missiles
        ("mesh 805", ["rect -34 -26 68 44 %s %s 3" % (POD, EDGE),
                      "ellipse -18 -26 9 9 %s" % POD_TIP, "ellipse 0 -26 9 9 %s" % POD_TIP,
                      "ellipse 18 -26 9 9 %s" % POD_TIP]),
        # 806 a thruster flame
        ("mesh 806", ["ellipse 0 30 20 34 %s" % JET, "ellipse 0 22 9 18 %s" % JET_CORE]),
        # 807 sparks, 808 smoke
        ("mesh 807", ["bar -20 -20 20 20 4 %s" % SPARK, "bar -20 20 20 -20 4 %s" % SPARK,
                      "bar 0 -26 0 26 4 %s" % SPARK]),
        ("mesh 808", ["ellipse 0 0 60 46 %s" % SMOKE, "ellipse 30 -20 40 30 %s" % SMOKE]),
    ]


# Depths inside a pose: 1 back leg, 2 front leg, 3 back jet, 4 front jet,
# 5 back pod, 6 torso, 7 front pod, 8 gun arm, 9 effects.
def megabot_pose(cid, frames, torso=800, fx=None):
    t = ["clip %d %d" % (cid, frames),
         "place 1 803 legback -40 46", "place 2 803 legfront 40 46",
         "place 3 806 jetback -40 150", "place 4 806 jetfront 40 150",
         "place 5 805 podback -70 -104", "place 6 %d torso 0 0" % torso,
         "place 7 805 podfront 70 -104", "place 8 804 gun 90 10"]
    if fx is not None:
        t.append(boss_art.fx_place(9, fx))
    return t


def megabot_clips():
    t = []
    # 820 idle: the mech bobs on its jets, the flames flicker (12 frames).
    t += megabot_pose(820, 12)
    for f in range(2, 13):
        d = [0, 2, 4, 6, 6, 4, 2, 0, -2, -4, -4, -2][f - 1]
        k = 1.15 if f % 2 else 0.9
        t += ["move %d 6 0 %d" % (f, d), "move %d 5 -70 %d" % (f, -104 + d), "move %d 7 70 %d" % (f, -104 + d),
              "move %d 8 90 %d" % (f, 10 + d), "move %d 3 -40 150 1 %.2f" % (f, k),
              "move %d 4 40 150 1 %.2f" % (f, 2.05 - k)]
    # 821 turn: squeezes flat through its middle as it swivels round (10 frames).
    t += megabot_pose(821, 10)
    for f in range(2, 11):
        sx = abs(1.0 - 0.2 * (f - 1)) if f <= 6 else 0.2 * (f - 6)
        sx = max(0.1, min(1.0, sx))
        t += ["move %d 6 0 0 %.2f 1" % (f, sx), "move %d 8 %d 10 %.2f 1" % (f, int(90 * sx), sx),
              "move %d 5 %d -104 %.2f 1" % (f, int(-70 * sx), sx), "move %d 7 %d -104 %.2f 1" % (f, int(70 * sx), sx)]
    # 822 dashprep: crouches low, the jets flare long (14 frames).
    t += megabot_pose(822, 14)
    for f in range(2, 15):
        c = min(24, 3 * f)
        k = 1.0 + 0.08 * f
        t += ["move %d 6 %d %d" % (f, -c // 2, c), "move %d 8 %d %d" % (f, 90 - c // 2, 10 + c),
              "move %d 3 -40 150 1.2 %.2f" % (f, k), "move %d 4 40 150 1.2 %.2f" % (f, k)]
    # 823 dash: leans forward into the charge, fire trailing behind (8 frames).
    t += megabot_pose(823, 8, fx=(806, -150, 0, "2", "1.5"))
    for f in range(2, 9):
        k = 1.6 if f % 2 else 1.3
        t += ["move %d 6 20 10" % f, "move %d 8 120 20" % f, "move %d 9 -150 0 2 %.2f" % (f, k),
              "move %d 3 -60 140 1.3 1.8" % f, "move %d 4 20 140 1.3 1.8" % f]
    # 824 angry: shakes with a glowing visor, steam from its vents (20 frames).
    t += megabot_pose(824, 20, torso=801, fx=(808, 0, -130, "0.5", "0.5"))
    for f in range(2, 21):
        s = 8 if f % 2 else -8
        k = 0.5 + 0.05 * f
        t += ["move %d 6 %d 0" % (f, s), "move %d 8 %d 10" % (f, 90 + s), "move %d 9 0 %d %.2f %.2f" % (f, -130 - 3 * f, k, k)]
    # 825 die: sparks fly, the torso cracks, the legs and pods fall away, smoke rises (24 frames).
    t += megabot_pose(825, 24, fx=(807, 40, -40, "1", "1"))
    for f in range(2, 11):
        t += ["move %d 6 %d 0" % (f, 6 if f % 2 else -6), "move %d 9 %d %d" % (f, (f * 37) % 120 - 60, (f * 53) % 100 - 70)]
    t += ["swap 11 6 802 torso 0 0", "swap 11 9 808 fx 0 -40"]
    for f in range(12, 25):
        g = f - 11
        k = 1.0 + 0.12 * g
        t += ["move %d 1 %d %d" % (f, -40 - 4 * g, 46 + 8 * g), "move %d 2 %d %d" % (f, 40 + 4 * g, 46 + 8 * g),
              "move %d 5 %d %d" % (f, -70 - 8 * g, -104 + 6 * g), "move %d 7 %d %d" % (f, 70 + 8 * g, -104 + 6 * g),
              "move %d 8 %d %d" % (f, 90 + 6 * g, 10 + 10 * g), "move %d 3 -40 150 0.01 0.01" % f,
              "move %d 4 40 150 0.01 0.01" % f, "move %d 6 0 %d" % (f, 4 * g),
              "move %d 9 0 %d %.2f %.2f" % (f, -40 - 6 * g, k, k)]
    # 830 the Megabot: one frame per pose, "guy" swapped for it; "muzzle" at the gun.
    labels = ["idle", "turn", "dashprep", "dash", "angry", "die"]
    t += boss_art.state_poses_clip(830, labels, 820, ["place 2 809 muzzle 214 10"])
    t += ["", "export megabot 830"]
    return t


YELLOW, YELLOW_DARK, BLACK = "0xFFC107FF", "0xB28704FF", "0x212121FF"
TYRE, TYRE_EDGE, HUB = "0x303030FF", "0x0A0A0AFF", "0x9E9E9EFF"
EYE, EYE_HOT = "0x00E676FF", "0xB9F6CAFF"
FLAME = "0xFF5722D0"


def bustletron_meshes():
    body = [
        "ellipse 0 0 80 64 %s %s 5" % (YELLOW, EDGE),
        "bar -60 30 -20 -50 14 %s" % BLACK, "bar -10 40 30 -44 14 %s" % BLACK,
        "rect -10 -40 66 22 %s %s 3" % (GUN_DARK, EDGE), "rect 4 -36 44 12 %s" % EYE,
        "rect 14 -34 18 6 %s" % EYE_HOT,
        "rect -70 -90 18 44 %s %s 3" % (GUN, EDGE),
    ]
    broken = list(body) + ["bar -40 -40 20 40 5 %s" % CRACK, "bar 10 -50 50 20 5 %s" % CRACK]
    return [
        ("mesh 850", body),
        ("mesh 851", broken),
        # 852 the tyre with spokes, 853 the tyre turned a little
        ("mesh 852", ["ellipse 0 0 60 60 %s %s 6" % (TYRE, TYRE_EDGE), "ellipse 0 0 24 24 %s %s 3" % (HUB, EDGE),
                      "bar 0 -22 0 22 6 %s" % YELLOW_DARK, "bar -22 0 22 0 6 %s" % YELLOW_DARK]),
        ("mesh 853", ["ellipse 0 0 60 60 %s %s 6" % (TYRE, TYRE_EDGE), "ellipse 0 0 24 24 %s %s 3" % (HUB, EDGE),
                      "bar -16 -16 16 16 6 %s" % YELLOW_DARK, "bar -16 16 16 -16 6 %s" % YELLOW_DARK]),
        # 854 the folded gun arm, 855 the unfolded cannon
        ("mesh 854", ["rect -10 -12 50 24 %s %s 3" % (GUN, EDGE), "ellipse -10 0 16 16 %s %s 3" % (STEEL, EDGE)]),
        ("mesh 855", ["rect -10 -18 70 36 %s %s 3" % (GUN, EDGE), "rect 60 -12 70 24 %s %s 3" % (GUN_DARK, EDGE),
                      "rect 126 -16 12 32 %s" % YELLOW, "ellipse -10 0 22 22 %s %s 3" % (STEEL, EDGE)]),
        # 856 exhaust smoke, 857 a flame, 858 a spin blur
        ("mesh 856", ["ellipse 0 0 34 26 %s" % SMOKE, "ellipse 20 -14 24 18 %s" % SMOKE]),
        ("mesh 857", ["ellipse 0 0 50 22 %s" % FLAME, "ellipse 10 0 26 10 %s" % JET_CORE]),
        ("mesh 858", ["ellipse 0 0 110 40 0xFFFFFF40 0xFFFFFF90 4"]),
        # 859 a wheel segment: a thick tyre ring seen from the side, its base at
        # the origin, 48 px tall; 860 the back panel; 861 the wheel entity's tyre
        ("mesh 859", ["rect -56 -48 112 48 %s %s 4" % (TYRE, TYRE_EDGE), "rect -56 -30 112 12 %s" % YELLOW,
                      "rect -30 -28 12 8 %s" % BLACK, "rect 18 -28 12 8 %s" % BLACK]),
        ("mesh 860", ["rect -40 -60 80 120 %s %s 4" % (YELLOW_DARK, EDGE), "bar -30 40 30 -20 12 %s" % BLACK,
                      "bar -30 0 10 -50 12 %s" % BLACK]),
        ("mesh 861", ["ellipse 0 0 72 72 %s %s 7" % (TYRE, TYRE_EDGE), "ellipse 0 0 30 30 %s %s 3" % (HUB, EDGE),
                      "bar 0 -28 0 28 8 %s" % YELLOW, "bar -28 0 28 0 8 %s" % YELLOW]),
        ("mesh 862", ["ellipse 0 0 72 72 %s %s 7" % (TYRE, TYRE_EDGE), "ellipse 0 0 30 30 %s %s 3" % (HUB, EDGE),
                      "bar -20 -20 20 20 8 %s" % YELLOW, "bar -20 20 20 -20 8 %s" % YELLOW]),
    ]


# Depths inside a pose: 1 tyre, 2 body, 3 arm, 4 effects.
def bustletron_pose(cid, frames, body=850, arm=854, fx=None, labels=()):
    t = ["clip %d %d" % (cid, frames), "place 1 852 tyre 0 70", "place 2 %d body 0 0" % body,
         "place 3 %d arm 50 10" % arm]
    if fx is not None:
        t.append(boss_art.fx_place(4, fx))
    t += ["label %d %s" % label for label in labels]
    return t


def spin(t, frames, depth=1, x=0, y=70, first=2):
    for f in range(first, frames + 1):
        t.append("swap %d %d %d tyre %d %d" % (f, depth, 852 if f % 2 else 853, x, y))


def bustletron_clips():
    t = []
    t += bustletron_pose(870, 8)  # idle: the body bobs on its tyre
    for f in range(2, 9):
        t.append("move %d 2 0 %d" % (f, 3 if f in (3, 4, 5, 6) else 0))
    t += bustletron_pose(871, 8)  # run: the tyre turns, the body leans on
    spin(t, 8)
    for f in range(2, 9):
        t.append("move %d 2 6 %d" % (f, -2 if f % 2 else 0))
    t += bustletron_pose(872, 8, fx=(856, -90, -60, "0.6", "0.6"))  # reverse: backs off trailing smoke
    spin(t, 8)
    t += bustletron_pose(873, 8)  # turn: squeezes through its middle
    for f in range(2, 9):
        k = max(0.1, abs(1.0 - 0.25 * (f - 1)))
        t += ["move %d 2 0 0 %.2f 1" % (f, k), "move %d 3 %d 10 %.2f 1" % (f, int(50 * k), k)]
    t += bustletron_pose(874, 16, labels=((4, "liftoff"), (14, "land")))  # jump: crouch, lift off, land
    for f, dy in zip(range(2, 17), [8, 14, -10, -20, -26, -30, -30, -26, -20, -14, -8, -2, 10, 4, 0]):
        t += ["move %d 2 0 %d" % (f, dy), "move %d 1 0 %d" % (f, 70 + dy // 2)]
    t += bustletron_pose(875, 12, fx=(856, -70, -100, "0.5", "0.5"))  # rev: shakes, smoke puffs
    spin(t, 12)
    for f in range(2, 13):
        k = 0.5 + 0.06 * f
        t += ["move %d 2 %d 0" % (f, 4 if f % 2 else -4), "move %d 4 -70 %d %.2f %.2f" % (f, -100 - 3 * f, k, k)]
    t += bustletron_pose(876, 8, fx=(857, -110, 30, "1.5", "1.2"))  # revdash: leans in, flames behind
    spin(t, 8)
    for f in range(2, 9):
        t += ["move %d 2 12 4" % f, "move %d 4 -110 30 %.2f 1.2" % (f, 1.8 if f % 2 else 1.4)]
    t += bustletron_pose(877, 8, fx=(858, 0, 10, "1", "1"))  # spintop: arms out, spinning blur
    for f in range(2, 9):
        t += ["move %d 2 0 0 %.2f 1" % (f, 1.0 if f % 2 else -1.0), "move %d 3 %d 10" % (f, 50 if f % 2 else -50)]
    t += bustletron_pose(878, 16)  # transform: the gun arm unfolds into a cannon
    t += ["swap 9 3 855 arm 50 0"]
    for f in range(2, 17):
        t.append("move %d 3 %d %d" % (f, 50 + min(f, 9) * 2, 10 - min(f, 9)))
    t += bustletron_pose(879, 8, arm=855)  # gunidle: the cannon held level
    for f in range(2, 9):
        t.append("move %d 3 68 %d" % (f, 1 if f in (3, 4, 5, 6) else 0))
    t += bustletron_pose(880, 10, arm=855, labels=((6, "flip"),))  # gunturn: swings round, flips on "flip"
    for f in range(2, 11):
        k = max(0.1, abs(1.0 - 0.2 * (f - 1)))
        t += ["move %d 2 0 0 %.2f 1" % (f, k), "move %d 3 %d 0 %.2f 1" % (f, int(68 * k), k)]
    t += bustletron_pose(881, 6, arm=855, fx=(857, 200, 0, "0.8", "0.8"))  # recoil: kicks back, muzzle flash
    for f, dx in zip(range(2, 7), [-16, -10, -6, -3, 0]):
        t += ["move %d 3 %d 0" % (f, 68 + dx), "move %d 4 %d 0 %.2f 0.8" % (f, 200 + dx, 0.8 - 0.1 * f)]
    t += bustletron_pose(882, 16, arm=855)  # revert: the cannon folds back
    t += ["swap 9 3 854 arm 50 10"]
    for f in range(2, 17):
        t.append("move %d 3 %d %d" % (f, 68 - min(f, 9) * 2, min(f, 9)))
    t += bustletron_pose(883, 24, fx=(807, 20, -30, "1", "1"))  # die: sparks, cracks, falls apart in smoke
    for f in range(2, 11):
        t += ["move %d 2 %d 0" % (f, 5 if f % 2 else -5), "move %d 4 %d %d" % (f, (f * 41) % 100 - 50, (f * 29) % 80 - 60)]
    t += ["swap 11 2 851 body 0 0", "swap 11 4 808 fx 0 -30"]
    for f in range(12, 25):
        g = f - 11
        t += ["move %d 2 %d %d" % (f, 2 * g, 3 * g), "move %d 3 %d %d" % (f, 50 + 8 * g, 10 + 10 * g),
              "move %d 1 %d 70" % (f, -6 * g), "move %d 4 0 %d %.2f %.2f" % (f, -30 - 5 * g, 1 + 0.1 * g, 1 + 0.1 * g)]
    labels = ["idle", "run", "reverse", "turn", "jump", "rev", "revdash", "spintop", "transform", "gunidle",
              "gunturn", "recoil", "revert", "die"]
    t += boss_art.state_poses_clip(890, labels, 870, ["place 2 809 muzzle 188 0"])
    # The wheel entity: its tyre in "guy" (turning while it runs), "spineroot" at the top.
    t += ["clip 891 1", "place 1 861 tyre 0 0", "place 2 809 spineroot 0 -72"]
    t += ["clip 892 8", "place 1 861 tyre 0 0", "place 2 809 spineroot 0 -72"]
    for f in range(2, 9):
        t.append("swap %d 1 %d tyre 0 0" % (f, 862 if f % 2 == 0 else 861))
    t += ["clip 893 6", "place 1 861 tyre 0 0", "place 2 809 spineroot 0 -72"]
    for f, dy in zip(range(2, 7), [6, 10, 6, 2, 0]):
        t.append("move %d 1 0 %d 1.05 %.2f" % (f, dy, 1.0 - dy / 100.0))
    t += ["clip 894 3", "label 1 idle", "label 2 run", "label 3 stop", "place 1 891 guy 0 0",
          "swap 2 1 892 guy 0 0", "swap 3 1 893 guy 0 0"]
    t += ["clip 895 1", "place 1 859 ring 0 0", "clip 896 1", "place 1 860 plate 0 0"]
    t += ["", "export bustletron 890", "export bustletronwheel 894", "export bustletron.segment 895",
          "export fbi.boss.bustletron.back 896"]
    return t


def main():
    body = (boss_art.mesh_lines(megabot_meshes() + bustletron_meshes()) + ["shape 809 2 0x00000000", ""] +
            megabot_clips() + [""] + bustletron_clips())
    boss_art.write_anim(TEXT, "mechanical bosses'", "bosses_mech_art.py", body)


if __name__ == "__main__":
    main()
