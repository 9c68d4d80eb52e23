#!/usr/bin/env python3
"""Checks that every #include in the tree respects the layers.

The areas are layered platform < engine < net < game < app: a file may include
files of its own area and of the areas below it, never above. Inside the
engine, core lies below every other folder, and the other folders may use only
the folders listed for them in ENGINE_FOLDERS. Inside the game, the folders of
GAME_FOLDERS are stacked: each may include its own files and those of the
folders below it. tools/ builds on the engine.
tests/ and bench/ sit outside the layers and are not checked.

Usage: check_layers.py [ROOT]     check the tree at ROOT (default: this file's ../)
       check_layers.py --self-test  show that an upward include is caught

Exits 0 when every include is allowed, 1 with one line per fault otherwise.
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")

# The areas and the areas each may include, lowest first.
AREAS = {
    "platform": {"platform"},
    "engine": {"platform", "engine"},
    "net": {"platform", "engine", "net"},
    "game": {"platform", "engine", "net", "game"},
    "app": {"platform", "engine", "net", "game", "app"},
    # Resource-package builders and other tools that tests and the build use.
    "tools": {"platform", "engine", "tools"},
}

# The engine's folders and the other engine folders each may include. core is
# below all of them and includes none. A folder that is not listed here fails
# the check until it is given its row.
ENGINE_FOLDERS = {
    "core": set(),
    # Textures and shader programs are read through the resource manager.
    "render": {"core", "resource"},
    # The animation loader registers textures and meshes and reads files through the resource tables.
    "anim": {"core", "render", "resource"},
    "resource": {"core"},
    # Input draws its software cursor and maps the mouse through the renderer's viewport.
    "input": {"core", "render", "anim", "resource"},
    # Video frames become textures and subtitles draw with the screen fonts.
    "media": {"core", "render", "anim", "resource"},
    "entity": {"core", "render", "anim", "resource"},
    "physics": {"core", "render", "anim", "resource", "entity"},
    "ui": {"core", "render", "anim", "resource", "input", "media", "entity"},
}

# The game's folders, lowest first; a folder's subfolders (mission/hud) belong
# to it. A folder may include the folders listed before it, never those after.
# A folder that is not listed here (or a file directly under game/) fails the
# check until it is given its place.
GAME_FOLDERS = (
    # Design data and its readers: depends on nothing else of the game.
    "data",
    # Sessions, users, the messages every actor speaks, replication.
    "online",
    # Generic entity components: graphics, particles, palettes, tunables; the screen layers and the loading screen.
    "components",
    # Profiles, loot and inventory.
    "profile",
    "camera",  # The camera manager and settings, on-screen queries, typed message senders.
    # Characters, combat, weapons, enemies, bosses and their AI.
    "actors",
    # The level, its manager, its components and the camera controllers.
    "level",
    # Mission data and trackers, the HUD and chat.
    "mission",
    "objective",
    "pickups",
    "story",
    # Online services over the game: achievements, leaderboards and the
    # metrics' game link.
    "services",
    "menus",
    # The game manager and the game states: owns everything below.
    "flow",
)

# Files that may include any engine folder (and the platform): the engine
# object and its platform half assemble every subsystem at start-up. Matched
# by path prefix, so the files of one class split by concern stay covered.
ENGINE_ASSEMBLERS = (
    "engine/core/KyEngine.",
    "engine/core/PlatformKyEngine",
)

# The game's upward includes that may stay listed below, at the most: none
# are left, so a new upward include is broken, not listed.
MAX_GAME_EXCEPTIONS = 0
# Whether two game folders that include each other (through the exceptions)
# fail the check, or are only named.
TWO_WAY_IS_FAULT = True

# Includes that break the table today, each with the reason it stays for now.
# An entry names the including file and the included file exactly; remove it
# when the include goes.
ALLOWED_EXCEPTIONS = {
    # Reference tables of render and animation objects live with the resource
    # tables and release their objects directly; they belong with the objects
    # they hold (render, anim) or behind a release callback.
    ("engine/resource/KyInstanceMovieClipReferenceTable.cpp", "engine/render/KyMovieClipObject.h"),
    ("engine/resource/KyMovieClipHandle.cpp", "engine/render/KyMovieClipObject.h"),
    ("engine/resource/KyMovieClipReferenceTable.cpp", "engine/render/KyMovieClipObject.h"),
    ("engine/resource/KyTextureReferenceTable.cpp", "engine/render/KyTexture.h"),
    ("engine/resource/KyVxaReferenceTable.cpp", "engine/anim/KyVxaMesh.h"),
    # The override package loader steps through its download with the engine's
    # state machine, which lives with the entity states.
    ("engine/resource/KyGameOverridePackageLoader.cpp", "engine/entity/KyBaseEmptyState.h"),
    ("engine/resource/KyGameOverridePackageLoader.cpp", "engine/entity/KyStateStack.h"),
    # game: upward includes between the game's folders that are still to be
    # broken (a message, a service interface or a callback in place of the
    # call upward, or the code moved to its folder).
    # begin game upward includes
    # end game upward includes
}

CHECKED_TOP_FOLDERS = tuple(AREAS)
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def unit_of(path):
    """The layer unit of a root-relative path: "platform", "engine/render", ... or None."""
    parts = path.split("/")
    if parts[0] not in AREAS:
        return None
    if parts[0] == "engine":
        # Files directly under engine/ count as core.
        return "engine/" + (parts[1] if len(parts) > 2 else "core")
    if parts[0] == "game":
        # Files directly under game/ belong to no folder and have no place.
        return "game/" + (parts[1] if len(parts) > 2 else "")
    return parts[0]


def is_allowed(source, target):
    """Whether the file at root-relative path source may include target."""
    src_unit, dst_unit = unit_of(source), unit_of(target)
    src_area, dst_area = src_unit.split("/")[0], dst_unit.split("/")[0]
    if dst_area not in AREAS[src_area]:
        return False, f"{src_area} may not include {dst_area}"
    if src_area == "game" and dst_area == "game" and src_unit != dst_unit:
        return game_allows(src_unit.split("/")[1], dst_unit.split("/")[1])
    if src_area != "engine" or dst_area != "engine" or src_unit == dst_unit:
        return True, ""
    if source.startswith(ENGINE_ASSEMBLERS):
        return True, ""
    src_folder, dst_folder = src_unit.split("/")[1], dst_unit.split("/")[1]
    if src_folder not in ENGINE_FOLDERS:
        return False, f"engine/{src_folder} has no row in ENGINE_FOLDERS"
    if dst_folder not in ENGINE_FOLDERS[src_folder]:
        return False, f"engine/{src_folder} may not include engine/{dst_folder}"
    return True, ""


def game_allows(src_folder, dst_folder):
    """Whether a file of game/src_folder may include one of game/dst_folder."""
    for folder in (src_folder, dst_folder):
        if folder not in GAME_FOLDERS:
            return False, f"game/{folder} has no place in GAME_FOLDERS"
    if GAME_FOLDERS.index(dst_folder) > GAME_FOLDERS.index(src_folder):
        return False, f"game/{src_folder} may not include game/{dst_folder}, which lies above it"
    return True, ""


def resolve(root, source, included):
    """The root-relative path an include names, or None when it is not the project's."""
    here = os.path.dirname(source)
    beside = os.path.normpath(os.path.join(here, included)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)) and unit_of(beside):
        return beside
    first = included.split("/")[0]
    if first in CHECKED_TOP_FOLDERS:
        return os.path.normpath(included).replace(os.sep, "/")
    return None


