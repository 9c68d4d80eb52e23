#!/usr/bin/env python3
"""Writes fbi_units.anim.txt, the drawings of the FBI's special agents:

    python3 data/anim/fbi_units/fbi_units_art.py
    kyanim data/anim/fbi_units/fbi_units.anim.txt data/anim/fbi_units/fbi_units.vxa

The special agents are the standard agent (the "agent" clip of
data/anim/fbi/fbi.anim.txt with its poses, read from that file and written
here again, so that their hits, tumbles, falls and deaths play as the agent's
do) with their own gear and labels:

- "agent_sniper": the agent in a dark cap with a long scoped rifle held at
  the shoulder; its marker child "lasersight" sits at the rifle's muzzle,
  where the laser sight starts.
- "fbi.lasersight": the laser sight, a beam 600 pixels long at scale 1 from
  the clip's origin along +x (the game stretches and turns it): "seek"
  (frames 1-4) a thin flickering red line, "fire" (frames 5-10) a thick
  white-hot flash that narrows and fades; the last frame is empty.
- "agent_shieldguy": the agent behind a tall riot shield (pale blue with a
  dark rim and a view slit), its marker child "muzzle" where the shield
  stands (the shield's own body follows that point). Frames 1-4 "idle",
  5 "melee" (its "guy" the 24-frame bash, which carries the shield and its
  "muzzle": drawn back, then shoved forward on the guy's frames 20-22, the
  frames on which the bash hits), then the agent's labels,
  then "chargetell" (crouching behind the shield, shaking), "charge" (running
  with the shield low and forward), "chargeend" (skidding, leaning back),
  "ride" (staggering with an alien on its back) and "throw" (heaving it off).

- "fbi.skyvan": the flying FBI van, drawn over its entity: a long dark-blue
  van body with tinted windows, a white stripe and red and blue lights on
  the roof, two jet pods under it. "idle" (frames 1-4) the lights blinking
  and the pods glowing; "die" (5-12) the van burning, black smoke rising;
  "impact" (13-20) an orange burst that swells and fades to a charred hull.
- "fbi_skyvan": the sky van entity's own drawing under it: the jets' flames
  under the pods, "idle" (1-4) flickering, "die" (5-8) sputtering, "impact"
  (9) nothing.
- "fbi.parachute.down": the parachute a landed (or shot) parachutist lets
  go of, 24 frames: the olive dome sags, folds over to one side and lies
  crumpled and flat, its cords trailing (the falling-parachute particle).

- "agent_bulldozer": the agent at the wheel of a bulldozer: the agent's
  frames and labels, then "ride" (frames after the agent's, the agent
  sitting upright, both hands forward on the levers); over the ride frames
  its "canopy" child, the cab's windscreen in front of it: frame 1 whole
  (pale blue glass), 2 cracked, 3 shattered, 4 only the frame left (the game
  shows the vehicle's shield damage on it).
- "fbi_bulldozer": the FBI bulldozer the agent drives, drawn around its
  driver's seat at the origin: a yellow hull on dark treads, an open roll
  cage over the seat, a wide steel blade in front (+x), a black exhaust
  stack. "idle" (1-4) the exhaust puffing, "run" (5-8) the treads' links
  moving and the hull rocking, "die" (9-20) its "guy" child a fireball that
  swells and fades to a blackened wreck (played once).
- "fbi_minimech": the FBI mini mech an alien can ride, drawn around its
  saddle at the origin: a squat grey-blue cockpit pod on two bent legs with
  a red sensor eye at the front (+x). "idle" (1-4) bobbing, "run" (5-12) the
  legs striding, "die" (13-24) its "guy" child the same fireball.
- "fbi_surf_missile": the FBI missile an agent rides like a board, drawn
  round its middle at the origin, its nose pointing right (+x): a long white
  body with a red nose cone, blue tail fins and a yellow band, the agent
  standing on it (its "rider" child, knees bent, arms out). "run" (1-4) the
  exhaust flame flickering behind the tail; "die" (5-16) the missile gone,
  its "guy" child the same fireball (played once).

Pixels, 96 to the world unit, y downward, the origin at the body's centre;
the agents face right.
"""
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fbi_units.anim.txt")
FBI = os.path.join(HERE, "..", "fbi", "fbi.anim.txt")
AGENT_CLIP = 10

