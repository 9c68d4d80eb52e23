#!/usr/bin/env python3
"""Writes ui_playersetup.anim.txt, the widgets of the player setup panels and
the shops: the item card (ui.itemcard) and its parts, the grid entry
(ui.loot.icons) with its marks and reveal overlay.

    python3 data/anim/ui_playersetup/ui_playersetup_art.py > data/anim/ui_playersetup/ui_playersetup.anim.txt
    kyanim data/anim/ui_playersetup/ui_playersetup.anim.txt data/anim/ui_playersetup/ui_playersetup.vxa

Numbers are shown on digit clips of ten frames: frame n shows n for 1-9 and
frame 10 (the last) shows 0, so that a jump to frame 0 (the last) shows 0.
"""

out = []


def emit(line=""):
    out.append(line)


WHITE = "0xFFFFFFFF"
DARK = "0x0E1620F0"
EDGE = "0x9AA4B0FF"

# Seven-segment glyph 10 x 16: the segments as boxes (x, y, w, h).
SEGMENT_BOXES = {
    "a": (-4, -8, 8, 2), "b": (3, -7, 2, 7), "c": (3, 0, 2, 7), "d": (-4, 6, 8, 2),
    "e": (-5, 0, 2, 7), "f": (-5, -7, 2, 7), "g": (-4, -1, 8, 2),
}
GLYPHS = ["bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg", "abcdef"]


def digit_clip(first_mesh, clip, colour):
    """A digit clip: frames 1-9 the digits 1-9, frame 10 the 0."""
    for n, segments in enumerate(GLYPHS):
        emit(f"mesh {first_mesh + n}")
        for s in segments:
            x, y, w, h = SEGMENT_BOXES[s]
            emit(f"rect {x} {y} {w} {h} {colour}")
        emit("end")
    emit(f"clip {clip} 10")
    emit(f"place 1 {first_mesh} glyph 0 0")
    for frame in range(2, 11):
        emit(f"swap {frame} 1 {first_mesh + frame - 1} glyph 0 0")


def digits(depth, clip, names, x, y, step, scale=1.0):
    """Digit children from the lowest place (right) leftward."""
    for i, name in enumerate(names):
        emit(f"place {depth + i} {clip} {name} {x - step * i:.1f} {y} {scale} {scale}")
    return depth + len(names)


emit("# The player setup widgets' animation file anim/ui_playersetup/ui_playersetup.vxa,")
emit("# written by ui_playersetup_art.py beside it (see there), then by kyanim.")
emit()
emit("# anchor: an empty clip that marks where code draws a text or an item.")
emit("clip 10 1")
emit()
emit("# digit: frames 1-9 show 1-9, frame 10 shows 0 (white); gdigit green, rdigit red.")
digit_clip(11, 21, WHITE)
digit_clip(22, 32, "0x60E070FF")
digit_clip(33, 43, "0xFF6050FF")

# --- The item card ----------------------------------------------------------
# 240 x 180 around its centre: the icon box on the left, eight text lines on
# the right, the figures (damage per second, its change, duration, price) on
# the bottom row.
emit()
emit("# card backs, one per face: gear (blue), boost (green), relic (purple),")
emit("# disabled (grey, a red bar across), restock (amber, two turning arrows),")
emit("# purchased (gold, a tick).")
BACKS = {
    "gear": "0x10243AF0", "boost": "0x123A22F0", "relic": "0x2C1640F0", "disabled": "0x262626F0",
    "restock": "0x3A2A0EF0", "purchased": "0x3A320EF0",
}
back_ids = {}
for n, (name, colour) in enumerate(BACKS.items()):
    mesh = 50 + n
    back_ids[name] = mesh
    emit(f"mesh {mesh}")
    emit(f"rect -120 -90 240 180 {colour} {EDGE} 2")
    if name == "disabled":
        emit("bar -110 80 110 -80 4 0xE0404080")
    if name == "restock":
        emit("poly 0xF0A020FF - 0 60 -40 80 -20 60 0")
        emit("bar 20 -40 60 -40 4 0xF0A020FF")
        emit("bar -20 40 -60 40 4 0xF0A020FF")
        emit("poly 0xF0A020FF - 0 -60 40 -80 20 -60 0")
    if name == "purchased":
        emit("bar 60 40 75 55 5 0x60E070FF")
        emit("bar 75 55 105 20 5 0x60E070FF")
    emit("end")

