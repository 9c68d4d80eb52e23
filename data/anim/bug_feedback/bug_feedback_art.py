#!/usr/bin/env python3
"""Writes bug_feedback.anim.txt, the in-game report form and its category
list.

    python3 data/anim/bug_feedback/bug_feedback_art.py > data/anim/bug_feedback/bug_feedback.anim.txt
    kyanim data/anim/bug_feedback/bug_feedback.anim.txt data/anim/bug_feedback/bug_feedback.vxa

report.form is drawn around its centre in menu units (about 620 x 690). The
code lays its text boxes, the submit area and the two report-type buttons over
fixed places of it, so the boxes drawn here follow those places:
  report type  "choice0" at (0, -255): the bug half left, the feedback half right
  category     "choice1" at (50, -150), a 300 x 26 box
  line box 1   467 x 26 around (50, -100)
  text box     570 x 223 around (-2, 64)
  line box 2   316 x 26 around (126, 200)
  submit       548 x 71 around (-2, 276)
bug_feedback.pulldown is the open category list drawn under the category box:
six rows of 26 whose frames 2-7 light row 0-5.
"""

PANEL = "0x0E1822F4"
EDGE = "0x4A9EC0FF"
BOX = "0x050B10FF"
GREY = "0x6A7884FF"
WHITE = "0xFFFFFFFF"
GREEN = "0x3CC060FF"
RED = "0xD04040FF"
HILITE = "0xFFD040FF"
DIM = "0x1C2A36FF"
out = []


def emit(line=""):
    out.append(line)


def outline(mesh, x, y, w, h, colour=HILITE, width=2):
    """A frame around a box (four bars)."""
    emit(f"mesh {mesh}")
    for x0, y0, x1, y1 in ((x, y, x + w, y), (x + w, y, x + w, y + h), (x + w, y + h, x, y + h), (x, y + h, x, y)):
        emit(f"bar {x0} {y0} {x1} {y1} {width} {colour}")
    emit("end")


def bug_icon(cx, cy, colour):
    # A beetle: round body, head, six legs and two feelers.
    emit(f"ellipse {cx} {cy + 6} 16 20 {colour}")
    emit(f"ellipse {cx} {cy - 18} 9 8 {colour}")
    emit(f"bar {cx} {cy - 12} {cx} {cy + 24} 2 {DIM}")
    for dy in (-4, 6, 16):
        emit(f"bar {cx - 14} {cy + dy} {cx - 26} {cy + dy - 6} 3 {colour}")
        emit(f"bar {cx + 14} {cy + dy} {cx + 26} {cy + dy - 6} 3 {colour}")
    emit(f"bar {cx - 4} {cy - 24} {cx - 12} {cy - 34} 2 {colour}")
    emit(f"bar {cx + 4} {cy - 24} {cx + 12} {cy - 34} 2 {colour}")


def bubble_icon(cx, cy, colour):
    # A speech bubble with three lines of text.
    emit(f"rect {cx - 30} {cy - 24} 60 40 {colour}")
    emit(f"poly {colour} - 0 {cx - 14} {cy + 14} {cx - 2} {cy + 14} {cx - 18} {cy + 30}")
    for n in range(3):
        emit(f"rect {cx - 22} {cy - 16 + n * 11} {44 - n * 12} 4 {DIM}")


def half(left, right, fill, colour, icon, cx):
    """One slanted half of the report-type choice (its corners as the code's),
    its sign above the place of its name."""
    x0, x1, x2, x3 = left
    emit(f"poly {fill} {colour} 2 {x0} -76 {x1} -76 {x2} 76 {x3} 76")
    icon(cx, -10, colour)


BUG = ((-246, 16, -16, -246), -120)
FEEDBACK = ((24, 265, 265, -8), 140)

