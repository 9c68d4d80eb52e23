#!/usr/bin/env python3
"""Writes the robots' drawings into robots.anim.txt (between the markers of
each robot): the exported clips "frogbot", "digestor" and "spiderbot".

    python3 data/anim/robots/robots_art.py      # then kyanim as robots.anim.txt says

Pixels, y downward, 96 pixels to the world unit; each robot's origin is the
centre of its body circle and it faces right (the game mirrors it).

The frog bot is a squat olive-green metal frog with two big round eye lenses
on top, a gun barrel for a mouth and a folded spring leg behind: about a unit
wide. Its clip's labels are its states' poses; each swaps in the child "guy"
that plays the pose: "idle" (breathing), "run" (short hops), "turn" (the body
squeezing through to face the other way), "jump" (a crouch, 13 frames of the
legs stretched out while it rises, then the tuck for the landing), "melee"
(a lunge; its "attack" frame is the bite), "die" (sparks, the lenses go dark,
it slumps), "tumble1"/"tumble2"/"tumble3" (thrown, sliding, spinning the other
way), "faceplant" (nose down, then it pushes itself up), "landing1" (upside
down over an alien's head), "fbialien" (ridden: an eight-frame hop loop),
"hit" (on fire, flailing) and "frozen" (iced over).

The digestor is a small round purple creature, a big stomach with a wide
toothy mouth on short legs: "idle", "run", "jump" (mouth open, legs tucked)
and "ride" (wrapped over a head, mouth clamped, legs hanging).

The spider bot is a low black dome with a red eye and eight thin legs, a
pickup's glow around it: "spawn" (legs folded), "run" and "run2" (legs
scuttling, the eye on the left or the right side), "jump" (legs spread). Its
"guy" holds the child "pickupbodyglow"; the root holds "pickupglow".
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "robots.anim.txt")

EDGE = "0x1B2118FF"
FROG, FROG_DARK, FROG_BELLY = "0x6B8E23FF", "0x4B6319FF", "0xC5D68AFF"
LENS, LENS_DARK, LENS_SHINE = "0xFFD54FFF", "0x4E4A2EFF", "0xFFFDE7FF"
METAL = "0x78828AFF"
SPARK = "0xFFF59DFF"
FLAME, FLAME_CORE = "0xFF7043E0", "0xFFE082F0"
ICE = "0xB3E5FCA0"
GUT, GUT_DARK, GUT_SPOT = "0x8E44ADFF", "0x5B2C6FFF", "0xD7A9E8FF"
TOOTH, MOUTH = "0xFAFAFAFF", "0x2A0E33FF"
SPIDER, SPIDER_EDGE = "0x263238FF", "0x0D1417FF"
RED, RED_SHINE = "0xFF1744FF", "0xFF8A80FF"
GLOW = "0x69F0AE60"


def mesh_lines(meshes):
    text = []
    for head, parts in meshes:
        text.append(head)
        text.extend(parts)
        text.append("end")
    return text


def replace_block(text, begin, end, lines):
    block = "\n".join([begin] + lines + [end]) + "\n"
    pattern = re.compile(re.escape(begin) + ".*?" + re.escape(end) + "\n", re.S)
    if pattern.search(text):
        return pattern.sub(lambda _: block, text)
    return text.rstrip("\n") + "\n\n" + block


# --- the frog bot ------------------------------------------------------------------------

def frog_body(lens, legs):
    """The frog facing right: the back leg folded (legs 0) or stretched out
    behind it (legs 1), the belly, the gun mouth and the two eye lenses."""
    parts = []
    if legs:
        parts.append("bar -30 18 -70 40 12 %s" % FROG_DARK)
        parts.append("bar -70 40 -88 44 8 %s" % METAL)
        parts.append("bar 20 24 40 46 8 %s" % FROG_DARK)
    else:
        parts.append("ellipse -30 26 22 18 %s %s 3" % (FROG_DARK, EDGE))
        parts.append("bar -44 40 -14 46 8 %s" % METAL)
        parts.append("bar 22 26 28 46 8 %s" % FROG_DARK)
    parts += [
        "ellipse 0 10 48 32 %s %s 4" % (FROG, EDGE),
        "ellipse 8 22 30 14 %s" % FROG_BELLY,
        "rect 36 4 22 10 %s %s 2" % (METAL, EDGE),
        "ellipse -8 -22 14 14 %s %s 3" % (lens, EDGE),
        "ellipse 18 -22 14 14 %s %s 3" % (lens, EDGE),
    ]
    if lens == LENS:
        parts += ["ellipse -4 -26 4 4 %s" % LENS_SHINE, "ellipse 22 -26 4 4 %s" % LENS_SHINE]
    return parts


def frog_meshes():
    out = [
        ("mesh 100", frog_body(LENS, 0)),
        ("mesh 101", frog_body(LENS, 1)),
        ("mesh 102", frog_body(LENS_DARK, 0)),
        ("mesh 103", ["poly %s - 0 0 0 -8 4 0 -10 8 4" % SPARK]),
        ("mesh 104", ["poly %s - 0 -30 20 -10 -40 0 -10 10 -50 30 20" % FLAME,
                      "poly %s - 0 -16 20 0 -16 16 20" % FLAME_CORE]),
        ("mesh 105", ["rect -54 -40 108 90 %s %s 2" % (ICE, "0xE1F5FEFF")]),
    ]
    return mesh_lines(out)


def frog_clips():
    t = []

    def pose(clip, frames, steps):
        """A pose clip: the body (depth 1) moved frame by frame."""
        t.append("clip %d %d" % (clip, frames))
        for line in steps:
            t.append(line)

    # 110 idle: breathing, 8 frames.
    pose(110, 8, ["place 1 100 body 0 0"] +
         ["move %d 1 0 %d 1 %.2f" % (f, 1 if f in (3, 4, 5) else 0, 0.97 if f in (3, 4, 5) else 1) for f in range(2, 9)])
    # 111 run: short hops, 8 frames.
    hop = [0, -6, -12, -14, -12, -6, 0, 0]
    pose(111, 8, ["place 1 100 body 0 0"] +
         ["move %d 1 0 %d" % (f, hop[f - 1]) for f in range(2, 9)] + ["swap 3 1 101 body 0 -12", "swap 6 1 100 body 0 -6"])
    # 112 turn: squeezes through to face the other way, 6 frames.
    pose(112, 6, ["place 1 100 body 0 0"] +
         ["move %d 1 0 0 %.2f 1" % (f, s) for f, s in zip(range(2, 7), (0.7, 0.35, 0.1, -0.35, -0.7))])
    # 113 jump: crouch (1-3), stretched while rising (4-13), tucked (14-20).
    pose(113, 20, ["place 1 100 body 0 0", "move 2 1 0 4 1.05 0.9", "move 3 1 0 6 1.1 0.85",
                   "swap 4 1 101 body 0 -4"] +
         ["move %d 1 0 -4 0.95 1.08" % f for f in range(5, 14)] + ["swap 14 1 100 body 0 0"] +
         ["move %d 1 0 0" % f for f in range(15, 21)])
    # 114 melee: a lunge forward, the bite on frame 5.
    pose(114, 9, ["label 5 attack", "place 1 100 body 0 0"] +
         ["move %d 1 %d 0" % (f, x) for f, x in zip(range(2, 10), (4, 10, 18, 24, 18, 10, 4, 0))])
    # 115 die: sparks, the lenses go dark, it slumps flat.
    pose(115, 12, ["place 1 100 body 0 0", "place 2 103 spark 20 -30", "swap 4 1 102 body 0 0"] +
         ["move %d 2 %d %d" % (f, 20 + 4 * f, -30 - 5 * f) for f in range(2, 8)] +
         ["move %d 1 0 %d 1 %.2f" % (f, 2 * (f - 7), 1 - 0.06 * (f - 7)) for f in range(8, 13)])
    # 116-118 tumbles: thrown (spinning forward), sliding, spinning back.
    spin = [(1, 1), (0.4, 1), (-1, 1), (-1, -1), (-0.4, -1), (1, -1)]
    pose(116, 6, ["place 1 100 body 0 0"] + ["move %d 1 0 0 %.2f %.2f" % (f, sx, sy) for f, (sx, sy) in enumerate(spin[1:], 2)])
    pose(117, 6, ["place 1 100 body 0 10 1 0.8"] + ["move %d 1 %d 10 1 0.8" % (f, -2 * f) for f in range(2, 7)])
    pose(118, 6, ["place 1 100 body 0 0"] + ["move %d 1 0 0 %.2f %.2f" % (f, sx, -sy) for f, (sx, sy) in enumerate(spin[1:], 2)])
    # 119 faceplant: nose in the ground, then it pushes itself back up.
    pose(119, 14, ["place 1 102 body 8 14 0.9 -0.7"] + ["move %d 1 8 14 0.9 -0.7" % f for f in range(2, 9)] +
         ["swap 9 1 100 body 0 8 1 0.7"] + ["move %d 1 0 %d 1 %.2f" % (f, 22 - 2 * f, 0.3 + 0.05 * f) for f in range(10, 15)])
    # 120 landing1: upside down over an alien's head.
    pose(120, 4, ["place 1 100 body 0 0 1 -1"] + ["move %d 1 %d 0 1 -1" % (f, (f % 2) * 2) for f in range(2, 5)])
    # 121 fbialien: ridden, an eight-frame hop loop (each loop is one small hop).
    pose(121, 8, ["place 1 101 body 0 0"] + ["move %d 1 0 %d" % (f, -3 * min(f - 1, 9 - f)) for f in range(2, 9)])
    # 122 hit: on fire, flailing.
    pose(122, 8, ["place 1 100 body 0 0", "place 2 104 flames 0 -10"] +
         ["move %d 1 %d 0" % (f, 4 if f % 2 else -4) for f in range(2, 9)] +
         ["move %d 2 0 -10 %.2f 1.1" % (f, 0.9 if f % 2 else 1.1) for f in range(2, 9)])
    # 123 frozen: iced over.
    pose(123, 1, ["place 1 100 body 0 0", "place 2 105 ice 0 0"])

    # 129 the frog bot: one frame per label, "guy" swapped to the pose.
    labels = [("idle", 110), ("run", 111), ("turn", 112), ("jump", 113), ("melee", 114), ("die", 115),
              ("tumble1", 116), ("tumble2", 117), ("tumble3", 118), ("faceplant", 119), ("landing1", 120),
              ("fbialien", 121), ("hit", 122), ("frozen", 123)]
    t.append("clip 129 %d" % len(labels))
    for frame, (label, _) in enumerate(labels, 1):
        t.append("label %d %s" % (frame, label))
    t.append("place 1 110 guy 0 0")
    for frame, (_, clip) in enumerate(labels[1:], 2):
        t.append("swap %d 1 %d guy 0 0" % (frame, clip))
    t.append("")
    t.append("export frogbot 129")
    return t


# --- the digestor -------------------------------------------------------------------------

def digestor_body(mouth_open, legs_down):
    parts = []
    if legs_down:
        parts += ["bar -14 20 -18 44 6 %s" % GUT_DARK, "bar 14 20 18 44 6 %s" % GUT_DARK]
    else:
        parts += ["bar -14 20 -22 32 6 %s" % GUT_DARK, "bar 14 20 22 32 6 %s" % GUT_DARK]
    parts += [
        "ellipse 0 0 32 28 %s %s 3" % (GUT, EDGE),
        "ellipse -12 -10 6 5 %s" % GUT_SPOT,
        "ellipse 6 -16 4 3 %s" % GUT_SPOT,
        "ellipse 12 -6 6 6 %s %s 2" % (TOOTH, EDGE),
        "ellipse 14 -6 3 3 %s" % MOUTH,
    ]
    if mouth_open:
        parts += ["ellipse 14 10 16 10 %s" % MOUTH,
                  "poly %s - 0 2 4 6 10 10 4" % TOOTH, "poly %s - 0 12 4 16 10 20 4" % TOOTH,
                  "poly %s - 0 6 16 10 10 14 16" % TOOTH]
    else:
        parts += ["bar 0 10 28 10 3 %s" % MOUTH, "poly %s - 0 4 10 7 14 10 10" % TOOTH,
                  "poly %s - 0 14 10 17 14 20 10" % TOOTH]
    return parts


def digestor_meshes():
    out = [
        ("mesh 200", digestor_body(False, True)),
        ("mesh 201", digestor_body(True, False)),
        # riding: wrapped over a head, mouth clamped, legs hanging.
        ("mesh 202", ["bar -26 10 -30 40 6 %s" % GUT_DARK, "bar 26 10 30 40 6 %s" % GUT_DARK,
                      "ellipse 0 0 38 22 %s %s 3" % (GUT, EDGE), "ellipse -14 -8 6 5 %s" % GUT_SPOT,
                      "bar -30 16 30 16 4 %s" % MOUTH, "poly %s - 0 -20 16 -16 22 -12 16" % TOOTH,
                      "poly %s - 0 12 16 16 22 20 16" % TOOTH, "ellipse 16 -8 6 6 %s %s 2" % (TOOTH, EDGE)]),
    ]
    return mesh_lines(out)


def digestor_clips():
    t = []
    t += ["clip 210 8", "place 1 200 body 0 0"] + ["move %d 1 0 0 1 %.2f" % (f, 0.94 if f in (4, 5) else 1) for f in range(2, 9)]
    t += ["clip 211 6", "place 1 200 body 0 0"] + ["move %d 1 0 %d" % (f, -4 if f % 2 else 0) for f in range(2, 7)]
    t += ["clip 212 20", "place 1 200 body 0 2 1.05 0.9", "swap 3 1 201 body 0 -2"] + \
         ["move %d 1 0 -2 0.95 1.05" % f for f in range(4, 14)] + ["swap 14 1 200 body 0 0"]
    t += ["clip 213 8", "place 1 202 body 0 0"] + ["move %d 1 %d 0 1 %.2f" % (f, (f % 3) - 1, 0.96 if f % 2 else 1) for f in range(2, 9)]
    labels = [("idle", 210), ("run", 211), ("jump", 212), ("ride", 213)]
    t.append("clip 219 %d" % len(labels))
    for frame, (label, _) in enumerate(labels, 1):
        t.append("label %d %s" % (frame, label))
    t.append("place 1 210 guy 0 0")
    for frame, (_, clip) in enumerate(labels[1:], 2):
        t.append("swap %d 1 %d guy 0 0" % (frame, clip))
    t += ["", "export digestor 219"]
    return t


# --- the spider bot --------------------------------------------------------------------------

def spider_body(eye_x, phase, spread):
    parts = []
    for i, base in enumerate((-18, -6, 6, 18)):
        lift = (4 if (i + phase) % 2 else -4) if spread == 0 else 0
        reach = 12 if spread else 0
        parts.append("bar %d 0 %d %d 3 %s" % (base, base - 12 - reach, -10 + lift - reach // 2, SPIDER_EDGE))
        parts.append("bar %d %d %d 20 3 %s" % (base - 12 - reach, -10 + lift - reach // 2, base - 16 - reach, SPIDER_EDGE))
        parts.append("bar %d 0 %d %d 3 %s" % (base, base + 12 + reach, -8 - lift - reach // 2, SPIDER_EDGE))
        parts.append("bar %d %d %d 20 3 %s" % (base + 12 + reach, -8 - lift - reach // 2, base + 16 + reach, SPIDER_EDGE))
    parts += ["ellipse 0 0 26 16 %s %s 3" % (SPIDER, SPIDER_EDGE),
              "ellipse %d -4 6 6 %s" % (eye_x, RED), "ellipse %d -6 2 2 %s" % (eye_x - 1, RED_SHINE)]
    return parts


def spider_meshes():
    out = [
        ("mesh 300", spider_body(14, 0, 0)),
        ("mesh 301", spider_body(14, 1, 0)),
        ("mesh 302", spider_body(-14, 0, 0)),
        ("mesh 303", spider_body(-14, 1, 0)),
        ("mesh 304", spider_body(14, 0, 1)),
        ("mesh 305", ["ellipse 0 0 30 20 %s" % SPIDER, "ellipse 14 -4 6 6 %s" % RED]),
        ("mesh 306", ["ellipse 0 0 40 28 %s" % GLOW]),
    ]
    return mesh_lines(out)


def spider_clips():
    # 309 the pickup glow as a clip, so the states can show and hide it.
    t = ["clip 309 1", "place 1 306 glow 0 0"]
    # 310/311 runs with the eye right (towards +x: "run2") and left ("run"):
    # 4 frames the running state steps by hand; the body glow on depth 2.
    for clip, a, b in ((310, 302, 303), (311, 300, 301)):
        t += ["clip %d 4" % clip, "place 1 %d body 0 0" % a, "place 2 309 pickupbodyglow 0 0",
              "swap 2 1 %d body 0 -2" % b, "swap 3 1 %d body 0 0" % a, "swap 4 1 %d body 0 -2" % b]
    t += ["clip 312 6", "place 1 304 body 0 0", "place 2 309 pickupbodyglow 0 0"] + \
         ["move %d 1 0 0 1 %.2f" % (f, 1.1 if f < 4 else 0.95) for f in range(2, 7)]
    t += ["clip 313 1", "place 1 305 body 0 6", "place 2 309 pickupbodyglow 0 0"]
    labels = [("spawn", 313), ("run", 310), ("run2", 311), ("jump", 312)]
    t.append("clip 319 %d" % len(labels))
    for frame, (label, _) in enumerate(labels, 1):
        t.append("label %d %s" % (frame, label))
    t += ["place 1 313 guy 0 0", "place 2 309 pickupglow 0 0 1.4 1.4"]
    for frame, (_, clip) in enumerate(labels[1:], 2):
        t.append("swap %d 1 %d guy 0 0" % (frame, clip))
    t += ["", "export spiderbot 319"]
    return t


def main():
    with open(TEXT) as handle:
        text = handle.read()
    for name, lines in (("frogbot", frog_meshes() + frog_clips()),
                        ("digestor", digestor_meshes() + digestor_clips()),
                        ("spiderbot", spider_meshes() + spider_clips())):
        begin = "# --- %s (written by robots_art.py; edit the drawing there) ---" % name
        end = "# --- end of %s ---" % name
        text = replace_block(text, begin, end, lines)
    with open(TEXT, "w") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