emit()
emit("# outline: frame 1 a gear card, 2 a relic, 3 a boost (the edge colour).")
emit("mesh 60")
emit("rect -122 -92 244 184 0x00000000 0x48A0E0FF 3")
emit("end")
emit("mesh 61")
emit("rect -122 -92 244 184 0x00000000 0xB060F0FF 3")
emit("end")
emit("mesh 62")
emit("rect -122 -92 244 184 0x00000000 0x60D070FF 3")
emit("end")
emit("clip 63 3")
emit("place 1 60 edge 0 0")
emit("swap 2 1 61 edge 0 0")
emit("swap 3 1 62 edge 0 0")

emit()
emit("# box1: the rarity colour behind the icon, one frame per tier (1 none or")
emit("# relic, then common, uncommon, rare, epic, legendary, mythic, unique);")
emit("# its \"bg\" is a shine that sweeps once over the box when bought.")
RARITY = ["0x5A6470FF", "0xC8C8C8FF", "0x50C050FF", "0x4080F0FF", "0xA050F0FF", "0xF09030FF", "0xF04040FF",
          "0xF0D040FF"]
for n, colour in enumerate(RARITY):
    emit(f"mesh {70 + n}")
    emit(f"rect -30 -30 60 60 {colour}")
    emit("rect -26 -26 52 52 0x101820FF")
    emit("end")
emit("mesh 78")
emit("rect -4 -30 8 60 0xFFFFFF90")
emit("end")
emit("clip 79 8")
emit("place 1 78 shine -26 0 1 1")
for frame in range(2, 9):
    emit(f"move {frame} 1 {-26 + frame * 6.5:.1f} 0 1 1")
emit("move 8 1 26 0 0 0")
emit(f"clip 80 {len(RARITY)}")
emit("place 1 70 colour 0 0")
for frame in range(2, len(RARITY) + 1):
    emit(f"swap {frame} 1 {69 + frame} colour 0 0")
emit("place 2 79 bg 0 0")

emit()
emit("# border: the focus frame, pulsing over six frames.")
emit("mesh 81")
emit("rect -124 -94 248 188 0x00000000 0xFFFFFFFF 2")
emit("end")
emit("clip 82 6")
emit("place 1 81 frame 0 0")
for frame, s in zip(range(2, 7), [1.01, 1.02, 1.03, 1.02, 1.01]):
    emit(f"move {frame} 1 0 0 {s} {s}")

emit()
emit("# boost1: where the item's icon is drawn; frame 1 an empty slot.")
emit("mesh 83")
emit("rect -22 -22 44 44 0x00000000 0x9AA4B080 1")
emit("end")
emit("clip 84 1")
emit("place 1 83 slot 0 0")

emit()
emit("# item_price: a coin and four digits, \"strikethru\" a red bar over them")
emit("# (a clip of its own, so that the card can hide it).")
emit("mesh 85")
emit("ellipse 0 0 7 7 0xF0C030FF 0x806010FF 1")
emit("end")
emit("mesh 86")
emit("bar -34 0 14 0 2 0xE04040FF")
emit("end")
emit("clip 224 1")
emit("place 1 86 bar 0 0")
emit("clip 87 1")
emit("place 1 85 coin -44 0")
d = digits(2, 21, ["ones", "tens", "hundreds", "thousands"], 8, 0, 11)
emit(f"place {d} 224 strikethru 0 0")

emit()
emit("# dps: damage per second, a gun's three digits after a small bolt.")
emit("mesh 88")
emit("poly 0xF0D040FF - 0 -3 -8 4 -8 0 -1 4 -1 -4 8 -1 1 -5 1")
emit("end")
emit("clip 89 1")
emit("place 1 88 bolt -34 0")
digits(2, 21, ["ones", "tens", "hundreds"], 0, 0, 11)

