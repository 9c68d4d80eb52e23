#!/usr/bin/env python3
"""Writes the agents' reaction, death, ride and entrance poses into
fbi.anim.txt (between the "poses" markers) and the "agent" clip that plays
them, from the skeleton poses below.

    python3 data/anim/fbi/fbi_poses.py        # then kyanim as the file says

Each frame of a pose is the agent drawn as outlined vector parts in three
meshes, bottom to top: the outlines, trousers and shoes; the jacket and
sleeves (in colour 0 of the "enemies" palette in force, like the other
poses); the front arm's edges, the shirt, head, hands and gun. Each drawing
shows for two frames. A pose is a list of key frames of joint angles; the frames in
between are blended, and the whole figure may turn about its centre (the
tumbles, the roll). Pixels, y downward, the origin at the body circle's
centre with the feet at y = 48; the agent faces right.
"""
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = os.path.join(HERE, "fbi.anim.txt")

OUTLINE = "0x0B0F12FF"
TROUSERS = "0x1C2429FF"
SHOE = "0x111111FF"
SKIN = "0xF2C7A5FF"
HAIR = "0x3E2A1EFF"
SHIRT = "0xF5F5F5FF"
TIE = "0x1A1A1AFF"
GLASSES = "0x050505FF"
GUN = "0x4A4F55FF"
SHINE = "0x9EA7AEFF"
FLAME = "0xFF8F00FF"
FLAME_CORE = "0xFFE082FF"
ICE = "0xB3E5FCC0"
SOOT = "0x3A3A3AFF"

# Bone lengths and widths (pixels).
THIGH, SHIN = 22.0, 21.0
UPPER_ARM, FOREARM = 18.0, 17.0
TORSO = 44.0
HEAD_R = 15.0
LIMB_W, ARM_W, TORSO_W = 11.0, 9.0, 26.0
EDGE = 3.0
LAYERS = 3
# Each drawing shows for this many frames (the clips run at the game's 60).
HOLD = 2

# A pose: angles in degrees, 0 pointing down, positive turning towards the
# face (+x); the torso's angle is its lean (0 upright); "rot" turns the
# whole figure about the body centre; "dx", "dy" move it.
NEUTRAL = dict(lean=0, head=0, hip1=8, knee1=-4, hip2=-8, knee2=-4, sh1=20, el1=60, sh2=-10, el2=20,
               rot=0, dx=0, dy=0, gun=1)


def pose(**changes):
    p = dict(NEUTRAL)
    p.update(changes)
    return p


def blend(a, b, t):
    return {k: a[k] + (b[k] - a[k]) * t for k in a}


def expand(keys, frames):
    """Spreads the key frames evenly over the frame count."""
    if len(keys) == 1:
        return [keys[0]] * frames
    out = []
    for f in range(frames):
        x = f * (len(keys) - 1) / max(1, frames - 1)
        i = min(int(x), len(keys) - 2)
        out.append(blend(keys[i], keys[i + 1], x - i))
    return out


def rotate(pt, deg):
    r = math.radians(deg)
    c, s = math.cos(r), math.sin(r)
    return (pt[0] * c - pt[1] * s, pt[0] * s + pt[1] * c)


def limb(start, angle, length):
    r = math.radians(angle)
    return (start[0] + math.sin(r) * length, start[1] + math.cos(r) * length)


