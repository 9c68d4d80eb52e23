#!/usr/bin/env python3
"""Checks that README.md and docs/*.md stay true to the tree:

- every relative link ([text](path), images too) names a file or folder
  that exists, and so does every file path in their code (inline `code`
  and code blocks) that starts at a top-level entry of the tree
  (`tools/run_tests.py`, `data/anim/**/*.vxa`, `./run.sh`); <placeholders>
  and globs match at least one file;
- the options the README's "## Options" section lists (one bullet each,
  the option first) are exactly the ones `kygame --help` prints;
- the README is at most README_MAX_LINES lines;
- the README's controls table is the default bindings: each row's keyboard
  and mouse cells name exactly the keys and buttons that a new player's
  bindings (engine/resource/storage/KyGamePreferences.cpp) or the menus'
  fixed keys (engine/input/KyMenuGamePad.cpp) give its action, and every
  default binding has its row;
- every test selection the pages show (`-R PATTERN` of ctest or ./test.sh,
  `--gtest_filter=PATTERN` of a test program) matches at least one of the
  build's tests (the names `ctest -N` lists: each test alone, `Suite.Test`,
  and the programs' entries);
- every class, file and folder name docs/ puts in backticks exists: a class
  (`KyName`, `KyName::Member`) and its member are named in the sources, a
  file name (`KyName.cpp`, `*_art.py`) is a file of the tree or a name the
  sources write (a file the game makes at run time), a folder path ends in
  a folder of the tree.

usage: check_docs.py <kygame> <source dir> [<build dir>]
       check_docs.py --self-test
"""

import fnmatch
import glob
import os
import pathlib
import re
import subprocess
import sys
import tempfile

README_MAX_LINES = 160

# Top-level entries that are made, not kept: paths into them are not checked.
GENERATED = {"build", ".git", "Testing"}

# The controls table's rows: the start of the action cell, and where its
# keys come from ("pref": a row of the new player's bindings, "menu": a row
# of the menus' pad; a tuple: the union of several rows).
CONTROL_ROWS = (
    ("Move", "pref", ("MoveUp", "MoveDown", "MoveLeft", "MoveRight")),
    ("Jump", "pref", ("Jump",)),
    ("Shoot", "pref", ("Shoot",)),
    ("Auto-shoot", "pref", ("AutoShoot",)),
    ("Throw a grenade", "pref", ("Grenade",)),
    ("Dodge", "pref", ("Dodge",)),
    ("Reload", "pref", ("ReloadGun",)),
    ("Interact", "pref", ("Interact",)),
    ("Text chat", "pref", ("MenuTextChat",)),
    ("Push to talk", "pref", ("MenuPushToTalk",)),
    ("Pause", "menu", ("kMenuStart",)),
    ("A menu's third choice", "menu", ("kMenuRPadLeft",)),
    ("Send feedback", "menu", ("kMenuFeedback",)),
    ("Drop-in join", "menu", ("kMenuJoinGame",)),
)

# Key names as the table writes them, by virtual-key code; letters and
# function keys are named by themselves.
KEY_NAMES = {
    0x0D: "Enter",
    0x6C: "keypad Enter",
    0x1B: "Escape",
    0x13: "Pause key",
    0x20: "Space",
    0x09: "Tab",
    0x25: "Left",
    0x26: "Up",
    0x27: "Right",
    0x28: "Down",
}
ARROWS = {"Left", "Up", "Right", "Down"}
MOUSE_NAMES = {0: "Left button", 1: "Middle button", 2: "Right button"}


def key_name(code):
    if code in KEY_NAMES:
        return KEY_NAMES[code]
    if 0x41 <= code <= 0x5A or 0x30 <= code <= 0x39:
        return chr(code)
    if 0x70 <= code <= 0x7B:
        return "F%d" % (code - 0x6F)
    return "key 0x%02X" % code