emit()
emit("# dpsarrow: frame 1 up (green, more damage), frame 2 down (red).")
emit("mesh 90")
emit("poly 0x60E070FF - 0 0 -7 6 3 -6 3")
emit("end")
emit("mesh 91")
emit("poly 0xFF6050FF - 0 0 7 6 -3 -6 -3")
emit("end")
emit("clip 92 2")
emit("place 1 90 arrow 0 0")
emit("swap 2 1 91 arrow 0 0")
emit("# dps2: the change against the equipped gun: the arrow and three digits.")
emit("clip 93 1")
emit("place 1 92 dpsarrow -34 0")
digits(2, 21, ["ones", "tens", "hundreds"], 0, 0, 11)

emit()
emit("# statarrow: frame 1 up, frame 2 down, beside a modifier line.")
emit("clip 94 2")
emit("place 1 90 arrow 0 0 0.7 0.7")
emit("swap 2 1 91 arrow 0 0 0.7 0.7")

emit()
emit("# attrib: one gun attribute icon; frame 1 a plain dot, then a frame per")
emit("# attribute label (\"icon_pistol\" a pistol, \"icon_pistol_small\" a small one).")
emit("mesh 95")
emit("ellipse 0 0 4 4 0x9AA4B0FF")
emit("end")
emit("mesh 96")
emit("rect -9 -5 16 6 0xD0D8E0FF")
emit("rect -9 0 5 7 0xD0D8E0FF")
emit("end")
emit("mesh 97")
emit("rect -6 -3 10 4 0xD0D8E0FF")
emit("rect -6 0 3 5 0xD0D8E0FF")
emit("end")
emit("clip 98 3")
emit("place 1 95 icon 0 0")
emit("swap 2 1 96 icon 0 0")
emit("swap 3 1 97 icon 0 0")
emit("label 2 icon_pistol")
emit("label 3 icon_pistol_small")

emit()
emit("# comparearrow: a white arrow pointing at the equipped card below.")
emit("mesh 99")
emit("poly 0xFFFFFFFF - 0 -8 0 8 0 0 10")
emit("rect -3 -12 6 12 0xFFFFFFFF")
emit("end")
emit("clip 100 1")
emit("place 1 99 arrow 0 0")

emit()
emit("# vs: the sign between the offer and the equipped card.")
emit("mesh 101")
emit("ellipse 0 0 16 12 0x182030FF 0xF0A020FF 2")
emit("bar -10 -6 -6 6 2 0xF0A020FF")
emit("bar -6 6 -2 -6 2 0xF0A020FF")
emit("bar 8 -6 2 -6 2 0xF0A020FF")
emit("bar 2 -6 2 0 2 0xF0A020FF")
emit("bar 2 0 8 0 2 0xF0A020FF")
emit("bar 8 0 8 6 2 0xF0A020FF")
emit("bar 8 6 2 6 2 0xF0A020FF")
emit("end")
emit("clip 102 1")
emit("place 1 101 sign 0 0")

emit()
emit("# duration: a relic's seconds, two digits; duration_icon a small clock.")
emit("clip 103 1")
digits(1, 21, ["ones", "tens"], 0, 0, 11)
emit("mesh 104")
emit("ellipse 0 0 7 7 0x182030FF 0xFFFFFFFF 1.5")
emit("bar 0 0 0 -5 1.5 0xFFFFFFFF")
emit("bar 0 0 4 0 1.5 0xFFFFFFFF")
emit("end")
emit("clip 105 1")
emit("place 1 104 clock 0 0")

emit()
emit("# glow: a soft light behind a chosen card.")
emit("mesh 106")
emit("rect -130 -100 260 200 0xFFFFFF30")
emit("end")
emit("clip 107 1")
emit("place 1 106 light 0 0")

emit()
emit("# pickoneanim: the burst of a purchase, ten frames, growing and fading.")
emit("mesh 108")
emit("ellipse 0 0 30 30 0x00000000 0xF0D040FF 4")
emit("end")
emit("clip 109 10")
emit("place 1 108 ring 0 0 0.2 0.2")
for frame in range(2, 10):
    s = 0.2 + frame * 0.35
    emit(f"move {frame} 1 0 0 {s:.2f} {s:.2f}")
emit("move 10 1 0 0 0 0")