def skeleton(p):
    hip = (0.0, 6.0)
    neck = limb(hip, 180 - p["lean"], TORSO)
    head = limb(neck, 180 - p["lean"] - p["head"], HEAD_R + 3)
    shoulder = limb(hip, 180 - p["lean"], TORSO - 6)
    j = {"hip": hip, "neck": neck, "head": head, "shoulder": shoulder}
    for n in ("1", "2"):
        knee = limb(hip, p["hip" + n] - p["lean"] * 0.3, THIGH)
        foot = limb(knee, p["hip" + n] + p["knee" + n] - p["lean"] * 0.3, SHIN)
        elbow = limb(shoulder, p["sh" + n] + p["lean"], UPPER_ARM)
        hand = limb(elbow, p["sh" + n] + p["el" + n] + p["lean"], FOREARM)
        j.update({"knee" + n: knee, "foot" + n: foot, "elbow" + n: elbow, "hand" + n: hand,
                  "handdir" + n: p["sh" + n] + p["el" + n] + p["lean"]})
    out = {}
    for k, v in j.items():
        if k.startswith("handdir"):
            out[k] = v + p["rot"]
            continue
        x, y = rotate(v, p["rot"])
        out[k] = (round(x + p["dx"], 2), round(y + p["dy"], 2))
    out["rot"] = p["rot"] - p["lean"]
    return out


def bar(a, b, w, colour):
    return "bar %.2f %.2f %.2f %.2f %.2f %s" % (a[0], a[1], b[0], b[1], w, colour)


def meshes(p, extra=""):
    """The three meshes of one drawing, bottom to top: outlines, trousers and
    shoes; the jacket and both sleeves; the front arm's edges, the shirt,
    head, hands and gun."""
    j = skeleton(p)
    lower, suit, upper = [], [], []
    # Outlines of everything, back limbs first.
    for a, b, w in ((j["shoulder"], j["elbow2"], ARM_W), (j["elbow2"], j["hand2"], ARM_W),
                    (j["hip"], j["knee2"], LIMB_W), (j["knee2"], j["foot2"], LIMB_W),
                    (j["hip"], j["knee1"], LIMB_W), (j["knee1"], j["foot1"], LIMB_W),
                    (j["hip"], j["neck"], TORSO_W)):
        lower.append(bar(a, b, w + 2 * EDGE, OUTLINE))
    for n in ("2", "1"):
        lower.append(bar(j["hip"], j["knee" + n], LIMB_W, TROUSERS))
        lower.append(bar(j["knee" + n], j["foot" + n], LIMB_W, TROUSERS))
        fx, fy = j["foot" + n]
        toe = rotate((9, 0), j["rot"])
        lower.append("ellipse %.2f %.2f 8 5 %s %s 2" % (fx + toe[0] * 0.5, fy + toe[1] * 0.5, SHOE, OUTLINE))
    # The suit: back sleeve, jacket, front sleeve.
    suit.append(bar(j["shoulder"], j["elbow2"], ARM_W, "@0"))
    suit.append(bar(j["elbow2"], j["hand2"], ARM_W, "@0"))
    suit.append(bar(j["hip"], j["neck"], TORSO_W, "@0"))
    # The front sleeve over the jacket; its outline is drawn on top as two
    # lines along its sides.
    suit.append(bar(j["shoulder"], j["elbow1"], ARM_W, "@0"))
    suit.append(bar(j["elbow1"], j["hand1"], ARM_W, "@0"))
    arm_edge = []
    for a, b in ((j["shoulder"], j["elbow1"]), (j["elbow1"], j["hand1"])):
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * (ARM_W + EDGE) / 2, dx / length * (ARM_W + EDGE) / 2
        for side in (1, -1):
            arm_edge.append(bar((a[0] + side * nx, a[1] + side * ny), (b[0] + side * nx, b[1] + side * ny), EDGE,
                                OUTLINE))
    # Shirt and tie down the jacket's front, head, hands, gun.
    mid = ((j["hip"][0] + j["neck"][0]) / 2, (j["hip"][1] + j["neck"][1]) / 2)
    top = ((mid[0] + 2 * j["neck"][0]) / 3, (mid[1] + 2 * j["neck"][1]) / 3)
    upper = arm_edge + upper
    upper.append(bar(top, j["neck"], 9, SHIRT))
    upper.append(bar(top, mid, 3.5, TIE))
    hx, hy = j["head"]
    upper.append("ellipse %.2f %.2f %.2f %.2f %s %s %.1f" % (hx, hy, HEAD_R, HEAD_R, SKIN, OUTLINE, EDGE))
    crown = rotate((0, -HEAD_R * 0.55), j["rot"])
    upper.append("ellipse %.2f %.2f %.2f %.2f %s" % (hx + crown[0] - 1, hy + crown[1], HEAD_R * 0.9, HEAD_R * 0.5, HAIR))
    eye = rotate((7, -2), j["rot"])
    upper.append("ellipse %.2f %.2f 6 3 %s" % (hx + eye[0], hy + eye[1], GLASSES))
    for n in ("2", "1"):
        x, y = j["hand" + n]
        upper.append("ellipse %.2f %.2f 5 5 %s %s 2" % (x, y, SKIN, OUTLINE))
    if p["gun"] > 0.5:
        x, y = j["hand1"]
        d = j["handdir1"]
        tip = limb((x, y), d, 16)
        upper.append(bar((x, y), tip, 8, OUTLINE))
        upper.append(bar((x, y), tip, 5, GUN))
        grip = limb((x, y), d - 90, 7)
        upper.append(bar((x, y), grip, 5, GUN))
    upper.extend(extra(j) if callable(extra) else [])
    return [(None, lower), ("enemies", suit), (None, upper)]


