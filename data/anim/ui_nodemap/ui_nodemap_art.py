#!/usr/bin/env python3
"""Writes the node map's drawings into ui_nodemap.anim.txt: the exported clips
"nodemap.area", "nodemap.cityblock", "nodemap.icons", "nodemap.path" and
"dead.miniboss", "nodemap.flag", "nodemap.cinematic", "nodemap.alienscreen", "nodemap.backdrop" (and "nodemap.area.largest", the 16 x 15 grid the benchmarks draw).

    python3 data/anim/ui_nodemap/ui_nodemap_art.py
    kyanim data/anim/ui_nodemap/ui_nodemap.anim.txt data/anim/ui_nodemap/ui_nodemap.vxa

Pixels, y downward, the map's centre at the origin of "nodemap.area".

The map is a city seen from above at night: 8 columns and 5 block rows of
dark asphalt plots ("x%02dy%02d", row 0 at the bottom), the HQ's fortress
("hq") across the top with its name ("vavovizudezez" > "nodemaphqtext"), a row number on a plate left of every row
("row%d" with seven-segment digits "hundreds", "tens", "ones"; the HQ row's
first digit wears a gold "crown", a number above 999 a "+" "indicator"),
and under the start row a green banner with arrows pointing up at it
("pickstart", its text drawn in the child "txt0").

A city block ("nodemap.cityblock") is a cluster of towers on its plot: lit
in blue when not yet visited ("city1"), dark grey once visited ("city0"),
ringed in yellow when a cursor is on it ("city2") and ringed in green with
bright windows when the players may move there ("city3"); the HQ ("hq0" ..
"hq3") is a red-roofed fortress the width of the map, a lockbox ("key0"
.. "key3", the lockbox level's frame "key") a gold safe with a keyhole, the city's
other streets ("market", "avenue", "fortified", "alley", "downtown",
"checkpoint", each 0 .. 3) towers of their own skylines and colours, the bonus
yard ("bonus0" .. "bonus3") a gold star on a lot, "park" a patch of trees, frame 1
an empty lot. Its children: "glow" and "glowp" (soft halos the game fades
toward the HQ and toward the start row), "building" (a roof beacon that
blinks), the path arrows "arrowthrough", "arrowleft", "arrowright",
"arrowup", "arrowup2" .. "arrowup7" (one per column of a wide block),
"selected" (nothing on frame 2, a pulsing yellow cursor ring on the others)
and the player pins "p0" .. "p3" (red, blue, green, yellow).

"nodemap.icons" shows a block's modifiers: "shooters" (a turret), "spinners"
(a saw disc), "bonus" (a gold star), "hazard" (a warning triangle), "boss"
(a skull badge whose "anim" child holds the "miniboss" face: "agent", a
man in black with sunglasses). "nodemap.path" marks the travelled route:
"center" a gold dot, "up", "left" and "right" gold arrows. "dead.miniboss"
is the fallen miniboss's face crossed out in red ("agent"). "nodemap.flag" is
a player's pennant on a pole, waving, in the owner's alien colours.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "ui_nodemap.anim.txt")

COLUMNS, ROWS = 8, 5
PITCH_X, PITCH_Y = 130, 96

ASPHALT, KERB, LANE = "0x262A31FF", "0x474E59FF", "0x5C6470FF"
NIGHT = "0x10131AFF"
TOWER, TOWER_EDGE, WINDOW = "0x3D6FB6FF", "0x1C2F4DFF", "0xFFE9A8FF"
DIM, DIM_EDGE, DIM_WINDOW = "0x4A4D55FF", "0x2B2D33FF", "0x6B6E76FF"
BRIGHT_WINDOW = "0xFFFFFFFF"
YELLOW, GREEN = "0xFFD400FF", "0x39E67AFF"
HQ_WALL, HQ_ROOF, HQ_EDGE = "0x5B616BFF", "0xC0392BFF", "0x22252BFF"
GOLD, GOLD_DARK = "0xF2B418FF", "0x9A6A06FF"
TREE, TREE_DARK = "0x2E8B57FF", "0x1D5C39FF"
RED, BLUE, PIN_GREEN = "0xE53935FF", "0x1E88E5FF", "0x43A047FF"
PLATE, PLATE_EDGE, DIGIT = "0x1B1F27E0", "0x8A94A6FF", "0xE8F1FFFF"
GLOW, GLOWP = "0x4FC3F760", "0xB388FF60"
SKIN, SUIT, SHADES = "0xE0B48CFF", "0x15171BFF", "0x050505FF"

lines = []


def out(*text):
    lines.extend(text)


def mesh(ident, *parts):
    out("mesh %d" % ident, *parts, "end")


# --- shapes ---------------------------------------------------------------------------------

PLOT = 1
mesh(PLOT, "rect -62 -46 124 92 %s %s 3" % (ASPHALT, KERB),
     "bar -54 0 -34 0 3 %s" % LANE, "bar -14 0 6 0 3 %s" % LANE, "bar 26 0 46 0 3 %s" % LANE)

SEGMENTS = {"a": (-8, -14, 8, -14), "b": (8, -14, 8, 0), "c": (8, 0, 8, 14), "d": (-8, 14, 8, 14),
            "e": (-8, 0, -8, 14), "f": (-8, -14, -8, 0), "g": (-8, 0, 8, 0)}
DIGITS = {0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc", 7: "abc",
          8: "abcdefg", 9: "abcdfg"}
DIGIT_MESH = 10  # 10 .. 19: the digits 0 .. 9
for digit, segments in DIGITS.items():
    mesh(DIGIT_MESH + digit, *["bar %d %d %d %d 4 %s" % (SEGMENTS[s] + (DIGIT,)) for s in segments])

ROW_PLATE = 20
mesh(ROW_PLATE, "rect -40 -22 80 44 %s %s 2" % (PLATE, PLATE_EDGE))
CROWN = 21
mesh(CROWN, "poly %s %s 2 -12 4 -14 -10 -6 -3 0 -12 6 -3 14 -10 12 4" % (GOLD, GOLD_DARK),
     "ellipse 0 -13 2 2 %s" % RED)
PLUS = 22
mesh(PLUS, "ellipse 0 0 7 7 %s" % RED, "bar -4 0 4 0 2 %s" % DIGIT, "bar 0 -4 0 4 2 %s" % DIGIT)
HQ_LETTERS = 24
# "HQ" in pink block letters: the map's own HQ name in the first language.
mesh(HQ_LETTERS, *["bar %d %d %d %d 4 %s" % (x1, y1, x2, y2, "0xF362FFFF") for (x1, y1, x2, y2) in
                   [(-22, -10, -22, 10), (-8, -10, -8, 10), (-22, 0, -8, 0),
                    (4, -10, 20, -10), (20, -10, 20, 10), (20, 10, 4, 10), (4, 10, 4, -10), (12, 4, 24, 14)]])
RING_FRAMES = 16
FLAG_CLOTH, FLAG_POLE = 25, 26
# A player's flag: a pennant on a steel pole, planted on a block.
mesh(FLAG_POLE, "rect -2 -44 4 46 %s %s 1" % (PLATE_EDGE, HQ_EDGE), "ellipse 0 -46 4 4 %s" % GOLD)
# The pennant is cut from its owner's colours (the alien palette the game pushes).
out("mesh %d duvev" % FLAG_CLOTH, "poly @0 @3 2 0 0 26 7 0 16", "bar 4 5 12 8 2 @1", "end")
FLAG_FRAMES = 8
BANNER = 23
mesh(BANNER, "rect -190 -20 380 40 %s %s 3" % ("0x1E5E37E8", GREEN),
     "poly %s - 0 -250 10 -235 -10 -220 10" % GREEN, "poly %s - 0 220 10 235 -10 250 10" % GREEN)


def towers(body, edge, window, ring=None, shape=((-44, -30, 26), (-14, -40, 30), (20, -24, 26))):
    parts = []
    if ring is not None:
        parts.append("rect -60 -44 120 88 0x00000000 %s 4" % ring)
    for x, top, w in shape:
        parts.append("rect %d %d %d %d %s %s 2" % (x, top, w, 66 + (top + 30) * -1, body, edge))
        for wy in range(top + 8, 30, 12):
            parts.append("rect %d %d 6 6 %s" % (x + 5, wy, window))
            parts.append("rect %d %d 6 6 %s" % (x + w - 11, wy, window))
    return parts


CITY = 30  # 30 .. 33: visited, unvisited, selected, marked
mesh(CITY + 0, *towers(DIM, DIM_EDGE, DIM_WINDOW))
mesh(CITY + 1, *towers(TOWER, TOWER_EDGE, WINDOW))
mesh(CITY + 2, *towers(TOWER, TOWER_EDGE, WINDOW, YELLOW))
mesh(CITY + 3, *towers(TOWER, TOWER_EDGE, BRIGHT_WINDOW, GREEN))


# The other streets of the city, each its own skyline and colours so that a
# player tells them apart on the map: (frame name, body, edge, lit windows,
# tower layout, an extra mark over the towers or None).
DISTRICTS = [
    ("market", "0xB0683AFF", "0x4D2A14FF", "0xFFE9A8FF", ((-46, -14, 28), (-12, -22, 24), (18, -10, 30)),
     "rect -50 -2 100 6 0xE2B04AFF"),
    ("avenue", "0x3A9A9AFF", "0x15403FFF", "0xFFF3C8FF", ((-48, -40, 18), (-26, -34, 18), (-4, -40, 18),
                                                          (18, -34, 18), (40, -40, 14)), None),
    ("fortified", "0x5E6B4AFF", "0x262C1CFF", "0xFFD27AFF", ((-44, -20, 26), (-14, -26, 30), (20, -20, 26)),
     "rect -54 24 108 8 0x8A2E2AFF"),
    ("alley", "0x4E3D78FF", "0x1E1633FF", "0xC8B8FFFF", ((-48, -36, 20), (-24, -20, 20), (0, -38, 20), (24, -22, 24)),
     None),
    ("downtown", "0x7E8CA8FF", "0x2E3648FF", "0xFFFFFFFF", ((-40, -42, 30), (-6, -44, 26), (24, -36, 22)), None),
    ("checkpoint", "0x3D6FB6FF", "0x1C2F4DFF", "0xFFE9A8FF", ((-44, -30, 26), (20, -24, 26)),
     "rect -16 8 32 10 0xE8ECF4FF 0xC0392BFF 2"),
]
DISTRICT = 70  # 70 + 4 k .. 73 + 4 k: visited, unvisited, selected, marked
for k, (name, body, edge, window, shape, mark) in enumerate(DISTRICTS):
    extra = [] if mark is None else [mark]
    mesh(DISTRICT + 4 * k + 0, *towers(DIM, DIM_EDGE, DIM_WINDOW, None, shape), *extra)
    mesh(DISTRICT + 4 * k + 1, *towers(body, edge, window, None, shape), *extra)
    mesh(DISTRICT + 4 * k + 2, *towers(body, edge, window, YELLOW, shape), *extra)
    mesh(DISTRICT + 4 * k + 3, *towers(body, edge, BRIGHT_WINDOW, GREEN, shape), *extra)


def fortress(wall, roof, ring=None):
    half = COLUMNS * PITCH_X // 2 - 10
    parts = []
    if ring is not None:
        parts.append("rect %d -46 %d 92 0x00000000 %s 4" % (-half - 4, 2 * half + 8, ring))
    parts += ["rect %d -10 %d 50 %s %s 3" % (-half, 2 * half, wall, HQ_EDGE),
              "poly %s %s 2 %d -10 %d -40 %d -40 %d -10" % (roof, HQ_EDGE, -half, -half + 40, half - 40, half)]
    for x in range(-half + 30, half - 20, 80):
        parts.append("rect %d 6 14 20 %s" % (x, WINDOW))
    parts.append("rect -20 10 40 30 %s %s 2" % (HQ_EDGE, GOLD))
    return parts


HQ = 34  # 34 .. 37
mesh(HQ + 0, *fortress(DIM, "0x6D3A35FF"))
mesh(HQ + 1, *fortress(HQ_WALL, HQ_ROOF))
mesh(HQ + 2, *fortress(HQ_WALL, HQ_ROOF, YELLOW))
mesh(HQ + 3, *fortress(HQ_WALL, HQ_ROOF, GREEN))


def safe(metal, ring=None):
    parts = [] if ring is None else ["rect -60 -44 120 88 0x00000000 %s 4" % ring]
    return parts + ["rect -30 -30 60 56 %s %s 3" % (metal, GOLD_DARK), "ellipse 0 -6 8 8 %s" % NIGHT,
                    "bar 0 -2 0 12 5 %s" % NIGHT, "rect -26 26 10 6 %s" % GOLD_DARK,
                    "rect 16 26 10 6 %s" % GOLD_DARK]


LOCKBOX = 38  # 38 .. 41
mesh(LOCKBOX + 0, *safe(DIM))
mesh(LOCKBOX + 1, *safe(GOLD))
mesh(LOCKBOX + 2, *safe(GOLD, YELLOW))
mesh(LOCKBOX + 3, *safe(GOLD, GREEN))
PARK = 42
mesh(PARK, "rect -56 -40 112 80 %s" % TREE_DARK,
     *["ellipse %d %d 14 14 %s %s 2" % (x, y, TREE, TREE_DARK) for x, y in ((-30, -14), (4, 10), (30, -18), (-18, 20))])
LOT = 43
mesh(LOT, "rect -50 -36 100 72 0x35383FFF", "bar -40 -20 40 20 2 %s" % LANE)
GLOW_MESH, GLOWP_MESH = 44, 45
mesh(GLOW_MESH, "ellipse 0 4 72 54 %s" % GLOW)
mesh(GLOWP_MESH, "ellipse 0 10 66 48 %s" % GLOWP)
BEACON_ON, BEACON_OFF = 46, 47
mesh(BEACON_ON, "ellipse 0 0 4 4 %s" % RED, "ellipse 0 0 8 8 0xE5393550")
mesh(BEACON_OFF, "ellipse 0 0 3 3 0x7A1F1DFF")
ARROW_LEFT, ARROW_RIGHT, ARROW_UP, ARROW_THROUGH = 48, 49, 50, 51
mesh(ARROW_LEFT, "poly %s %s 2 -14 0 0 -12 0 12" % (GREEN, NIGHT), "bar 0 0 12 0 8 %s" % GREEN)
mesh(ARROW_RIGHT, "poly %s %s 2 14 0 0 -12 0 12" % (GREEN, NIGHT), "bar -12 0 0 0 8 %s" % GREEN)
mesh(ARROW_UP, "poly %s %s 2 0 -14 -12 0 12 0" % (GREEN, NIGHT), "bar 0 0 0 12 8 %s" % GREEN)
mesh(ARROW_THROUGH, "bar -30 0 30 0 6 %s" % GREEN, "poly %s - 0 -40 0 -30 -8 -30 8" % GREEN,
     "poly %s - 0 40 0 30 -8 30 8" % GREEN)
RING = 52
mesh(RING, "rect -66 -50 132 100 0x00000000 %s 5" % YELLOW)
PIN = 53  # 53 .. 56: red, blue, green, yellow
for i, colour in enumerate((RED, BLUE, PIN_GREEN, YELLOW)):
    mesh(PIN + i, "bar 0 0 0 -16 3 %s" % NIGHT, "poly %s %s 2 0 -30 10 -22 0 -14" % (colour, NIGHT),
         "ellipse 0 0 3 3 %s" % NIGHT, *["bar %d -26 %d -18 2 %s" % (1 + k * 3, 1 + k * 3, DIGIT) for k in range(i + 1)])
TURRET, SAW, STAR, WARNING, SKULL, AGENT, CROSS = 57, 58, 59, 60, 61, 62, 63
BADGE = "ellipse 0 0 15 15 %s %s 2" % (NIGHT, KERB)
mesh(TURRET, BADGE, "rect -8 -2 16 10 %s" % DIM_WINDOW, "ellipse 0 -2 7 6 %s" % TOWER,
     "bar 0 -4 10 -10 3 %s" % DIM_WINDOW)
mesh(SAW, BADGE, "poly %s - 0 0 -11 8 -8 11 0 8 8 0 11 -8 8 -11 0 -8 -8" % DIM_WINDOW, "ellipse 0 0 3 3 %s" % NIGHT)
mesh(STAR, BADGE, "poly %s - 0 0 -11 3 -3 11 -2 5 4 7 11 0 7 -7 11 -5 4 -11 -2 -3 -3" % GOLD)
mesh(WARNING, BADGE, "poly %s %s 1 0 -11 11 8 -11 8" % (YELLOW, NIGHT), "bar 0 -4 0 2 3 %s" % NIGHT,
     "ellipse 0 5 1 1 %s" % NIGHT)
mesh(SKULL, "ellipse 0 0 16 16 %s %s 2" % (RED, NIGHT), "ellipse 0 -2 9 8 %s" % DIGIT,
     "rect -5 4 10 6 %s" % DIGIT, "ellipse -3 -2 2 2 %s" % NIGHT, "ellipse 3 -2 2 2 %s" % NIGHT)
mesh(AGENT, "ellipse 0 6 11 8 %s" % SUIT, "ellipse 0 -3 7 8 %s" % SKIN, "rect -7 -11 14 4 %s" % SUIT,
     "rect -6 -4 12 3 %s" % SHADES, "poly %s - 0 -2 2 2 2 0 8" % DIGIT)
mesh(CROSS, "bar -12 -12 12 12 4 %s" % RED, "bar -12 12 12 -12 4 %s" % RED)
PATH_DOT, PATH_UP, PATH_LEFT, PATH_RIGHT = 64, 65, 66, 67
mesh(PATH_DOT, "ellipse 0 0 7 7 %s %s 2" % (GOLD, GOLD_DARK))
mesh(PATH_UP, "bar 0 40 0 -30 6 %s" % GOLD, "poly %s %s 1 0 -46 -12 -30 12 -30" % (GOLD, GOLD_DARK))
mesh(PATH_LEFT, "bar 50 0 -40 0 6 %s" % GOLD, "poly %s %s 1 -56 0 -40 -12 -40 12" % (GOLD, GOLD_DARK))
mesh(PATH_RIGHT, "bar -50 0 40 0 6 %s" % GOLD, "poly %s %s 1 56 0 40 -12 40 12" % (GOLD, GOLD_DARK))
PULSE_ON, PULSE_OFF = 68, 69
mesh(PULSE_ON, "ellipse 0 0 18 18 0xFFFFFF30")
mesh(PULSE_OFF, "ellipse 0 0 16 16 0xFFFFFF18")

# --- clips ------------------------------------------------------------------------------------

# The game looks children up by name as clips: a drawing it shows, hides or
# fades by name sits in a one-frame clip of its own.
WRAPPED = {}


def wrapped(shape):
    return WRAPPED[shape]


for shape in (PLUS, CROWN, GLOW_MESH, GLOWP_MESH, ARROW_THROUGH, ARROW_LEFT, ARROW_RIGHT, ARROW_UP, PIN, PIN + 1,
              PIN + 2, PIN + 3):
    WRAPPED[shape] = 200 + len(WRAPPED)
    out("clip %d 1" % WRAPPED[shape], "place 1 %d shape 0 0" % shape)


CELL, ROW_DIGIT, ROW_LABEL, PICKSTART, TEXT_SPOT, HQ_SPOT = 100, 101, 102, 103, 104, 105
out("clip %d 1" % CELL, "place 1 %d plot 0 0" % PLOT)
out("clip %d 1" % TEXT_SPOT, "clip %d 1" % HQ_SPOT)
# The HQ's name sits on the fortress: "vavovizudezez" holds "nodemaphqtext",
# whose own lettering the game replaces by the localised name in other languages.
HQ_TEXT, HQ_TEXT_HOLDER = 106, 107
out("clip %d 1" % HQ_TEXT, "place 1 %d letters 0 0" % HQ_LETTERS)
out("clip %d 1" % HQ_TEXT_HOLDER, "place 1 %d nodemaphqtext 0 0" % HQ_TEXT)
# A digit: frames 1 .. 9 the digits 1 .. 9, frame 10 the 0.
out("clip %d 10" % ROW_DIGIT, "place 1 %d digit 0 0" % (DIGIT_MESH + 1))
for frame in range(2, 11):
    out("swap %d 1 %d digit 0 0" % (frame, DIGIT_MESH + frame % 10))
out("place 2 %d indicator 10 -16" % wrapped(PLUS), "place 3 %d crown 0 -26" % wrapped(CROWN))
out("clip %d 1" % ROW_LABEL, "place 1 %d plate 0 0" % ROW_PLATE, "place 2 %d hundreds -20 0" % ROW_DIGIT,
    "place 3 %d tens 0 0" % ROW_DIGIT, "place 4 %d ones 20 0" % ROW_DIGIT)
out("clip %d 1" % PICKSTART, "place 1 %d banner 0 0" % BANNER, "place 2 %d txt0 0 0" % TEXT_SPOT)

def area(ident, columns, rows, export):
    left = -(columns - 1) * PITCH_X // 2
    bottom = (rows - 1) * PITCH_Y // 2 + PITCH_Y // 2
    out("clip %d 1" % ident)
    depth = 1
    for y in range(rows):
        for x in range(columns):
            out("place %d %d x%02dy%02d %d %d" % (depth, CELL, x, y, left + x * PITCH_X, bottom - y * PITCH_Y))
            depth += 1
    out("place %d %d hq 0 %d" % (depth, HQ_SPOT, bottom - rows * PITCH_Y))
    depth += 1
    # The HQ's name stands over the fortress's roof, clear of the block drawn on the area.
    out("place %d %d vavovizudezez 0 %d 1.5 1.5" % (depth, HQ_TEXT_HOLDER, bottom - rows * PITCH_Y - 62))
    depth += 1
    for y in range(rows + 1):
        out("place %d %d row%d %d %d" % (depth, ROW_LABEL, y, left - PITCH_X + 10, bottom - y * PITCH_Y))
        depth += 1
    out("place %d %d pickstart 0 %d" % (depth, PICKSTART, bottom + 70))
    out("export %s %d" % (export, ident))


# The shipped map, and the largest map the game allows (16 columns and 15
# block rows; the benchmarks draw it).
area(110, COLUMNS, ROWS, "nodemap.area")
area(111, 16, 15, "nodemap.area.largest")

BEACON, SELECTED, ANIM_PULSE = 120, 121, 122
out("clip %d 2" % BEACON, "place 1 %d light 0 0" % BEACON_ON, "swap 2 1 %d light 0 0" % BEACON_OFF)
# The cursor ring: frame 2 shows nothing (where blocks without a cursor are
# held); a cursor's block plays on through a ring that swells and shrinks.
out("clip %d %d" % (SELECTED, RING_FRAMES), "place 1 %d ring 0 0" % RING, "swap 2 1 %d ring 0 0" % TEXT_SPOT)
for frame in range(3, RING_FRAMES + 1):
    grow = 1.0 + 0.08 * abs(frame - 3 - (RING_FRAMES - 2) // 2) / ((RING_FRAMES - 2) // 2)
    out("swap %d 1 %d ring 0 0 %.3f %.3f" % (frame, RING, grow, grow))
out("clip %d 2" % ANIM_PULSE, "place 1 %d pulse 0 0" % PULSE_ON, "swap 2 1 %d pulse 0 0" % PULSE_OFF)

# A bonus yard: the gold star of its card over an open lot.
BONUS = 140  # 140 .. 143
for st, ring in enumerate((None, None, YELLOW, GREEN)):
    star = "poly %s %s 2 0 -33 9 -9 33 -6 15 12 21 33 0 21 -21 33 -15 12 -33 -6 -9 -9" % (
        DIM_WINDOW if st == 0 else GOLD, GOLD_DARK)
    mesh(BONUS + st, *([] if ring is None else ["rect -60 -44 120 88 0x00000000 %s 4" % ring]),
         "rect -50 -36 100 72 0x35383FFF", star)
BLOCK_FRAMES = [(None, LOT)] + [("city%d" % s, CITY + s) for s in range(4)] + \
               [("hq%d" % s, HQ + s) for s in range(4)] + [("key%d" % s, LOCKBOX + s) for s in range(4)] + \
               [("park", PARK)] + \
               [("%s%d" % (d[0], st), DISTRICT + 4 * k + st) for k, d in enumerate(DISTRICTS) for st in range(4)] + \
               [("bonus%d" % st, BONUS + st) for st in range(4)]
BLOCK = 123
out("clip %d %d" % (BLOCK, len(BLOCK_FRAMES)))
out("place 1 %d glow 0 0" % wrapped(GLOW_MESH), "place 2 %d glowp 0 0" % wrapped(GLOWP_MESH),
    "place 3 %d base 0 0" % BLOCK_FRAMES[0][1], "place 4 %d building 6 -46" % BEACON)
for frame, (label, shape) in enumerate(BLOCK_FRAMES, 1):
    if label is not None:
        out("label %d %s" % (frame, label))
    if frame > 1:
        out("swap %d 3 %d base 0 0" % (frame, shape))
out("place 10 %d arrowthrough 0 40" % wrapped(ARROW_THROUGH), "place 11 %d arrowleft -62 0" % wrapped(ARROW_LEFT),
    "place 12 %d arrowright 62 0" % wrapped(ARROW_RIGHT), "place 13 %d arrowup 0 -48" % wrapped(ARROW_UP))
for k in range(2, 8):
    out("place %d %d arrowup%d %d -48" % (12 + k, wrapped(ARROW_UP), k, (k - 1) * PITCH_X))
out("place 20 %d selected 0 0" % SELECTED)
for i in range(4):
    out("place %d %d p%d %d 38" % (21 + i, wrapped(PIN + i), i, -45 + 30 * i))
out("export nodemap.cityblock %d" % BLOCK)

MINIBOSS, BOSS_ANIM = 130, 131
out("clip %d 1" % MINIBOSS, "label 1 agent", "place 1 %d face 0 0" % AGENT)
out("clip %d 2" % BOSS_ANIM, "place 1 %d pulse 0 0" % PULSE_ON, "swap 2 1 %d pulse 0 0" % PULSE_OFF,
    "place 2 %d miniboss 12 10 0.7 0.7" % MINIBOSS, "place 3 %d anim 0 0" % ANIM_PULSE)
ICON_FRAMES = [("hazard", WARNING), ("shooters", TURRET), ("spinners", SAW), ("bonus", STAR), ("boss", SKULL)]
ICONS = 132
out("clip %d %d" % (ICONS, len(ICON_FRAMES)), "place 1 %d anim 0 0" % ANIM_PULSE,
    "place 2 %d icon 0 0" % ICON_FRAMES[0][1])
for frame, (label, shape) in enumerate(ICON_FRAMES, 1):
    out("label %d %s" % (frame, label))
    if frame > 1:
        out("swap %d 2 %d icon 0 0" % (frame, shape))
out("swap %d 1 %d anim 0 0" % (len(ICON_FRAMES), BOSS_ANIM))
out("export nodemap.icons %d" % ICONS)

PATH = 133
PATH_FRAMES = [("center", PATH_DOT), ("up", PATH_UP), ("right", PATH_RIGHT), ("left", PATH_LEFT)]
out("clip %d %d" % (PATH, len(PATH_FRAMES)), "place 1 %d step 0 0" % PATH_DOT)
for frame, (label, shape) in enumerate(PATH_FRAMES, 1):
    out("label %d %s" % (frame, label))
    if frame > 1:
        out("swap %d 1 %d step 0 0" % (frame, shape))
out("export nodemap.path %d" % PATH)

# "nodemap.flag": the pennant waves over eight frames (the map shows its
# queued flags from frame 3).
FLAG = 135
out("clip %d %d" % (FLAG, FLAG_FRAMES), "place 1 %d pole 0 0" % FLAG_POLE, "place 2 %d cloth 2 -42" % FLAG_CLOTH)
for frame in range(2, FLAG_FRAMES + 1):
    wave = 1.0 - 0.18 * abs(frame - 1 - FLAG_FRAMES // 2) / (FLAG_FRAMES // 2)
    out("swap %d 2 %d cloth 2 -42 %.3f 1.000" % (frame, FLAG_CLOTH, wave))
out("export nodemap.flag %d" % FLAG)

DEAD = 134
out("clip %d 2" % DEAD, "label 2 agent", "place 1 %d face 0 0" % SKULL, "swap 2 1 %d face 0 0" % AGENT,
    "place 2 %d cross 0 0" % CROSS)
out("export dead.miniboss %d" % DEAD)

# "nodemap.cinematic": the entrance of a new map, played once over the map's
# screen. Its "intro" frame shows the city of a new run flying in out of the
# night sky, its "cycle" frame the city just freed ("oldhood", with a gold
# "cleared" stamp) rising away while the next city ("neighborhood") comes up
# from below behind three gold chevrons pointing up. Both play their "anim"
# child (60 frames at 30 a second) under a purple caption ribbon whose text
# the game draws into "hehehe" > "text"; the game draws both maps into their
# empty places.
CIN_PLACE, CIN_SKY, CIN_RIBBON, CIN_STAMP, CIN_CHEVRONS, CIN_TEXT = 11300, 11301, 11302, 11303, 11304, 11305
CIN_INTRO, CIN_CYCLE, CINEMATIC, CIN_SWEEP = 11310, 11311, 11312, 11306
CIN_FRAMES = 60
out("clip %d 1" % CIN_PLACE)
sky = ["rect -640 -360 1280 720 0x0B0E1AF0"]
for i in range(40):
    sky.append("ellipse %d %d 2 2 0xFFFFFFB0" % (-620 + (i * 131) % 1240, -340 + (i * 83) % 680))
mesh(CIN_SKY, *sky)
mesh(CIN_SWEEP, "poly 0xFFF3B030 - 0 0 360 -180 -360 -60 -360", "poly 0xFFF3B030 - 0 0 360 60 -360 180 -360")
mesh(CIN_RIBBON, "rect -330 -34 660 68 0x2A1245F0 0xAD74FFFF 4", "poly 0xAD74FFFF - 0 -330 -34 -370 0 -330 34",
     "poly 0xAD74FFFF - 0 330 -34 370 0 330 34")
mesh(CIN_STAMP, "bar -150 -44 150 -44 8 %s" % GOLD, "bar 150 -44 150 44 8 %s" % GOLD,
     "bar 150 44 -150 44 8 %s" % GOLD, "bar -150 44 -150 -44 8 %s" % GOLD, "bar -100 0 -40 36 14 %s" % GOLD,
     "bar -40 36 90 -40 14 %s" % GOLD)
mesh(CIN_CHEVRONS, *["poly %s %s 2 -90 %d 0 %d 90 %d 90 %d 0 %d -90 %d" % (GOLD, GOLD_DARK, y + 40, y, y + 40, y + 70, y + 30, y + 70)
                     for y in (-120, -20, 80)])
out("clip %d 1" % CIN_TEXT, "place 1 %d text 0 0" % CIN_PLACE)
# The new run's city flies in: small and high, then full size in the middle.
out("clip %d %d" % (CIN_INTRO, CIN_FRAMES), "place 1 %d sky 0 0" % CIN_SKY, "place 2 %d sweep 0 0" % CIN_SWEEP,
    "place 3 %d neighborhood 0 -200 0.200 0.200" % CIN_PLACE, "place 4 %d ribbon 0 -300" % CIN_RIBBON,
    "place 5 %d hehehe 0 -300" % CIN_TEXT)
for frame in range(2, CIN_FRAMES + 1):
    t = min(1.0, (frame - 1) / 40.0)
    ease = 1.0 - (1.0 - t) ** 3
    out("move %d 3 0 %d %.3f %.3f" % (frame, round(-200 * (1.0 - ease)), 0.2 + 0.8 * ease, 0.2 + 0.8 * ease))
    out("move %d 2 %d 0" % (frame, round(-300 + 600 * (frame - 1) / (CIN_FRAMES - 1))))
# The freed city rises away stamped "cleared"; the next one comes up from below.
out("clip %d %d" % (CIN_CYCLE, CIN_FRAMES), "place 1 %d sky 0 0" % CIN_SKY,
    "place 2 %d oldhood 0 0" % CIN_PLACE, "place 3 %d stamp 0 0" % CIN_STAMP,
    "place 4 %d chevrons 0 760" % CIN_CHEVRONS, "place 5 %d neighborhood 0 900 0.500 0.500" % CIN_PLACE,
    "place 6 %d ribbon 0 -300" % CIN_RIBBON, "place 7 %d hehehe 0 -300" % CIN_TEXT)
for frame in range(2, CIN_FRAMES + 1):
    rise = min(1.0, (frame - 1) / 30.0)
    old_scale = 1.0 - 0.6 * rise
    out("move %d 2 0 %d %.3f %.3f" % (frame, round(-760 * rise * rise), old_scale, old_scale))
    out("move %d 3 0 %d" % (frame, round(-760 * rise * rise)))
    t = max(0.0, min(1.0, (frame - 16) / 36.0))
    ease = 1.0 - (1.0 - t) ** 3
    out("move %d 4 0 %d" % (frame, round(760 - 1520 * min(1.0, (frame - 1) / 50.0))))
    out("move %d 5 0 %d %.3f %.3f" % (frame, round(900 * (1.0 - ease)), 0.5 + 0.5 * ease, 0.5 + 0.5 * ease))
out("clip %d 2" % CINEMATIC, "label 1 intro", "label 2 cycle", "place 1 %d anim 0 0" % CIN_INTRO,
    "swap 2 1 %d anim 0 0" % CIN_CYCLE)
out("export nodemap.cinematic %d" % CINEMATIC)

# "nodemap.alienscreen": the screen over the map, in screen space at the
# view's centre. Its panels stand under "screen" > "screen" > "screen"; so far
# the one there is "celebrate", the burst shown while the group sets out for
# a lockbox: golden rays turning behind a big gold star that throbs, with
# confetti falling around it (sixteen frames, looping; the game shows and
# hides it).
import math
RAYS, BURST_STAR, CONFETTI = 10250, 10254, 10255
RAY_STEPS = 4
for step in range(RAY_STEPS):
    parts = []
    for ray in range(8):
        angle = math.radians(ray * 45.0 + step * 45.0 / RAY_STEPS)
        spread = math.radians(7.0)
        points = [(0.0, 0.0)]
        for side in (-1, 1):
            points.append((230.0 * math.cos(angle + side * spread), 230.0 * math.sin(angle + side * spread)))
        parts.append("poly 0xFFD45A70 - 0 " + " ".join("%d %d" % (round(x), round(y)) for x, y in points))
    mesh(RAYS + step, *parts)
star = []
for k in range(10):
    radius = 70.0 if k % 2 == 0 else 30.0
    angle = math.radians(-90.0 + 36.0 * k)
    star.append("%d %d" % (round(radius * math.cos(angle)), round(radius * math.sin(angle))))
mesh(BURST_STAR, "ellipse 0 0 84 84 0xFFF2B060", "poly %s %s 4 %s" % (GOLD, GOLD_DARK, " ".join(star)),
     "ellipse -14 -16 9 9 0xFFFFFFD0", "bar -40 -52 -28 -40 3 0xFFFFFFFF", "bar -40 -40 -28 -52 3 0xFFFFFFFF")
CONFETTI_COLOURS = (RED, BLUE, PIN_GREEN, YELLOW, "0xF362FFFF", "0x4FC3F7FF")
bits = []
for i in range(30):
    x = -210 + (i * 97) % 420
    y = -170 + (i * 61) % 300
    w, h = (10, 6) if i % 2 == 0 else (6, 10)
    bits.append("rect %d %d %d %d %s" % (x, y, w, h, CONFETTI_COLOURS[i % len(CONFETTI_COLOURS)]))
mesh(CONFETTI, *bits)
CELEBRATE, SCREEN_INNER, SCREEN_MIDDLE, SCREEN_OUTER, ALIENSCREEN = 10260, 10261, 10262, 10263, 10264
CELEBRATE_FRAMES = 16
out("clip %d %d" % (CELEBRATE, CELEBRATE_FRAMES), "place 1 %d rays 0 0" % RAYS, "place 2 %d confetti 0 0" % CONFETTI,
    "place 3 %d star 0 0" % BURST_STAR)
for frame in range(2, CELEBRATE_FRAMES + 1):
    out("swap %d 1 %d rays 0 0" % (frame, RAYS + ((frame - 1) // 2) % RAY_STEPS))
    out("move %d 2 0 %d" % (frame, 3 * (frame - 1)))
    throb = 1.0 + 0.15 * math.sin(math.pi * (frame - 1) / (CELEBRATE_FRAMES / 2.0)) ** 2
    out("move %d 3 0 0 %.3f %.3f" % (frame, throb, throb))

# The screen's panels about the map (screen space, the view's centre at 0 0):
# top left the aggression meter, a gauge of ten bars from yellow to red under
# an alarm light with its "label" above: frame 1 all ten lit (the city at
# full alert), the last frame none; bottom left the legend, a plate with the
# three kinds of block ("label1" .. "label3" the game's texts): a blue block
# still to take, a grey one cleared, a gold lockbox safe; under the map the
# city-block panel, a card of the block under the player's cursor, its frame
# the block's level name and 1 (a red target: still to take) or 0 (a green
# tick: cleared). "setupprompt" and "guideprompt" mark where the button
# prompts of the player setup and the guide stand.
AGG_BARS, AGG_FRAME, AGG_LIGHT, AGGRESSION = 11320, 11331, 11332, 11333
AGG_STEPS = 10
AGG_COLOURS = ["0xFFE14DFF", "0xFFCC3DFF", "0xFFB52EFF", "0xFF9E24FF", "0xFF871CFF", "0xFF6F16FF", "0xFB5612FF",
               "0xF23E10FF", "0xE8270EFF", "0xDC120CFF"]
for lit in range(AGG_STEPS + 1):
    bars = ["rect %d -12 18 24 %s" % (-110 + 22 * k, AGG_COLOURS[k] if k < lit else "0x2B2F38FF")
            for k in range(AGG_STEPS)]
    mesh(AGG_BARS + lit, *bars)
mesh(AGG_FRAME, "rect -124 -22 244 44 0x10131AE0 %s 3" % PLATE_EDGE)
mesh(AGG_LIGHT, "ellipse -150 0 16 16 %s %s 3" % (RED, HQ_EDGE), "ellipse -154 -4 5 5 0xFFFFFFA0",
     "rect -160 14 20 8 %s" % HQ_EDGE)
out("clip %d %d" % (AGGRESSION, AGG_STEPS + 1), "place 1 %d frame 0 0" % AGG_FRAME,
    "place 2 %d bars 0 0" % (AGG_BARS + AGG_STEPS), "place 3 %d light 0 0" % AGG_LIGHT,
    "place 4 %d label 0 -38" % CIN_PLACE)
for frame in range(2, AGG_STEPS + 2):
    out("swap %d 2 %d bars 0 0" % (frame, AGG_BARS + AGG_STEPS + 1 - frame))
LEGEND_PLATE, LEGEND = 11334, 11335
mesh(LEGEND_PLATE, "rect -70 -62 150 124 0x10131AE0 %s 3" % PLATE_EDGE)
out("clip %d 1" % LEGEND, "place 1 %d plate 0 0" % LEGEND_PLATE,
    "place 2 %d todo -46 -38 0.250 0.250" % (CITY + 1), "place 3 %d done -46 0 0.250 0.250" % (CITY + 0),
    "place 4 %d safe -46 38 0.300 0.300" % (LOCKBOX + 1), "place 5 %d label1 -20 -38" % CIN_PLACE,
    "place 6 %d label2 -20 0" % CIN_PLACE, "place 7 %d label3 -20 38" % CIN_PLACE)
CARD, TARGET, TICK, HQ_SMALL, CITYBLOCK = 11336, 11337, 11338, 11339, 11340
mesh(CARD, "rect -110 -70 220 140 0x10131AE8 %s 3" % PLATE_EDGE, "rect -100 -60 130 100 %s" % NIGHT)
mesh(TARGET, "ellipse 0 0 22 22 0x00000000 %s 5" % RED, "ellipse 0 0 12 12 %s" % NIGHT,
     "ellipse 0 0 6 6 %s" % RED, "bar -30 0 -14 0 4 %s" % RED, "bar 14 0 30 0 4 %s" % RED,
     "bar 0 -30 0 -14 4 %s" % RED, "bar 0 14 0 30 4 %s" % RED)
mesh(TICK, "ellipse 0 0 24 24 %s %s 3" % ("0x1E5E37FF", GREEN), "bar -12 0 -3 10 6 %s" % GREEN,
     "bar -3 10 14 -10 6 %s" % GREEN)
CARD_BLOCKS = [("city", CITY + 1, CITY + 0, 0.85), ("bonus", STAR, STAR, 3.0),
               ("key", LOCKBOX + 1, LOCKBOX + 0, 1.0), ("hq", HQ + 1, HQ + 0, 0.12)] + \
              [(d[0], DISTRICT + 4 * k + 1, DISTRICT + 4 * k + 0, 0.85) for k, d in enumerate(DISTRICTS)]
out("clip %d %d" % (CITYBLOCK, 2 * len(CARD_BLOCKS)), "place 1 %d card 0 0" % CARD,
    "place 2 %d block -35 -10 %.3f %.3f" % (CARD_BLOCKS[0][1], CARD_BLOCKS[0][3], CARD_BLOCKS[0][3]),
    "place 3 %d status 70 -10" % TARGET)
frame = 1
for name, todo, done, scale in CARD_BLOCKS:
    for state, shape, status in ((1, todo, TARGET), (0, done, TICK)):
        out("label %d %s%d" % (frame, name, state))
        if frame > 1:
            out("swap %d 2 %d block -35 -10 %.3f %.3f" % (frame, shape, scale, scale),
                "swap %d 3 %d status 70 -10" % (frame, status))
        frame += 1
# Top right the loot panel: a sack beside ten slots; frame n fills the first
# n - 1 slots with gold coins (the loot the players carry). Its "greencount"
# rings the first n slots in green with a tick (frame n: n of them secured).
# Below it "secureloottext", the warning that loot not yet secured is lost on
# death: a skull over a coin struck through in red; in a language other than
# the first the game writes its two texts at "text1" and "text2" beside it.
LOOT_SACK, LOOT_SLOTS, LOOT_COINS, LOOT_GREEN, LOOT_SKULL = 11600, 11601, 11612, 11623, 11634
LOOT, GREEN_COUNT, LOOT_WARNING = 11635, 11636, 11637
LOOT_SLOT_COUNT = 10
SLOT_X = [-96 + 22 * k for k in range(LOOT_SLOT_COUNT)]
mesh(LOOT_SACK, "rect -150 -26 376 52 0x10131AE0 %s 3" % PLATE_EDGE,
     "ellipse -124 4 16 14 0x8D6E4AFF 0x4E3B24FF 2", "poly 0x8D6E4AFF 0x4E3B24FF 2 -134 -8 -124 -20 -114 -8",
     "bar -132 -10 -116 -10 3 %s" % GOLD)
mesh(LOOT_SLOTS, *["ellipse %d 0 9 9 0x2B2F38FF 0x5C6470FF 2" % x for x in SLOT_X])
for n in range(LOOT_SLOT_COUNT + 1):
    coins = ["ellipse %d 0 8 8 %s %s 2" % (x, GOLD, GOLD_DARK) for x in SLOT_X[:n]]
    mesh(LOOT_COINS + n, *(coins or ["rect 0 0 1 1 0x00000000"]))
for n in range(1, LOOT_SLOT_COUNT + 1):
    rings = []
    for x in SLOT_X[:n]:
        rings += ["ellipse %d 0 11 11 0x00000000 %s 3" % (x, GREEN), "bar %d 1 %d 5 2 %s" % (x - 4, x - 1, GREEN),
                  "bar %d 5 %d -4 2 %s" % (x - 1, x + 5, GREEN)]
    mesh(LOOT_GREEN + n, *rings)
mesh(LOOT_SKULL, "ellipse -124 36 11 10 0xF2F2F2FF %s 2" % HQ_EDGE, "rect -130 42 12 7 0xF2F2F2FF",
     "ellipse -128 35 3 3 %s" % HQ_EDGE, "ellipse -120 35 3 3 %s" % HQ_EDGE,
     "ellipse -100 40 8 8 %s %s 2" % (GOLD, GOLD_DARK), "bar -108 32 -92 48 3 %s" % RED,
     "bar -108 48 -92 32 3 %s" % RED)
out("clip %d %d" % (GREEN_COUNT, LOOT_SLOT_COUNT), "place 1 %d rings 0 0" % (LOOT_GREEN + 1))
for n in range(2, LOOT_SLOT_COUNT + 1):
    out("swap %d 1 %d rings 0 0" % (n, LOOT_GREEN + n))
out("clip %d 1" % LOOT_WARNING, "place 1 %d skull 0 0" % LOOT_SKULL, "place 2 %d text1 -70 38" % CIN_PLACE,
    "place 3 %d text2 -70 38" % CIN_PLACE)
out("clip %d %d" % (LOOT, LOOT_SLOT_COUNT + 1), "place 1 %d sack 0 0" % LOOT_SACK, "place 2 %d slots 0 0" % LOOT_SLOTS,
    "place 3 %d coins 0 0" % LOOT_COINS, "place 4 %d greencount 0 0" % GREEN_COUNT,
    "place 5 %d secureloottext 0 0" % LOOT_WARNING)
for n in range(2, LOOT_SLOT_COUNT + 2):
    out("swap %d 3 %d coins 0 0" % (n, LOOT_COINS + n - 1))
# The game draws the map in a frame right of the screen's left column (x
# from 300, y from 56, at 0.8): the meter tops that column, the players'
# cards stand under it and the legend at its foot; the city-block card sits
# under the map between the two button prompts, the loot bar over its right.
out("clip %d 1" % SCREEN_INNER, "place 1 %d celebrate 0 -60" % CELEBRATE, "place 2 %d aggression -450 -300" % AGGRESSION,
    "place 3 %d legend -540 260" % LEGEND, "place 4 %d cityblock 0 302 0.7 0.7" % CITYBLOCK,
    "place 5 %d setupprompt -300 320" % CIN_PLACE, "place 6 %d guideprompt 300 320" % CIN_PLACE,
    "place 7 %d loot 400 -310" % LOOT)
# Over the guide prompt the guide button's signs: "notify0" a red badge with
# an exclamation mark (new items in a player's inventory), "notify1" a purple
# badge with an open book (new pages of the guide); the game shows each.
GUIDE_PLATE, NOTIFY_INVENTORY, NOTIFY_GUIDE, NOTIFY0, NOTIFY1, GUIDE_BUTTON = 11640, 11641, 11642, 11643, 11644, 11645
mesh(GUIDE_PLATE, "rect -34 -14 68 28 0x10131AC0 %s 2" % PLATE_EDGE)
mesh(NOTIFY_INVENTORY, "ellipse 0 0 11 11 %s 0xFFFFFFFF 2" % RED, "bar 0 -6 0 2 3 0xFFFFFFFF",
     "ellipse 0 6 2 2 0xFFFFFFFF")
mesh(NOTIFY_GUIDE, "ellipse 0 0 11 11 0x8E44ADFF 0xFFFFFFFF 2", "poly 0xFFFFFFFF - 0 -7 -4 -1 -2 -1 6 -7 4",
     "poly 0xFFFFFFFF - 0 7 -4 1 -2 1 6 7 4")
out("clip %d 1" % NOTIFY0, "place 1 %d badge 0 0" % NOTIFY_INVENTORY)
out("clip %d 1" % NOTIFY1, "place 1 %d badge 0 0" % NOTIFY_GUIDE)
out("clip %d 1" % GUIDE_BUTTON, "place 1 %d plate 0 0" % GUIDE_PLATE, "place 2 %d notify0 -18 0" % NOTIFY0,
    "place 3 %d notify1 18 0" % NOTIFY1)
out("clip %d 1" % SCREEN_MIDDLE, "place 1 %d screen 0 0" % SCREEN_INNER)
out("clip %d 1" % SCREEN_OUTER, "place 1 %d screen 0 0" % SCREEN_MIDDLE)
out("clip %d 1" % ALIENSCREEN, "place 1 %d screen 0 0" % SCREEN_OUTER, "place 2 %d guidebutton 300 262" % GUIDE_BUTTON)
out("export nodemap.alienscreen %d" % ALIENSCREEN)
# "nodemap.backdrop": the night the city lies in, the whole screen about the
# view's centre, drawn under the map's frame and the panels.
BACKDROP_MESH, BACKDROP = 11650, 11651
mesh(BACKDROP_MESH, "rect -640 -360 1280 720 %s" % NIGHT)
out("clip %d 1" % BACKDROP, "place 1 %d night 0 0" % BACKDROP_MESH)
out("export nodemap.backdrop %d" % BACKDROP)
HEADER = """# The node map's animation file anim/ui_nodemap/ui_nodemap.vxa, written from
# this text by kyanim; this text is written by ui_nodemap_art.py (do not edit
# it by hand):
#   python3 data/anim/ui_nodemap/ui_nodemap_art.py
#   kyanim data/anim/ui_nodemap/ui_nodemap.anim.txt data/anim/ui_nodemap/ui_nodemap.vxa
# data/anim/ui/ui.anim.txt describes the format.
"""

with open(TEXT, "w") as f:
    f.write(HEADER + "\n".join(lines) + "\n")
