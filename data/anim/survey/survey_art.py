#!/usr/bin/env python3
"""Writes survey.anim.txt, the rows of the questionnaire shown after a mission
in the beta build.

    python3 data/anim/survey/survey_art.py > data/anim/survey/survey.anim.txt
    kyanim data/anim/survey/survey.anim.txt data/anim/survey/survey.vxa

survey.question is one row of the list, drawn around its centre (about
1240 x 68 menu units). Frame 1 (label "off") shows it dim, frame 2 (label
"on") lit as the current question. Its children:
  questions   one frame per question, its text in stroke letters on the left
  selection   the 1-5 scale, one frame per choice: "highlight" rings the
              chosen box (its bounds are that choice's pointer area) and
              "arrow" marks the current question at the row's left end
  selection2  the no / maybe / yes scale, three frames, its boxes over the
              first three boxes of the 1-5 scale (the pointer areas are
              measured on that scale only)
The code caps the list at eight questions and answers the eighth on the
second scale, so the eighth question below is a yes / no one.
"""

QUESTIONS = [
    "HOW FUN WAS THE MISSION?",
    "HOW HARD WAS THE MISSION?",
    "HOW CLEAR WERE THE GOALS?",
    "HOW GOOD DID THE CONTROLS FEEL?",
    "HOW MUCH DID YOU LIKE THE ENEMIES?",
    "HOW MUCH DID YOU LIKE THE LOOT?",
    "HOW SMOOTHLY DID THE GAME RUN?",
    "WOULD YOU PLAY AGAIN?",
]
SCALE = ["1", "2", "3", "4", "5"]
SCALE2 = ["NO", "MAYBE", "YES"]

PANEL = "0x101C28E0"
PANEL_ON = "0x1C3448F0"
EDGE = "0x3A5A70FF"
EDGE_ON = "0xFFD040FF"
INK = "0xFFFFFFFF"
BOX = "0x050B10FF"
BOX_EDGE = "0x4A9EC0FF"
HILITE = "0xFFD040FF"
HILITE_FILL = "0xFFD04050"

# Stroke letters on a 4 x 6 grid (x right, y down): each a list of bars.
LETTERS = {
    "A": [(0, 6, 2, 0), (2, 0, 4, 6), (1, 3.5, 3, 3.5)],
    "B": [(0, 0, 0, 6), (0, 0, 3, 0), (3, 0, 4, 1.5), (4, 1.5, 3, 3), (0, 3, 3, 3), (3, 3, 4, 4.5), (4, 4.5, 3, 6),
          (3, 6, 0, 6)],
    "C": [(4, 0, 0, 0), (0, 0, 0, 6), (0, 6, 4, 6)],
    "D": [(0, 0, 0, 6), (0, 0, 3, 0), (3, 0, 4, 1.5), (4, 1.5, 4, 4.5), (4, 4.5, 3, 6), (3, 6, 0, 6)],
    "E": [(4, 0, 0, 0), (0, 0, 0, 6), (0, 6, 4, 6), (0, 3, 3, 3)],
    "F": [(0, 0, 0, 6), (0, 0, 4, 0), (0, 3, 3, 3)],
    "G": [(4, 0, 0, 0), (0, 0, 0, 6), (0, 6, 4, 6), (4, 6, 4, 3), (4, 3, 2, 3)],
    "H": [(0, 0, 0, 6), (4, 0, 4, 6), (0, 3, 4, 3)],
    "I": [(2, 0, 2, 6), (1, 0, 3, 0), (1, 6, 3, 6)],
    "J": [(4, 0, 4, 6), (4, 6, 0, 6), (0, 6, 0, 4)],
    "K": [(0, 0, 0, 6), (4, 0, 0, 3.5), (1.3, 2.6, 4, 6)],
    "L": [(0, 0, 0, 6), (0, 6, 4, 6)],
    "M": [(0, 6, 0, 0), (0, 0, 2, 3), (2, 3, 4, 0), (4, 0, 4, 6)],
    "N": [(0, 6, 0, 0), (0, 0, 4, 6), (4, 6, 4, 0)],
    "O": [(0, 0, 4, 0), (4, 0, 4, 6), (4, 6, 0, 6), (0, 6, 0, 0)],
    "P": [(0, 6, 0, 0), (0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 0, 3)],
    "Q": [(0, 0, 4, 0), (4, 0, 4, 6), (4, 6, 0, 6), (0, 6, 0, 0), (2.5, 4, 4.5, 6.5)],
    "R": [(0, 6, 0, 0), (0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 0, 3), (1.5, 3, 4, 6)],
    "S": [(4, 0, 0, 0), (0, 0, 0, 3), (0, 3, 4, 3), (4, 3, 4, 6), (4, 6, 0, 6)],
    "T": [(0, 0, 4, 0), (2, 0, 2, 6)],
    "U": [(0, 0, 0, 6), (0, 6, 4, 6), (4, 6, 4, 0)],
    "V": [(0, 0, 2, 6), (2, 6, 4, 0)],
    "W": [(0, 0, 1, 6), (1, 6, 2, 3), (2, 3, 3, 6), (3, 6, 4, 0)],
    "X": [(0, 0, 4, 6), (4, 0, 0, 6)],
    "Y": [(0, 0, 2, 3), (4, 0, 2, 3), (2, 3, 2, 6)],
    "Z": [(0, 0, 4, 0), (4, 0, 0, 6), (0, 6, 4, 6)],
    "1": [(1, 1, 2, 0), (2, 0, 2, 6), (1, 6, 3, 6)],
    "2": [(0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 0, 3), (0, 3, 0, 6), (0, 6, 4, 6)],
    "3": [(0, 0, 4, 0), (4, 0, 4, 6), (4, 6, 0, 6), (1, 3, 4, 3)],
    "4": [(0, 0, 0, 3), (0, 3, 4, 3), (4, 0, 4, 6)],
    "5": [(4, 0, 0, 0), (0, 0, 0, 3), (0, 3, 4, 3), (4, 3, 4, 6), (4, 6, 0, 6)],
    "?": [(0, 1, 0, 0), (0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 2, 3), (2, 3, 2, 4.3), (2, 5.4, 2, 6)],
}
out = []