def keys_in_cell(cell):
    """The keys a keyboard cell names ("Arrow keys" stands for all four)."""
    names = set()
    rest = cell
    for phrase in ("keypad Enter", "Arrow keys", "Pause key", "Enter", "Escape", "Space", "Tab"):
        if phrase in rest:
            names |= ARROWS if phrase == "Arrow keys" else {phrase}
            rest = rest.replace(phrase, " ")
    names |= set(re.findall(r"(?<![\w'])(F\d{1,2}|[A-Z0-9])(?![\w'])", rest))
    return names


def mouse_in_cell(cell):
    return {name for name in MOUSE_NAMES.values() if name.lower() in cell.lower()}


def read_pref_bindings(source):
    """action -> (keys, mouse buttons) of a new player's default bindings."""
    text = (source / "engine/resource/storage/KyGamePreferences.cpp").read_text()
    rows = {}
    pattern = re.compile(r'\{"(\w+)",\s*\{[^}]*\},\s*\{(\w+),\s*(\w+)\},\s*\{(\w+),\s*(\w+)\}\}')
    for action, kind0, kind1, code0, code1 in pattern.findall(text):
        keys, mouse = set(), set()
        for kind, code in ((kind0, code0), (kind1, code1)):
            value = int(code, 0)
            if kind == "kKey":
                keys.add(key_name(value))
            elif kind == "kMouse":
                mouse.add(MOUSE_NAMES.get(value, "mouse %d" % value))
        rows[action] = (keys, mouse)
    return rows


def read_menu_bindings(source):
    """menu action -> (keys, mouse buttons) of the menus' fixed bindings."""
    text = (source / "engine/input/KyMenuGamePad.cpp").read_text()
    codes = {name: int(value, 0) for name, value in re.findall(r"\b(kKey\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)", text)}
    rows = {}
    for action, children in re.findall(r"\{(kMenu\w+),\s*\{(.*?)\}\}", text):
        keys = {key_name(codes[name]) for name in re.findall(r"Key\((kKey\w+)\)", children) if name in codes}
        mouse = {MOUSE_NAMES.get(int(b), b) for b in re.findall(r"Mouse\((\d+)", children)}
        rows[action] = (keys, mouse)
    return rows


def section(text, title):
    start = text.find("\n## " + title)
    if start < 0:
        return None
    end = text.find("\n## ", start + 1)
    return text[start : end if end >= 0 else len(text)]


def check_controls(readme, source):
    faults = []
    table = section(readme, "Controls")
    if table is None:
        return ["README.md: no '## Controls' section"]
    header = None
    cells_of = {}
    for line in table.splitlines():
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = [c.lower() for c in cells]
            continue
        if set("".join(cells)) <= set("-: "):
            continue
        cells_of[cells[0]] = dict(zip(header, cells))
    if header is None or "keyboard" not in header or "mouse" not in header:
        return ["README.md: the controls table has no Keyboard and Mouse columns"]
    bindings = {"pref": read_pref_bindings(source), "menu": read_menu_bindings(source)}
    if not bindings["pref"]:
        return ["the default bindings were not found in KyGamePreferences.cpp"]
    covered = set()
    for label, kind, actions in CONTROL_ROWS:
        row = next((cells for action, cells in cells_of.items() if action.startswith(label)), None)
        if row is None:
            faults.append("README.md: the controls table has no row for '%s'" % label)
            continue
        keys, mouse = set(), set()
        for action in actions:
            if action not in bindings[kind]:
                faults.append("the bindings have no action %s (the row '%s')" % (action, label))
                continue
            covered.add(action)
            keys |= bindings[kind][action][0]
            mouse |= bindings[kind][action][1]
        shown_keys, shown_mouse = keys_in_cell(row["keyboard"]), mouse_in_cell(row["mouse"])
        if shown_keys != keys:
            faults.append("README.md: the row '%s' shows the keys %s, the bindings give %s"
                          % (label, sorted(shown_keys), sorted(keys)))
        if shown_mouse != mouse:
            faults.append("README.md: the row '%s' shows the mouse %s, the bindings give %s"
                          % (label, sorted(shown_mouse), sorted(mouse)))
    for action in sorted(set(bindings["pref"]) - covered):
        faults.append("README.md: the default binding %s has no row in the controls table" % action)
    return faults


