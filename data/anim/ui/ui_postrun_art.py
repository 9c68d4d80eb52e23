#!/usr/bin/env python3
"""Writes ui_postrun.anim.txt, the screens that close a mission: the
completion time of the mission synopsis and the synopsis card of each user.

    python3 data/anim/ui/ui_postrun_art.py > data/anim/ui/ui_postrun.anim.txt
    kyanim data/anim/ui/ui_postrun.anim.txt data/anim/ui/ui_postrun.vxa

Digits are seven-segment glyphs: a digit clip has ten frames, frame n shows
n for 1-9 and frame 10 (the last) shows 0, so that a jump to frame 0 (the
last frame) shows the 0.
"""

# Segments of a glyph 12 wide and 20 high around its centre: a-g clockwise
# from the top, g the middle bar; each a line from one point to another.
SEGMENTS = {
    "a": (-5, -9, 5, -9), "b": (6, -8, 6, -1), "c": (6, 1, 6, 8), "d": (-5, 9, 5, 9),
    "e": (-6, 1, -6, 8), "f": (-6, -8, -6, -1), "g": (-5, 0, 5, 0),
}
DIGITS = {0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc",
          7: "abc", 8: "abcdefg", 9: "abcdfg"}
WHITE = "0xFFFFFFFF"
GOLD = "0xFFD040FF"
out = []


def emit(line=""):
    out.append(line)


def digit_meshes(first_id, colour):
    """One mesh per digit 1-9 then 0 (the frames' order); returns their ids."""
    ids = []
    for n, digit in enumerate([1, 2, 3, 4, 5, 6, 7, 8, 9, 0]):
        mesh = first_id + n
        emit(f"mesh {mesh}")
        for segment in DIGITS[digit]:
            x0, y0, x1, y1 = SEGMENTS[segment]
            emit(f"bar {x0} {y0} {x1} {y1} 2.4 {colour}")
        emit("end")
        ids.append(mesh)
    return ids


def digit_clip(clip, meshes):
    emit(f"clip {clip} 10")
    emit(f"place 1 {meshes[0]} glyph 0 0")
    for frame, mesh in enumerate(meshes[1:], start=2):
        emit(f"swap {frame} 1 {mesh} glyph 0 0")


emit("# The post-run screens' animation file anim/ui/ui_postrun.vxa, written by")
emit("# ui_postrun_art.py beside it (see there), then by kyanim.")
emit()
emit("# anchor: an empty clip that marks where code draws a text or an item.")
emit("clip 10 1")
emit()
emit("# digit: frames 1-9 show 1-9, frame 10 shows 0 (white); golddigit the same in gold.")
digit_clip(31, digit_meshes(11, WHITE))
digit_clip(52, digit_meshes(32, GOLD))
emit()
emit("# colon: the two dots between hours, minutes and seconds.")
emit("mesh 60")
emit(f"ellipse 0 -5 1.8 1.8 {WHITE}")
emit(f"ellipse 0 5 1.8 1.8 {WHITE}")
emit("end")


def time_children(first_depth, x, y, scale):
    """The six time digits hh:mm:ss ("daytens" "dayones" hours, "hourtens"
    "hourones" minutes, "tens" "ones" seconds) with their colons."""
    names = ["daytens", "dayones", "hourtens", "hourones", "tens", "ones"]
    step = 15 * scale
    depth = first_depth
    position = x
    for index, name in enumerate(names):
        emit(f"place {depth} 31 {name} {position:.1f} {y} {scale} {scale}")
        depth += 1
        position += step
        if index in (1, 3):
            emit(f"place {depth} 60 colon{index // 2} {position - step * 0.35:.1f} {y} {scale} {scale}")
            depth += 1
            position += step * 0.35
    return depth