RIFLE, RIFLE_EDGE, SCOPE = "0x2B2B2BFF", "0x0B0F12FF", "0x546E7AFF"
CAP = "0x1C2429FF"
LASER, LASER_CORE, FLASH = "0xFF1744C0", "0xFF8A80FF", "0xFFFDE7FF"
SHIELD, SHIELD_EDGE, SLIT = "0x90CAF9C8", "0x263238FF", "0x1E3A50E0"


def agent_source():
    """The agent's shapes, meshes and pose clips (without comments or
    exports), and clip 10's frame count, labels and place/swap lines."""
    with open(FBI) as handle:
        text = handle.read()
    head = text[:text.index("export agent %d" % AGENT_CLIP)]
    lines = [l for l in head.splitlines() if l.strip() and not l.startswith("#") and not l.startswith("export ")]
    m = re.search(r"^clip %d (\d+)\n(.*?)\n\nexport agent %d$" % (AGENT_CLIP, AGENT_CLIP), text, re.S | re.M)
    if not m:
        raise SystemExit("the agent clip %d was not found in %s" % (AGENT_CLIP, FBI))
    start = lines.index("clip %d %s" % (AGENT_CLIP, m.group(1)))
    return lines[:start], int(m.group(1)), m.group(2).splitlines()


def mesh(mid, parts):
    return ["mesh %d" % mid] + parts + ["end"]


def meshes():
    t = []
    # 2000 the rifle: a long barrel, a stock at the shoulder, a scope on top.
    t += mesh(2000, [
        "rect -6 -26 34 12 %s %s 2" % (RIFLE, RIFLE_EDGE),
        "rect 28 -23 58 6 %s %s 2" % (RIFLE, RIFLE_EDGE),
        "rect -18 -24 14 16 %s %s 2" % (RIFLE, RIFLE_EDGE),
        "rect 8 -36 26 8 %s %s 2" % (SCOPE, RIFLE_EDGE),
        "rect 12 -14 6 12 %s" % RIFLE,
    ])
    # 2001 the cap over the agent's hair.
    t += mesh(2001, ["ellipse 2 -66 20 9 %s" % CAP, "rect 10 -66 20 5 %s" % CAP])
    # 2002 the laser beam, thin, and 2003 a fainter flicker of it.
    t += mesh(2002, ["rect 0 -2 600 4 %s" % LASER, "rect 0 -1 600 2 %s" % LASER_CORE])
    t += mesh(2003, ["rect 0 -1 600 2 %s" % LASER])
    # 2004-2006 the shot's flash along the beam, narrowing.
    for i, half in enumerate((10, 6, 3)):
        t += mesh(2004 + i, ["rect 0 %d 600 %d %s" % (-half, 2 * half, FLASH),
                             "rect 0 -1 600 2 %s" % LASER_CORE])
    # 2010 the riot shield: a tall rounded panel with a rim and a view slit.
    t += mesh(2010, [
        "rect -10 -78 20 150 %s %s 3" % (SHIELD, SHIELD_EDGE),
        "rect -6 -60 12 8 %s" % SLIT,
        "rect -2 -20 4 40 %s" % SHIELD_EDGE,
    ])
    # 2011 a rider's silhouette (the alien on the shield guy's back), 2012 the
    # dust of a skid.
    t += mesh(2011, ["ellipse -10 -80 22 18 0x7CB342FF 0x33691EFF 2",
                     "ellipse -2 -84 5 5 0x101010FF"])
    t += mesh(2012, ["ellipse -30 46 18 6 0xBCAAA4A0", "ellipse -52 44 12 5 0xBCAAA480"])
    return t


