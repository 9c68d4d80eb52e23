#!/usr/bin/env python3
"""Writes the mothership boss's animation text, bosses_mothership.anim.txt,
from which kyanim makes the file its level loads:

    python3 data/anim/bosses_mothership/bosses_mothership_art.py
    kyanim data/anim/bosses_mothership/bosses_mothership.anim.txt \\
           data/anim/bosses_mothership/bosses_mothership.vxa

The mothership (exported clip "mothershipboss") is a huge grey flying
saucer: a wide riveted hull with a ring of running lights, a green glass
dome on top with a shadowy pilot, and two launcher hatches under its rim
(the children "probe_launcher1" and "probe_launcher2", where the probe
launchers hang). One frame per state pose, each labelled with the name its
state plays, the child "guy" swapped for that pose's animation, which plays
once: "arrival" (sinks down from the sky, lights flashing), "idle"
(hovering with a slow bob, the lights chasing round), "shudder" (shakes,
sparks fly), "angry_intro" (the dome cracks, the lights turn red),
"die" (tilts, smokes and falls apart) and "death1" (sags low, the lights
going out).

The tractor beam (clip "mothershipboss.tractorbeam") is a column of light
hanging from above down to its origin on the ground: "target_on" (a thin
white line grows), "target_idle" (the white line flickers),
"target2yellow" (widens to yellow), "yellow_idle" (a wide yellow beam with
rising rings), "yellow_charge" (yellow flickering with red), "yellow2red",
"red_idle" (a red beam with tight rings), "red_off" (shrinks away),
"grow", "fullscreen_yel", "fullscreen_yel2red" and "fullscreen" (the huge
beam across the whole screen). The three platforms
("mothershipboss.platform.small", ".medium", ".large") are slabs of
glowing molten rock of three widths.

Pixels, 96 to the world unit, y downward; the saucer's origin is its hull's
centre, the beam's and the platforms' their foot.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "bosses_mothership.anim.txt")
sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
import boss_art  # noqa: E402  (the bosses' shared drawing helpers)

HULL, HULL_DARK, HULL_LIGHT = "0x8E9AA6FF", "0x4A5560FF", "0xC9D2DBFF"
EDGE = "0x1B2228FF"
DOME, DOME_CRACKED, PILOT = "0x66BB6AB0", "0xA5D6A7C0", "0x1B5E20FF"
LIGHT, LIGHT_RED, LIGHT_OFF = "0xFFEB3BFF", "0xFF1744FF", "0x3E2723FF"
SPARK, SMOKE, CRACK = "0xFFEB3BFF", "0x424242C0", "0x000000FF"
WHITE, YELLOW, RED, PURPLE = "0xFFFFFFB0", "0xFFEE58A0", "0xFF5252B0", "0xB388FFA0"
ROCK, ROCK_HOT = "0x5D4037FF", "0xFF7043FF"


def hull(dome, lights):
    parts = [
        # the dome with the pilot's shadow inside
        "ellipse 0 -70 150 110 %s %s 6" % (dome, EDGE),
        "ellipse 0 -60 40 50 %s" % PILOT,
        # the wide hull and its lower ring
        "poly %s %s 6 -420 0 -260 -60 260 -60 420 0 260 60 -260 60" % (HULL, EDGE),
        "poly %s %s 4 -300 40 300 40 200 100 -200 100" % (HULL_DARK, EDGE),
        "rect -380 -10 760 16 %s" % HULL_LIGHT,
        # the launcher hatches under the rim
        "ellipse -220 80 40 20 %s %s 3" % (HULL_DARK, EDGE),
        "ellipse 220 80 40 20 %s %s 3" % (HULL_DARK, EDGE),
    ]
    for i in range(9):
        parts.append("ellipse %d 26 14 14 %s" % (-320 + 80 * i, lights))
    return parts


def meshes():
    return [
        ("mesh 1200", hull(DOME, LIGHT)),
        ("mesh 1201", hull(DOME_CRACKED, LIGHT_RED) + ["bar -80 -150 -10 -60 6 %s" % CRACK,
                                                       "bar 40 -160 90 -80 6 %s" % CRACK]),
        ("mesh 1202", hull(DOME, LIGHT_OFF) + ["bar -300 -40 -150 30 8 %s" % CRACK,
                                               "bar 100 -50 250 40 8 %s" % CRACK]),
        # 1203 sparks, 1204 smoke
        ("mesh 1203", ["bar -30 -30 30 30 6 %s" % SPARK, "bar -30 30 30 -30 6 %s" % SPARK,
                       "bar 0 -40 0 40 6 %s" % SPARK]),
        ("mesh 1204", ["ellipse 0 0 120 80 %s" % SMOKE, "ellipse 60 -40 80 60 %s" % SMOKE]),
        # 1210-1213 beam columns (white, yellow, red, purple) and 1214 a ring
        ("mesh 1210", ["rect -10 -900 20 900 %s" % WHITE]),
        ("mesh 1211", ["rect -90 -900 180 900 %s" % YELLOW, "rect -30 -900 60 900 %s" % WHITE]),
        ("mesh 1212", ["rect -90 -900 180 900 %s" % RED, "rect -30 -900 60 900 %s" % WHITE]),
        ("mesh 1213", ["rect -90 -900 180 900 %s" % PURPLE, "rect -30 -900 60 900 %s" % WHITE]),
        ("mesh 1214", ["ellipse 0 0 100 20 %s" % WHITE]),
        # 1220-1222 platforms: molten rock slabs 2, 3 and 4 units wide
        ("mesh 1220", ["poly %s %s 4 -96 0 96 0 80 40 -80 40" % (ROCK, EDGE), "rect -70 4 140 8 %s" % ROCK_HOT]),
        ("mesh 1221", ["poly %s %s 4 -144 0 144 0 124 44 -124 44" % (ROCK, EDGE),
                       "rect -110 4 220 8 %s" % ROCK_HOT]),
        ("mesh 1222", ["poly %s %s 4 -192 0 192 0 168 48 -168 48" % (ROCK, EDGE),
                       "rect -150 4 300 8 %s" % ROCK_HOT]),
    ]


def saucer_pose(cid, frames, body=1200, fx=None):
    t = ["clip %d %d" % (cid, frames), "place 1 %d hull 0 0" % body]
    if fx is not None:
        t.append(boss_art.fx_place(2, fx))
    return t


def saucer_clips():
    t = []
    # 1230 arrival: sinks down from far above, the lights blinking (40 frames).
    t += saucer_pose(1230, 40)
    for f in range(2, 41):
        t.append("move %d 1 0 %d" % (f, -(40 - f) * 20))
        if f % 4 == 0:
            t.append("swap %d 1 1201 hull 0 %d" % (f, -(40 - f) * 20))
        elif f % 4 == 2:
            t.append("swap %d 1 1200 hull 0 %d" % (f, -(40 - f) * 20))
    # 1231 idle: a slow bob (16 frames).
    t += saucer_pose(1231, 16)
    for f in range(2, 17):
        t.append("move %d 1 0 %d" % (f, [0, 2, 4, 6, 8, 8, 6, 4, 2, 0, -2, -4, -6, -6, -4, -2][f - 1]))
    # 1232 shudder: shakes side to side, sparks (14 frames).
    t += saucer_pose(1232, 14, fx=(1203, 120, 40, "1", "1"))
    for f in range(2, 15):
        t.append("move %d 1 %d 0" % (f, 12 if f % 2 else -12))
    # 1233 angry_intro: the dome cracks, lights red, a heavy drop and rise (30 frames).
    t += saucer_pose(1233, 30)
    t.append("swap 8 1 1201 hull 0 0")
    for f in range(9, 31):
        t.append("move %d 1 0 %d" % (f, min(f - 8, 30 - f) * 6))
    # 1234 die: tilts, smokes, falls away (30 frames).
    t += saucer_pose(1234, 30, body=1202, fx=(1204, 0, -60, "1", "1"))
    for f in range(2, 31):
        t.append("move %d 1 %d %d 1 1 %d" % (f, f * 3, f * 8, min(f, 20)))
    # 1235 death1: sags low with the lights off (20 frames).
    t += saucer_pose(1235, 20, body=1202)
    for f in range(2, 21):
        t.append("move %d 1 0 %d" % (f, f * 4))
    labels = ["arrival", "idle", "shudder", "angry_intro", "die", "death1"]
    # 1236 the empty point a probe launcher hangs from.
    t += ["clip 1236 1", "place 1 1205 dot 0 0"]
    t += boss_art.state_poses_clip(1240, labels, 1230,
                                   ["place 2 1236 probe_launcher1 -220 90", "place 3 1236 probe_launcher2 220 90"])
    t += ["export mothershipboss 1240"]
    return t


def beam_pose(cid, frames, column, grow=None, flicker=None, rings=False):
    t = ["clip %d %d" % (cid, frames), "place 1 %d column 0 0" % column]
    if rings:
        t.append("place 2 1214 ring 0 -100")
    for f in range(2, frames + 1):
        sx = 1.0 if grow is None else grow(f)
        name = column if flicker is None or f % 2 else flicker
        t.append("swap %d 1 %d column 0 0 %.2f 1" % (f, name, sx))
        if rings:
            t.append("move %d 2 0 %d" % (f, -100 - (f * 40) % 700))
    return t


def beam_clips():
    t = []
    t += beam_pose(1250, 12, 1210, grow=lambda f: f / 12.0)          # target_on
    t += beam_pose(1251, 8, 1210, flicker=1214)                      # target_idle
    t += beam_pose(1252, 10, 1211, grow=lambda f: 0.2 + 0.08 * f)    # target2yellow
    t += beam_pose(1253, 16, 1211, rings=True)                       # yellow_idle
    t += beam_pose(1254, 12, 1211, flicker=1212)                     # yellow_charge
    t += beam_pose(1255, 10, 1212, flicker=1211)                     # yellow2red
    t += beam_pose(1256, 16, 1212, rings=True)                       # red_idle
    t += beam_pose(1257, 12, 1212, grow=lambda f: max(0.05, 1.0 - f / 12.0))  # red_off
    t += beam_pose(1258, 16, 1211, grow=lambda f: 1.0 + f * 0.5)     # grow
    t += beam_pose(1259, 16, 1211, grow=lambda f: 9.0, rings=True)   # fullscreen_yel
    t += beam_pose(1260, 12, 1212, grow=lambda f: 9.0, flicker=1211)  # fullscreen_yel2red
    t += beam_pose(1261, 16, 1212, grow=lambda f: 9.0, flicker=1213)  # fullscreen
    labels = ["target_on", "target_idle", "target2yellow", "yellow_idle", "yellow_charge", "yellow2red",
              "red_idle", "red_off", "grow", "fullscreen_yel", "fullscreen_yel2red", "fullscreen"]
    t += boss_art.state_poses_clip(1270, labels, 1250)
    t += ["export mothershipboss.tractorbeam 1270"]
    for cid, mesh, name in ((1271, 1220, "small"), (1272, 1221, "medium"), (1273, 1222, "large")):
        t += ["clip %d 1" % cid, "place 1 %d slab 0 0" % mesh, "export mothershipboss.platform.%s %d" % (name, cid)]
    return t


def main():
    body = (boss_art.mesh_lines(meshes()) + ["shape 1205 2 0x00000000", ""] + saucer_clips() + [""] +
            beam_clips())
    boss_art.write_anim(TEXT, "mothership boss's", "bosses_mothership_art.py", body)


if __name__ == "__main__":
    main()