emit("# The report form's animation file anim/bug_feedback/bug_feedback.vxa, written")
emit("# by bug_feedback_art.py beside it (see there), then by kyanim.")
emit()
emit("# anchor: an empty clip that marks where code draws a text or an item.")
emit("clip 10 1")
emit()
emit("# choice0: the report type. Frame 1 bug chosen (the beetle lit green), frame 2")
emit("# feedback chosen (the speech bubble lit), frame 3 as frame 1. \"highlight\" rings")
emit("# the other half (hover); \"ikNode_1\" marks the chosen half's keyboard focus;")
emit("# the code writes the types' names at \"bugtxt\" and \"feedbacktxt\".")
for mesh, chosen in ((11, "bug"), (12, "feedback")):
    emit(f"mesh {mesh}")
    half(BUG[0], None, "0x1E5A30FF" if chosen == "bug" else DIM, GREEN if chosen == "bug" else GREY, bug_icon, BUG[1])
    half(FEEDBACK[0], None, "0x1E5A30FF" if chosen == "feedback" else DIM,
         GREEN if chosen == "feedback" else GREY, bubble_icon, FEEDBACK[1])
    emit("end")


def ring(mesh, corners):
    """A frame along a half's four corners."""
    emit(f"mesh {mesh}")
    for n in range(4):
        (x0, y0), (x1, y1) = corners[n], corners[(n + 1) % 4]
        emit(f"bar {x0} {y0} {x1} {y1} 3 {HILITE}")
    emit("end")


def shape_clip(clip, mesh):
    """A clip of one shape: the parts the code shows and hides are clips (a
    shape placed on its own cannot be hidden)."""
    emit(f"clip {clip} 1")
    emit(f"place 1 {mesh} shape 0 0")


ring(13, [(-246, -76), (16, -76), (-16, 76), (-246, 76)])
ring(14, [(24, -76), (265, -76), (265, 76), (-8, 76)])
emit("mesh 15")
emit(f"poly {WHITE} - 0 0 -8 8 0 0 8 -8 0")
emit("end")
shape_clip(80, 13)
shape_clip(81, 14)
shape_clip(82, 15)
emit("clip 16 3")
emit("place 1 11 art 0 0")
emit("swap 2 1 12 art 0 0")
emit("swap 3 1 11 art 0 0")
emit("place 2 81 highlight 0 0")
emit("swap 2 2 80 highlight 0 0")
emit("swap 3 2 81 highlight 0 0")
emit("place 3 82 ikNode_1 -120 62")
emit("move 2 3 140 62")
emit("move 3 3 -120 62")
emit(f"place 4 10 bugtxt {BUG[1]} 36")
emit(f"place 5 10 feedbacktxt {FEEDBACK[1]} 36")
emit()

emit("# greytext: a text box's placeholder, placed at the start of the box's first")
emit("# line: the code writes the box's hint at its \"hint\" (frame 1); frame 2 shows")
emit("# nothing (the hint scaled away).")
for clip, frames in ((21, 2), (23, 2), (25, 1)):
    emit(f"clip {clip} {frames}")
    emit("place 1 10 hint 0 0")
    if frames == 2:
        emit("move 2 1 0 0 0 0")
emit()

emit("# arrow: the category box's opening arrow, bobbing while the box has focus.")
emit("mesh 30")
emit(f"poly {WHITE} - 0 -7 -4 7 -4 0 5")
emit("end")
emit("clip 31 8")
emit("place 1 30 tip 0 0")
for frame, dy in enumerate([1, 2, 3, 2, 1, 0, -1], start=2):
    emit(f"move {frame} 1 0 {dy}")
emit()
emit("# choice1: the category box, 300 x 26. Frame 1 empty (placeholder \"greytxt0\";")
emit("# the code writes the box's hint at \"categorytxt\"), frame 8 a category chosen")
emit("# (its name drawn at the place of \"categorytxt\", the placeholder and the hint")
emit("# scaled away); frames 2-7 are the open list's, which bug_feedback.pulldown draws.")
emit("mesh 32")
emit(f"rect -150 -13 300 26 {BOX} {EDGE} 2")
emit(f"rect 122 -13 28 26 {DIM} {EDGE} 2")
emit("end")
emit("mesh 33")
emit(f"rect -150 -13 300 26 {BOX} {GREEN} 2")
emit(f"rect 122 -13 28 26 {DIM} {GREEN} 2")
emit("end")
emit("clip 34 8")
emit("place 1 32 box 0 0")
emit("swap 8 1 33 box 0 0")
emit("place 2 21 greytxt0 -140 0")
emit("place 3 31 arrow 136 0")
emit("place 4 10 categorytxt -140 0")
emit("move 8 2 -140 0 0 0")
emit("move 8 4 -140 0 0 0")
emit()

