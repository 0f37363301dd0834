#!/usr/bin/env python3
"""Turns a .ts file into the pseudo translation: every message translated as ⟦source⟧.

The marks show, on screen, which texts went through a translation; a text without them did not.
Placeholders (%1, %n) stay as they are, so arguments still land inside the marks, and a text with
plural forms gets the same marked text for each form.
    pseudo_translate.py FILE.ts   (rewritten in place)
"""
import sys
import xml.etree.ElementTree as ET

OPEN, CLOSE = "\u27e6", "\u27e7"


def main(path: str) -> int:
    tree = ET.parse(path)
    root = tree.getroot()
    count = 0
    for message in root.iter("message"):
        source = message.findtext("source") or ""
        marked = OPEN + source + CLOSE
        translation = message.find("translation")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        translation.attrib.pop("type", None)  # finished: lrelease leaves out unfinished ones
        forms = translation.findall("numerusform")
        if message.get("numerus") == "yes":
            for form in forms or [ET.SubElement(translation, "numerusform")]:
                form.text = marked
        else:
            translation.text = marked
        count += 1
    if count == 0:
        print(f"{path}: no texts found", file=sys.stderr)
        return 1
    tree.write(path, encoding="utf-8", xml_declaration=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