emit()
emit("# ui_playersetup.completiontime: the mission's completion time at the top of")
emit("# the synopsis: a dark plate with a clock face and hh:mm:ss in large digits,")
emit("# inside the backdrop's title band, above the cards (whose tops are 280 above")
emit("# the middle).")
emit("mesh 61")
emit("rect -130 -352 260 48 0x0A1A24E0 0x48A0B8FF 2")
emit("ellipse -102 -328 14 14 0x163848FF 0xFFFFFFFF 2")
emit("bar -102 -328 -102 -338 2 0xFFFFFFFF")
emit("bar -102 -328 -93 -328 2 0xFFFFFFFF")
emit("end")
emit("clip 62 1")
emit("place 1 61 plate 0 0")
time_children(2, -68, -328, 1.4)
emit("export ui_playersetup.completiontime 62")

# The card: 290 x 560 around its centre.
emit()
emit("# ui.synopsis.card: one user's mission figures. The name sits on the top bar")
emit("# (\"username\"); under it the level time (six digits) and the score (gold")
emit("# digits \"ones\" to \"billions\" in \"score\", its badge \"best\"); then ten")
emit("# figure lines, each a label anchor \"l<name>\" and a value anchor \"<name>\"")
emit("# (dealt, kills, loot and objectives gained, money on the left; taken,")
emit("# deaths, losses, failures on the right) with a star badge \"best...\" beside")
emit("# five of them; \"scrollbounds\" the area of the per-level rows, \"summtotaltxt\"")
emit("# and \"summtotal\" the nullified-damage total, \"duvev\" the character and")
emit("# \"continuebtn\" (frame 1 waiting, frame 2 a green tick: ready; its \"button\" the plate, its \"selected\" a gold outline while waiting) with its")
emit("# caption anchor \"continuetxt\".")
emit("mesh 63")
emit("rect -145 -280 290 560 0x0C1C28EE 0x48A0B8FF 2")
emit("rect -145 -280 290 40 0x163848FF")
emit("rect -135 -150 270 2 0x48A0B8FF")
emit("rect -135 -10 270 2 0x48A0B8FF")
emit("rect -135 -2 270 170 0x07121AFF")
emit("end")
emit("# star: a personal-best badge.")
emit("mesh 64")
emit(f"poly {GOLD} 0x7A5A00FF 1 0 -8 2.4 -2.5 8 -2.5 3.6 1.5 5 8 0 4 -5 8 -3.6 1.5 -8 -2.5 -2.4 -2.5")
emit("end")
emit("# button: the continue button, grey while waiting, green once ready.")
emit("mesh 65")
emit("rect -60 -16 120 32 0x30404AFF 0xFFFFFFFF 2")
emit("end")
emit("mesh 66")
emit("rect -60 -16 120 32 0x20A040FF 0xFFFFFFFF 2")
emit("bar -48 0 -42 7 3 0xFFFFFFFF")
emit("bar -42 7 -32 -7 3 0xFFFFFFFF")
emit("end")
emit("# selected: a gold outline round the button, lit on frame 1 and gone on")
emit("# frame 2, worn while its user has not readied yet.")
emit("mesh 108")
emit(f"rect -66 -22 132 44 0x00000000 {GOLD} 3")
emit("end")
emit("clip 109 2")
emit("place 1 108 outline 0 0")
emit("move 2 1 0 0 0 0")
emit("# The plates stand in clips of their own: the button's \"button\" child")
emit("# gives the bounds a tap is tested against.")
emit("clip 110 1")
emit("place 1 65 plate 0 0")
emit("clip 111 1")
emit("place 1 66 plate 0 0")
emit("clip 67 2")
emit("place 1 110 button 0 0")
emit("place 2 109 selected 0 0")
emit("swap 2 1 111 button 0 0")
emit("# score: the score's gold digits, least significant on the right, 16 apart:")
emit("# a digit's strokes stand 6 from its middle, so closer digits would run")
emit("# together (a 1's strokes on the next 0's).")
emit("clip 68 1")
places = ["ones", "tens", "hundreds", "thousands", "tenthousands", "hundredthousands", "millions",
          "tenmillions", "hundredmillions", "billions"]
for depth, name in enumerate(places, start=1):
    emit(f"place {depth} 52 {name} {60 - 16 * (depth - 1)} 0")
