#!/usr/bin/env python3
"""Writes ui_guide.anim.txt, the in-game guide: its backdrop "ui_guide_bg" and
the "guide" clip with its tab buttons, page dots, page controls, the turning
"itempage" of 3 x 5 item cells, the four boost cards, the detail panel, the
reward popup and the page-progress bar.

    python3 data/anim/ui/ui_guide_art.py > data/anim/ui/ui_guide.anim.txt
    kyanim data/anim/ui/ui_guide.anim.txt data/anim/ui/ui_guide.vxa

The guide draws at half scale: its art spans 2560 x 1440 from the top-left
corner. A child that belongs to some tabs only is scaled to nothing on the
frames of the other tabs. The achievement icons take their frame labels from
the achievement popup's icon clip, the boost icons from the guide settings.
"""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[3]
TABS = ["weapon", "boost", "security", "enemy", "achievement", "head", "palette"]
TAB_LABELS = ["weapons", "boosts", "security", "enemies", "achievements", "heads", "palettes"]
WHITE = "0xFFFFFFFF"
GOLD = "0xFFD040FF"
INK = "0x2B1E2EFF"
PANEL = "0x1B2A3AF0"
EDGE = "0x6FC3DFFF"
MAX_PAGES = 40
out = []
next_id = [10]


def emit(line=""):
    out.append(line)


def new_id():
    next_id[0] += 1
    return next_id[0]


def mesh(*parts):
    ident = new_id()
    emit(f"mesh {ident}")
    for part in parts:
        emit(part)
    emit("end")
    return ident