def check(root):
    """Returns the faults (one text each), the unused exceptions and the game
    folders that include each other (one text each) of the tree at root."""
    faults = []
    used = set()
    # (including game folder, included game folder) -> number of includes.
    game_pairs = {}
    for top in CHECKED_TOP_FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                source = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE_RE.match(line)
                        if not match:
                            continue
                        target = resolve(root, source, match.group(1))
                        if target is None:
                            continue
                        src_unit, dst_unit = unit_of(source), unit_of(target)
                        if (src_unit != dst_unit and src_unit.startswith("game/")
                                and dst_unit.startswith("game/")):
                            key = (src_unit.split("/")[1], dst_unit.split("/")[1])
                            game_pairs[key] = game_pairs.get(key, 0) + 1
                        ok, why = is_allowed(source, target)
                        if ok:
                            continue
                        if (source, target) in ALLOWED_EXCEPTIONS:
                            used.add((source, target))
                            continue
                        faults.append(f"{source}:{number}: includes {target}: {why}")
    two_way = two_way_faults(game_pairs)
    if TWO_WAY_IS_FAULT:
        faults += two_way
    return faults, sorted(ALLOWED_EXCEPTIONS - used), two_way


def exception_faults(exceptions):
    """The faults of the exception table itself: the game's upward includes
    are few and named, and the design data has none."""
    faults = []
    game = sorted(pair for pair in exceptions if pair[0].startswith("game/"))
    if len(game) > MAX_GAME_EXCEPTIONS:
        faults.append(f"{len(game)} game includes are listed as exceptions; at most "
                      f"{MAX_GAME_EXCEPTIONS} may be (break the include instead)")
    for source, target in game:
        if source.startswith("game/data/"):
            faults.append(f"{source} -> {target}: game/data depends on no other game "
                          f"folder and may have no exception")
    return faults