def flames(j, size):
    out = []
    for k, s in (("neck", 1.0), ("hip", 0.8), ("head", 0.7), ("hand2", 0.5)):
        x, y = j[k]
        out.append("poly %s - 0 %.2f %.2f %.2f %.2f %.2f %.2f" % (
            FLAME, x - 8 * s * size, y + 4, x, y - 26 * s * size, x + 8 * s * size, y + 4))
        out.append("poly %s - 0 %.2f %.2f %.2f %.2f %.2f %.2f" % (
            FLAME_CORE, x - 4 * s * size, y + 3, x, y - 13 * s * size, x + 4 * s * size, y + 3))
    return out


def ice(j):
    xs = [v[0] for k, v in j.items() if isinstance(v, tuple)]
    ys = [v[1] for k, v in j.items() if isinstance(v, tuple)]
    return ["rect %.2f %.2f %.2f %.2f %s 0xE1F5FEFF 2" % (min(xs) - 14, min(ys) - 20, max(xs) - min(xs) + 28,
                                                         max(ys) - min(ys) + 30, ICE)]


CANOPY, CANOPY_STRIPE, CANOPY_EDGE, CORD = "0x556B2FFF", "0xC5CAB0FF", "0x1B2410FF", "0x2B2B2BFF"
CANOPY_Y, CANOPY_W, CANOPY_H = -150.0, 78.0, 46.0


def canopy_points(cx, cy, w, h, n=12):
    """The dome's outline from its left rim over the top to its right rim."""
    return [(cx - w * math.cos(math.pi * i / n), cy - h * math.sin(math.pi * i / n)) for i in range(n + 1)]


def canopy(j):
    """The open parachute over the agent: an olive dome with pale panels and
    a scalloped rim, its cords down to both hands."""
    hx = (j["hand1"][0] + j["hand2"][0]) / 2
    cx, cy = hx, CANOPY_Y
    out = []
    for n in ("1", "2"):
        x, y = j["hand" + n]
        for rim in (-CANOPY_W * 0.95, -CANOPY_W * 0.35, CANOPY_W * 0.35, CANOPY_W * 0.95):
            out.append(bar((cx + rim, cy + 4), (x, y), 1.6, CORD))
    dome = canopy_points(cx, cy, CANOPY_W, CANOPY_H)
    out.append("poly %s %s 3 %s" % (CANOPY, CANOPY_EDGE, " ".join("%.2f %.2f" % p for p in dome)))
    for k in (3, 7):
        inner = canopy_points(cx, cy, CANOPY_W * (k + 1) / 12, CANOPY_H * 0.96, 12)
        left, right = inner[:4], inner[9:]
        out.append("poly %s - 0 %s" % (CANOPY_STRIPE, " ".join("%.2f %.2f" % p for p in left + [(cx - CANOPY_W * (k - 1) / 12, cy)])))
        out.append("poly %s - 0 %s" % (CANOPY_STRIPE, " ".join("%.2f %.2f" % p for p in [(cx + CANOPY_W * (k - 1) / 12, cy)] + right)))
    for i in range(4):
        x = cx - CANOPY_W + CANOPY_W * (2 * i + 1) / 4
        out.append("ellipse %.2f %.2f %.2f 6 %s %s 2" % (x, cy, CANOPY_W / 4, CANOPY, CANOPY_EDGE))
    return out