def readme_options(readme):
    options = section(readme, "Options")
    if options is None:
        return None
    # A line may name several options before its colon: "- `--a N`, `--b`: ...".
    listed = set()
    for m in re.finditer(r"^- (`--[^:]*):", options, re.M):
        listed |= set(re.findall(r"`(--[\w-]+)", m.group(1)))
    return listed


def help_options(text):
    """The options a usage text names: its [--option ...] synopsis and its
    description lines ("  --option ...", "  --a, --b")."""
    found = set(re.findall(r"\[(--[\w-]+)", text))
    for line in text.splitlines():
        lead = re.match(r"^\s{2}(--[\w-]+(?:,\s*--[\w-]+)*)", line)
        if lead:
            found |= set(re.findall(r"--[\w-]+", lead.group(1)))
    return found


def check_options(readme, help_text):
    listed = readme_options(readme)
    if listed is None:
        return ["README.md: no '## Options' section"]
    printed = help_options(help_text)
    if not printed:
        return ["kygame --help printed no options"]
    faults = ["README.md lists %s, which kygame --help does not print" % o for o in sorted(listed - printed)]
    faults += ["kygame --help prints %s, which README.md does not list" % o for o in sorted(printed - listed)]
    return faults


def code_lines(text):
    """The lines of a page's code: each inline span, and each line of a code
    block (fenced or indented)."""
    lines = []
    fence = False
    for line in text.splitlines():
        if line.strip().startswith("```"):
            fence = not fence
            continue
        if fence or line.startswith("    "):
            lines.append(line)
            continue
        lines += re.findall(r"`([^`]+)`", line)
    return lines


def code_words(text):
    """The words of a page's code: inline spans and code blocks."""
    return [word for line in code_lines(text) for word in line.split()]


def path_exists(source, path):
    if re.search(r"[*?\[<]", path):
        pattern = re.sub(r"<[^>]*>", "*", path)
        return bool(glob.glob(str(source / pattern), recursive=True))
    # A class named by its path without an extension: its header or source.
    if (source / path).exists():
        return True
    return "." not in path.split("/")[-1] and bool(glob.glob(str(source / path) + ".*"))


def check_paths(page, text, source):
    faults = []
    top = {p.name for p in source.iterdir()} - GENERATED
    here = page.parent
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target) or target.startswith("#"):
            continue
        target = target.split("#")[0]
        if not (here / target).exists():
            faults.append("%s: the link %s names nothing" % (page.relative_to(source), target))
    for word in code_words(text):
        word = word.strip("\"'(),;:").rstrip(".")
        if word.startswith("./"):
            word = word[2:]
        first = word.split("/")[0]
        if first not in top or ("/" not in word and "." not in word):
            continue
        if not path_exists(source, word):
            faults.append("%s: the path %s names nothing" % (page.relative_to(source), word))
    return faults


def unquote(word):
    if len(word) >= 2 and word[0] == word[-1] and word[0] in "'\"":
        return word[1:-1]
    return word


SELECTION = re.compile(r"""(?:(?<!\S)-R\s+|--gtest_filter=)('[^']*'|"[^"]*"|\S+)""")


def gtest_matches(pattern, name):
    """A --gtest_filter: positive globs, then '-' and the negative ones, each
    list separated by ':'."""
    positive, _, negative = pattern.partition("-")
    positive = positive or "*"
    if not any(fnmatch.fnmatchcase(name, p) for p in positive.split(":") if p):
        return False
    return not any(fnmatch.fnmatchcase(name, n) for n in negative.split(":") if n)