def two_way_faults(game_pairs):
    """One fault for each two game folders that include each other."""
    faults = []
    for (lower, upper), count in sorted(game_pairs.items()):
        back = game_pairs.get((upper, lower), 0)
        if lower < upper and back:
            faults.append(f"game/{lower} and game/{upper} include each other "
                          f"({count} and {back} includes)")
    return faults


def main_check(root):
    faults, unused, two_way = check(root)
    faults += exception_faults(ALLOWED_EXCEPTIONS)
    if not TWO_WAY_IS_FAULT:
        for line in two_way:
            print(f"note: {line}")
    for source, target in unused:
        print(f"note: the exception {source} -> {target} is no longer needed; remove it "
              f"from ALLOWED_EXCEPTIONS in {os.path.relpath(__file__, root)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layers (platform < engine < net < game < app; "
              f"engine/core below the other engine folders; game/ in the order of GAME_FOLDERS). "
              f"Include through an interface or "
              f"callback that the higher layer registers, or move the code.")
        return 1
    return 0


def self_test():
    """Builds a small tree with an upward include and checks that it is refused."""
    cases = [
        # (file, its include, expected to pass)
        ("engine/core/A.h", "engine/core/B.h", True),
        ("engine/render/R.cpp", "engine/core/A.h", True),
        ("engine/core/PlatformKyEngineWindow.cpp", "engine/render/R.h", True),
        ("game/flow/G.cpp", "engine/entity/E.h", True),
        ("platform/online/P.cpp", "game/flow/G.h", False),
        ("engine/core/C.cpp", "engine/render/R.h", False),
        ("engine/core/KyEngineHeap.cpp", "engine/render/R.h", False),
        ("engine/render/R2.cpp", "engine/entity/E.h", False),
        ("engine/newfolder/N.cpp", "engine/core/A.h", False),
        ("net/N.cpp", "game/flow/G.h", False),
        ("game/mission/hud/H.cpp", "game/mission/M.h", True),
        ("game/flow/F.cpp", "game/data/D.h", True),
        ("game/newfolder/N.cpp", "game/data/D.h", False),
        ("game/G.cpp", "game/data/D.h", False),
    ]
    # Each game folder may include the one below it, and none may include the
    # one above it.
    for lower, upper in zip(GAME_FOLDERS, GAME_FOLDERS[1:]):
        cases.append((f"game/{upper}/Up.cpp", f"game/{lower}/Down.h", True))
        cases.append((f"game/{lower}/Down.cpp", f"game/{upper}/Up.h", False))
    failures = 0
    for source, target, expected in cases:
        with tempfile.TemporaryDirectory(prefix="ky-layer-check-") as root:
            for path in (source, target):
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, target), "w") as out:
                out.write("#pragma once\n")
            with open(os.path.join(root, source), "w") as out:
                out.write(f'#pragma once\n#include <vector>\n#include "{target}"\n')
            faults, _, _ = check(root)
            if (not faults) != expected:
                failures += 1
                print(f"FAILED: {source} including {target} should "
                      f"{'pass' if expected else 'be refused'}; faults: {faults}")
    # The table itself: more game exceptions than allowed, or one in the
    # design data, is a fault; so are two folders that include each other.
    many = {(f"game/flow/F{i}.cpp", "game/menus/M.h") for i in range(MAX_GAME_EXCEPTIONS + 1)}
    table_cases = [
        (exception_faults(set(list(many)[:MAX_GAME_EXCEPTIONS])), False),
        (exception_faults(many), True),
        (exception_faults({("game/data/D.cpp", "game/online/O.h")}), True),
        (two_way_faults({("flow", "data"): 3}), False),
        (two_way_faults({("flow", "data"): 3, ("data", "flow"): 1}), True),
    ]
    for number, (faults, expected) in enumerate(table_cases):
        if bool(faults) != expected:
            failures += 1
            print(f"FAILED: table case {number} should {'fail' if expected else 'pass'}; faults: {faults}")
    with tempfile.TemporaryDirectory(prefix="ky-layer-check-") as root:
        for path, include in (("game/data/D.h", "game/flow/F.h"), ("game/flow/F.h", "game/data/D.h")):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(f'#pragma once\n#include "{include}"\n')
        faults, _, two_way = check(root)
        if not two_way:
            failures += 1
            print("FAILED: game/data and game/flow including each other should be named")
        if TWO_WAY_IS_FAULT and not any("include each other" in fault for fault in faults):
            failures += 1
            print("FAILED: game/data and game/flow including each other should fail the check")
    print("self-test " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    return main_check(os.path.abspath(root))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
