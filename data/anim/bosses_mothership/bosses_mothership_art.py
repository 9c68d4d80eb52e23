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
"die" (tilts, smokes and falls apart), "death1" (sags low, the lights
going out) and the orbital slam's four: "os_tell" (rears up, the lights
blinking red), "os_drop" (stretched, plunging), "os_land" (squashed flat,
rocks and sparks flying) and "os_rise" (lifts off again). "angry_intro" is
420 frames long: the dome cracks and the lights flash red (frames 1-331),
the saucer plunges (332-407, the child "mamaroot" following the hull) and
hits the floor on frame 408 (sparks), then settles.
Above every pose: the pilot's face screen on the hull front ("face": one
frame per expression, "neutral", "angry", "hurt", "laugh", "surprised",
"wince" and the blank "empty"), the scan lines rolling over it
("expression", 12 frames) and the grandma head under the dome
("grandma_head": "dome", "bubble" in a red bubble, "nothing"), the hull's
sheen ("hull_sheen"), the red outline of a vulnerable hull ("redoutline")
and the four beam emitters under the rim ("emitter_l1", "emitter_l2",
"emitter_r1", "emitter_r2", each with its looks "idle", "extend", "white"
and "retract" played by its child "guy").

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
SCREEN, SCREEN_EDGE, SCREEN_OFF, SCAN = "0x0D3B1EFF", "0x263238FF", "0x101010FF", "0x69F0AE60"
FACE_LINE, HAIR, SKIN, BUBBLE = "0x69F0AEFF", "0xCFD8DCFF", "0xFFCCBCFF", "0xFF174480"
SHEEN, RED_LINE = "0xFFFFFF50", "0xFF1744FF"


def face(parts):
    """A face on the screen: the dark glass, then the features in green light."""
    return ["rect -64 -22 128 44 %s" % SCREEN] + [p % FACE_LINE for p in parts]


def emitter_pod(lens):
    """A beam emitter's pod under the hull rim, its nozzle pointing down."""
    return ["rect -16 -24 32 26 %s" % HULL_DARK, "poly %s %s 3 -20 2 20 2 11 22 -11 22" % (HULL, EDGE),
            "ellipse 0 22 9 5 %s %s 2" % (lens, EDGE)]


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
        # 1206 the face screen's frame, 1207 a scan line; 1290-1296 the faces
        ("mesh 1206", ["rect -70 -28 140 56 %s" % SCREEN_EDGE, "rect -64 -22 128 44 %s" % SCREEN]),
        ("mesh 1207", ["rect -64 -2 128 4 %s" % SCAN]),
        ("mesh 1290", face(["rect -34 -12 16 10 %s", "rect 18 -12 16 10 %s", "rect -20 8 40 5 %s"])),
        ("mesh 1291", face(["bar -40 -18 -16 -8 5 %s", "bar 40 -18 16 -8 5 %s", "bar -20 12 20 12 5 %s",
                            "rect -34 -10 16 8 %s", "rect 18 -10 16 8 %s"])),
        ("mesh 1292", face(["bar -36 -14 -20 -4 5 %s", "bar -36 -4 -20 -14 5 %s", "bar 20 -14 36 -4 5 %s",
                            "bar 20 -4 36 -14 5 %s", "bar -18 14 18 8 5 %s"])),
        ("mesh 1293", face(["bar -36 -8 -20 -14 5 %s", "bar -20 -14 -4 -8 5 %s", "bar 4 -8 20 -14 5 %s",
                            "bar 20 -14 36 -8 5 %s", "ellipse 0 10 18 8 %s"])),
        ("mesh 1294", face(["ellipse -26 -8 9 9 %s", "ellipse 26 -8 9 9 %s", "ellipse 0 12 7 7 %s"])),
        ("mesh 1295", face(["bar -36 -10 -18 -10 5 %s", "bar 18 -10 36 -10 5 %s", "bar -18 10 0 14 5 %s",
                            "bar 0 14 18 10 5 %s"])),
        ("mesh 1296", ["rect -64 -22 128 44 %s" % SCREEN_OFF]),
        # 1297 the grandma head: grey bun, round glasses; 1298 the red bubble round it
        ("mesh 1297", ["ellipse 0 -30 22 16 %s" % HAIR, "ellipse 0 0 30 34 %s" % SKIN,
                       "ellipse -12 -4 9 9 %s %s 3" % (SKIN, EDGE), "ellipse 12 -4 9 9 %s %s 3" % (SKIN, EDGE),
                       "bar -10 16 10 16 3 %s" % EDGE]),
        ("mesh 1298", ["ellipse 0 0 70 70 %s" % BUBBLE]),
        # 1299 the hull's sheen (a pale band of light), 1208 the red outline
        # of a vulnerable hull
        ("mesh 1299", ["poly %s - 0 -300 -40 -120 -40 -200 30 -380 30" % SHEEN]),
        ("mesh 1208", ["poly 0x00000000 %s 10 -430 0 -265 -66 265 -66 430 0 265 66 -265 66" % RED_LINE]),
        # 1300 a beam emitter's pod (a grey nozzle with a dark lens), 1301 the
        # same pod with its lens lit white, 1302 the white glow under a lit lens
        ("mesh 1300", emitter_pod("0x263238FF")),
        ("mesh 1301", emitter_pod("0xFFFFFFFF")),
        ("mesh 1302", ["ellipse 0 0 22 14 0xFFFFFF90", "ellipse 0 0 10 7 0xFFFFFFD0"]),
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