emit(f"place {len(places) + 1} 64 best 80 0")
emit("clip 69 1")
emit("place 1 63 panel 0 0")
emit("place 2 10 username -120 -260")
depth = time_children(3, -60, -222, 1.0)
emit(f"place {depth} 68 score 0 -186")
depth += 1
lines = [("dmgdealt", "left", -100), ("kills", "left", -80), ("lootgained", "left", -60),
         ("objcompleted", "left", -40), ("money", "left", -20),
         ("dmgtaken", "right", -100), ("deaths", "right", -80), ("lootlost", "right", -60),
         ("objfailed", "right", -40), ("moneylost", "right", -20)]
for name, side, y in lines:
    label_x, value_x = (-135, -20) if side == "left" else (15, 135)
    emit(f"place {depth} 10 l{name} {label_x} {y - 40}")
    emit(f"place {depth + 1} 10 {name} {value_x} {y - 40}")
    depth += 2
for name, y in [("bestdmg", -140), ("bestkills", -120), ("bestloot", -100), ("bestobj", -80),
                ("bestmoney", -60)]:
    emit(f"place {depth} 64 {name} -6 {y}")
    depth += 1
emit(f"place {depth} 10 scrollbounds 0 80")
depth += 1
# The per-level rows: "row<n>" the label at the left, "rowvalue<n>" the value at the right.
for row in range(1, 13):
    emit(f"place {depth} 10 row{row} -130 {6 + 13 * (row - 1)}")
    emit(f"place {depth + 1} 10 rowvalue{row} 130 {6 + 13 * (row - 1)}")
    depth += 2
emit(f"place {depth} 10 summtotaltxt -10 185")
emit(f"place {depth + 1} 10 summtotal 10 185")
emit(f"place {depth + 2} 10 duvev 0 215")
emit(f"place {depth + 3} 67 continuebtn 0 250")
emit(f"place {depth + 4} 10 continuetxt 0 250")
emit("export ui.synopsis.card 69")

emit()
emit("# ui.endstory.card: a user's progress at the end of the story: the title at")
emit("# \"progress_title\", then \"cat1\" to \"cat4\" (guns, palettes, hats, relics),")
emit("# each a bar that fills over its 100 frames (frame 1 empty, frame 100 full)")
emit("# with its label at \"progress_stat\" and its number at \"percent\" beside a")
emit("# printed percent sign; \"cat0\" and \"cat5\" stay hidden; the continue")
emit("# button \"ready\" (frame 1 waiting, 2 ready) with its caption \"readyup\".")
emit("mesh 70")
emit("rect -145 -200 290 400 0x0C1C28EE 0x48A0B8FF 2")
emit("rect -145 -200 290 40 0x163848FF")
emit("end")
emit("mesh 71")
emit("rect -120 -6 240 12 0x07121AFF 0x48A0B8FF 1")
emit("end")
emit("mesh 72")
emit("rect 0 -5 1 10 0x40C060FF")
emit("end")
emit("# percentsign: the sign printed after each number.")
emit("mesh 73")
emit("ellipse -3 -4 1.6 1.6 0xFFFFFFFF")
emit("ellipse 3 4 1.6 1.6 0xFFFFFFFF")
emit("bar 4 -5 -4 5 1.4 0xFFFFFFFF")
emit("end")
emit("clip 74 100")
emit("place 1 71 track 0 10")
emit("place 2 72 fill -119 10 0 1")
for frame in range(2, 101):
    emit(f"move {frame} 2 -119 10 {2.38 * frame:.2f} 1")
emit("place 3 10 progress_stat -120 -8")
emit("place 4 10 percent 112 -8")
emit("place 5 73 sign 126 -8")
emit("clip 75 1")
emit("place 1 70 panel 0 0")
emit("place 2 10 progress_title 0 -180")
for index in range(6):
    emit(f"place {3 + index} 74 cat{index} 0 {-150 + 50 * index}")
emit("place 9 67 ready 0 170")
emit("place 10 10 readyup 0 170")
emit("export ui.endstory.card 75")

