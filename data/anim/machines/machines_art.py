#!/usr/bin/env python3
"""Writes machines.anim.txt, the drawings of the machine enemies, then
kyanim turns it into machines.vxa:

    python3 data/anim/machines/machines_art.py
    kyanim data/anim/machines/machines.anim.txt data/anim/machines/machines.vxa

The turret ("turret") is a grey gun turret bolted to a yellow-and-black
striped base: a round housing with a red sensor eye and a long barrel. The
states play the labels of its clip, each of which swaps the body child
"guy" for the pose's own animation: "idle" (the housing scanning up and
down, looping), "shoot" (recoil with a muzzle flash), "die" (the housing
slumps, a burst, then smoke), "turn" (the housing squashed through its
middle as it swings round), "landing2" (a jolt down) and "recover" (back
up), and "melee" (the barrel jabs; its "attack" frame is the blow). Inside
every pose the housing is the child "head" whose child "eyes" blinks
(frame 1 dark, frame 2 lit). Pixels, y downward, 96 to the world unit; the
origin is at the base's foot, the barrel points right (the art faces right).

The hunter ("hunter") is a dark purple flying drone shaped like an
arrowhead, with a red slit eye, two swept fins and a violet thruster glow
at its tail; its origin is at its centre and it points right. Its labels:
"idle" (hovering, the thruster flickering, looping), "turn" (squashed
through its middle as it swings round, stopping on its last frame),
"landing1" (falling, sparking) and "die" (a burst, then smoke).

The inchworm ("inchworm") is a green armoured grub's head with a yellow
eye and mandibles, pointing right, origin at its centre; labels "idle"
(mandibles working, looping), "turn" (squashed through its middle, holding
its last frame) and "die" (the eye goes dark, the head sags). Its body
segments are the separate clip "inchworm_segment": frame 1 alive, frame 2
dead (grey), each with a child "anim" (its ridges rippling, 6 frames).

The bombard's strikes are drawn with three clips, origin at the aimed
point. "bombard_reticle", the lead reticle, is a red target ring with four
inward ticks and a centre dot that pulses (8 frames, looping);
"bombard_auxreticle", each further reticle, is a smaller orange ring with a
cross (8 frames, looping). "bombard_bracket", an aim bracket, is a dashed
red guide line 96 pixels long from its origin along +x (one world unit at
x scale 1, so the bombard stretches it down the shot's line): frame 1 is
the steady line it holds on, frames 2-6 a white flash that fades as the
shot lands.

The intel drone ("intel_drone"), the thing the players collect when they
gather intel, is a small grey-blue flying pod with two rotor arms whose
blades blur as they spin, a green light that blinks on its nose and a
yellow intel case slung under it; origin at its centre (8 frames,
looping).

The lightning rod's bolt ("lightning_arc") is drawn segment by segment
from the child "segment": each of its 4 frames is one jagged stroke of
bright blue-white lightning with a pale core, starting at the origin and
ending at its child "point" (between 26 and 34 pixels along +x, a little
above or below), where the next segment of the bolt is joined on.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fbi"))
import flybot_art  # noqa: E402  (the shared mesh writer)

TEXT = os.path.join(HERE, "machines.anim.txt")

STEEL, STEEL_EDGE = "0x78848CFF", "0x263238FF"
DARK = "0x37474FFF"
STRIPE_Y, STRIPE_K = "0xFBC02DFF", "0x212121FF"
EYE_LIT, EYE_DARK = "0xFF1744FF", "0x4A0E16FF"
FLASH, FLASH_CORE = "0xFFB300E0", "0xFFF59DFF"
BURST = "0xFF6F00E0"
SMOKE = "0x3A3A3AC0"


def meshes():
    out = []
    # 800 the base: a striped plinth with a post.
    base = ["rect -44 -24 88 24 %s %s 3" % (STRIPE_Y, STRIPE_K)]
    for x in (-36, -12, 12):
        base.append("poly %s - 0 %d -24 %d -24 %d 0 %d 0" % (STRIPE_K, x, x + 12, x + 4, x - 8))
    base.append("rect -10 -44 20 22 %s %s 2" % (DARK, STEEL_EDGE))
    out.append(("mesh 800", base))
    # 801 the housing with its barrel (pointing right), centred on its pivot.
    out.append(("mesh 801", [
        "rect 10 -8 58 16 %s %s 3" % (DARK, STEEL_EDGE),
        "rect 62 -11 10 22 %s %s 2" % (STEEL, STEEL_EDGE),
        "ellipse 0 0 32 28 %s %s 4" % (STEEL, STEEL_EDGE),
        "bar -24 10 24 10 3 %s" % STEEL_EDGE,
    ]))
    # 802 the eye lit, 803 dark.
    out.append(("mesh 802", ["ellipse 0 0 8 8 %s %s 2" % (EYE_LIT, STEEL_EDGE), "ellipse -2 -2 3 3 0xFFCDD2FF"]))
    out.append(("mesh 803", ["ellipse 0 0 8 8 %s %s 2" % (EYE_DARK, STEEL_EDGE)]))
    # 804 the muzzle flash, 805 a burst, 806 a smoke puff.
    out.append(("mesh 804", ["poly %s - 0 0 -14 34 0 0 14 -6 0" % FLASH,
                             "ellipse 6 0 9 7 %s" % FLASH_CORE]))
    out.append(("mesh 805", ["ellipse 0 0 44 44 %s" % BURST, "ellipse 0 0 24 24 %s" % FLASH_CORE]))
    out.append(("mesh 806", ["ellipse 0 0 16 13 %s" % SMOKE]))
    return flybot_art.mesh_lines(out) + hunter_meshes() + worm_meshes() + bombard_meshes() + drone_meshes() + arc_meshes()


HULL, HULL_EDGE = "0x4A2C6BFF", "0x1C0F2BFF"
FIN = "0x6E45A0FF"
GLOW, GLOW_CORE = "0xB388FFC0", "0xEDE7F6FF"
SPARK = "0xFFF59DFF"


def hunter_meshes():
    out = []
    # 820 the hull: an arrowhead pointing right with two swept fins.
    out.append(("mesh 820", [
        "poly %s %s 2 -30 -24 -14 -30 0 -14" % (FIN, HULL_EDGE),
        "poly %s %s 2 -30 24 -14 30 0 14" % (FIN, HULL_EDGE),
        "poly %s %s 3 -34 -14 30 -4 40 0 30 4 -34 14" % (HULL, HULL_EDGE),
        "rect 4 -4 22 5 %s" % EYE_LIT,
        "rect 8 -3 8 2 0xFFCDD2FF",
    ]))
    # 821 the thruster glow, 822 a spark.
    out.append(("mesh 821", ["ellipse 0 0 12 8 %s" % GLOW, "ellipse 2 0 5 4 %s" % GLOW_CORE]))
    out.append(("mesh 822", ["poly %s - 0 0 -8 4 0 0 8 -4 0" % SPARK]))
    return flybot_art.mesh_lines(out)


def hunter_clips():
    t = []
    # 830 idle: the hull bobs a little, the glow flickers (8 frames, loops).
    t += ["clip 830 8", "place 1 820 hull 0 0", "place 2 821 glow -40 0"]
    for f in range(2, 9):
        t.append("move %d 1 0 %d" % (f, [0, -1, -2, -2, -1, 0, 1, 1][f - 1]))
        k = 1.0 if f % 2 else 0.6
        t.append("move %d 2 -40 0 %.1f %.1f" % (f, k, k))
    # 831 turn: squashed through its middle and back (6 frames).
    t += ["clip 831 6", "place 1 820 hull 0 0"]
    for f, k in zip(range(2, 7), (0.6, 0.15, -0.15, -0.6, -1)):
        t.append("move %d 1 0 0 %.2f 1" % (f, k))
    # 832 falling: tipped nose down, sparks (8 frames, loops).
    t += ["clip 832 8", "place 1 820 hull 0 0 1 0.8", "place 2 822 spark -20 -10"]
    for f in range(2, 9):
        t.append("move %d 2 %d %d" % (f, -20 - 3 * f, -10 - 4 * f))
    # 833 the blast: a burst, then smoke (12 frames).
    t += ["clip 833 12", "place 1 805 burst 0 0 0.3 0.3"]
    for f in range(2, 7):
        k = 0.3 + 0.2 * (f - 1)
        t.append("move %d 1 0 0 %.2f %.2f" % (f, k, k))
    t.append("swap 7 1 806 smoke 0 0")
    for f in range(8, 13):
        k = f - 7
        t.append("move %d 1 %d %d %.2f %.2f" % (f, k, -6 * k, 1 + 0.15 * k, 1 + 0.15 * k))
    # 839 the hunter: "guy" swapped per label.
    t += ["clip 839 4", "label 1 idle", "label 2 turn", "label 3 landing1", "label 4 die",
          "place 1 830 guy 0 0"]
    for f, c in zip(range(2, 5), (831, 832, 833)):
        t.append("swap %d 1 %d guy 0 0" % (f, c))
    t.append("")
    t.append("export hunter 839")
    return t


WORM, WORM_EDGE = "0x43A047FF", "0x1B5E20FF"
WORM_DARK = "0x2E7D32FF"
WORM_EYE = "0xFFEB3BFF"
DEAD, DEAD_EDGE = "0x8D8D8DFF", "0x424242FF"


def worm_meshes():
    out = []
    # 840 the head, 841 the head dead.
    for mid, fill, edge, eye in ((840, WORM, WORM_EDGE, WORM_EYE), (841, DEAD, DEAD_EDGE, "0x616161FF")):
        out.append(("mesh %d" % mid, [
            "ellipse 0 0 34 28 %s %s 4" % (fill, edge),
            "ellipse 12 -8 8 8 %s %s 2" % (eye, edge),
            "bar -20 -18 -20 18 4 %s" % edge,
        ]))
    # 842 a mandible.
    out.append(("mesh 842", ["poly %s %s 2 0 -4 18 -2 22 6 0 4" % (WORM_DARK, WORM_EDGE)]))
    # 843 a segment alive, 844 dead; 845 a ridge.
    out.append(("mesh 843", ["ellipse 0 0 26 22 %s %s 4" % (WORM, WORM_EDGE)]))
    out.append(("mesh 844", ["ellipse 0 0 26 22 %s %s 4" % (DEAD, DEAD_EDGE)]))
    out.append(("mesh 845", ["bar 0 -18 0 18 4 %s" % WORM_DARK]))
    return flybot_art.mesh_lines(out)


def worm_clips():
    t = []
    # 850 idle: the mandibles open and close (6 frames, loops).
    t += ["clip 850 6", "place 1 840 head 0 0", "place 2 842 jawtop 24 -8", "place 3 842 jawbottom 24 8 1 -1"]
    for f, y in zip(range(2, 7), (-10, -12, -10, -8, -7)):
        t.append("move %d 2 24 %d" % (f, y))
        t.append("move %d 3 24 %d 1 -1" % (f, -y))
    # 851 turn: squashed through its middle and back (6 frames).
    t += ["clip 851 6", "place 1 840 head 0 0"]
    for f, k in zip(range(2, 7), (0.6, 0.15, -0.15, -0.6, -1)):
        t.append("move %d 1 0 0 %.2f 1" % (f, k))
    # 852 die: the eye darkens and the head sags (6 frames).
    t += ["clip 852 6", "place 1 841 head 0 0"]
    for f in range(2, 7):
        t.append("move %d 1 0 %d 1 %.2f" % (f, 2 * f, 1 - 0.04 * f))
    # 859 the inchworm's head: "guy" swapped per label.
    t += ["clip 859 3", "label 1 idle", "label 2 turn", "label 3 die", "place 1 850 guy 0 0",
          "swap 2 1 851 guy 0 0", "swap 3 1 852 guy 0 0"]
    # 853 the ridges rippling (6 frames, loops).
    t += ["clip 853 6", "place 1 845 ridge -8 0", "place 2 845 ridge2 8 0"]
    for f in range(2, 7):
        k = [1, 0.8, 0.6, 0.8, 1, 1.1][f - 1]
        t.append("move %d 1 -8 0 1 %.1f" % (f, k))
        t.append("move %d 2 8 0 1 %.1f" % (f, 1.7 - k))
    # 858 a segment: frame 1 alive, frame 2 dead, the ridges on top.
    t += ["clip 858 2", "place 1 843 body 0 0", "swap 2 1 844 body 0 0", "place 2 853 anim 0 0"]
    t.append("")
    t.append("export inchworm 859")
    t.append("export inchworm_segment 858")
    return t


TARGET, TARGET_EDGE = "0xFF1744FF", "0x5A0010FF"
TARGET_FILL = "0xFF174428"
AUX, AUX_FILL = "0xFF9100FF", "0xFF910020"


def bombard_meshes():
    out = []
    # 860 the lead reticle's ring with four inward ticks, 861 its centre dot.
    ring = ["ellipse 0 0 44 44 %s %s 5" % (TARGET_FILL, TARGET),
            "ellipse 0 0 30 30 0x00000000 %s 2" % TARGET_EDGE]
    for x0, y0, x1, y1 in ((-56, 0, -30, 0), (56, 0, 30, 0), (0, -56, 0, -30), (0, 56, 0, 30)):
        ring.append("bar %d %d %d %d 5 %s" % (x0, y0, x1, y1, TARGET))
    out.append(("mesh 860", ring))
    out.append(("mesh 861", ["ellipse 0 0 7 7 %s %s 2" % (TARGET, TARGET_EDGE)]))
    # 862 a further reticle: a smaller orange ring with a cross.
    out.append(("mesh 862", ["ellipse 0 0 28 28 %s %s 4" % (AUX_FILL, AUX),
                             "bar -14 0 14 0 3 %s" % AUX, "bar 0 -14 0 14 3 %s" % AUX]))
    # 863 the aim bracket: a dashed guide line along +x, 96 pixels; 864 its
    # flash, a bright band over the same length.
    dashes = ["bar %d 0 %d 0 4 %s" % (x, x + 8, TARGET) for x in range(0, 96, 12)]
    dashes.append("poly %s - 0 0 -9 8 0 0 9" % TARGET)
    out.append(("mesh 863", dashes))
    out.append(("mesh 864", ["rect 0 -5 96 10 0xFFFFFFE0", "rect 0 -2 96 4 %s" % TARGET]))
    return flybot_art.mesh_lines(out)


def bombard_clips():
    t = []
    # 870 the lead reticle: the ring turns slowly, the dot pulses (8 frames, loops).
    t += ["clip 870 8", "place 1 860 ring 0 0", "place 2 861 dot 0 0"]
    for f in range(2, 9):
        k = [1, 1.3, 1.6, 1.8, 1.6, 1.3, 1, 0.8][f - 1]
        r = 1 + 0.04 * [0, 1, 2, 3, 2, 1, 0, -1][f - 1]
        t.append("move %d 1 0 0 %.2f %.2f" % (f, r, r))
        t.append("move %d 2 0 0 %.1f %.1f" % (f, k, k))
    # 871 a further reticle: the ring breathes (8 frames, loops).
    t += ["clip 871 8", "place 1 862 ring 0 0"]
    for f in range(2, 9):
        k = 1 + 0.06 * [0, 1, 2, 3, 2, 1, 0, -1][f - 1]
        t.append("move %d 1 0 0 %.2f %.2f" % (f, k, k))
    # 872 the aim bracket: frame 1 the guide line, frames 2-6 the flash fading.
    t += ["clip 872 6", "place 1 863 line 0 0", "swap 2 1 864 line 0 0"]
    for f, k in zip(range(3, 7), (0.8, 0.6, 0.35, 0.1)):
        t.append("move %d 1 0 0 1 %.2f" % (f, k))
    t.append("")
    t.append("export bombard_reticle 870")
    t.append("export bombard_auxreticle 871")
    t.append("export bombard_bracket 872")
    return t


POD, POD_EDGE = "0x5C7A99FF", "0x1E2B3AFF"
CASE, CASE_EDGE = "0xFFC107FF", "0x6D4C00FF"
BLADE = "0xCFD8DCB0"


def drone_meshes():
    out = []
    # 880 the pod with its rotor arms and the intel case slung under it.
    out.append(("mesh 880", [
        "bar -40 -14 40 -14 5 %s" % POD_EDGE,
        "rect -44 -22 10 10 %s %s 2" % (POD, POD_EDGE),
        "rect 34 -22 10 10 %s %s 2" % (POD, POD_EDGE),
        "bar -8 14 -8 24 3 %s" % POD_EDGE, "bar 8 14 8 24 3 %s" % POD_EDGE,
        "rect -16 22 32 18 %s %s 3" % (CASE, CASE_EDGE),
        "rect -4 26 8 4 %s" % CASE_EDGE,
        "ellipse 0 0 24 16 %s %s 3" % (POD, POD_EDGE),
    ]))
    # 881 a rotor blade, 882 the light lit, 883 dark.
    out.append(("mesh 881", ["ellipse 0 0 22 3 %s" % BLADE]))
    out.append(("mesh 882", ["ellipse 0 0 5 5 0x76FF03FF %s 1" % POD_EDGE]))
    out.append(("mesh 883", ["ellipse 0 0 5 5 0x1B5E20FF %s 1" % POD_EDGE]))
    return flybot_art.mesh_lines(out)


def drone_clips():
    t = []
    # 890 the drone: blades spinning (squashed and widened in turn), the pod
    # bobbing, the light blinking every other half (8 frames, loops).
    t += ["clip 890 8", "place 1 880 pod 0 0", "place 2 881 bladeleft -39 -24",
          "place 3 881 bladeright 39 -24", "place 4 882 light 16 -2"]
    for f in range(2, 9):
        k = [1, 0.4, -0.4, -1, -0.4, 0.4, 1, 0.4][f - 1]
        bob = [0, 1, 2, 1, 0, -1, -2, -1][f - 1]
        t.append("move %d 1 0 %d" % (f, bob))
        t.append("move %d 2 -39 %d %.1f 1" % (f, bob - 24, k))
        t.append("move %d 3 39 %d %.1f 1" % (f, bob - 24, -k))
        t.append("move %d 4 16 %d" % (f, bob - 2))
    t.append("swap 5 4 883 light 16 0")
    t.append("")
    t.append("export intel_drone 890")
    return t


BOLT, BOLT_CORE, BOLT_GLOW = "0x80D8FFFF", "0xFFFFFFFF", "0x40C4FF60"
# The four strokes: the corners of each jag, the last corner its end.
BOLT_STROKES = (
    ((0, 0), (9, -5), (17, 3), (28, -2)),
    ((0, 0), (7, 4), (15, -4), (22, 2), (30, 4)),
    ((0, 0), (12, -3), (19, 5), (34, 0)),
    ((0, 0), (6, -6), (14, 0), (20, -7), (26, -5)),
)


def arc_meshes():
    out = []
    # 900-903 the strokes (glow, bolt, core), 904 the end point's mark.
    for i, stroke in enumerate(BOLT_STROKES):
        parts = []
        for width, colour in ((9, BOLT_GLOW), (5, BOLT), (2, BOLT_CORE)):
            for (x0, y0), (x1, y1) in zip(stroke, stroke[1:]):
                parts.append("bar %d %d %d %d %d %s" % (x0, y0, x1, y1, width, colour))
        out.append(("mesh %d" % (900 + i), parts))
    out.append(("mesh 904", ["ellipse 0 0 2 2 %s" % BOLT_CORE]))
    return flybot_art.mesh_lines(out)


def arc_clips():
    t = []
    # 905 a segment: frame k the k-th stroke, "point" at its end.
    first = BOLT_STROKES[0][-1]
    t += ["clip 905 %d" % len(BOLT_STROKES), "place 1 900 bolt 0 0",
          "place 2 904 point %d %d" % first]
    for f in range(2, len(BOLT_STROKES) + 1):
        end = BOLT_STROKES[f - 1][-1]
        t.append("swap %d 1 %d bolt 0 0" % (f, 899 + f))
        t.append("move %d 2 %d %d" % (f, end[0], end[1]))
    # 906 the arc: the segment the rod copies its shapes from.
    t += ["clip 906 1", "place 1 905 segment 0 0"]
    t.append("")
    t.append("export lightning_arc 906")
    return t


def clips():
    t = []
    # 810 eyes: frame 1 dark, frame 2 lit (the states play it: it blinks).
    t += ["clip 810 2", "place 1 803 eye 0 0", "swap 2 1 802 eye 0 0"]
    # 811 the housing ("head") with its eye.
    t += ["clip 811 1", "place 1 801 housing 0 0", "place 2 810 eyes -8 -6"]
    # 812 idle: the housing scans up and down (16 frames, loops).
    t += ["clip 812 16", "place 1 811 head 0 -60"]
    for f in range(2, 17):
        lift = [0, -2, -4, -5, -6, -5, -4, -2, 0, 2, 4, 5, 6, 5, 4, 2][f - 1]
        t.append("move %d 1 0 %d" % (f, -60 + lift))
    # 813 shoot: the flash at the muzzle, the housing kicks back (6 frames).
    t += ["clip 813 6", "place 1 811 head -8 -60", "place 2 804 flash 76 -60"]
    for f, (x, k) in zip(range(2, 7), ((-6, 0.7), (-4, 0.3), (-2, 0.01), (-1, 0.01), (0, 0.01))):
        t.append("move %d 1 %d -60" % (f, x))
        t.append("move %d 2 76 -60 %.2f %.2f" % (f, k, k))
    # 814 die: the housing slumps, a burst, smoke rises (14 frames).
    t += ["clip 814 14", "place 1 811 head 0 -60", "place 2 805 burst 0 -56 0.2 0.2"]
    for f in range(2, 7):
        t.append("move %d 1 %d %d" % (f, -3 * f, -60 + 5 * f))
        k = 0.2 + 0.2 * (f - 1)
        t.append("move %d 2 0 -56 %.2f %.2f" % (f, k, k))
    t.append("swap 7 2 806 smoke 0 -60")
    for f in range(8, 15):
        k = f - 7
        t.append("move %d 2 %d %d %.2f %.2f" % (f, k, -60 - 6 * k, 1 + 0.12 * k, 1 + 0.12 * k))
    # 815 turn: the housing squashed through its middle and back (7 frames).
    t += ["clip 815 7", "place 1 811 head 0 -60"]
    for f, k in zip(range(2, 8), (0.7, 0.35, 0.05, -0.35, -0.7, -1)):
        t.append("move %d 1 0 -60 %.2f 1" % (f, k))
    # 816 landing2: jolted down (4 frames); 817 recover: back up (4 frames).
    t += ["clip 816 4", "place 1 811 head 0 -60"]
    for f, y in zip(range(2, 5), (-54, -50, -48)):
        t.append("move %d 1 0 %d 1.05 0.9" % (f, y))
    t += ["clip 817 4", "place 1 811 head 0 -48 1.05 0.9"]
    for f, y in zip(range(2, 5), (-52, -57, -60)):
        t.append("move %d 1 0 %d" % (f, y))
    # 818 melee: the barrel jabs forward; the blow lands on "attack" (8 frames).
    t += ["clip 818 8", "label 4 attack", "place 1 811 head 0 -60"]
    for f, x in zip(range(2, 9), (-6, -10, 18, 14, 8, 4, 0)):
        t.append("move %d 1 %d -60" % (f, x))
    # 819 the turret: the base, and "guy" swapped per label.
    t += ["clip 819 7",
          "label 1 idle", "label 2 shoot", "label 3 die", "label 4 turn",
          "label 5 landing2", "label 6 recover", "label 7 melee",
          "place 1 800 base 0 0",
          "place 2 812 guy 0 0"]
    for f, c in zip(range(2, 8), (813, 814, 815, 816, 817, 818)):
        t.append("swap %d 2 %d guy 0 0" % (f, c))
    t.append("")
    t.append("export turret 819")
    return t + hunter_clips() + worm_clips() + bombard_clips() + drone_clips() + arc_clips()


HEADER = [
    "# The machine enemies' animation file anim/machines/machines.vxa, written by",
    "# machines_art.py (edit the drawings there), then by kyanim:",
    "#   kyanim data/anim/machines/machines.anim.txt data/anim/machines/machines.vxa",
    "# (the format is described in data/anim/ui/ui.anim.txt).",
    "",
]


def main():
    lines = HEADER + ["# turret: the gun turret (\"turret\" entity)."] + meshes() + clips()
    with open(TEXT, "w") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