# --- the poses ---------------------------------------------------------------------------
STAND = pose()
CROUCH = pose(hip1=-40, knee1=75, hip2=-55, knee2=80, dy=10, lean=15, sh1=40)
TUCK = pose(hip1=-90, knee1=120, hip2=-100, knee2=125, lean=10, sh1=60, el1=40, sh2=30, el2=60)
SPREAD = pose(hip1=25, knee1=10, hip2=-30, knee2=20, sh1=120, el1=20, sh2=-120, el2=-20)
FLAT_FWD = pose(rot=80, hip1=5, hip2=-5, sh1=170, el1=0, sh2=160, el2=0, dy=12)
LIE_BACK = pose(rot=-90, dy=30, hip1=10, hip2=-10, sh1=-30, sh2=30, el1=10, el2=10, gun=0)
LIE_FACE = pose(rot=90, dy=30, hip1=-5, hip2=5, sh1=170, sh2=160, el1=0, el2=0, gun=0)
SIT = pose(lean=-20, hip1=-80, knee1=-10, hip2=-85, knee2=-5, dy=18, sh1=-30, el1=30, sh2=-40, el2=20)
KNEEL = pose(hip1=-70, knee1=160, hip2=-20, knee2=90, dy=12, lean=10, sh1=30)
HANDS_UP = pose(sh1=170, el1=-20, sh2=-170, el2=20, gun=0)
RECOIL1 = pose(lean=-18, head=-15, sh1=60, el1=-40, sh2=-40)
RECOIL2 = pose(lean=12, head=20, hip1=-20, knee1=40, sh1=-20, el1=80, sh2=40, el2=60)
RECOIL3 = pose(lean=-8, head=30, sh1=100, el1=30, sh2=-60, el2=-30)

