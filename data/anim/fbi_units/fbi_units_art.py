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

Pixels, 96 to the world unit, y downward, the origin at the body's centre;
the agents face right.
"""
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


def main():
    source, frames, lines = agent_source()
    text = ["# The special agents' animation file anim/fbi_units/fbi_units.vxa, written",
            "# by fbi_units_art.py (edit the drawings there, not this text), then by kyanim:",
            "#   kyanim data/anim/fbi_units/fbi_units.anim.txt data/anim/fbi_units/fbi_units.vxa",
            "# The agent's shapes, meshes and poses come first, read from fbi.anim.txt.", ""]
    text += source + [""] + meshes() + [""] + marker_clip() + [""] + laser_clip() + [""]
    text += sniper_clip(frames, lines) + [""] + bash_clip() + [""] + shieldguy_clip(frames, lines)
    with open(OUT, "w") as handle:
        handle.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
