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

Pixels, 96 to the world unit, y downward; the origin is the torso's centre,
the feet at y = 150. It faces right.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "bosses_mech.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "fbi"))
import flybot_art  # noqa: E402  (the shared mesh writer)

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
        t.append("place 9 %d fx %d %d %s %s" % fx)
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
    t += ["clip 830 %d" % len(labels)]
    for i, name in enumerate(labels):
        t.append("label %d %s" % (i + 1, name))
    t += ["place 1 820 guy 0 0", "place 2 809 muzzle 214 10"]
    for i in range(1, len(labels)):
        t.append("swap %d 1 %d guy 0 0" % (i + 1, 820 + i))
    t += ["", "export megabot 830"]
    return t


def main():
    header = [
        "# The mechanical bosses' animation file anim/bosses_mech/bosses_mech.vxa,",
        "# written by bosses_mech_art.py (edit the drawing there), then by kyanim:",
        "#   kyanim data/anim/bosses_mech/bosses_mech.anim.txt data/anim/bosses_mech/bosses_mech.vxa",
        "# (the format is described in data/anim/ui/ui.anim.txt).",
        "",
    ]
    body = flybot_art.mesh_lines(megabot_meshes()) + ["shape 809 2 0x00000000", ""] + megabot_clips()
    with open(TEXT, "w") as handle:
        handle.write("\n".join(header + body) + "\n")


if __name__ == "__main__":
    main()