POSES = [
    # (label, frames, key frames, extra drawing, frame labels inside the pose)
    ("jump", 20, [CROUCH, pose(lean=5, hip1=-30, knee1=40, hip2=10, knee2=10, sh1=100, sh2=-50, dy=-4),
                  pose(lean=5, hip1=-50, knee1=70, hip2=-20, knee2=60, sh1=110, sh2=-60, dy=-6),
                  pose(lean=5, hip1=-50, knee1=70, hip2=-20, knee2=60, sh1=110, sh2=-60, dy=-6),
                  pose(lean=0, hip1=10, knee1=20, hip2=-20, knee2=30, sh1=80, sh2=-80)], None, {}),
    ("doublejump", 10, [TUCK, pose(**{**TUCK, "rot": 180}), pose(**{**TUCK, "rot": 360}), SPREAD], None, {}),
    ("dive", 14, [CROUCH, FLAT_FWD, FLAT_FWD, pose(**{**FLAT_FWD, "rot": 60})], None, {}),
    ("dodge", 16, [CROUCH, pose(**{**TUCK, "rot": 90}), pose(**{**TUCK, "rot": 180}),
                   pose(**{**TUCK, "rot": 270}), pose(**{**TUCK, "rot": 360}), CROUCH], None, {}),
    ("hopback", 30, [CROUCH, pose(lean=-25, hip1=40, knee1=-10, hip2=30, knee2=20, sh1=-40, sh2=-60, dy=-6),
                     pose(lean=-15, hip1=30, knee1=20, hip2=10, knee2=30, sh1=40, sh2=-40), CROUCH, STAND],
     None, {}),
    ("peekside", 12, [pose(lean=-30, dx=-20, sh1=40, el1=50), pose(lean=-35, dx=-24, head=10, sh1=60),
                      pose(lean=-30, dx=-20, sh1=40, el1=50)], None, {}),
    ("peektop", 12, [pose(dy=40, lean=5), pose(dy=22, head=-10, sh1=70), pose(dy=30)], None, {}),
    ("tumble1", 12, [pose(**{**SPREAD, "rot": 0}), pose(**{**SPREAD, "rot": 120}),
                     pose(**{**SPREAD, "rot": 240}), pose(**{**SPREAD, "rot": 360})], None, {}),
    ("tumble2", 8, [SPREAD, pose(hip1=-10, knee1=40, hip2=20, knee2=30, sh1=150, el1=-30, sh2=-150, el2=30, rot=-15),
                    SPREAD], None, {}),
    ("tumble3", 12, [pose(**{**TUCK, "rot": 0}), pose(**{**TUCK, "rot": -120}), pose(**{**TUCK, "rot": -240}),
                     pose(**{**TUCK, "rot": -360})], None, {}),
    ("landing1", 10, [pose(**{**LIE_BACK, "rot": -70, "dy": 20}), LIE_BACK, pose(**{**LIE_BACK, "dx": 4})], None, {}),
    ("landing2", 10, [LIE_BACK, LIE_BACK, SIT], None, {}),
    ("recover", 12, [SIT, KNEEL, STAND], None, {}),
    ("faceplant", 26, [pose(lean=40, sh1=150, sh2=140), LIE_FACE, LIE_FACE, LIE_FACE,
                       pose(**{**LIE_FACE, "rot": 60, "dy": 20}), KNEEL, STAND], None, {"getup": 15}),
    ("frozen", 2, [pose(sh1=90, el1=0, sh2=-60, lean=-5), pose(sh1=90, el1=0, sh2=-60, lean=-5)], ice, {}),
    ("hit1", 8, [RECOIL1, RECOIL1, STAND], None, {}),
    ("hit2", 8, [RECOIL2, RECOIL2, STAND], None, {}),
    ("hit3", 8, [RECOIL3, RECOIL3, STAND], None, {}),
    ("hit", 8, [pose(sh1=160, el1=-30, sh2=-160, el2=30, hip1=30, knee1=30, hip2=-30, gun=0),
                pose(sh1=120, el1=30, sh2=-120, el2=-30, hip1=-30, knee1=40, hip2=30, gun=0)],
     lambda j: flames(j, 1.0), {}),
    ("death_fall", 16, [LIE_BACK, pose(**{**LIE_BACK, "sh1": -60, "hip1": 30}), LIE_BACK, LIE_BACK], None,
     {"deathstop": 12}),
    ("death_burn", 24, [pose(sh1=160, el1=-30, sh2=-160, el2=30, gun=0), pose(lean=30, sh1=120, sh2=-120, gun=0),
                        KNEEL, pose(**{**LIE_FACE, "dy": 28}), pose(**{**LIE_FACE, "dy": 30})],
     lambda j: flames(j, 0.8), {"deathstop": 20}),
    ("death_gib", 10, [SPREAD, pose(**{**SPREAD, "rot": 40, "dy": -10}), pose(**{**LIE_BACK, "dy": 34})], None,
     {"deathstop": 9}),
    ("fbialien", 8, [pose(lean=20, hip1=40, knee1=10, hip2=-40, knee2=60, sh1=170, el1=-20, sh2=-170, el2=20,
                          gun=0, head=15),
                     pose(lean=20, hip1=-40, knee1=60, hip2=40, knee2=10, sh1=150, el1=20, sh2=-150, el2=-20,
                          gun=0, head=15)], None, {}),
    ("resist", 14, [STAND, pose(lean=-15, sh1=-120, el1=-40, sh2=-140, el2=-30), pose(lean=25, sh1=150, el1=0,
                                                                                   sh2=-100, head=10), STAND],
     None, {"attack": 8}),
    ("spawnin", 14, [pose(dy=30, hip1=-80, knee1=160, hip2=-80, knee2=160, lean=40, sh1=30, gun=0), KNEEL, STAND],
     None, {}),
    ("parachute", 8, [HANDS_UP, pose(**{**HANDS_UP, "hip1": 20, "hip2": -20})], canopy, {}),
]

