#!/usr/bin/env python3
"""Writes the key bot's drawing into fbi.anim.txt (between the "keybot"
markers, at the end of the file): the exported clip "keybot".

    python3 data/anim/fbi/keybot_art.py     # then kyanim as fbi.anim.txt says

The key bot is a flying brass key: a round bow with a visor of two eyes in
its hole, a shaft and two teeth, held up by a jet nozzle under the bow. Its
clip has the fly bot's labels, since the two share their flight states:
"idle" (hovering, the rotor turning), "landing1" (falling, sparking), "die"
(a burst, then smoke) and, last, "turn" (the visor sliding across, stepped
by hand). Its children: "fx" (each pose's motion, the fly bot's), "body"
(the key; its label "boost" shows the jet flame), "eyes" (frame 1 lit,
frame 2 dark) and "warning" (the fly bot's blinking red light, hidden until
the fuse burns). Pixels as in fbi.anim.txt, the origin at the bow's centre;
it faces right (the shaft points ahead).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flybot_art  # noqa: E402  (the shared block and mesh writers)

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi.anim.txt")
BEGIN = "# --- keybot (written by keybot_art.py; edit the drawing there) ---"
END = "# --- end of keybot ---"

BRASS, BRASS_EDGE = "0xD4A537FF", "0x5C4310FF"
BRASS_LIGHT = "0xF3D27AFF"
VISOR = "0x1E2A33FF"
EYE_LIT, EYE_DARK = "0x6EE7FFFF", "0x24414DFF"
NOZZLE = "0x4A4F55FF"
FLAME, FLAME_CORE = "0xFF8F00FF", "0xFFE082FF"

# Clips of the fly bot's drawing reused here: the warning light and the
# hovering, falling and blast motions.
WARNING, HOVER_FX, FALL_FX, BLAST_FX = 992, 994, 995, 996


def meshes():
    out = []
    # 970 the key with its nozzle; 971 the key with the jet flame (boost).
    key = [
        "rect -8 26 16 14 %s %s 3" % (NOZZLE, BRASS_EDGE),
        "rect 24 -6 52 12 %s %s 3" % (BRASS, BRASS_EDGE),
        "rect 50 6 8 16 %s %s 2" % (BRASS, BRASS_EDGE),
        "rect 64 6 8 22 %s %s 2" % (BRASS, BRASS_EDGE),
        "ellipse 0 0 32 32 %s %s 4" % (BRASS, BRASS_EDGE),
        "ellipse -8 -10 8 5 %s" % BRASS_LIGHT,
        "ellipse 0 0 18 18 %s %s 2" % (VISOR, BRASS_EDGE),
    ]
    out.append(("mesh 970", key))
    out.append(("mesh 971", ["poly %s - 0 -10 40 10 40 0 84" % FLAME,
                             "poly %s - 0 -5 40 5 40 0 66" % FLAME_CORE] + key))
    # 972 the eyes lit, 973 dark, inside the bow's hole.
    for mid, eye in ((972, EYE_LIT), (973, EYE_DARK)):
        out.append(("mesh %d" % mid, ["ellipse -6 -2 4 5 %s" % eye, "ellipse 7 -2 4 5 %s" % eye]))
    return flybot_art.mesh_lines(out)


def clips():
    t = []
    # 974 body: frame 1 plain, frame 2 labelled "boost" with the flame.
    t += ["clip 974 2", "label 2 boost", "place 1 970 key 0 0", "swap 2 1 971 key 0 0"]
    # 975 eyes: frame 1 lit, frame 2 dark (the states step it).
    t += ["clip 975 2", "place 1 972 visor 0 0", "swap 2 1 973 visor 0 0"]
    # 976 the key bot, laid out as the fly bot's clip: "idle", "landing1",
    # "die" and "turn" (frames 4-9, the eyes sliding across).
    t += ["clip 976 9",
          "label 1 idle", "label 2 landing1", "label 3 die", "label 4 turn",
          "place 1 974 body 0 0",
          "place 2 975 eyes 0 0",
          "place 3 %d fx 0 -4" % HOVER_FX,
          "place 4 %d warning -18 -30" % WARNING,
          "swap 2 3 %d fx 0 0" % FALL_FX,
          "swap 3 3 %d fx 0 0" % BLAST_FX,
          "move 3 1 0 0 0.01 0.01",
          "move 3 2 0 0 0.01 0.01",
          "swap 4 3 %d fx 0 -4" % HOVER_FX,
          "move 4 1 0 0 1 1"]
    for i, f in enumerate(range(4, 10)):
        t.append("move %d 2 %d 0 %s 1" % (f, -int(i * 12 / 5), "1" if i < 3 else "-1"))
    t.append("")
    t.append("export keybot 976")
    return t


def main():
    with open(TEXT) as handle:
        text = handle.read()
    text = flybot_art.replace_block(text, BEGIN, END, ["# keybot: the key bot (\"keybot\" entity)."] + meshes() + clips())
    with open(TEXT, "w") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