emit()
emit("# ui.itemcard: the item card. Labels: 1 \"gearboost\" (a gun or nothing),")
emit("# 2 \"boost\", 3 \"mutation\" (a relic), 4 \"disabled\", 5 \"restock\",")
emit("# 6 \"purchased\" and 7 \"purchasedboost\", each its own back. Children:")
emit("# \"outline\", \"box1\" (its \"bg\"), \"border\", the icon \"boost1\", the text")
emit("# anchors \"line1\"-\"line8\" and \"activetxt\", \"item_price\", \"dps\", \"dps2\",")
emit("# \"attrib0\"-\"attrib31\", \"statarrow0\"-\"statarrow2\", \"comparearrow\",")
emit("# \"vs\", \"duration\", \"duration_icon\", \"glow\" and \"pickoneanim\".")
emit("clip 110 7")
emit(f"place 1 {back_ids['gear']} back 0 0")
emit(f"swap 2 1 {back_ids['boost']} back 0 0")
emit(f"swap 3 1 {back_ids['relic']} back 0 0")
emit(f"swap 4 1 {back_ids['disabled']} back 0 0")
emit(f"swap 5 1 {back_ids['restock']} back 0 0")
emit(f"swap 6 1 {back_ids['purchased']} back 0 0")
emit(f"swap 7 1 {back_ids['purchased']} back 0 0")
emit("place 2 107 glow 0 0")
emit("place 3 63 outline 0 0")
emit("place 4 80 box1 -80 -30")
emit("place 5 84 boost1 -80 -30")
emit("place 6 82 border 0 0")
for i in range(8):
    emit(f"place {7 + i} 10 line{i + 1} -38 {-72 + 17 * i}")
# "activetxt" (the relic's "Active" label) is a relic card's alone: the
# other faces have no place for it, so their item names run clear.
emit("add 3 15 10 activetxt 80 -72")
emit("move 4 15 80 -72 0 0")
emit("place 16 87 item_price 70 70")
emit("place 17 89 dps -70 70")
emit("place 18 93 dps2 -10 70")
for i in range(32):
    emit(f"place {19 + i} 98 attrib{i} {108 - 22 * (i % 8)} {-72 + 14 * (i // 8)}")
for i in range(3):
    emit(f"place {51 + i} 94 statarrow{i} -48 {-55 + 17 * i}")
emit("place 54 100 comparearrow 0 100")
emit("place 55 102 vs 0 112")
emit("place 56 103 duration 40 70")
emit("place 57 105 duration_icon 10 70")
emit("place 58 109 pickoneanim -80 -30")
emit("label 1 gearboost")
emit("label 2 boost")
emit("label 3 mutation")
emit("label 4 disabled")
emit("label 5 restock")
emit("label 6 purchased")
emit("label 7 purchasedboost")
emit("export ui.itemcard 110")

# --- Selling ----------------------------------------------------------------
emit()
emit("# coinanim: coins dropping into a purse over twelve frames (the hold of a")
emit("# sale); the last frame holds the full purse.")
emit("mesh 120")
emit("ellipse 0 0 8 8 0xF0C030FF 0x806010FF 1.5")
emit("end")
emit("mesh 121")
emit("rect -22 6 44 26 0x6A4020FF 0x2A1808FF 2")
emit("rect -16 2 32 6 0x8A5A30FF")
emit("end")
emit("clip 122 12")
emit("place 1 121 purse 0 0")
for c in range(3):
    emit(f"place {2 + c} 120 coin{c} {-10 + 10 * c} -40")
for frame in range(2, 13):
    for c in range(3):
        y = min(-40 + (frame - 1 - c * 2) * 6, 14)
        y = -40 if y < -40 else y
        emit(f"move {frame} {2 + c} {-10 + 10 * c} {y}")
emit("# ui.sell: the confirm-sell panel: a dark plate and its \"coinanim\".")
emit("mesh 123")
emit("rect -80 -60 160 120 0x182030E0 0xF0C030FF 2")
emit("end")
emit("clip 124 1")
emit("place 1 123 plate 0 0")
emit("place 2 122 coinanim 0 0")
emit("export ui.sell 124")