def check_selections(page, text, tests, source):
    """Each -R and --gtest_filter example of a page must select a test."""
    faults = []
    for line in code_lines(text):
        for match in SELECTION.finditer(line):
            pattern = unquote(match.group(1))
            if "<" in pattern or "$" in pattern or re.fullmatch(r"[A-Z_]+", pattern):
                continue  # a placeholder (NAME, <suite>), not an example
            if match.group(0).startswith("--gtest_filter"):
                hit = any(gtest_matches(pattern, name) for name in tests)
            else:
                try:
                    regex = re.compile(pattern)
                except re.error:
                    faults.append("%s: the test selection -R %s does not read" % (page.relative_to(source), pattern))
                    continue
                hit = any(regex.search(name) for name in tests)
            if not hit:
                faults.append("%s: the test selection %s matches no test" % (page.relative_to(source), match.group(0)))
    return faults


def build_tests(build):
    """The names ctest lists for a build folder, or None without one."""
    if build is None or not (build / "CTestTestfile.cmake").exists():
        return None
    run = subprocess.run(["ctest", "--test-dir", str(build), "-N"], capture_output=True, text=True, timeout=300)
    return [m.group(1) for m in re.finditer(r"^\s*Test\s+#\d+:\s+(\S+)", run.stdout, re.M)]


# Pages are left out: a name is true when the code names it, not a page.
SOURCE_SUFFIXES = (".cpp", ".h", ".py", ".sh", ".txt", ".cmake", ".xml", ".json", ".in", ".supp")


class Tree:
    """The tree's files and the words its sources name, read once."""

    def __init__(self, source):
        self.files = set()
        self.folders = set()
        words = set()
        for folder, dirs, names in os.walk(source):
            rel = pathlib.Path(folder).relative_to(source)
            if rel.parts and rel.parts[0] in GENERATED:
                dirs[:] = []
                continue
            dirs[:] = [d for d in dirs if not (not rel.parts and d in GENERATED)]
            for d in dirs:
                self.folders.add((rel / d).as_posix())
            for name in names:
                self.files.add((rel / name).as_posix())
                if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                    try:
                        text = (pathlib.Path(folder) / name).read_text(errors="replace")
                    except OSError:
                        continue
                    words.update(re.findall(r"[A-Za-z_][\w.]*", text))
        self.basenames = {f.rsplit("/", 1)[-1] for f in self.files}
        # Dotted runs as well as their parts: file names the sources write.
        self.words = words | {part for w in words for part in w.split(".")}

    def has_file(self, name):
        if any(ch in name for ch in "*?["):
            return any(fnmatch.fnmatchcase(b, name) for b in self.basenames)
        return name in self.basenames or name in self.words

    def has_folder(self, path):
        """A folder of the tree, or one the sources name (made at run time)."""
        path = path.strip("/")
        if any(f == path or f.endswith("/" + path) for f in self.folders):
            return True
        return "/" not in path and path in self.words


CLASS = re.compile(r"^((?:I|Platform)?Ky[A-Z]\w*)((?:::~?\w+)*)$")
# A file name; a stem in capitals (OUT.pak) is a placeholder, as is <Class>.cpp.
FILE = re.compile(r"^(?![A-Z_]+\.)[\w*-][\w*.-]*\.(?:cpp|h|py|sh|xml|txt|md|json|cmake|vxa|pak|anim\.txt)$")