def emit(line=""):
    out.append(line)


def words(text, x0, centre_y, unit, align="left"):
    """Bars of a line of stroke letters starting at x0 (or centred on it)."""
    advance = 6 * unit
    width = len(text) * advance - 2 * unit
    if align == "centre":
        x0 = x0 - width / 2
    top = centre_y - 3 * unit
    thickness = max(2.0, unit * 0.8)
    for n, ch in enumerate(text):
        if ch != " " and ch not in LETTERS:
            raise SystemExit(f"no stroke letter for {ch!r}")
        for ax, ay, bx, by in LETTERS.get(ch, []):
            left = x0 + n * advance
            emit(f"bar {left + ax * unit:g} {top + ay * unit:g} {left + bx * unit:g} {top + by * unit:g} "
                 f"{thickness:g} {INK}")


ROW_W, ROW_H = 1240, 64
TEXT_X = -560
BOX_X0, BOX_STEP, BOX_W, BOX_H = 130, 110, 96, 44
ARROW_X = -596


def box_x(k):
    return BOX_X0 + k * BOX_STEP


def scale(mesh, clip, labels, unit):
    """A scale: its boxes with their labels, and a clip of one frame per
    choice, the highlight ring (clip 41) moved onto the chosen box and the
    current question's mark (clip 43) at the row's left end."""
    emit(f"mesh {mesh}")
    for k, label in enumerate(labels):
        cx = box_x(k)
        emit(f"rect {cx - BOX_W / 2:g} {-BOX_H / 2:g} {BOX_W} {BOX_H} {BOX} {BOX_EDGE} 2")
        words(label, cx, 0, unit, "centre")
    emit("end")
    emit(f"clip {clip} {len(labels)}")
    emit(f"place 1 {mesh} boxes 0 0")
    emit(f"place 2 41 highlight {box_x(0)} 0")
    emit(f"place 3 43 arrow {ARROW_X} 0")
    for k in range(1, len(labels)):
        emit(f"move {k + 1} 2 {box_x(k)} 0")


emit("# The questionnaire's animation file anim/survey/survey.vxa, written by")
emit("# survey_art.py beside it (see there), then by kyanim.")
emit()
emit("# panel: the row's background, dim (off) and lit (on).")
emit("mesh 10")
emit(f"rect {-ROW_W / 2:g} {-ROW_H / 2:g} {ROW_W} {ROW_H} {PANEL} {EDGE} 2")
emit("end")
emit("mesh 11")
emit(f"rect {-ROW_W / 2:g} {-ROW_H / 2:g} {ROW_W} {ROW_H} {PANEL_ON} {EDGE_ON} 3")
emit("end")
emit()
emit("# questions: one frame per question.")
for q, text in enumerate(QUESTIONS):
    emit(f"mesh {20 + q}")
    words(text, TEXT_X, 0, 3)
    emit("end")
emit(f"clip 30 {len(QUESTIONS)}")
emit("place 1 20 text 0 0")
for q in range(1, len(QUESTIONS)):
    emit(f"swap {q + 1} 1 {20 + q} text 0 0")
emit()
emit("# highlight: the ring around the chosen box; arrow: the current question's mark.")
emit("mesh 40")
emit(f"rect {-BOX_W / 2 - 4:g} {-BOX_H / 2 - 4:g} {BOX_W + 8} {BOX_H + 8} {HILITE_FILL} {HILITE} 3")
emit("end")
emit("clip 41 1")
emit("place 1 40 ring 0 0")
emit("mesh 42")
emit(f"poly {HILITE} - 0 -14 -14 14 0 -14 14")
emit("end")
emit("clip 43 1")
emit("place 1 42 mark 0 0")
emit()
emit("# selection: the 1-5 scale, one frame per choice.")
scale(44, 45, SCALE, 4)
emit()
emit("# selection2: the no / maybe / yes scale.")
scale(46, 47, SCALE2, 2.6)
emit()
emit("# survey.question: one row of the list.")
emit("clip 50 2")
emit("label 1 off")
emit("label 2 on")
emit("place 1 10 bg 0 0")
emit("place 2 30 questions 0 0")
emit("place 3 45 selection 0 0")
emit("place 4 47 selection2 0 0")
emit("swap 2 1 11 bg 0 0")
emit("export survey.question 50")
print("\n".join(out))