emit()
emit("# counter coinanim: frame 1 \"static\" a still coin, frames 2-6 \"update\" a")
emit("# coin that spins while the amount changes.")
emit("clip 125 6")
emit("place 1 120 coin 0 0")
for frame, sx in zip(range(2, 7), [0.7, 0.3, 0.1, 0.4, 0.8]):
    emit(f"move {frame} 1 0 0 {sx} 1")
emit("label 1 static")
emit("label 2 update")
emit("# ui.currencycounter: a coin and five digits \"ones\" to \"tenthousands\",")
emit("# \"max\" when capped, the small figure \"ones2\" \"tens2\" (\"max2\").")
emit("mesh 126")
emit("rect -6 -2 12 4 0x60E070FF")
emit("end")
emit("clip 127 1")
emit("place 1 126 bar 0 0")
emit("clip 128 1")
emit("place 1 125 coinanim -70 0")
d = digits(2, 21, ["ones", "tens", "hundreds", "thousands", "tenthousands"], 40, 0, 12)
emit(f"place {d} 127 max 40 -14")
d = digits(d + 1, 21, ["ones2", "tens2"], 80, 0, 12, 0.6)
emit(f"place {d} 127 max2 80 -12")
emit("export ui.currencycounter 128")

emit()
emit("# sellbutton: frame 1 idle, frame 2 highlighted; \"line0\" anchors the count")
emit("# and total, \"prompt\" the button glyph.")
emit("mesh 129")
emit("rect -170 -20 340 40 0x3A2A0EE0 0xF0A020FF 2")
emit("end")
emit("mesh 130")
emit("rect -170 -20 340 40 0x5A3A10F0 0xFFFFFFFF 3")
emit("end")
emit("clip 131 2")
emit("place 1 129 back 0 0")
emit("swap 2 1 130 back 0 0")
emit("place 2 10 line0 -20 0")
emit("place 3 10 prompt 140 0")
emit("# boxshapes: the panel's control shapes; here the sell button.")
emit("clip 132 1")
emit("place 1 131 sellbutton 0 0")
emit("# ui.sellpanel: a panel's selling row, its \"boxshapes\" with the sell button.")
emit("clip 133 1")
emit("place 1 132 boxshapes 0 0")
emit("export ui.sellpanel 133")

# --- The grid entry ---------------------------------------------------------
# One 56 x 56 cell of an item grid. Frames 1-22 the rarity colour of the item
# (1 none or a relic, then the tiers, the rest grey), 23 a sold item (dark,
# a grey cross), 24 an item that cannot be used here (hatched), 25 an empty
# cell (a faint outline only).
emit()
emit("# cell backs: the rarity colours, then sold, unusable and empty.")
for n, colour in enumerate(RARITY):
    emit(f"mesh {140 + n}")
    emit(f"rect -28 -28 56 56 {colour}")
    emit("rect -25 -25 50 50 0x101820FF")
    emit("end")
emit("mesh 148")
emit("rect -28 -28 56 56 0x202020FF 0x404040FF 2")
emit("bar -18 -18 18 18 4 0x606060FF")
emit("bar -18 18 18 -18 4 0x606060FF")
emit("end")
emit("mesh 149")
emit("rect -28 -28 56 56 0x303030FF 0x707070FF 2")
for k in range(-3, 4):
    emit(f"bar {-24 + 12 * (k + 3) - 12} 24 {-24 + 12 * (k + 3) + 12} -24 2 0x50505080")
emit("end")
emit("mesh 150")
emit("rect -28 -28 56 56 0x00000000 0x9AA4B040 1")
emit("end")