def check_names(page, text, tree, source):
    """Each class, file and folder name in a page's backticks exists."""
    faults = []
    top = {p.name for p in source.iterdir()} - GENERATED
    for span in re.findall(r"`([^`\n]+)`", text):
        for word in span.split():
            word = word.strip("\"'(),;:").rstrip(".")
            word = re.sub(r"(\(.*|<.*)$", "", word)
            if not word:
                continue
            where = page.relative_to(source)
            named = CLASS.match(word)
            if named and "/" not in word and not FILE.match(word):
                for name in [named.group(1)] + re.findall(r"~?(\w+)", named.group(2)):
                    if name not in tree.words:
                        faults.append("%s: `%s` names %s, which the sources do not" % (where, word, name))
                        break
                continue
            if "/" not in word and FILE.match(word):
                if not tree.has_file(word):
                    faults.append("%s: the file `%s` is in no folder of the tree" % (where, word))
                continue
            if word.endswith("/") and word.split("/")[0] not in top | GENERATED and re.match(r"^[\w-]+(/[\w-]+)*/$", word):
                if not tree.has_folder(word):
                    faults.append("%s: the folder `%s` is in no folder of the tree" % (where, word))
    return faults


def check(source, help_text, tests=None):
    faults = []
    readme_path = source / "README.md"
    readme = readme_path.read_text()
    lines = readme.count("\n")
    if lines > README_MAX_LINES:
        faults.append("README.md has %d lines, more than %d" % (lines, README_MAX_LINES))
    tree = Tree(source)
    for page in [readme_path] + sorted((source / "docs").glob("*.md")):
        text = page.read_text()
        faults += check_paths(page, text, source)
        if tests is not None:
            faults += check_selections(page, text, tests, source)
        if page != readme_path:
            faults += check_names(page, text, tree, source)
    faults += check_options(readme, help_text)
    faults += check_controls(readme, source)
    return faults


