#!/usr/bin/env python3
"""Checks that every animation file shipped in data/ is what kyanim writes
from the text beside it (data/**/<name>.anim.txt -> <name>.vxa), so a change
to the text or to the writer cannot ship with a stale file.

usage: check_anim_data.py <kyanim> <source dir>
"""
import pathlib
import subprocess
import sys
import tempfile


def main() -> int:
    kyanim, source = sys.argv[1], pathlib.Path(sys.argv[2])
    texts = sorted((source / "data").rglob("*.anim.txt"))
    if not texts:
        print("no animation texts under", source / "data")
        return 1
    stale = []
    with tempfile.TemporaryDirectory() as tmp:
        for text in texts:
            shipped = text.with_name(text.name[: -len(".anim.txt")] + ".vxa")
            written = pathlib.Path(tmp) / shipped.name
            result = subprocess.run([kyanim, str(text), str(written)], capture_output=True, text=True)
            if result.returncode != 0:
                print(f"{text}: kyanim failed: {result.stdout}{result.stderr}")
                stale.append(text)
            elif not shipped.exists() or shipped.read_bytes() != written.read_bytes():
                print(f"{shipped.relative_to(source)} differs from what kyanim writes from "
                      f"{text.relative_to(source)}; run: kyanim {text.relative_to(source)} "
                      f"{shipped.relative_to(source)}")
                stale.append(text)
    print(f"{len(texts) - len(stale)} of {len(texts)} animation files match their text")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