emit()
emit("# icon: the item's picture. The live preview of a hat, gun or palette is")
emit("# drawn here by code; labels name the pictures drawn by the file: \"empty\"")
emit("# nothing, \"misc\" a question mark, \"icon_jetpack\" a jetpack, \"default_assault\"")
emit("# a rifle, and the last frame any other boost (a green plus).")
emit("mesh 151")
emit("rect -2 -2 4 4 0x00000000")
emit("end")
emit("mesh 152")
emit("ellipse 0 -6 10 10 0x00000000 0xF0D040FF 3")
emit("rect -2 4 4 6 0xF0D040FF")
emit("rect -2 13 4 4 0xF0D040FF")
emit("end")
emit("mesh 153")
emit("rect -10 -14 20 26 0x808890FF 0x303840FF 1.5")
emit("poly 0xF09030FF - 0 -8 12 -2 12 -5 22")
emit("poly 0xF09030FF - 0 2 12 8 12 5 22")
emit("end")
emit("mesh 154")
emit("rect -20 -4 36 8 0x708070FF")
emit("rect -14 4 6 10 0x708070FF")
emit("rect 16 -2 6 4 0x506050FF")
emit("end")
emit("mesh 155")
emit("rect -4 -14 8 28 0x60E070FF")
emit("rect -14 -4 28 8 0x60E070FF")
emit("end")
emit("clip 156 5")
emit("place 1 151 picture 0 0")
for frame, mesh in zip(range(2, 6), [152, 153, 154, 155]):
    emit(f"swap {frame} 1 {mesh} picture 0 0")
emit("label 1 empty")
emit("label 2 misc")
emit("label 3 icon_jetpack")
emit("label 4 default_assault")
emit("label 5 boost")

emit()
emit("# newloot: a yellow star that pulses over six frames (a new item).")
emit("mesh 157")
emit("poly 0xF0D040FF 0x604010FF 1 0 -7 2 -2 7 -2 3 1 5 7 0 3 -5 7 -3 1 -7 -2 -2 -2")
emit("end")
emit("clip 158 6")
emit("place 1 157 star 0 0")
for frame, s in zip(range(2, 7), [1.15, 1.3, 1.15, 1.0, 0.9]):
    emit(f"move {frame} 1 0 0 {s} {s}")

emit()
emit("# equipped: \"equipped\" a white tick in a blue disc, \"secondary\" a 2 in an")
emit("# amber disc (the second gun).")
emit("mesh 159")
emit("ellipse 0 0 7 7 0x2060C0FF 0xFFFFFFFF 1")
emit("bar -3 0 -1 3 1.5 0xFFFFFFFF")
emit("bar -1 3 4 -3 1.5 0xFFFFFFFF")
emit("end")
emit("mesh 160")
emit("ellipse 0 0 7 7 0xC08020FF 0xFFFFFFFF 1")
emit("bar -3 -3 3 -3 1.5 0xFFFFFFFF")
emit("bar 3 -3 3 0 1.5 0xFFFFFFFF")
emit("bar 3 0 -3 3 1.5 0xFFFFFFFF")
emit("bar -3 3 3 3 1.5 0xFFFFFFFF")
emit("end")
emit("clip 161 2")
emit("place 1 159 mark 0 0")
emit("swap 2 1 160 mark 0 0")
emit("label 1 equipped")
emit("label 2 secondary")

emit()
emit("# selected: frame 1 a bright frame round a highlighted cell, frame 2 none.")
emit("mesh 162")
emit("rect -30 -30 60 60 0x00000000 0xFFFFFFFF 2.5")
emit("end")
emit("clip 163 2")
emit("place 1 162 frame 0 0")
emit("move 2 1 0 0 0 0")

emit()
emit("# trash: a small bin (a sold-item mark the grid keeps hidden).")
emit("mesh 164")
emit("rect -5 -4 10 11 0x808080FF")
emit("rect -7 -7 14 3 0xA0A0A0FF")
emit("end")
emit("clip 165 1")
emit("place 1 164 bin 0 0")

emit()
emit("# ui.loot.icons: the grid entry. Frames as the cell backs above; children")
emit("# \"icon\", \"newloot\" (top left), the anchors \"fav\" (top right) and")
emit("# \"sell\" (bottom left) where code places its marks, \"equipped\"")
emit("# (bottom right), \"trash\" and \"selected\". ui_loot_icons_masked is the")
emit("# same cell for the grids that mask their icons.")
def loot_icons(clip, name):
    emit(f"clip {clip} 25")
    emit("place 1 140 back 0 0")
    for frame in range(2, 23):
        emit(f"swap {frame} 1 {140 + frame - 1 if frame <= len(RARITY) else 140} back 0 0")
    emit("swap 23 1 148 back 0 0")
    emit("swap 24 1 149 back 0 0")
    emit("swap 25 1 150 back 0 0")
    emit("place 2 156 icon 0 0")
    emit("place 3 158 newloot -20 -20")
    emit("place 4 10 fav 20 -20")
    emit("place 5 10 sell -20 20")
    emit("place 6 161 equipped 20 20")
    emit("place 7 165 trash 0 20")
    emit("place 8 163 selected 0 0")
    emit(f"export {name} {clip}")