def achievement_labels():
    text = (ROOT / "data/anim/achievements/achievements.anim.txt").read_text()
    block = text.split("clip 11 ", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^label \d+ (\S+)$", block, re.M)


def enemy_groups():
    text = (ROOT / "data/design/global/guide.xml").read_text()
    groups = text.split("<enemygroups>", 1)[-1].split("</enemygroups>", 1)[0]
    return list(dict.fromkeys(re.findall(r"<group>\s*<id>([^<]+)</id>", groups)))


def relic_icons():
    text = (ROOT / "data/design/global/relics.xml").read_text()
    return list(dict.fromkeys(re.findall(r"<icon>([^<]+)</icon>", text)))


def gun_frames():
    frames = [int(f) for f in re.findall(r"<weapondisplay>.*?<frame>(\d+)</frame>",
                                         "".join(p.read_text() for p in (ROOT / "data/design/weapon").glob("*.xml")))]
    return max(frames + [1])


def boost_icons():
    text = (ROOT / "data/design/global/guide.xml").read_text()
    return list(dict.fromkeys(re.findall(r"<icon>([^<]+)</icon>", text)))


# Seven-segment digits for the tab badges.
SEGMENTS = {"a": (-5, -9, 5, -9), "b": (6, -8, 6, -1), "c": (6, 1, 6, 8), "d": (-5, 9, 5, 9),
            "e": (-6, 1, -6, 8), "f": (-6, -8, -6, -1), "g": (-5, 0, 5, 0)}
DIGITS = {1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc", 7: "abc", 8: "abcdefg",
          9: "abcdfg"}

emit("# The guide's animation file anim/ui/ui_guide.vxa, written by ui_guide_art.py")
emit("# beside it (see there), then by kyanim.")
emit()
emit("# anchor: an empty clip that marks where code draws a text or a glyph.")
emit("clip 10 1")
ANCHOR = 10

emit()
emit("# ui_guide_bg: the dimmed screen behind the guide.")
bg = mesh(f"rect 0 0 2560 1440 0x05080CC8")
bg_clip = new_id()
emit(f"clip {bg_clip} 1")
emit(f"place 1 {bg} backdrop 0 0")
emit(f"export ui_guide_bg {bg_clip}")


def two_frame(name_on, name_off, on_mesh, off_mesh):
    ident = new_id()
    emit(f"clip {ident} 2")
    emit(f"place 1 {on_mesh} {name_on} 0 0")
    emit(f"swap 2 1 {off_mesh} {name_off} 0 0")
    return ident


def labelled(labels, meshes, name):
    """A clip of one frame per label, each showing its mesh."""
    ident = new_id()
    emit(f"clip {ident} {len(labels)}")
    emit(f"place 1 {meshes[0]} {name} 0 0")
    for frame, (label, shape) in enumerate(zip(labels, meshes), start=1):
        emit(f"label {frame} {label}")
        if frame > 1:
            emit(f"swap {frame} 1 {shape} {name} 0 0")
    return ident


# --- tab icons: a simple symbol per tab ---
emit()
emit("# tab icons: a gun, a lightning bolt, a key card, a skull-like agent, a")
emit("# trophy, a hat and a paint drop.")
TAB_ICON_PARTS = {
    "weapons": ["rect -22 -8 36 12 0x9AA6B0FF", "rect -22 4 10 16 0x6C7780FF", "rect 14 -5 12 6 0x9AA6B0FF"],
    "boosts": ["poly 0xFFD040FF - 0 0 -22 14 0 0 22 -14 0"],
    "security": ["rect -22 -14 44 28 0x40A0E0FF 0xFFFFFFFF 2", "rect -16 -6 14 12 0xFFFFFFFF"],
    "enemies": ["ellipse 0 -4 18 16 0x60C060FF", "ellipse -7 -6 5 6 0x101010FF", "ellipse 7 -6 5 6 0x101010FF",
                "rect -10 10 20 6 0x60C060FF"],
    "achievements": ["rect -14 -18 28 20 0xFFD040FF", "rect -4 2 8 10 0xFFD040FF", "rect -12 12 24 6 0xC09020FF"],
    "heads": ["rect -18 -4 36 8 0xC04040FF", "rect -10 -18 20 16 0xC04040FF"],
    "palettes": ["ellipse 0 4 14 14 0xE060E0FF", "poly 0xE060E0FF - 0 0 -22 -12 2 12 2"],
}
tab_icon_meshes = [mesh(*TAB_ICON_PARTS[label]) for label in TAB_LABELS]
tab_icon = labelled(TAB_LABELS, tab_icon_meshes, "symbol")

# badge: a red disc with the count (frames 1-9), 9 from frame 9 on.
emit("# badge: a red disc with the number of new items (1-9; frame 9 and on show 9).")
badge_meshes = []
for n in range(1, 10):
    parts = ["ellipse 0 0 16 16 0xD02020FF 0xFFFFFFFF 2"]
    parts += [f"bar {x0} {y0} {x1} {y1} 2.4 {WHITE}" for x0, y0, x1, y1 in
              (SEGMENTS[s] for s in DIGITS[n])]
    badge_meshes.append(mesh(*parts))
badge = new_id()
emit(f"clip {badge} 9")
emit(f"place 1 {badge_meshes[0]} count 0 0")
for frame in range(2, 10):
    emit(f"swap {frame} 1 {badge_meshes[frame - 1]} count 0 0")

# tab button: frame 1 the shown tab (bright), frame 2 the others (dim).
emit("# tab button: frame 1 the shown tab (bright and raised), frame 2 the others.")
tab_on = mesh(f"rect -110 -60 220 120 0x3C6E8CFF {WHITE} 4")
tab_off = mesh(f"rect -110 -50 220 100 0x1C3040FF 0x4A6070FF 3")
tab_button = new_id()
emit(f"clip {tab_button} 2")
emit(f"place 1 {tab_on} plate 0 0")
emit(f"swap 2 1 {tab_off} plate 0 0")
emit(f"place 2 {tab_icon} icon 0 0 2 2")
emit(f"place 3 {badge} badge 80 -40 1.5 1.5")

# page dots: page%d children, frame n shows n dots.
emit("# page dot: frame 1 the shown page (filled), frame 2 another page (hollow).")
dot_on = mesh(f"ellipse 0 0 9 9 {WHITE}")
dot_off = mesh(f"ellipse 0 0 8 8 0x00000000 0x8AA0B0FF 2")
dot = two_frame("dot", "dot", dot_on, dot_off)
emit(f"# page dots: frame n shows dots page0 .. page(n-1) (at most {MAX_PAGES}).")
dots = new_id()
emit(f"clip {dots} {MAX_PAGES}")
for page in range(MAX_PAGES):
    scale = "1 1" if page == 0 else "0 0"
    emit(f"place {page + 1} {dot} page{page} {page * 30} 0 {scale}")
for page in range(1, MAX_PAGES):
    emit(f"move {page + 1} {page + 1} {page * 30} 0 1 1")

# total progress meter: 100 frames filling.
emit("# totalprogress: a meter that fills over its 100 frames, its label and percent.")
track = mesh(f"rect 0 -14 400 28 0x07121AFF {EDGE} 2")
fill = mesh("rect 0 -10 4 20 0x40C060FF")
meter = new_id()
emit(f"clip {meter} 100")
emit(f"place 1 {track} track 0 0")
emit(f"place 2 {fill} fill 2 0 1 1")
for frame in range(2, 101):
    emit(f"move {frame} 2 2 0 {frame * 0.99:.2f} 1")
emit(f"place 3 {ANCHOR} totalprogresstxt 200 -40")
emit(f"place 4 {ANCHOR} percent 460 0")

# page controls: arrows, frame 1 usable, 2 pressed, 3 greyed.
emit("# page arrows: frame 1 usable, frame 2 pressed, frame 3 (last) no page there.")
arrows = []
for direction in (-1, 1):
    d = direction
    shapes = [mesh(f"poly {colour} - 0 {-20 * d} -24 {20 * d} 0 {-20 * d} 24") for colour in
              (WHITE, GOLD, "0x40505AFF")]
    ident = new_id()
    emit(f"clip {ident} 3")
    emit(f"place 1 {shapes[0]} arrow 0 0")
    emit(f"swap 2 1 {shapes[1]} arrow 0 0")
    emit(f"swap 3 1 {shapes[2]} arrow 0 0")
    arrows.append(ident)
controls = new_id()
emit(f"clip {controls} 1")
emit(f"place 1 {arrows[0]} previouspage -180 0")
emit(f"place 2 {arrows[1]} nextpage 180 0")
emit(f"place 3 {ANCHOR} pagetxt 0 0")

# item icons: one child per tab key; the achievement icons by code name.
emit("# item icon: frame per tab key, each showing a child of that name whose own")
emit("# frames are labelled by the items' icon names (a trophy numbered by its")
emit("# place for the achievements, a coloured token for the boosts, a capped")
emit("# soldier per enemy group id, a gun per weapon display frame; frame")
emit("# \"mutation\" a vial per relic icon).")
labels = achievement_labels()
trophy_colours = ["0xFFD040FF", "0xC0C0D0FF", "0xD08040FF", "0x60C0FFFF", "0xE060E0FF", "0x60E080FF"]
trophies = [mesh(f"rect -20 -26 40 28 {trophy_colours[i % 6]}", f"rect -6 2 12 14 {trophy_colours[i % 6]}",
                 f"rect -18 16 36 8 0x806020FF",
                 f"rect {-18 + 4 * (i // 6)} -20 4 8 0x2B1E2EFF")
            for i in range(len(labels))]
achievement_icon = labelled(labels, trophies, "trophy")
icons = boost_icons() or ["none"]
boost_colours = ["0xFF6040FF", "0x60A0FFFF", "0x60E060FF", "0xE0E060FF"]
tokens = [mesh(f"ellipse 0 0 26 26 {boost_colours[i % 4]} {WHITE} 3", f"poly {WHITE} - 0 0 -14 9 0 0 14 -9 0")
          for i in range(len(icons))]
boost_icon = labelled(icons, tokens, "token")
enemies = enemy_groups() or ["none"]
enemy_colours = ["0x60C040FF", "0xC04040FF", "0x4080C0FF", "0xC0A040FF"]
agents = [mesh(f"rect -16 -4 32 30 {enemy_colours[i % 4]} {INK} 2", f"ellipse 0 -16 14 14 0xE0C8A0FF {INK} 2",
               f"rect -14 -22 28 6 {INK}", f"rect -9 -17 18 4 0x101010FF")
          for i in range(len(enemies))]
enemy_icon = labelled(enemies, agents, "agent")
mutations = relic_icons() or ["none"]
vials = [mesh(f"rect -12 -26 24 8 0x8090A0FF", f"ellipse 0 6 22 24 {enemy_colours[(i + 1) % 4]} {WHITE} 3",
              f"rect {-10 + 5 * (i % 4)} 0 6 6 {WHITE}")
         for i in range(len(mutations))]
mutation_icon = labelled(mutations, vials, "vial")
gun_colours = ["0x9AA6B0FF", "0xD09040FF", "0x60C0E0FF", "0xC060C0FF"]
guns = [mesh(f"rect -30 -10 {44 + 8 * i} 14 {gun_colours[i % 4]} {INK} 2", f"rect -30 2 12 {16 + 2 * i} 0x6C7780FF",
             f"rect {14 + 8 * i} -7 12 8 {gun_colours[i % 4]}")
        for i in range(gun_frames())]
gun_icon = labelled([f"gun{i + 1}" for i in range(len(guns))], guns, "gun")
generic = mesh(f"rect -24 -24 48 48 0x40505AFF {WHITE} 2")
generic_icon = new_id()
emit(f"clip {generic_icon} 1")
emit(f"place 1 {generic} token 0 0")
ICON_KEYS = TABS + ["mutation"]
item_icon = new_id()
emit(f"clip {item_icon} {len(ICON_KEYS)}")
for depth, key in enumerate(ICON_KEYS, start=1):
    child = {"achievement": achievement_icon, "boost": boost_icon, "enemy": enemy_icon, "weapon": gun_icon,
             "mutation": mutation_icon}.get(key, generic_icon)
    emit(f"place {depth} {child} {key} 0 0 {'1 1' if depth == 1 else '0 0'}")
for frame, key in enumerate(ICON_KEYS, start=1):
    emit(f"label {frame} {key}")
    if frame > 1:
        emit(f"move {frame} {frame - 1} 0 0 0 0")
        emit(f"move {frame} {frame} 0 0 1 1")

# palette.icon.claimed: a paint box in the alien's palette slots, so that the
# palette pushed while it draws colours it.
emit("# palette.icon.claimed: a paint box drawn in the alien palette's slots.")
paint_ident = new_id()
emit(f"mesh {paint_ident} duvev")
for part in ["rect -26 -18 52 40 @3", "rect -22 -14 20 16 @0", "rect 2 -14 20 16 @1",
             "rect -22 6 44 12 @2", "ellipse 16 -24 8 8 @0 @3 2"]:
    emit(part)
emit("end")
paint_icon = new_id()
emit(f"clip {paint_icon} 1")
emit(f"place 1 {paint_ident} box 0 0")
emit(f"export palette.icon.claimed {paint_icon}")

# claim button: a purple pill with its text anchor.
emit("# claim: the button under an unlocked item, its text at \"claimtxt\".")
pill = mesh(f"rect -70 -18 140 36 0xE8D8F8FF 0x613C83FF 3")
claim = new_id()
emit(f"clip {claim} 1")
emit(f"place 1 {pill} pill 0 0")
emit(f"place 2 {ANCHOR} claimtxt 0 0")

# check: frame 1 a tick (claimed), frame 2 (last) nothing.
emit("# check: frame 1 a green tick (claimed), frame 2 (the last) empty.")
tick = mesh("bar -12 0 -4 10 5 0x40D060FF", "bar -4 10 14 -12 5 0x40D060FF")
empty = mesh("rect 0 0 1 1 0x00000000")
check = two_frame("tick", "tick", tick, empty)

# selection ring.
ring = mesh(f"rect -90 -90 180 180 0x00000000 {GOLD} 6")
ring_clip = new_id()
emit(f"clip {ring_clip} 1")
emit(f"place 1 {ring} ring 0 0")

# item cell: 1 claimed (gold), 2 unlocked (bright), 3 locked (dark with a padlock).
emit("# item cell: frame 1 claimed (gold plate), 2 unlocked (bright), 3 locked")
emit("# (dark, padlock); \"selected\" ring, \"icon\", \"claim\" and \"buttonprompt\".")
cell_claimed = mesh(f"rect -80 -80 160 160 0x5A4A18FF {GOLD} 4")
cell_open = mesh(f"rect -80 -80 160 160 0x2E5068FF {WHITE} 3")
cell_locked = mesh("rect -80 -80 160 160 0x141C24FF 0x3A4650FF 3", "rect -16 -4 32 26 0x8090A0FF",
                   "rect -10 -20 20 20 0x00000000 0x8090A0FF 4")
cell = new_id()
emit(f"clip {cell} 3")
emit(f"place 1 {cell_claimed} plate 0 0")
emit(f"swap 2 1 {cell_open} plate 0 0")
emit(f"swap 3 1 {cell_locked} plate 0 0")
emit(f"place 2 {item_icon} icon 0 -10 2 2")
emit(f"place 3 {ring_clip} selected 0 0")
emit(f"place 4 {claim} claim 0 96")
emit(f"place 5 {ANCHOR} buttonprompt -60 96")

# the page of 3 x 5 cells, and the page that turns.
emit("# page: 3 rows x 5 columns of cells \"item0\" .. \"item14\".")
page = new_id()
emit(f"clip {page} 1")
for index in range(15):
    row, column = divmod(index, 5)
    emit(f"place {index + 1} {cell} item{index} {column * 220} {row * 250}")
emit("# itempage: the page slides out to the left and the next in from the right")
emit("# (frames 1-12), or out to the right and in from the left (13-24).")
itempage = new_id()
emit(f"clip {itempage} 24")
emit(f"place 1 {page} page 0 0")
emit("label 1 nextpage_oldout")
emit("label 7 nextpage_newin")
emit("label 13 previouspage_oldout")
emit("label 19 previouspage_newin")
for frame in range(2, 25):
    if frame <= 12:
        x = -300 * (frame - 1) if frame < 7 else 300 * (13 - frame)
    else:
        f = frame - 12
        x = 300 * (f - 1) if f < 7 else -300 * (13 - f)
    emit(f"move {frame} 1 {x} 0")

# progress bar of the details: 100 frames with its texts.
emit("# progress (details): a bar over 100 frames, \"progress_label\",")
emit("# \"progress_stat\" and, complete, \"complete\".")
bar_track = mesh(f"rect 0 -10 300 20 0x07121AFF {EDGE} 2")
bar_fill = mesh("rect 0 -7 3 14 0xFFD040FF")
progress = new_id()
emit(f"clip {progress} 100")
emit(f"place 1 {bar_track} track 0 0")
emit(f"place 2 {bar_fill} fill 0 0 1 1")
for frame in range(2, 101):
    emit(f"move {frame} 2 0 0 {frame * 0.99:.2f} 1")
emit(f"place 3 {ANCHOR} progress_label 0 -30")
emit(f"place 4 {ANCHOR} progress_stat 0 30")
emit(f"place 5 {ANCHOR} complete 150 0")

emit("# details: the selected item's panel, one labelled frame per tab key.")
detail_panel = mesh(f"rect 0 0 560 760 {PANEL} {EDGE} 3")
details = new_id()
emit(f"clip {details} {len(TABS) + 2}")
emit(f"place 1 {detail_panel} panel 0 0")
emit(f"place 2 {check} check 500 60 2 2")
emit(f"place 3 {ANCHOR} label 40 60")
emit(f"place 4 {ANCHOR} description 40 160")
emit(f"place 5 {progress} progress 40 600")
emit(f"place 6 {ANCHOR} kills 40 110")
emit(f"place 7 {ANCHOR} totalkills 40 700")
for line in range(3):
    emit(f"place {8 + line} {ANCHOR} desc{line} 40 {200 + 60 * line}")
# a mutation's preview video plays centred here.
emit(f"place 11 {ANCHOR} video 280 480")
# the enemy group's soldier and the alien wearing the item stand here.
emit(f"place 12 {ANCHOR} enemy 280 560")
emit(f"place 13 {ANCHOR} duvev 280 560")
for frame, key in enumerate(TABS + ["lunchmoney", "mutation"], start=1):
    emit(f"label {frame} {key}")

# reward popup: pops in, shows a coin or a box.
emit("# rewardpopup: frame \"lunchmoney\" a coin, frame \"boxes\" a loot box, with")
emit("# the anchors of its three texts.")
coin = mesh(f"ellipse 0 0 50 50 {GOLD} 0x806020FF 6", "rect -6 -26 12 52 0x806020FF")
box = mesh("rect -50 -40 100 80 0x8A5A2AFF 0x3A2410FF 5", f"rect -50 -8 100 16 {GOLD}")
reward_icon = labelled(["lunchmoney", "boxes"], [coin, box], "reward")
popup_panel = mesh(f"rect -420 -220 840 440 0x201830F4 {GOLD} 6")
popup_inner = new_id()
emit(f"clip {popup_inner} 1")
emit(f"place 1 {popup_panel} panel 0 0")
emit(f"place 2 {reward_icon} reward 0 20 1.5 1.5")
emit(f"place 3 {ANCHOR} pagecompletetxt 0 -150")
emit(f"place 4 {ANCHOR} rewardtxt 0 130")
emit(f"place 5 {ANCHOR} cointxt 90 20")
popup = new_id()
emit("# pagerewardanim: the popup grows in over 12 frames.")
emit(f"clip {popup} 12")
emit(f"place 1 {popup_inner} rewardpopup 0 0 0.1 0.1")
for frame in range(2, 13):
    emit(f"move {frame} 1 0 0 {min(1.0, frame / 10):.2f} {min(1.0, frame / 10):.2f}")

emit("# rewardprogress: frame 1 a page under way, 2 a complete page; \"rewardicon\"")
emit("# shows the page's reward, the text at \"rewardtxt\".")
strip_on = mesh(f"rect 0 -30 900 60 0x1B2A3AF0 {EDGE} 3")
strip_done = mesh(f"rect 0 -30 900 60 0x4A3A10F0 {GOLD} 3")
reward_small = labelled(["lunchmoney", "boxes"], [coin, box], "reward")
strip = new_id()
emit(f"clip {strip} 2")
emit(f"place 1 {strip_on} strip 0 0")
emit(f"swap 2 1 {strip_done} strip 0 0")
emit(f"place 2 {reward_small} rewardicon 40 0 0.5 0.5")
emit(f"place 3 {ANCHOR} rewardtxt 100 0")

# boost card: labels claimed / claim / disabled.
emit("# boost card (\"item0\" of a boost cell): frames \"claimed\", \"claim\" and")
emit("# \"disabled\", its ring, icon, claim button and prompt anchor.")
card_claimed = mesh(f"rect -110 -110 220 220 0x5A4A18FF {GOLD} 4")
card_open = mesh(f"rect -110 -110 220 220 0x2E5068FF {WHITE} 3")
card_locked = mesh("rect -110 -110 220 220 0x141C24FF 0x3A4650FF 3")
card = new_id()
emit(f"clip {card} 3")
emit(f"place 1 {card_claimed} plate 0 0")
emit("label 1 claimed")
emit(f"swap 2 1 {card_open} plate 0 0")
emit("label 2 claim")
emit(f"swap 3 1 {card_locked} plate 0 0")
emit("label 3 disabled")
emit(f"place 2 {item_icon} icon 0 -10 3 3")
emit(f"place 3 {ring_clip} selected 0 0 1.3 1.3")
emit(f"place 4 {claim} claim 0 130")
emit(f"place 5 {ANCHOR} buttonprompt -70 130")
boost_cell = new_id()
cell_panel = mesh(f"rect -130 -140 1000 290 {PANEL} 0x3A4650FF 2")
ring_wide = mesh(f"rect -130 -140 1000 290 0x00000000 {GOLD} 4")
ring_wide_clip = new_id()
emit(f"clip {ring_wide_clip} 1")
emit(f"place 1 {ring_wide} ring 0 0")
emit(f"clip {boost_cell} 1")
emit(f"place 1 {cell_panel} panel 0 0")
emit(f"place 2 {ring_wide_clip} selected 0 0")
emit(f"place 3 {card} item0 0 0")
emit(f"place 4 {ANCHOR} label 150 -80")
emit(f"place 5 {ANCHOR} description 150 0")

# clearance cards: four cards stacked, each sliding away in turn.
emit("# clearance card: \"header\" (frame per card: its colour band), \"cardtext\",")
emit("# \"leveltext0\" .. \"leveltext4\", \"duvev\" (portrait), level cells \"item0\" ..")
emit("# \"item4\", \"pagerewardanim\" and \"rewardprogress\".")
CARD_COLOURS = ["0x3A8AD0FF", "0x3AB070FF", "0xD0A030FF", "0xC04050FF"]
bands = [mesh(f"rect 0 0 1500 90 {colour}") for colour in CARD_COLOURS]
header = labelled([f"band{i}" for i in range(4)], bands, "band")
card_face = mesh(f"rect 0 0 1500 760 0xE8ECF0FF {INK} 6", "rect 60 140 260 300 0xC8D0D8FF 0x6C7780FF 3")
clearance_card = new_id()
emit(f"clip {clearance_card} 1")
emit(f"place 1 {card_face} face 0 0")
emit(f"place 2 {header} header 0 0")
emit(f"place 3 {ANCHOR} cardtext 750 45")
emit(f"place 4 {ANCHOR} duvev 190 290")
for slot in range(5):
    emit(f"place {5 + slot} {cell} item{slot} {440 + slot * 210} 300 0.8 0.8")
    emit(f"place {10 + slot} {ANCHOR} leveltext{slot} {440 + slot * 210} 430")
emit(f"place 15 {strip} rewardprogress 300 620 0.8 0.8")
emit(f"place 16 {popup} pagerewardanim 750 380 0.6 0.6")
emit("# clearancecards: labels \"card0\" .. \"card3\" 8 frames apart; between them")
emit("# the card on top slides up and away.")
CARD_STEP = 8
stack = new_id()
emit(f"clip {stack} {CARD_STEP * 3 + 1}")
for index in range(4):
    emit(f"place {4 - index} {clearance_card} card{index} 0 {index * 24}")
for index in range(4):
    emit(f"label {index * CARD_STEP + 1} card{index}")
for index in range(3):
    for step in range(1, CARD_STEP + 1):
        frame = index * CARD_STEP + 1 + step
        emit(f"move {frame} {4 - index} 0 {-120 * step} 1 1")
        for later in range(index + 1, 4):
            lift = max(0, (later - index - 1) * 24 + (24 - 3 * step))
            emit(f"move {frame} {4 - later} 0 {lift} 1 1")

# the guide.
emit()
emit("# guide: frames \"weapon\" .. \"palette\" (one per tab). The tab buttons")
emit("# \"tab0\" .. \"tab6\" with their \"pages_tab_%d\" dots, anchors \"previous\" and")
emit("# \"next\" (trigger glyphs), \"prevpage\" and \"nextpage\" (bumper glyphs),")
emit("# \"backhelp\", \"title\"; \"totalprogress\", \"page_controls\", \"itempage\",")
emit("# \"details\", \"rewardprogress\", \"pagerewardanim\"; the boost cells \"item0\"")
emit("# .. \"item3\" show on frame \"boost\" only, the item page on the others.")
frame_panel = mesh(f"rect 160 100 2240 1240 0x101A24F4 {EDGE} 6", f"rect 160 100 2240 200 0x182838FF")
guide = new_id()
emit(f"clip {guide} {len(TABS)}")
for frame, key in enumerate(TABS, start=1):
    emit(f"label {frame} {key}")
depth = 1
emit(f"place {depth} {frame_panel} frame 0 0")
depth += 1
for index in range(len(TABS)):
    x = 480 + index * 260
    emit(f"place {depth} {tab_button} tab{index} {x} 200")
    depth += 1
    emit(f"place {depth} {dots} pages_tab_{index} 360 1250")
    depth += 1
emit(f"place {depth} {ANCHOR} previous 300 200")
depth += 1
emit(f"place {depth} {ANCHOR} next {480 + 7 * 260 - 20} 200")
depth += 1
emit(f"place {depth} {ANCHOR} title 1280 340")
depth += 1
emit(f"place {depth} {meter} totalprogress 1740 1290")
depth += 1
emit(f"place {depth} {controls} page_controls 700 1300")
depth += 1
emit(f"place {depth} {ANCHOR} prevpage 460 1300")
depth += 1
emit(f"place {depth} {ANCHOR} nextpage 940 1300")
depth += 1
emit(f"place {depth} {ANCHOR} backhelp 2300 1380")
depth += 1
itempage_depth = depth
emit(f"place {depth} {itempage} itempage 320 460")
depth += 1
emit(f"place {depth} {details} details 1760 400")
depth += 1
emit(f"place {depth} {strip} rewardprogress 320 1170")
depth += 1
boost_depths = []
for index in range(4):
    row, column = divmod(index, 2)
    emit(f"place {depth} {boost_cell} item{index} {450 + column * 0} {520 + index * 170} 0 0")
    boost_depths.append((depth, 450, 520 + index * 170))
    depth += 1
emit(f"place {depth} {popup} pagerewardanim 1280 720")
depth += 1
stack_depth = depth
emit(f"place {depth} {stack} clearancecards 340 420 0 0")
depth += 1
# the boost frame: cells in, item page out; back on the next frame.
emit(f"move 2 {itempage_depth} 320 460 0 0")
emit(f"move 3 {itempage_depth} 320 460 0 0")
for cell_depth, x, y in boost_depths:
    emit(f"move 2 {cell_depth} {x} {y} 0.6 0.6")
    emit(f"move 3 {cell_depth} {x} {y} 0 0")
# the security frame: the card stack in, the item page out; back on the next frame.
emit(f"move 3 {stack_depth} 340 420 0.85 0.85")
emit(f"move 4 {stack_depth} 340 420 0 0")
emit(f"move 4 {itempage_depth} 320 460 1 1")
emit(f"export guide {guide}")
print("\n".join(out))
