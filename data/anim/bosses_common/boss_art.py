"""Drawing helpers the bosses' art generators share (juiceman_art.py,
installball_art.py, wasp_art.py, bosses_mech_art.py): the mesh text, an effect placed in
a pose, the clip that holds one frame per state pose, and the writing of an
animation text with its header. A generator imports it with its own folder's
sibling on the path:

    sys.path.insert(0, os.path.join(HERE, "..", "bosses_common"))
    import boss_art
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fbi"))
from flybot_art import mesh_lines  # noqa: E402,F401  (the shared mesh writer)


def fx_place(depth, fx):
    """The place line of a pose's effect: fx is (clip, x, y, x scale, y scale)."""
    return "place %d %d fx %d %d %s %s" % ((depth,) + tuple(fx))


def state_poses_clip(cid, labels, first_pose, extras=()):
    """A boss's clip of one frame per state pose: frame i + 1 is labelled with
    labels[i] and shows the pose clip first_pose + i in the child "guy"
    (depth 1); the extra place lines stand above it on every frame."""
    t = ["clip %d %d" % (cid, len(labels))]
    for i, name in enumerate(labels):
        t.append("label %d %s" % (i + 1, name))
    t += ["place 1 %d guy 0 0" % first_pose] + list(extras)
    for i in range(1, len(labels)):
        t.append("swap %d 1 %d guy 0 0" % (i + 1, first_pose + i))
    return t


def write_anim(path, whose, script, lines):
    """Writes the animation text at path (data/anim/<folder>/<name>.anim.txt):
    the header naming whose file it is and the generator script, then the lines."""
    folder = os.path.basename(os.path.dirname(path))
    name = os.path.basename(path)[: -len(".anim.txt")]
    header = [
        "# The %s animation file anim/%s/%s.vxa," % (whose, folder, name),
        "# written by %s (edit the drawing there), then by kyanim:" % script,
        "#   kyanim data/anim/%s/%s.anim.txt data/anim/%s/%s.vxa" % (folder, name, folder, name),
        "# (the format is described in data/anim/ui/ui.anim.txt).",
        "",
    ]
    with open(path, "w") as handle:
        handle.write("\n".join(header + lines) + "\n")