loot_icons(166, "ui.loot.icons")
loot_icons(178, "ui_loot_icons_masked")

emit()
emit("# ui.looticon: a closed loot box over a cell before its reveal; frame 1 a")
emit("# blue box, frame 2 a gold one (a rarer find), each wobbling.")
emit("mesh 167")
emit("rect -22 -14 44 30 0x2050A0FF 0xB0C8F0FF 2")
emit("rect -24 -20 48 8 0x3060C0FF 0xB0C8F0FF 2")
emit("rect -4 -14 8 12 0xF0F0F0FF")
emit("end")
emit("mesh 168")
emit("rect -22 -14 44 30 0xA07010FF 0xF8E090FF 2")
emit("rect -24 -20 48 8 0xC09020FF 0xF8E090FF 2")
emit("rect -4 -14 8 12 0xFFFFFFFF")
emit("end")
emit("clip 169 1")
emit("place 1 167 box 0 0")
emit("clip 170 1")
emit("place 1 168 box 0 0")
emit("clip 171 2")
emit("place 1 169 lootbox 0 0")
emit("swap 2 1 170 lootbox 0 0")
emit("label 1 plain")
emit("label 2 rare")
emit("export ui.looticon 171")

emit()
emit("# ui.favorite: a red heart that beats; ui.trashicon: a coin with a minus")
emit("# (marked for sale), bobbing; ui.no: a red no-entry sign.")
emit("mesh 172")
emit("ellipse -4 -2 5 5 0xF04060FF")
emit("ellipse 4 -2 5 5 0xF04060FF")
emit("poly 0xF04060FF - 0 -9 0 9 0 0 9")
emit("end")
emit("clip 173 6")
emit("place 1 172 heart 0 0")
for frame, s in zip(range(2, 7), [1.2, 1.1, 1.0, 1.0, 1.0]):
    emit(f"move {frame} 1 0 0 {s} {s}")
emit("export ui.favorite 173")
emit("mesh 174")
emit("ellipse 0 0 8 8 0xF0C030FF 0x806010FF 1.5")
emit("rect -5 -1 10 2 0x402000FF")
emit("end")
emit("clip 175 6")
emit("place 1 174 coin 0 0")
for frame, y in zip(range(2, 7), [-1, -2, -2, -1, 0]):
    emit(f"move {frame} 1 0 {y}")
emit("export ui.trashicon 175")
emit("mesh 176")
emit("ellipse 0 0 20 20 0x00000000 0xE03030FF 4")
emit("bar -13 13 13 -13 4 0xE03030FF")
emit("end")
emit("clip 177 1")
emit("place 1 176 sign 0 0")
emit("export ui.no 177")

# --- The loot grid ----------------------------------------------------------
# A panel's grid of item cells: 12 boxes "b00"-"b11" in rows of four, 60
# apart (the cells are laid out from them), the clipping area "scissorrect"
# and "color", a strip under the grid in the selected item's rarity colour.
emit()
emit("# tier headers: a line break with a coloured bar and pips, one frame per")
emit("# rarity tier (1 none, then common ... unique, the rest grey).")
TIER_COLOURS = RARITY + ["0x808080FF"] * (10 - len(RARITY))
for n, colour in enumerate(TIER_COLOURS):
    emit(f"mesh {180 + n}")
    emit(f"bar -110 0 -20 0 2 {colour}")
    emit(f"bar 20 0 110 0 2 {colour}")
    emit(f"rect -14 -6 28 12 {colour} 0xFFFFFFFF 1")
    for p in range(min(n + 1, 8)):
        emit(f"ellipse {-10.5 + p * 3} 0 1 1 0x101820FF")
    emit("end")
