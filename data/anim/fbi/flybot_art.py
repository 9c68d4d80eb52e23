#!/usr/bin/env python3
"""Writes the fly bot's drawing into fbi.anim.txt (between the "flybot"
markers, at the end of the file): the exported clip "flybot".

    python3 data/anim/fbi/flybot_art.py      # then kyanim as fbi.anim.txt says

The fly bot is a small round grey robot with a visor of two eyes and a jet
nozzle under it, flying with its rotor blur on top. Its clip's labels are its
states' poses: "idle" (hovering, the rotor turning), "landing1" (falling,
sparking), "die" (a burst, then smoke) and, last, "turn" (the body turning to
face the other way, stepped by hand: the visor slides across). Its children:
"fx" (each pose's motion),
"body" (the shell; its label "boost" shows the jet flame), "eyes" (frame 1
lit, frame 2 dark) and "warning" (a red light that blinks while the fuse
burns; hidden otherwise). Pixels, y downward, the origin at the body's
centre; 96 pixels to the world unit, so the body (radius 40) fills most of
its half-unit circle. It faces right.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi.anim.txt")
BEGIN = "# --- flybot (written by flybot_art.py; edit the drawing there) ---"
END = "# --- end of flybot ---"

SHELL, SHELL_EDGE = "0x8C969EFF", "0x2E3338FF"
VISOR = "0x1E2A33FF"
EYE_LIT, EYE_DARK = "0x6EE7FFFF", "0x24414DFF"
NOZZLE = "0x4A4F55FF"
FLAME, FLAME_CORE = "0xFF8F00FF", "0xFFE082FF"
ROTOR = "0xCFD8DCA0"
RED, RED_DARK = "0xFF3030FF", "0x5A1010FF"
SPARK = "0xFFF59DFF"
SMOKE = "0x3A3A3AC0"
BURST = "0xFFB300E0"


def meshes():
    out = []
    # 980 the shell with its nozzle; 981 the shell with the jet flame (boost).
    shell = [
        "rect -10 30 20 16 %s %s 3" % (NOZZLE, SHELL_EDGE),
        "ellipse 0 0 40 36 %s %s 4" % (SHELL, SHELL_EDGE),
        "bar -30 -6 30 -6 3 %s" % SHELL_EDGE,
    ]
    out.append(("mesh 980", shell))
    out.append(("mesh 981", ["poly %s - 0 -12 46 12 46 0 90" % FLAME,
                             "poly %s - 0 -6 46 6 46 0 70" % FLAME_CORE] + shell))
    # 982 the visor with lit eyes, 983 with dark eyes.
    for mid, eye in ((982, EYE_LIT), (983, EYE_DARK)):
        out.append(("mesh %d" % mid, [
            "rect 0 -22 34 18 %s %s 2" % (VISOR, SHELL_EDGE),
            "ellipse 10 -13 5 5 %s" % eye,
            "ellipse 25 -13 5 5 %s" % eye,
        ]))
    # 984 the red warning light lit, 985 dark.
    out.append(("mesh 984", ["ellipse 0 0 9 9 %s %s 2" % (RED, RED_DARK), "ellipse -3 -3 3 3 0xFFC0C0FF"]))
    out.append(("mesh 985", ["ellipse 0 0 9 9 %s %s 2" % (RED_DARK, "0x200808FF")]))
    # 986 the rotor blur, 987 a spark, 988 a smoke puff, 989 the burst.
    out.append(("mesh 986", ["ellipse 0 0 44 5 %s" % ROTOR, "rect -3 -2 6 10 %s" % NOZZLE]))
    out.append(("mesh 987", ["poly %s - 0 0 -8 4 0 0 8 -4 0" % SPARK]))
    out.append(("mesh 988", ["ellipse 0 0 14 12 %s" % SMOKE]))
    out.append(("mesh 989", ["ellipse 0 0 40 40 %s" % BURST, "ellipse 0 0 22 22 %s" % FLAME_CORE]))
    return mesh_lines(out)


def mesh_lines(meshes):
    """The text lines of (head, parts) meshes: each head, its parts, "end".
    The other drawings written by a script (jetpack_art.py) share it."""
    text = []
    for head, parts in meshes:
        text.append(head)
        text.extend(parts)
        text.append("end")
    return text


def clips():
    t = []
    # 990 body: frame 1 plain, frame 2 labelled "boost" with the flame.
    t += ["clip 990 2", "label 2 boost", "place 1 980 shell 0 0", "swap 2 1 981 shell 0 0"]
    # 991 eyes: frame 1 lit, frame 2 dark (the states step it, it never plays).
    t += ["clip 991 2", "place 1 982 visor 0 0", "swap 2 1 983 visor 0 0"]
    # 992 warning: blinks, four frames lit, four dark.
    t += ["clip 992 8", "place 1 984 light 0 0", "swap 5 1 985 light 0 0"]
    # 994 hovering: the rotor turning (8 frames, loops).
    t += ["clip 994 8", "place 1 986 rotor 0 -40"]
    for f in range(2, 9):
        t.append("move %d 1 0 -40 %s 1" % (f, "0.6" if f % 2 else "1"))
    # 995 falling: the rotor still and small, sparks flying off (8 frames).
    t += ["clip 995 8", "place 1 986 rotor 0 -38 0.4 1", "place 2 987 spark -30 -20"]
    for f in range(2, 9):
        t.append("move %d 2 %d %d" % (f, -30 - 3 * f, -20 - 4 * f))
    # 996 the blast: a burst grows, then a puff of smoke rises (12 frames).
    t += ["clip 996 12", "place 1 989 burst 0 0 0.4 0.4"]
    for f in range(2, 7):
        k = 0.4 + 0.25 * (f - 1)
        t.append("move %d 1 0 0 %.2f %.2f" % (f, k, k))
    t.append("swap 7 1 988 smoke 0 0")
    for f in range(8, 13):
        k = f - 7
        t.append("move %d 1 %d %d %.2f %.2f" % (f, k, -6 * k, 1 + 0.15 * k, 1 + 0.15 * k))
    # 993 the bot. The states play its labels, which stop on their frame;
    # the child "fx" carries each pose's motion: "idle" (hovering),
    # "landing1" (falling, sparking), "die" (the blast, the bot gone) and,
    # last, "turn" (frames 4-9: the visor slides to the other side; the fly
    # state steps it by hand, and the turn is over on the last frame).
    t += ["clip 993 9",
          "label 1 idle", "label 2 landing1", "label 3 die", "label 4 turn",
          "place 1 990 body 0 0",
          "place 2 991 eyes 0 0",
          "place 3 994 fx 0 0",
          "place 4 992 warning -22 -30",
          "swap 2 3 995 fx 0 0",
          "swap 3 3 996 fx 0 0",
          "move 3 1 0 0 0.01 0.01",
          "move 3 2 0 0 0.01 0.01",
          "swap 4 3 994 fx 0 0",
          "move 4 1 0 0 1 1"]
    for i, f in enumerate(range(4, 10)):
        t.append("move %d 2 %d 0 %s 1" % (f, -int(i * 34 / 5), "1" if i < 3 else "-1"))
    t.append("")
    t.append("export flybot 993")
    return t


def replace_block(text, begin, end, lines):
    """The text with the lines between the markers begin and end (added at
    the end of the file when it has none yet). The other drawings written by
    a script (jetpack_art.py) share it."""
    block = "\n".join([begin] + lines + [end]) + "\n"
    pattern = re.compile(re.escape(begin) + ".*?" + re.escape(end) + "\n", re.S)
    if pattern.search(text):
        return pattern.sub(lambda _: block, text)
    return text.rstrip("\n") + "\n\n" + block


def main():
    with open(TEXT) as handle:
        text = handle.read()
    text = replace_block(text, BEGIN, END, ["# flybot: the fly bot (\"flybot\" entity)."] + meshes() + clips())
    with open(TEXT, "w") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