def marker_clip():
    # 2020 an empty marker for named points.
    return ["clip 2020 1"]


def laser_clip():
    # 2030 the laser sight: "seek" 1-4, "fire" 5-10 (the last frame empty).
    t = ["clip 2030 10", "label 1 seek", "label 5 fire", "place 1 2002 beam 0 0"]
    t += ["swap 2 1 2003 beam 0 0", "swap 3 1 2002 beam 0 0", "swap 4 1 2003 beam 0 0"]
    t += ["swap 5 1 2004 beam 0 0", "swap 6 1 2004 beam 0 0", "swap 7 1 2005 beam 0 0",
          "swap 8 1 2006 beam 0 0", "swap 9 1 2003 beam 0 0", "move 10 1 0 0 0 0"]
    t += ["", "export fbi.lasersight 2030"]
    return t


def sniper_clip(frames, lines):
    # 2040 the sniper: the agent's frames and labels, the cap and the rifle
    # over them, the laser point at the muzzle.
    t = ["clip 2040 %d" % frames]
    t += [l for l in lines if l.startswith("label ")]
    t += [l for l in lines if l.startswith("place ") or l.startswith("swap ")]
    t += ["place 2 2001 cap 0 0", "place 3 2000 rifle 0 0", "place 4 2020 lasersight 86 -20"]
    t += ["", "export agent_sniper 2040"]
    return t


def bash_clip():
    """2060 the bash, the shield guy's "guy" while it bashes: 24 frames of the
    agent's attack pose with the shield drawn back (frames 12-19), shoved
    forward on frames 20-22 (the frames on which the bash hits) and back by
    frame 24; its own "muzzle" moves with the shield."""
    t = ["clip 2060 24", "place 1 107 pose 0 0", "place 2 2010 shield 40 0", "place 3 2020 muzzle 40 0"]
    for frame, x, y in ((12, 28, 0), (20, 70, -6), (21, 74, -8), (22, 74, -8), (23, 56, -2), (24, 40, 0)):
        t += ["move %d 2 %d %d" % (frame, x, y), "move %d 3 %d %d" % (frame, x, y)]
    return t


def shieldguy_clip(frames, lines):
    """2050 the shield guy: idle 1-4, "melee" on frame 5 (its "guy" the bash),
    the agent's labels from its frame 5 on shifted by one, then the charge,
    ride and throw labels."""
    shift = 1
    labels = [l.split() for l in lines if l.startswith("label ")]
    swaps = [l.split() for l in lines if l.startswith("swap ")]
    guy = [l for l in lines if l.startswith("place ")]
    base = frames + shift
    extra = [("chargetell", 10, "222"), ("charge", 8, "101"), ("chargeend", 8, "110"), ("ride", 8, "222"),
             ("throw", 10, "107")]
    total = base + sum(n for _, n, _ in extra)
    t = ["clip 2050 %d" % total, "label 1 idle", "label 5 melee"]
    for _, frame, name in labels:
        if int(frame) >= 5:
            t.append("label %d %s" % (int(frame) + shift, name))
    at = base + 1
    starts = {}
    for name, count, _ in extra:
        t.append("label %d %s" % (at, name))
        starts[name] = at
        at += count
    t += guy
    # The bash carries its own shield: the standing one is hidden meanwhile.
    t.append("swap 5 1 2060 guy 0 0")
    for _, frame, depth, clip, name, x, y in swaps:
        t.append("swap %d %s %s %s %s %s" % (int(frame) + shift, depth, clip, name, x, y))
    for name, _, clip in extra:
        t.append("swap %d 1 %s guy 0 0" % (starts[name], clip))
    # The shield in front and the point it stands on.
    t += ["place 2 2010 shield 40 0", "place 3 2020 muzzle 40 0"]
    t += ["move 5 2 40 0 0 0", "move 6 2 40 0 1 1"]
    # Charge tell: low behind the shield, shaking; charge: forward and low;
    # charge end: leaning back with the dust of the skid.
    s = starts["chargetell"]
    for i in range(10):
        t.append("move %d 2 %d 8" % (s + i, 36 + (2 if i % 2 else -2)))
    s = starts["charge"]
    t += ["move %d 2 52 10" % s, "move %d 3 52 10" % s]
    s = starts["chargeend"]
    t += ["move %d 2 34 -4" % s, "move %d 3 34 -4" % s, "add %d 4 2012 dust 0 0" % s]
    # Ride: the alien on its back; throw: heaved off over the head.
    s = starts["ride"]
    t += ["move %d 2 40 0" % s, "move %d 3 40 0" % s, "move %d 4 0 0 0 0" % s, "add %d 5 2011 rider 0 0" % s]
    s = starts["throw"]
    t += ["move %d 5 20 -30" % (s + 3), "move %d 5 60 -60" % (s + 6), "move %d 5 0 0 0 0" % (s + 9)]
    t += ["", "export agent_shieldguy 2050"]
    return t