emit("clip 190 10")
emit("place 1 180 line 0 0")
for frame in range(2, 11):
    emit(f"swap {frame} 1 {179 + frame} line 0 0")
emit("export ui.linebreak.tiers 190")

emit()
emit("# box: an outline where one cell sits; scissorrect the area the grid")
emit("# draws in; color: a strip of the selected item's rarity (one frame a tier).")
emit("mesh 191")
emit("rect -28 -28 56 56 0x00000000 0x9AA4B030 1")
emit("end")
emit("clip 192 1")
emit("place 1 191 outline 0 0")
emit("mesh 193")
emit("rect 0 0 240 200 0x0A101860")
emit("end")
emit("clip 194 1")
emit("place 1 193 area 0 0")
for n, colour in enumerate(RARITY):
    emit(f"mesh {195 + n}")
    emit(f"rect -120 0 240 4 {colour}")
    emit("end")
emit(f"clip 203 {len(RARITY)}")
emit("place 1 195 strip 0 0")
for frame in range(2, len(RARITY) + 1):
    emit(f"swap {frame} 1 {194 + frame} strip 0 0")
emit()
emit("# scrollbar: where the list's scroll thumb runs, at the grid's right edge:")
emit("# frame 1 a 6 x 40 bar at the track's top, the last frame at its bottom;")
emit("# the panel hides it and draws ui.scrollthumb (the same bar, brighter)")
emit("# along the track, as long as the view is of the list.")
emit("mesh 220")
emit("rect -3 -20 6 40 0x9AA4B050")
emit("end")
emit("mesh 221")
emit("rect -3 -20 6 40 0xD8E0ECFF")
emit("end")
emit("clip 222 2")
emit("place 1 220 bar 0 0")
emit("move 2 1 0 160")
emit("clip 223 1")
emit("place 1 221 thumb 0 0")
emit("export ui.scrollthumb 223")
emit("clip 204 1")
emit("place 1 194 scissorrect -120 -30")
for i in range(12):
    emit(f"place {2 + i} 192 b{i:02d} {-90 + 60 * (i % 4)} {10 * 0 + 60 * (i // 4)}")
emit("place 14 203 color 0 174")
emit("place 15 222 scrollbar 128 -10")
emit("# ui.lootgrid: the grid of a panel, its boxes under \"boxshapes\".")
emit("clip 205 1")
emit("place 1 204 boxshapes 0 0")
emit("export ui.lootgrid 205")

# --- The modifier summary ---------------------------------------------------
# Sixteen rows 22 apart: a bar of how near a value is to the best the loot
# gives (frame 1 full, 99 empty, 100 no bar at all: a stat without a
# definition), the anchors "summary%u" (the stat's name) and "summarynum%u"
# (its number).
emit()
emit("# summary bar: a dark track with a green fill that shrinks frame by frame.")
emit("mesh 210")
emit("rect 0 -3 60 6 0x1A2430FF 0x9AA4B060 1")
emit("end")
emit("mesh 211")
emit("rect 0 -2 60 4 0x60D070FF")
emit("end")
emit("clip 212 100")
emit("place 1 210 track 0 0")
emit("place 2 211 fill 0 0")
for frame in range(2, 100):
    share = (99 - frame) / 98
    emit(f"move {frame} 2 0 0 {share:.4f} 1")
emit("move 100 1 0 0 0 0")
emit("move 100 2 0 0 0 0")
emit("# ui.modifiersummary: the rows \"bar0\"-\"bar15\", \"summary0\"-\"summary15\" and")
emit("# \"summarynum0\"-\"summarynum15\"; a dark plate behind the first row (the")
emit("# rest stand under the item card on the setup panel).")
emit("mesh 213")
emit("rect -10 -14 340 28 0x0E1620C0 0x9AA4B060 1")
emit("end")
emit("clip 214 1")
emit("place 1 213 plate 0 0")
for row in range(16):
    y = 22 * row
    emit(f"place {2 + 3 * row} 212 bar{row} 0 {y}")
    emit(f"place {3 + 3 * row} 10 summary{row} 70 {y}")
    emit(f"place {4 + 3 * row} 10 summarynum{row} 270 {y}")
emit("export ui.modifiersummary 214")

print("\n".join(out))