def emitter_clips():
    """The beam emitters (clip 1310, the boss's children "emitter_l1",
    "emitter_l2", "emitter_r1" and "emitter_r2"): one frame per look, its
    child "guy" playing the look once: "idle" (the pod tucked into the hull),
    "extend" (the pod slides down out of the hull), "white" (out, its lens
    glowing white and pulsing) and "retract" (it slides back in)."""
    t = ["clip 1305 1", "place 1 1300 pod 0 -18"]
    t += ["clip 1306 8", "place 1 1300 pod 0 -18"] + ["move %d 1 0 %d" % (f, -18 + 18 * (f - 1) // 7)
                                                        for f in range(2, 9)]
    t += ["clip 1307 8", "place 1 1301 pod 0 0", "place 2 1302 glow 0 26"]
    t += ["move %d 2 0 26 %.2f %.2f" % (f, s, s) for f, s in zip(range(2, 9), (1.1, 1.2, 1.3, 1.2, 1.1, 1.0, 0.9))]
    t += ["clip 1308 8", "place 1 1300 pod 0 0"] + ["move %d 1 0 %d" % (f, -18 * (f - 1) // 7) for f in range(2, 9)]
    t += boss_art.state_poses_clip(1310, ["idle", "extend", "white", "retract"], 1305)
    t += ["export mothershipboss.emitter 1310"]
    return t


def saucer_pose(cid, frames, body=1200, fx=None):
    t = ["clip %d %d" % (cid, frames), "place 1 %d hull 0 0" % body]
    if fx is not None:
        t.append(boss_art.fx_place(2, fx))
    return t


def saucer_clips():
    # 1280 an empty point: where a probe launcher hangs, and the hull's
    # centre in the angry intro ("mamaroot").
    t = ["clip 1280 1", "place 1 1205 dot 0 0"]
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
    # 1233 angry_intro (420 frames): the dome cracks and the lights flash red
    # while it shakes (1-331), it plunges 300 px (332-407) with "mamaroot"
    # on the hull's centre, hits the floor on 408 (sparks) and settles.
    t += saucer_pose(1233, 420)
    t += ["place 3 1280 mamaroot 0 0", "swap 8 1 1201 hull 0 0"]
    for f in range(9, 332, 6):
        t.append("move %d 1 %d 0" % (f, 10 if (f // 6) % 2 else -10))
        t.append("swap %d 1 %d hull %d 0" % (f + 3, 1200 if (f // 6) % 2 else 1201, 10 if (f // 6) % 2 else -10))
    for f in range(332, 408):
        y = int(300 * ((f - 331) / 76.0) ** 2)
        t += ["move %d 1 0 %d" % (f, y), "move %d 3 0 %d" % (f, y)]
    t.append(boss_art.fx_place(2, (1203, 0, 330, "2", "1")).replace("place 2", "add 408 2"))
    for f in range(409, 421):
        t += ["move %d 1 0 %d 1.1 0.9" % (f, 300 - (f - 408)), "move %d 3 0 %d" % (f, 300 - (f - 408))]
    # 1234 die: tilts, smokes, falls away (30 frames).
    t += saucer_pose(1234, 30, body=1202, fx=(1204, 0, -60, "1", "1"))
    for f in range(2, 31):
        t.append("move %d 1 %d %d 1 1 %d" % (f, f * 3, f * 8, min(f, 20)))
    # 1235 death1: sags low with the lights off (20 frames).
    t += saucer_pose(1235, 20, body=1202)
    for f in range(2, 21):
        t.append("move %d 1 0 %d" % (f, f * 4))
    # 1236 os_tell: rears up 40 px, the lights blinking red (20 frames).
    t += saucer_pose(1236, 20)
    for f in range(2, 21):
        t.append("swap %d 1 %d hull 0 %d" % (f, 1201 if f % 4 < 2 else 1200, -2 * f))
    # 1237 os_drop: stretched tall, plunging (10 frames).
    t += saucer_pose(1237, 10, body=1201)
    for f in range(2, 11):
        t.append("move %d 1 0 0 0.9 %.2f" % (f, 1.0 + 0.03 * f))
    # 1238 os_land: squashed flat, rocks and sparks fly (12 frames).
    t += saucer_pose(1238, 12, body=1201, fx=(1203, 0, 90, "2", "1"))
    for f in range(2, 13):
        t.append("move %d 1 0 %d %.2f %.2f" % (f, 12 - f, 1.25 - 0.02 * f, 0.7 + 0.025 * f))
    # 1239 os_rise: lifts off with a slow bob (16 frames).
    t += saucer_pose(1239, 16)
    for f in range(2, 17):
        t.append("move %d 1 0 %d" % (f, -f))
    t += emitter_clips()
    labels = ["arrival", "idle", "shudder", "angry_intro", "die", "death1", "os_tell", "os_drop", "os_land", "os_rise"]
    # 1281 face: one frame per expression; 1282 expression: the scan line
    # rolling down the screen; 1283 grandma_head: dome, bubble, nothing.
    faces = ["neutral", "angry", "hurt", "laugh", "surprised", "wince", "empty"]
    t += ["clip 1281 %d" % len(faces)] + ["label %d %s" % (i + 1, n) for i, n in enumerate(faces)]
    t += ["place 1 1290 screen 0 0"] + ["swap %d 1 %d screen 0 0" % (i + 1, 1290 + i) for i in range(1, len(faces))]
    t += ["clip 1282 12", "place 1 1207 scan 0 -20"] + ["move %d 1 0 %d" % (f, -20 + 4 * (f - 1)) for f in range(2, 13)]
    t += ["clip 1284 1", "place 1 1299 band 0 0", "clip 1285 1", "place 1 1208 line 0 0"]
    t += ["clip 1283 3", "label 1 dome", "label 2 bubble", "label 3 nothing", "place 1 1297 head 0 0",
          "add 2 2 1298 bubble 0 0", "move 3 1 0 0 0.01 0.01", "move 3 2 0 0 0.01 0.01"]
    t += boss_art.state_poses_clip(1240, labels, 1230,
                                   ["place 2 1280 probe_launcher1 -220 90", "place 3 1280 probe_launcher2 220 90",
                                    "place 4 1206 facescreen 0 -6", "place 5 1281 face 0 -6",
                                    "place 6 1282 expression 0 -6", "place 7 1283 grandma_head 0 -60",
                                    "place 8 1284 hull_sheen 0 0", "place 9 1285 redoutline 0 0",
                                    "place 10 1310 emitter_l1 -340 30", "place 11 1310 emitter_l2 -110 100",
                                    "place 12 1310 emitter_r1 110 100", "place 13 1310 emitter_r2 340 30"])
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