emit()
emit("# ui.relicchooser: a user's reward choice after a mission: the card with the")
emit("# title \"line0\", the prompt \"choosemutation\", four choice slots \"relic0\" to")
emit("# \"relic3\" (frame 1 plain, frame 2 highlighted with a gold frame), each with")
emit("# its reward \"icon\" (1 a relic gem, 2 a hat, 3 a gun, 4 a boost, 5 an empty")
emit("# socket) and the place of its name \"name\"; the hint \"line2\", the preview")
emit("# video's place \"video\" (240 x 135, drawn as a dark screen), the user's name")
emit("# \"username\" and the ready mark \"ready\" (frame 1 waiting, 2 ready) with its")
emit("# caption \"continuetxt\".")
emit("mesh 80")
emit("rect -145 -280 290 560 0x14102AEE 0xB080E0FF 2")
emit("rect -145 -280 290 40 0x2C2050FF")
emit("rect -120 -10 240 135 0x050308FF 0xB080E0FF 1")
emit("end")
emit("# socket: a slot's plate; highlighted it wears a gold frame.")
emit("mesh 81")
emit("rect -40 -40 80 80 0x241C40FF 0x6A5A90FF 2")
emit("end")
emit("mesh 82")
emit(f"rect -40 -40 80 80 0x3A2C60FF {GOLD} 4")
emit("end")
emit("# The rewards' icons: a violet relic gem, a hat, a gun, a boost bolt, an empty ring.")
emit("mesh 83")
emit("poly 0xC070FFFF 0xFFFFFFFF 1.5 0 -22 18 -6 11 18 -11 18 -18 -6")
emit("poly 0xE8B8FFFF - 0 0 -22 6 -6 -6 -6")
emit("end")
emit("mesh 84")
emit("rect -18 6 36 6 0x40A0E0FF 0xFFFFFFFF 1")
emit("rect -10 -14 20 20 0x40A0E0FF 0xFFFFFFFF 1")
emit("end")
emit("mesh 85")
emit("rect -20 -8 34 10 0x909AA8FF 0xFFFFFFFF 1")
emit("rect -12 2 8 14 0x909AA8FF 0xFFFFFFFF 1")
emit("end")
emit("mesh 86")
emit("poly 0xFFE040FF 0x806010FF 1 4 -22 -12 2 0 2 -4 22 12 -2 0 -2")
emit("end")
emit("mesh 87")
emit("ellipse 0 0 16 16 0x00000000 0x6A5A90FF 2")
emit("end")
emit("clip 88 5")
emit("place 1 83 glyph 0 -6")
for frame, mesh in enumerate([84, 85, 86, 87], start=2):
    emit(f"swap {frame} 1 {mesh} glyph 0 -6")
emit("clip 89 2")
emit("place 1 81 socket 0 0")
emit("swap 2 1 82 socket 0 0")
emit("place 2 88 icon 0 0")
emit("place 3 10 name 0 28")
emit("clip 90 1")
emit("place 1 80 panel 0 0")
emit("place 2 10 username -120 -260")
emit("place 3 10 line0 0 -220")
emit("place 4 10 choosemutation 0 -190")
for slot in range(4):
    emit(f"place {5 + slot} 89 relic{slot} {-102 + 68 * slot} -120 0.85 0.85")
emit("place 9 10 line2 0 -40")
emit("place 10 10 video 0 57.5")
emit("place 11 67 ready 0 220")
emit("place 12 10 continuetxt 0 250")
emit("export ui.relicchooser 90")

emit()
emit("# ui.playersetup.postgameb: the metrics screen's header at the top of the view:")
emit("# a plate with the title anchor \"totalresults\" and the mission time hh:mm:ss.")
emit("mesh 91")
emit("rect -200 -340 400 80 0x0A1A24E0 0x48A0B8FF 2")
emit("end")
emit("clip 92 1")
emit("place 1 91 plate 0 0")
emit("place 2 10 totalresults 0 -322")
time_children(3, -78, -286, 1.6)
emit("export ui.playersetup.postgameb 92")