# The labels the "agent" clip had before these poses, with their first frames
# and drawing clips (they stay where they are).
KEPT = [("idle", 1, 100), ("run", 5, 101), ("turn", 13, 102), ("shoot", 18, 103), ("shootlow", 28, 104),
        ("shootup", 38, 105), ("shootrecovery", 48, 106), ("attack", 54, 107), ("jump", 62, 108),
        ("fall", 68, 109), ("land", 72, 110), ("death", 78, 111)]
KEPT_END = 89


def write():
    lines = ["# --- poses (written by fbi_poses.py; edit the poses there) ---"]
    mesh_id = 400
    clip_id = 200
    agent = []
    frame = KEPT_END + 1
    for label, frames, keys, extra, marks in POSES:
        drawn = expand(keys, (frames + HOLD - 1) // HOLD)
        lines.append("# %s: %d frames." % (label, frames))
        ids = []
        for p in drawn:
            for group, parts in meshes(p, extra):
                lines.append("mesh %d%s" % (mesh_id, " " + group if group else ""))
                lines.extend(parts)
                lines.append("end")
                mesh_id += 1
            ids.append(mesh_id - LAYERS)
        lines.append("clip %d %d" % (clip_id, frames))
        for name, at in marks.items():
            lines.append("label %d %s" % (at, name))
        for depth in range(LAYERS):
            lines.append("place %d %d part%d 0 0" % (depth + 1, ids[0] + depth, depth))
        for f in range(1, len(ids)):
            for depth in range(LAYERS):
                lines.append("swap %d %d %d part%d 0 0" % (f * HOLD + 1, depth + 1, ids[f] + depth, depth))
        agent.append((label, frame, clip_id, frames))
        frame += frames
        clip_id += 1
    # The agent clip: the kept labels, then one run of frames per pose.
    replaced = {label for label, _, _, _ in agent}
    lines.append("")
    lines.append("# agent: the standard agent. Each state's label starts a run of frames as")
    lines.append("# long as its animation; on its first frame the state's own drawing is put")
    lines.append("# in as the child \"guy\", which plays it (the game stops the agent's clip on")
    lines.append("# the label and watches \"guy\": its end, and its labels \"setupaim\",")
    lines.append("# \"attack\", \"getup\" and \"deathstop\").")
    lines.append("clip 10 %d" % (frame - 1))
    # A kept label that a pose replaces goes; its frames join the label before.
    kept = [(label, at, clip) for label, at, clip in KEPT if label not in replaced]
    for label, at, _ in kept:
        lines.append("label %d %s" % (at, label))
    for label, at, _, _ in agent:
        lines.append("label %d %s" % (at, label))
    lines.append("place 1 100 guy 0 0")
    for _, at, clip in kept[1:]:
        lines.append("swap %d 1 %d guy 0 0" % (at, clip))
    for _, at, clip, _ in agent:
        lines.append("swap %d 1 %d guy 0 0" % (at, clip))
    lines.append("")
    lines.append("export agent 10")
    lines.append("# --- end of poses ---")
    return "\n".join(lines) + "\n"


def main():
    text = open(TEXT).read()
    begin = text.find("# --- poses")
    end_marker = "# --- end of poses ---\n"
    if begin >= 0:
        end = text.index(end_marker) + len(end_marker)
        text = text[:begin] + write() + text[end:]
    else:
        # First run: the old agent clip block is replaced by the poses.
        start = text.index("# agent: the standard agent.")
        stop = text.index("export agent 10\n") + len("export agent 10\n")
        text = text[:start] + write() + text[stop:]
    open(TEXT, "w").write(text)


if __name__ == "__main__":
    main()