emit("# The category icons of the open list, one a row: gameplay a game pad, audio a")
emit("# speaker, visual an eye, menus a list, hardware a chip, other three dots.")
ICONS = {
    "gameplay": [f"rect -12 -6 24 12 {WHITE}", f"ellipse -12 0 6 6 {WHITE}", f"ellipse 12 0 6 6 {WHITE}",
                 f"rect -14 -1 6 2 {DIM}", f"rect -12 -3 2 6 {DIM}", f"ellipse 11 -2 1.5 1.5 {DIM}",
                 f"ellipse 14 1 1.5 1.5 {DIM}"],
    "audio": [f"rect -12 -4 6 8 {WHITE}", f"poly {WHITE} - 0 -6 -4 2 -10 2 10 -6 4",
              f"bar 6 -5 8 0 2 {WHITE}", f"bar 8 0 6 5 2 {WHITE}", f"bar 10 -8 13 0 2 {WHITE}",
              f"bar 13 0 10 8 2 {WHITE}"],
    "visual": [f"ellipse 0 0 14 7 {WHITE}", f"ellipse 0 0 5 5 {DIM}", f"ellipse 0 0 2 2 {WHITE}"],
    "menus": [f"rect -12 -8 24 3 {WHITE}", f"rect -12 -1 24 3 {WHITE}", f"rect -12 6 24 3 {WHITE}"],
    "hardware": [f"rect -8 -8 16 16 {WHITE}", f"rect -4 -4 8 8 {DIM}"] +
                [f"rect {x} -11 2 22 {WHITE}" for x in (-6, -1, 4)] +
                [f"rect -11 {y} 22 2 {WHITE}" for y in (-6, -1, 4)],
    "other": [f"ellipse {x} 0 3 3 {WHITE}" for x in (-9, 0, 9)],
}
emit("mesh 40")
emit(f"rect -150 13 300 156 {PANEL} {EDGE} 2")
for row, name in enumerate(ICONS):
    y = 26 + row * 26
    if row:
        emit(f"rect -146 {13 + row * 26} 292 1 {DIM}")
    for part in ICONS[name]:
        words = part.split()
        if words[0] in ("rect", "ellipse"):
            words[1] = str(float(words[1]) - 128)
            words[2] = str(float(words[2]) + y)
        elif words[0] == "bar":
            words[1] = str(float(words[1]) - 128)
            words[2] = str(float(words[2]) + y)
            words[3] = str(float(words[3]) - 128)
            words[4] = str(float(words[4]) + y)
        elif words[0] == "poly":
            coords = words[4:]
            words = words[:4] + [str(float(v) - 128) if i % 2 == 0 else str(float(v) + y)
                                 for i, v in enumerate(coords)]
        emit(" ".join(words))
emit("end")
emit("# lit: the highlighted row's bar.")
emit("mesh 41")
emit(f"rect -146 -12 292 24 0x2A6A8AC0 {HILITE} 2")
emit("end")
emit("clip 42 8")
emit("place 1 40 rows 0 0")
emit("add 2 2 41 lit 0 26")
for row in range(1, 6):
    emit(f"move {row + 2} 2 0 {26 + row * 26}")
emit("move 8 2 0 -1000")
for row in range(6):
    emit(f"place {3 + row} 10 row{row} -100 {26 + row * 26}")
emit("export bug_feedback.pulldown 42")
emit()

emit("# close: the form's close control, a cross in a ring (1 normal, 2 pressed, 3 focused).")
for mesh, fill, edge in ((50, DIM, WHITE), (51, RED, WHITE), (52, DIM, HILITE)):
    emit(f"mesh {mesh}")
    emit(f"ellipse 0 0 13 13 {fill} {edge} 2")
    emit(f"bar -5 -5 5 5 3 {edge}")
    emit(f"bar 5 -5 -5 5 3 {edge}")
    emit("end")