emit()
emit("# ui.metrics.card: one user's comparison with the team: the name on the top")
emit("# bar (\"username\"), three comparison bars \"compare1\" to \"compare3\" (100")
emit("# frames: frame n fills n %; a text anchor \"text\" above and a star \"best\"),")
emit("# the bonus-wave bar \"wave\" in place of the third, the defence rows \"summ0\"")
emit("# to \"summ5\" (an \"icon\" labelled lifesteal, resistance, defense, healthregen,")
emit("# oneshot) with their label and number anchors \"summ<n>txt\" and \"summ<n>num\",")
emit("# and the nullified total \"summtotaltxt\" / \"summtotal\".")
emit("mesh 93")
emit("rect -145 -280 290 560 0x0C1C28EE 0x48A0B8FF 2")
emit("rect -145 -280 290 40 0x163848FF")
emit("rect -135 -20 270 2 0x48A0B8FF")
emit("end")
emit("mesh 94")
emit("rect -120 -7 240 14 0x07121AFF 0x48A0B8FF 1")
emit("end")
emit("mesh 95")
emit("rect 0 -6 1 12 0x56FF5CFF")
emit("end")
emit("mesh 96")
emit("rect 0 -6 1 12 0xFFB040FF")
emit("end")
emit("# beststar: the personal-best star as a clip of its own (shown or hidden).")
emit("clip 107 1")
emit("place 1 64 star 0 0")
for clip, fill in ((97, 95), (98, 96)):
    emit(f"clip {clip} 100")
    emit("place 1 94 track 0 10")
    emit(f"place 2 {fill} fill -119 10 0.01 1")
    for frame in range(2, 101):
        emit(f"move {frame} 2 -119 10 {2.38 * frame:.2f} 1")
    emit("place 3 10 text 0 -10")
    emit("place 4 107 best 128 10")
emit("# The defence icons, one labelled frame each.")
emit("mesh 99")
emit("poly 0xE03040FF 0xFFFFFFFF 1 0 -9 6 1 4 7 -4 7 -6 1")
emit("end")
emit("mesh 100")
emit("poly 0x4080E0FF 0xFFFFFFFF 1 -7 -8 7 -8 7 1 0 9 -7 1")
emit("end")
emit("mesh 101")
emit("bar -7 7 7 -7 2 0xFFFFFFFF")
emit("poly 0xFFFFFFFF - 0 7 -7 1 -7 7 -1")
emit("end")
emit("mesh 102")
emit("rect -2.5 -8 5 16 0x40D060FF")
emit("rect -8 -2.5 16 5 0x40D060FF")
emit("end")
emit("mesh 103")
emit("ellipse 0 0 8 8 0x00000000 0x80E0FFFF 2")
emit("ellipse -2 -2 2 2 0x80E0FFFF")
emit("end")
emit("clip 104 5")
emit("place 1 99 glyph 0 0")
for frame, (mesh, name) in enumerate([(99, "lifesteal"), (100, "resistance"), (101, "defense"),
                                      (102, "healthregen"), (103, "oneshot")], start=1):
    if frame > 1:
        emit(f"swap {frame} 1 {mesh} glyph 0 0")
    emit(f"label {frame} {name}")
emit("# summ: a defence row's icon place (eleven frames, all alike).")
emit("clip 105 11")
emit("place 1 104 icon 0 0")
emit("clip 106 1")
emit("place 1 93 panel 0 0")
emit("place 2 10 username -120 -260")
depth = 3
for index in range(3):
    emit(f"place {depth} 97 compare{index + 1} 0 {-200 + 55 * index}")
    depth += 1
emit(f"place {depth} 98 wave 0 -90")
depth += 1
for row in range(6):
    y = 10 + 34 * row
    emit(f"place {depth} 105 summ{row} -120 {y}")
    emit(f"place {depth + 1} 10 summ{row}txt -100 {y - 6}")
    emit(f"place {depth + 2} 10 summ{row}num 130 {y - 6}")
    depth += 3
emit(f"place {depth} 10 summtotaltxt -100 230")
emit(f"place {depth + 1} 10 summtotal 130 230")
emit("export ui.metrics.card 106")
print("\n".join(out))
