#!/usr/bin/env python3
"""Writes ui_thanks.anim.txt, the picture of the screen that ends a completed
game.

    python3 data/anim/ui/ui_thanks_art.py > data/anim/ui/ui_thanks.anim.txt
    kyanim data/anim/ui/ui_thanks.anim.txt data/anim/ui/ui_thanks.vxa

ui.thanksforplaying is drawn around its centre (the menu places it at the
middle of the 1280 x 720 view): a dark banner with the words THANKS FOR
PLAYING in stroke letters, a star at each end, over the video.
"""

PANEL = "0x0A1420D8"
EDGE = "0xFFD040FF"
INK = "0xFFFFFFFF"
STAR = "0xFFD040FF"

# Stroke letters on a 4 x 6 grid (x right, y down): each a list of bars.
LETTERS = {
    "T": [(0, 0, 4, 0), (2, 0, 2, 6)],
    "H": [(0, 0, 0, 6), (4, 0, 4, 6), (0, 3, 4, 3)],
    "A": [(0, 6, 2, 0), (2, 0, 4, 6), (1, 3.5, 3, 3.5)],
    "N": [(0, 6, 0, 0), (0, 0, 4, 6), (4, 6, 4, 0)],
    "K": [(0, 0, 0, 6), (4, 0, 0, 3.5), (1.3, 2.6, 4, 6)],
    "S": [(4, 0, 0, 0), (0, 0, 0, 3), (0, 3, 4, 3), (4, 3, 4, 6), (4, 6, 0, 6)],
    "F": [(0, 0, 0, 6), (0, 0, 4, 0), (0, 3, 3, 3)],
    "O": [(0, 0, 4, 0), (4, 0, 4, 6), (4, 6, 0, 6), (0, 6, 0, 0)],
    "R": [(0, 6, 0, 0), (0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 0, 3), (1.5, 3, 4, 6)],
    "P": [(0, 6, 0, 0), (0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 0, 3)],
    "L": [(0, 0, 0, 6), (0, 6, 4, 6)],
    "Y": [(0, 0, 2, 3), (4, 0, 2, 3), (2, 3, 2, 6)],
    "I": [(2, 0, 2, 6), (1, 0, 3, 0), (1, 6, 3, 6)],
    "G": [(4, 0, 0, 0), (0, 0, 0, 6), (0, 6, 4, 6), (4, 6, 4, 3), (4, 3, 2, 3)],
}
UNIT = 9  # a grid step
ADVANCE = 6 * UNIT  # a letter and its gap
out = []


def emit(line=""):
    out.append(line)


def words(text, centre_y):
    """Bars of a line of stroke letters, centred on x = 0."""
    width = len(text) * ADVANCE - 2 * UNIT
    x0 = -width / 2
    for n, ch in enumerate(text):
        for ax, ay, bx, by in LETTERS.get(ch, []):
            left = x0 + n * ADVANCE
            top = centre_y - 3 * UNIT
            emit(f"bar {left + ax * UNIT:g} {top + ay * UNIT:g} {left + bx * UNIT:g} {top + by * UNIT:g} 7 {INK}")


def star(cx, cy, r):
    """A five-pointed star as five spikes around a middle."""
    import math

    emit(f"ellipse {cx} {cy} {r * 0.4:g} {r * 0.4:g} {STAR}")
    for k in range(5):
        a = math.radians(-90 + 72 * k)
        emit(f"bar {cx} {cy} {cx + r * math.cos(a):.1f} {cy + r * math.sin(a):.1f} {r * 0.35:.1f} {STAR}")


emit("# The thanks-for-playing picture's animation file anim/ui/ui_thanks.vxa,")
emit("# written by ui_thanks_art.py beside it (see there), then by kyanim.")
emit()
emit("# banner: the panel, the words and the two stars.")
emit("mesh 10")
emit(f"rect -560 -120 1120 240 {PANEL} {EDGE} 4")
words("THANKS FOR", -50)
words("PLAYING", 50)
star(-490, 0, 40)
star(490, 0, 40)
emit("end")
emit()
emit("clip 11 1")
emit("place 1 10 banner 0 0")
emit("export ui.thanksforplaying 11")
print("\n".join(out))