def self_test():
    """A small tree with one fault of each kind: each must be found, and the
    tree without them must pass."""
    help_text = "usage: kygame [--headless] [--data PATH] [--help]\n  --headless  no window\n"
    prefs = ('{"MoveUp", {"MenuUp"}, {kKey, kNone}, {0x26, 0}},\n'
             '{"MoveDown", {"MenuDown"}, {kKey, kNone}, {0x28, 0}},\n'
             '{"MoveLeft", {"MenuLeft"}, {kKey, kNone}, {0x25, 0}},\n'
             '{"MoveRight", {"MenuRight"}, {kKey, kNone}, {0x27, 0}},\n'
             '{"Shoot", {"Shoot"}, {kKey, kMouse}, {0x44, 0}},\n')
    menu = "kKeyF3 = 0x72,\n{kMenuJoinGame, {Key(kKeyF3)}},\n"
    good = ("# Game\n\n![shot](docs/shot.png)\n\n## Controls\n\n"
            "| Action | Keyboard | Mouse | Pad |\n|---|---|---|---|\n"
            "| Move | Arrow keys | | D-pad |\n| Shoot | D | Left button | X |\n| Drop-in join | F3 | | |\n\n"
            "## Options\n\n- `--headless`: no window\n- `--data PATH`: content\n- `--help`: usage\n\n"
            "See `tools/check.py` (the class `tools/check`) and [testing](docs/testing.md).\n")
    page = ("Run `tools/check.py`, `./test.sh -R 'KyCheckTest\\.'` or\n\n"
            "    build/dev/tests_tools --gtest_filter='KyCheckTest.*-*Slow'\n\n"
            "`KyCheck::Run` reads `KyCheck.h`, writes `made_at_run_time.txt` and lives in `tools/`; see `*_art.py`.\n")
    tests = ["KyCheckTest.RunsTheCheck", "KyCheckTest.RunsSlow", "tests_tools"]
    cases = (
        ("a link to nothing", good.replace("docs/testing.md", "docs/gone.md"), "the link docs/gone.md"),
        ("a path to nothing", good.replace("tools/check.py", "tools/gone.py"), "the path tools/gone.py"),
        ("a class path to nothing", good.replace("`tools/check`", "`tools/gone`"), "the path tools/gone"),
        ("an option help does not print", good.replace("- `--help`", "- `--fast`: x\n- `--help`"), "--fast"),
        ("an option the README leaves out", good.replace("- `--data PATH`: content\n", ""), "--data"),
        ("a wrong key", good.replace("| Shoot | D |", "| Shoot | S |"), "'Shoot' shows the keys"),
        ("a wrong mouse button", good.replace("Left button", "Right button"), "'Shoot' shows the mouse"),
        ("a binding without a row", good.replace("| Shoot | D | Left button | X |\n", ""), "no row for 'Shoot'"),
        ("a long README", good + "\n" * (README_MAX_LINES + 1), "more than"),
    )
    page_cases = (
        ("a -R that matches no test", page.replace("KyCheckTest\\.", "KyGoneTest\\."), "-R 'KyGoneTest"),
        ("a filter that matches no test", page.replace("KyCheckTest.*-*Slow", "KyCheckTest.*-KyCheckTest.*"),
         "--gtest_filter="),
        ("a class that does not exist", page.replace("KyCheck::Run", "KyGone::Run"), "names KyGone"),
        ("a member that does not exist", page.replace("KyCheck::Run", "KyCheck::Walk"), "names Walk"),
        ("a file that does not exist", page.replace("`KyCheck.h`", "`KyGone.h`"), "the file `KyGone.h`"),
        ("a glob that matches no file", page.replace("*_art.py", "*_gone.py"), "the file `*_gone.py`"),
        ("a folder that does not exist", page.replace("`tools/`", "`gone/`"), "the folder `gone/`"),
    )
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for folder in ("docs", "tools", "engine/resource/storage", "engine/input"):
            (root / folder).mkdir(parents=True, exist_ok=True)
        (root / "docs/shot.png").write_bytes(b"")
        (root / "docs/testing.md").write_text(page)
        (root / "tools/check.py").write_text("")
        (root / "tools/KyCheck.h").write_text('struct KyCheck { void Run(); };\nconst char* kMade = "made_at_run_time.txt";\n')
        (root / "tools/sky_art.py").write_text("")
        (root / "engine/resource/storage/KyGamePreferences.cpp").write_text(prefs)
        (root / "engine/input/KyMenuGamePad.cpp").write_text(menu)
        # Only the rows this small table has are asked for.
        global CONTROL_ROWS
        kept = CONTROL_ROWS
        CONTROL_ROWS = tuple(r for r in kept if r[0] in ("Move", "Shoot", "Drop-in join"))
        try:
            (root / "README.md").write_text(good)
            clean = check(root, help_text, tests)
            if clean:
                print("self-test: the good tree fails:", clean)
                failed += 1
            for name, text, expected in cases:
                (root / "README.md").write_text(text)
                faults = check(root, help_text, tests)
                if not any(expected in fault for fault in faults):
                    print("self-test: %s is not found (faults: %s)" % (name, faults))
                    failed += 1
            (root / "README.md").write_text(good)
            for name, text, expected in page_cases:
                (root / "docs/testing.md").write_text(text)
                faults = check(root, help_text, tests)
                if not any(expected in fault for fault in faults):
                    print("self-test: %s is not found (faults: %s)" % (name, faults))
                    failed += 1
            (root / "docs/testing.md").write_text(page)
        finally:
            CONTROL_ROWS = kept
    print("self-test: %s" % ("passed" if failed == 0 else "%d failed" % failed))
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    game, source = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    tests = build_tests(pathlib.Path(sys.argv[3]).resolve()) if len(sys.argv) == 4 else None
    if len(sys.argv) == 4 and not tests:
        print("no tests listed in the build folder %s: the test selections cannot be checked" % sys.argv[3])
        return 1
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    run = subprocess.run([game, "--help"], capture_output=True, text=True, timeout=60, env=environment)
    help_text = run.stdout + run.stderr
    faults = check(source, help_text, tests)
    for fault in faults:
        print(fault)
    if faults:
        print("%d faults in README.md and docs/" % len(faults))
        return 1
    print("README.md and docs/ agree with the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
