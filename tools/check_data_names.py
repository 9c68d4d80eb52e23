#!/usr/bin/env python3
"""Every particle template, particle clip, sound bank and palette that the design data names exists.

    check_data_names.py DATA_FOLDER
    check_data_names.py --self-test

The design files name particle effects (elements whose name ends in
"particle" or "effect" and hold a name: "walkparticle", "hiteffect",
"particleeffect", a gore entry's "particle" "template", a particle template's
"gorelesseffect"), sounds (elements whose name ends in "sound") and palettes
(a "palettegroup" with its "paletteid", a buff's "palette"). The game finds
them by name when it plays them, often long after the level has loaded, and
logs an ERROR only then: this check reads every name and says which file
names one that design/global/particles.xml, design/audio/soundbank.xml or
design/global/palettes.xml does not hold. A particle template's "asset" (the
clip each of its particles draws) must be a clip that an animation text of
anim/ exports ("export NAME CLIP"), or each particle it spawns logs an ERROR.
Exit status 0 when every name exists, 1 otherwise (one line per missing
name).
"""
import os
import sys
import tempfile
import xml.etree.ElementTree as ET

PARTICLES = "design/global/particles.xml"
SOUNDBANKS = "design/audio/soundbank.xml"
PALETTES = "design/global/palettes.xml"
ANIMATIONS = "anim"


def _exported_clips(root_folder):
    """The clip names the animation texts under anim/ export."""
    clips = set()
    for folder, _, files in os.walk(os.path.join(root_folder, ANIMATIONS)):
        for name in files:
            if not name.endswith(".anim.txt"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as text:
                for line in text:
                    words = line.split()
                    if len(words) == 3 and words[0] == "export":
                        clips.add(words[1])
    return clips


def _particle_assets(root_folder):
    """(template, asset) for every particle of design/global/particles.xml."""
    tree = ET.parse(os.path.join(root_folder, PARTICLES))
    for template in tree.iter("template"):
        for param in template.iter("param"):
            if param.get("type") == "asset" and param.get("value"):
                yield template.get("name"), param.get("value")


def _text(element):
    """The element's name-like text, or None when it holds elements or no text."""
    if len(element) != 0 or element.text is None:
        return None
    text = element.text.strip()
    return text if text and " " not in text else None


def _known(root_folder):
    particles, banks, palettes = set(), set(), {}
    tree = ET.parse(os.path.join(root_folder, PARTICLES))
    for template in tree.iter("template"):
        if template.get("name"):
            particles.add(template.get("name"))
    tree = ET.parse(os.path.join(root_folder, SOUNDBANKS))
    for bank in tree.iter("soundbank"):
        if bank.get("name"):
            banks.add(bank.get("name"))
    tree = ET.parse(os.path.join(root_folder, PALETTES))
    for group in tree.iter("palettegroup"):
        names = palettes.setdefault(group.get("name"), set())
        for palette in group.iter("palette"):
            if palette.get("name"):
                names.add(palette.get("name"))
    return particles, banks, palettes


def _named(tree):
    """(kind, name, group) for every name the file's elements give."""
    for element in tree.iter():
        tag = element.tag if isinstance(element.tag, str) else ""
        text = _text(element)
        if tag == "param" and element.get("type") == "gorelesseffect" and element.get("value"):
            yield "particle", element.get("value"), None
        elif tag == "particle" and len(element) != 0:
            template = element.find("template")
            if template is not None and _text(template):
                yield "particle", _text(template), None
        elif text is None:
            continue
        elif tag.endswith("particle") or tag.endswith("effect"):
            yield "particle", text, None
        elif tag.endswith("sound"):
            yield "sound", text, None
        elif tag == "palette":
            yield "palette", text, None
    # A palette group with the palette it names.
    for parent in tree.iter():
        group = parent.find("palettegroup")
        if group is not None and _text(group):
            palette = parent.find("paletteid")
            yield "palettegroup", _text(group), _text(palette) if palette is not None else None


def check(root_folder):
    """The lines that name a missing particle template, particle clip, sound bank or palette."""
    particles, banks, palettes = _known(root_folder)
    every_palette = set().union(*palettes.values()) if palettes else set()
    faults = []
    clips = _exported_clips(root_folder)
    for template, asset in _particle_assets(root_folder):
        if asset not in clips:
            faults.append(f"{PARTICLES}: the template '{template}' draws the clip '{asset}', which no "
                          f"{ANIMATIONS}/*.anim.txt exports")
    design = os.path.join(root_folder, "design")
    for folder, _, files in sorted(os.walk(design)):
        for name in sorted(files):
            if not name.endswith(".xml"):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root_folder)
            try:
                tree = ET.parse(path)
            except ET.ParseError as error:
                faults.append(f"{relative}: does not read: {error}")
                continue
            for kind, value, extra in _named(tree):
                if kind == "particle" and value not in particles:
                    faults.append(f"{relative}: particle template '{value}' is not in {PARTICLES}")
                elif kind == "sound" and value not in banks:
                    faults.append(f"{relative}: sound '{value}' is not a sound bank of {SOUNDBANKS}")
                elif kind == "palette" and value not in every_palette:
                    faults.append(f"{relative}: palette '{value}' is not in {PALETTES}")
                elif kind == "palettegroup":
                    if value not in palettes:
                        faults.append(f"{relative}: palette group '{value}' is not in {PALETTES}")
                    elif extra is not None and extra not in palettes[value]:
                        faults.append(f"{relative}: palette '{extra}' is not in the group '{value}' of {PALETTES}")
    return sorted(set(faults))