CANOPY, CANOPY_STRIPE, CANOPY_EDGE, CORD = "0x556B2FFF", "0xC5CAB0FF", "0x1B2410FF", "0x2B2B2BFF"


def fallen_canopy(mid, width, height, lean):
    """A sagging dome: width and height of the dome (pixels), its top leaning
    by lean; the cords hang below it."""
    n = 10
    pts = []
    for i in range(n + 1):
        a = math.pi * i / n
        x = -width * math.cos(a) + lean * math.sin(a)
        y = -height * math.sin(a)
        pts.append("%.2f %.2f" % (x, y))
    parts = ["poly %s %s 3 %s" % (CANOPY, CANOPY_EDGE, " ".join(pts))]
    parts.append("poly %s - 0 %.2f 0 %.2f %.2f %.2f 0" % (CANOPY_STRIPE, -width * 0.5, lean * 0.5 - width * 0.2,
                                                         -height * 0.9, -width * 0.15))
    parts.append("poly %s - 0 %.2f 0 %.2f %.2f %.2f 0" % (CANOPY_STRIPE, width * 0.15, lean * 0.5 + width * 0.2,
                                                         -height * 0.9, width * 0.5))
    for x in (-width * 0.9, -width * 0.3, width * 0.3, width * 0.9):
        parts.append("bar %.2f 0 %.2f %.2f 1.6 %s" % (x, x * 0.3 + lean * 0.2, 40 - height * 0.3, CORD))
    return mesh(mid, parts)


def parachute_down_clip():
    """2070-2073 the dropped parachute sagging and folding, 2074 the clip."""
    t = []
    for i, (w, h, lean) in enumerate(((78, 46, 0), (74, 30, 18), (66, 16, 40), (60, 6, 50))):
        t += fallen_canopy(2070 + i, w, h, lean)
    t += ["clip 2074 24", "place 1 2070 canopy 0 0"]
    for i, frame in enumerate((6, 12, 18)):
        t.append("swap %d 1 %d canopy 0 0" % (frame, 2071 + i))
    t += ["", "export fbi.parachute.down 2074"]
    return t


VAN, VAN_EDGE, WINDOW, STRIPE = "0x1A237EFF", "0x0B0F2AFF", "0x263238E0", "0xECEFF1FF"
POD, POD_EDGE, LIGHT_RED, LIGHT_BLUE = "0x455A64FF", "0x1C2429FF", "0xFF1744FF", "0x2979FFFF"
JET, JET_CORE, SMOKE, FIRE, FIRE_CORE = "0x4FC3F7C0", "0xE1F5FEFF", "0x212121C0", "0xFF6F00FF", "0xFFD54FFF"