emit("clip 53 3")
emit("place 1 50 ring 0 0")
emit("swap 2 1 51 ring 0 0")
emit("swap 3 1 52 ring 0 0")
emit()

emit("# req: a requirement mark of the submit bar: 1 a red ring (missing), 2 a green dot.")
emit("mesh 55")
emit(f"ellipse 0 0 6 6 {BOX} {RED} 2")
emit("end")
emit("mesh 56")
emit(f"ellipse 0 0 6 6 {GREEN} {WHITE} 1")
emit("end")
emit("clip 57 2")
emit("place 1 55 dot 0 0")
emit("swap 2 1 56 dot 0 0")
emit("# submit: 548 x 71; frame 1 unavailable (grey), frame 2 available (green, an")
emit("# arrow sending the report up); \"highlight\" its focus ring; the code writes")
emit("# the bar's words at \"submittxt\", right of the arrow.")
ARROW = -110
emit("mesh 58")
emit(f"rect -274 -35 548 71 {DIM} {GREY} 2")
emit(f"poly {GREY} - 0 {ARROW - 12} 10 {ARROW} -14 {ARROW + 12} 10")
emit(f"rect {ARROW - 4} 8 8 14 {GREY}")
emit("end")
emit("mesh 59")
emit(f"rect -274 -35 548 71 0x1E6A38FF {GREEN} 2")
emit(f"poly {WHITE} - 0 {ARROW - 12} 10 {ARROW} -14 {ARROW + 12} 10")
emit(f"rect {ARROW - 4} 8 8 14 {WHITE}")
emit("end")
outline(60, -278, -39, 556, 79)
shape_clip(83, 60)
emit("clip 61 2")
emit("place 1 58 bar 0 0")
emit("swap 2 1 59 bar 0 0")
emit("place 2 83 highlight 0 0")
for n in range(3):
    emit(f"place {3 + n} 57 req{n} {-250 + 22 * n} 0")
emit("place 6 10 submittxt 20 0")
emit()

emit("# The form's panel with its boxes and their icons: a tag by the category, a")
emit("# title bar by line box 1, lines by the text box, an envelope by line box 2.")
emit("mesh 70")
emit(f"rect -310 -350 620 690 {PANEL} {EDGE} 3")
emit(f"rect -183 -113 467 26 {BOX} {EDGE} 1")
emit(f"rect -287 -47 570 223 {BOX} {EDGE} 1")
emit(f"rect -32 187 316 26 {BOX} {EDGE} 1")
emit(f"poly {GREY} - 0 -200 -160 -180 -160 -172 -150 -180 -140 -200 -140")
emit(f"rect -230 -110 30 4 {GREY}")
emit(f"rect -222 -106 14 16 {GREY}")
emit(f"rect -298 -40 8 4 {GREY}")
emit(f"rect -298 -32 8 4 {GREY}")
emit(f"rect -298 -24 8 4 {GREY}")
emit(f"rect -70 190 28 20 {GREY}")
emit(f"bar -70 190 -56 202 2 {DIM}")
emit(f"bar -42 190 -56 202 2 {DIM}")
emit("end")
outline(71, -154, -17, 308, 34)
outline(72, -237, -17, 474, 34)
outline(73, -289, -115, 578, 231)
outline(74, -162, -17, 324, 34)
for n in range(4):
    shape_clip(84 + n, 71 + n)
emit("clip 75 1")
emit("place 1 70 panel 0 0")
emit("place 2 16 choice0 0 -255")
emit("place 3 53 close 290 -330")
emit("place 4 21 greytxt0 -173 -100")
emit("place 5 23 greytxt1 -277 -32")
emit("place 6 25 greytxt2 -22 200")
emit("place 7 61 submit -2 276")
emit("place 8 84 highlight0 50 -150")
emit("place 9 85 highlight1 50 -100")
emit("place 10 86 highlight2 -2 64")
emit("place 11 87 highlight3 126 200")
emit("place 12 34 choice1 50 -150")
emit("export report.form 75")
print("\n".join(out))