def _write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def self_test():
    """A small data folder: whole, then with one name of each kind missing."""
    with tempfile.TemporaryDirectory() as root:
        _write(root, PARTICLES, '<particles><templates><template name="dust"/>'
                                '<template name="spark"><param type="gorelesseffect" value="dust"/>'
                                '<particle><param type="asset" value="fx_spark"/></particle></template>'
                                '</templates></particles>')
        _write(root, ANIMATIONS + "/props/props.anim.txt", "clip 1 1\nexport fx_spark 1\n")
        _write(root, SOUNDBANKS, '<sounds><soundbank name="hit"/></sounds>')
        _write(root, PALETTES, '<palettelibrary><palettegroup name="enemies"><palettes>'
                               '<palette name="red"/></palettes></palettegroup></palettelibrary>')
        _write(root, "design/character/a.xml",
               "<t><walkparticle>dust</walkparticle><hitsound>hit</hitsound>"
               "<palette><palettegroup>enemies</palettegroup><paletteid>red</paletteid></palette>"
               "<particledata><particle><template>spark</template></particle></particledata>"
               "<effects><effect><type>addcurrency</type></effect></effects></t>")
        if check(root):
            print("self-test: a whole folder gave", check(root))
            return 1
        _write(root, "design/character/b.xml",
               "<t><hiteffect>smoke</hiteffect><deathsound>boom</deathsound>"
               "<palette><palettegroup>allies</palettegroup></palette>"
               "<x><palettegroup>enemies</palettegroup><paletteid>blue</paletteid></x>"
               "<particledata><particle><template>blood</template></particle></particledata></t>")
        _write(root, ANIMATIONS + "/props/props.anim.txt", "clip 1 1\nexport fx_sparks 1\n")
        faults = check(root)
        wanted = ["particle template 'smoke'", "sound 'boom'", "palette group 'allies'", "palette 'blue'",
                  "particle template 'blood'", "the template 'spark' draws the clip 'fx_spark'"]
        for text in wanted:
            if not any(text in fault for fault in faults):
                print("self-test: not reported:", text, faults)
                return 1
        if len(faults) != len(wanted):
            print("self-test: reported more than the missing names:", faults)
            return 1
    print("self-test: ok")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