def skyvan_meshes():
    t = []
    hull = [
        "rect -150 -60 300 100 %s %s 4" % (VAN, VAN_EDGE),
        "rect -150 -60 60 46 %s %s 3" % (WINDOW, VAN_EDGE),
        "rect -70 -52 70 30 %s %s 3" % (WINDOW, VAN_EDGE),
        "rect 10 -52 70 30 %s %s 3" % (WINDOW, VAN_EDGE),
        "rect 100 -60 50 50 %s %s 3" % (WINDOW, VAN_EDGE),
        "rect -150 0 300 10 %s" % STRIPE,
        "rect -40 10 80 26 %s %s 2" % (VAN, STRIPE),
        "ellipse -95 44 34 14 %s %s 3" % (POD, POD_EDGE),
        "ellipse 95 44 34 14 %s %s 3" % (POD, POD_EDGE),
    ]
    # 2080/2081 the van with the roof lights one way and the other.
    t += mesh(2080, hull + ["rect -30 -72 26 12 %s" % LIGHT_RED, "rect 4 -72 26 12 %s 0x0B0F2AFF 2" % VAN])
    t += mesh(2081, hull + ["rect -30 -72 26 12 %s 0x0B0F2AFF 2" % VAN, "rect 4 -72 26 12 %s" % LIGHT_BLUE])
    # 2082-2083 burning: flames through the windows, smoke above.
    for i, rise in enumerate((0, 30)):
        t += mesh(2082 + i, hull + [
            "poly %s - 0 -60 -50 -40 %d -20 -50" % (FIRE, -110 - rise // 2),
            "poly %s - 0 -50 -50 -40 %d -30 -50" % (FIRE_CORE, -85 - rise // 3),
            "poly %s - 0 30 -50 50 %d 70 -50" % (FIRE, -95 - rise // 3),
            "ellipse %d %d 40 26 %s" % (-30 + rise, -120 - rise, SMOKE),
            "ellipse %d %d 30 20 %s" % (30 - rise // 2, -150 - 2 * rise, SMOKE),
        ])
    # 2084-2087 the burst (the clip stands on its first, largest frame), then
    # 2088 the charred hull.
    for i, r in enumerate((170, 150, 120, 90)):
        t += mesh(2084 + i, ["ellipse 0 0 %d %d %s" % (r + 40, r, FIRE),
                             "ellipse 0 0 %d %d %s" % ((r + 40) // 2, r // 2, FIRE_CORE)])
    t += mesh(2088, ["rect -150 -40 300 80 0x212121FF 0x000000FF 4", "rect -120 -30 80 20 0x424242FF",
                     "ellipse -20 -60 60 24 %s" % SMOKE])
    # 2089-2090 the jets' flames, 2091 a sputter.
    t += mesh(2089, ["poly %s - 0 -120 56 -70 56 -95 120" % JET, "poly %s - 0 70 56 120 56 95 120" % JET,
                     "poly %s - 0 -108 56 -82 56 -95 96" % JET_CORE, "poly %s - 0 82 56 108 56 95 96" % JET_CORE])
    t += mesh(2090, ["poly %s - 0 -118 56 -72 56 -95 108" % JET, "poly %s - 0 72 56 118 56 95 108" % JET,
                     "poly %s - 0 -106 56 -84 56 -95 88" % JET_CORE, "poly %s - 0 84 56 106 56 95 88" % JET_CORE])
    t += mesh(2091, ["poly %s - 0 -110 56 -80 56 -100 84" % FIRE, "ellipse 95 70 14 10 %s" % SMOKE])
    return t


def skyvan_clips():
    """2092 the van over its entity ("fbi.skyvan"), 2093 the entity's own
    jets ("fbi_skyvan")."""
    t = ["clip 2092 20", "label 1 idle", "label 5 die", "label 13 impact", "place 1 2080 van 0 0"]
    t += ["swap 3 1 2081 van 0 0"]
    t += ["swap %d 1 %d van 0 0" % (f, 2082 + (f - 5) // 2 % 2) for f in range(5, 13, 2)]
    t += ["swap %d 1 %d van 0 0" % (13 + 2 * i, 2084 + i) for i in range(4)]
    t += ["swap 20 1 2088 van 0 0"]
    t += ["", "export fbi.skyvan 2092", ""]
    t += ["clip 2093 9", "label 1 idle", "label 5 die", "label 9 impact", "place 1 2089 jets 0 0",
          "swap 3 1 2090 jets 0 0", "swap 5 1 2091 jets 0 0", "swap 7 1 2090 jets 0 0", "move 9 1 0 0 0 0"]
    t += ["", "export fbi_skyvan 2093"]
    return t


DOZER, DOZER_EDGE, TREAD, TREAD_LINK, BLADE = "0xFBC02DFF", "0x5D4037FF", "0x263238FF", "0x607D8BFF", "0x9E9E9EFF"
CAGE, GLASS, GLASS_EDGE, CRACK = "0x212121FF", "0xB3E5FCA0", "0x37474FFF", "0xFFFFFFE0"
MECH, MECH_EDGE, EYE = "0x78909CFF", "0x263238FF", "0xFF1744FF"


def driver_clip(frames, lines):
    """2100-2103 the windscreen (whole, cracked, shattered, empty frame),
    2104 the canopy clip, 2105 the driver: the agent's frames, then "ride"."""
    t = []
    pane = "rect -6 -44 12 64 %s %s 3" % (GLASS, GLASS_EDGE)
    t += mesh(2100, [pane])
    t += mesh(2101, [pane, "bar -4 -30 4 -14 1.5 %s" % CRACK, "bar 4 -14 -2 4 1.5 %s" % CRACK])
    t += mesh(2102, [pane, "bar -5 -40 5 -20 2 %s" % CRACK, "bar 5 -20 -5 0 2 %s" % CRACK,
                     "bar -5 0 4 16 2 %s" % CRACK, "bar -4 -30 5 -34 1.5 %s" % CRACK])
    t += mesh(2103, ["rect -6 -44 12 4 %s" % GLASS_EDGE, "rect -6 16 12 4 %s" % GLASS_EDGE,
                     "rect -6 -44 3 64 %s" % GLASS_EDGE, "rect 3 -44 3 64 %s" % GLASS_EDGE])
    t += ["clip 2104 4", "place 1 2100 pane 0 0", "swap 2 1 2101 pane 0 0", "swap 3 1 2102 pane 0 0",
          "swap 4 1 2103 pane 0 0"]
    ride = 4
    t += ["clip 2105 %d" % (frames + ride)]
    t += [l for l in lines if l.startswith("label ")]
    t += ["label %d ride" % (frames + 1)]
    t += [l for l in lines if l.startswith("place ") or l.startswith("swap ")]
    # Seated: the idle pose lowered into the cab, the windscreen in front.
    t += ["swap %d 1 100 guy 0 6" % (frames + 1)]
    t += ["add %d 2 2104 canopy 46 -18" % (frames + 1)]
    t += ["", "export agent_bulldozer 2105"]
    return t


def fireball_clip():
    """2110-2113 the fireball swelling and fading, 2114 the wreck's smoke;
    2115 the clip, 12 frames, played once."""
    t = []
    for i, r in enumerate((50, 80, 100, 90)):
        t += mesh(2110 + i, ["ellipse 0 -20 %d %d %s" % (r + 20, r, FIRE),
                             "ellipse 0 -20 %d %d %s" % ((r + 20) // 2, r // 2, FIRE_CORE)])
    t += mesh(2114, ["ellipse -10 -60 50 30 %s" % SMOKE, "ellipse 20 -100 36 22 %s" % SMOKE])
    t += ["clip 2115 12", "place 1 2110 burst 0 0"]
    t += ["swap %d 1 %d burst 0 0" % (f, m) for f, m in ((3, 2111), (5, 2112), (8, 2113), (10, 2114))]
    return t


def bulldozer_clip():
    """2120-2122 the bulldozer (two tread phases, a rocked hull), 2123-2124
    the exhaust's puffs, 2125 the wreck; 2126 the clip."""
    def hull(phase, rock):
        links = ["rect %d 30 10 22 %s" % (x, TREAD_LINK) for x in range(-96 + phase * 10, 80, 20)]
        return [
            "rect -100 26 196 30 %s %s 4" % (TREAD, DOZER_EDGE),
        ] + links + [
            "ellipse -80 41 14 14 %s %s 3" % (TREAD_LINK, TREAD),
            "ellipse 76 41 14 14 %s %s 3" % (TREAD_LINK, TREAD),
            "rect -96 %d 170 40 %s %s 4" % (-14 + rock, DOZER, DOZER_EDGE),
            "rect -90 %d 50 12 %s" % (-4 + rock, DOZER_EDGE),
            # The roll cage over the seat.
            "rect -40 %d 8 78 %s" % (-90 + rock, CAGE),
            "rect 40 %d 8 78 %s" % (-90 + rock, CAGE),
            "rect -40 %d 88 8 %s" % (-90 + rock, CAGE),
            # The exhaust stack.
            "rect -80 %d 10 40 %s" % (-50 + rock, CAGE),
            # The blade on its arms.
            "bar 70 %d 96 0 7 %s" % (4 + rock, TREAD),
            "poly %s %s 3 96 -30 116 -40 118 56 96 56" % (BLADE, DOZER_EDGE),
        ]
    t = []
    t += mesh(2120, hull(0, 0))
    t += mesh(2121, hull(1, 0))
    t += mesh(2122, hull(1, -2))
    t += mesh(2123, ["ellipse -75 -62 10 8 %s" % SMOKE])
    t += mesh(2124, ["ellipse -72 -74 14 10 %s" % SMOKE, "ellipse -76 -58 8 6 %s" % SMOKE])
    t += mesh(2125, ["rect -100 26 196 30 0x212121FF 0x000000FF 4", "rect -96 -10 170 36 0x3E2723FF 0x000000FF 4",
                     "poly 0x424242FF 0x000000FF 3 96 -20 116 -30 118 56 96 56"])
    t += ["clip 2126 20", "label 1 idle", "label 5 run", "label 9 die", "place 1 2120 body 0 0",
          "place 2 2123 smoke 0 0", "swap 3 2 2124 smoke 0 0", "swap 5 1 2121 body 0 0",
          "swap 6 1 2122 body 0 0", "swap 7 1 2120 body 0 0", "swap 8 1 2122 body 0 0",
          "swap 9 1 2125 body 0 0", "move 9 2 0 0 0 0", "add 9 3 2115 guy 0 0"]
    t += ["", "export fbi_bulldozer 2126"]
    return t


def minimech_clip():
    """2130-2133 the mech: standing, two strides, crouched; 2134 the wreck;
    2135 the clip."""
    def mech(lean_l, lean_r, drop):
        return [
            "bar -24 %d %d 58 12 %s" % (20 + drop, -24 + lean_l, MECH_EDGE),
            "bar 24 %d %d 58 12 %s" % (20 + drop, 24 + lean_r, MECH_EDGE),
            "rect %d 54 26 10 %s" % (-36 + lean_l, MECH_EDGE),
            "rect %d 54 26 10 %s" % (12 + lean_r, MECH_EDGE),
            "ellipse 0 %d 56 34 %s %s 4" % (0 + drop, MECH, MECH_EDGE),
            "rect -40 %d 80 10 %s" % (-10 + drop, MECH_EDGE),
            "ellipse 44 %d 9 9 %s" % (-4 + drop, EYE),
            "rect -56 %d 16 24 %s %s 2" % (-14 + drop, MECH, MECH_EDGE),
        ]
    t = []
    t += mesh(2130, mech(0, 0, 0))
    t += mesh(2131, mech(-14, 14, 2))
    t += mesh(2132, mech(14, -14, 2))
    t += mesh(2133, mech(0, 0, 4))
    t += mesh(2134, ["ellipse 0 30 56 24 0x37474FFF 0x000000FF 4", "bar -40 52 40 56 10 0x212121FF"])
    t += ["clip 2135 24", "label 1 idle", "label 5 run", "label 13 die", "place 1 2130 body 0 0",
          "swap 3 1 2133 body 0 0", "swap 5 1 2131 body 0 0", "swap 7 1 2130 body 0 0",
          "swap 9 1 2132 body 0 0", "swap 11 1 2130 body 0 0", "swap 13 1 2134 body 0 0",
          "add 13 2 2115 guy 0 0"]
    t += ["", "export fbi_minimech 2135"]
    return t


MISSILE, MISSILE_EDGE, NOSE, FIN, BAND = "0xECEFF1FF", "0x37474FFF", "0xD32F2FFF", "0x1565C0FF", "0xFFD600FF"


def surf_missile_clip():
    """2140 the missile's body, 2141-2142 its exhaust flame (long, short),
    2143 the wreck's smoke; 2144 the clip."""
    t = []
    t += mesh(2140, [
        "rect -90 -14 150 28 %s %s 3" % (MISSILE, MISSILE_EDGE),
        "poly %s %s 3 60 -14 96 0 60 14" % (NOSE, MISSILE_EDGE),
        "rect 20 -14 10 28 %s" % BAND,
        "poly %s %s 2 -90 -14 -104 -34 -70 -14" % (FIN, MISSILE_EDGE),
        "poly %s %s 2 -90 14 -104 34 -70 14" % (FIN, MISSILE_EDGE),
    ])
    t += mesh(2141, ["poly %s - 0 -90 -10 -150 0 -90 10" % FIRE, "poly %s - 0 -90 -5 -122 0 -90 5" % FIRE_CORE])
    t += mesh(2142, ["poly %s - 0 -90 -8 -128 0 -90 8" % FIRE, "poly %s - 0 -90 -4 -110 0 -90 4" % FIRE_CORE])
    t += mesh(2143, ["ellipse 0 -10 40 24 %s" % SMOKE])
    # The rider: the agent's standing pose, feet on the body, bent to surf.
    t += ["clip 2144 16", "label 1 run", "label 5 die",
          "place 1 2141 flame 0 0", "place 2 2140 body 0 0", "place 3 100 rider -6 -84",
          "swap 3 1 2142 flame 0 0", "swap 5 2 2143 body 0 0", "move 5 1 0 0 0 0", "move 5 3 0 0 0 0",
          "add 5 4 2115 guy 0 0"]
    t += ["", "export fbi_surf_missile 2144"]
    return t


def main():
    source, frames, lines = agent_source()
    text = ["# The special agents' animation file anim/fbi_units/fbi_units.vxa, written",
            "# by fbi_units_art.py (edit the drawings there, not this text), then by kyanim:",
            "#   kyanim data/anim/fbi_units/fbi_units.anim.txt data/anim/fbi_units/fbi_units.vxa",
            "# The agent's shapes, meshes and poses come first, read from fbi.anim.txt.", ""]
    text += source + [""] + meshes() + [""] + marker_clip() + [""] + laser_clip() + [""]
    text += sniper_clip(frames, lines) + [""] + bash_clip() + [""] + shieldguy_clip(frames, lines)
    text += [""] + parachute_down_clip()
    text += [""] + skyvan_meshes() + [""] + skyvan_clips()
    text += [""] + driver_clip(frames, lines) + [""] + fireball_clip() + [""] + bulldozer_clip()
    text += [""] + minimech_clip() + [""] + surf_missile_clip()
    with open(OUT, "w") as handle:
        handle.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
