#!/usr/bin/python3
"""Draws every image of the default skin and writes every layout file, from skin_description.py.

    tools/skin/generate_skin.py                     # writes resources/PNG/<id>.PNG and resources/XML/<layout>.xml
    tools/skin/generate_skin.py --skin-folder DIR   # the same files side by side in DIR: a skin folder that
                                                    # operators can edit and ship beside the program
    tools/skin/generate_skin.py --check             # exit 1 when the committed files differ from the description

Layout files are written as the launcher reads them: GB2312 declaration, GB2312 bytes, CRLF line ends.
Needs Debian's python3-cairo and the fonts-wqy-microhei font.
"""
import argparse
import io
import os
import sys
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from skin_description import CAPTION_SIZE, CAPTIONS, IMAGES, LAYOUTS, PALETTE  # noqa: E402
from skin_draw import compact_png, draw_image  # noqa: E402
from skin_icon import icon_pngs  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def image_png(look):
    buffer = io.BytesIO()
    draw_image(look).write_to_png(buffer)
    return compact_png(buffer.getvalue())


def caption_attributes(image_id):
    """The caption style attributes of a control showing this image: buttons and check boxes draw their own
    captions; other controls get none."""
    look = IMAGES.get(image_id)
    if not look or look["kind"] not in ("button", "check"):
        return ""
    caption = CAPTIONS[look["style"] if look["kind"] == "button" else "check"]
    colours = ",".join("%02X%02X%02X" % PALETTE[name][:3] for name in caption["colours"])
    return ' CaptionSize="%d" CaptionBold="%d" CaptionColors="%s"' % (look.get("font", CAPTION_SIZE),
                                                                        caption["bold"], colours)


def layout_text(name, layout):
    """The layout document of one window, as GB2312 bytes with CRLF line ends."""
    x, y = layout["class_pos"]
    lines = ['<?xml version="1.0" encoding="GB2312" standalone="yes" ?>', "<Root>",
             '    <ClassProperty UIType="1" ImageID="0" PosX="%d" PosY="%d" SizeX="1" SizeY="1" UIID="%s" '
             'AlignType="0" UIHint="">' % (x, y, name)]
    for row in layout["controls"]:
        uiid, ui_type, image_id, pos_x, pos_y, size_x, size_y = row[:7]
        hint = row[7] if len(row) > 7 else ""
        lines.append('        <Property UIID="%s" UIType="%d" ImageID="%d" PosX="%d" PosY="%d" SizeX="%d" '
                     'SizeY="%d" AlignType="0" UIHint=%s%s />'
                     % (uiid, ui_type, image_id, pos_x, pos_y, size_x, size_y, quoteattr(hint),
                        caption_attributes(image_id)))
    lines += ["    </ClassProperty>", "    <Functions />", "</Root>", ""]
    return "\r\n".join(lines).encode("gb2312")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def differs(path, data):
    try:
        with open(path, "rb") as f:
            return f.read() != data
    except OSError:
        return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--skin-folder", help="write a flat skin folder instead of the resources")
    parser.add_argument("--check", action="store_true", help="compare with the files instead of writing them")
    args = parser.parse_args()
    store = write
    stale = []
    if args.check:
        def store(path, data):
            if differs(path, data):
                stale.append(path)

    png_dir = args.skin_folder or os.path.join(REPO, "resources", "PNG")
    xml_dir = args.skin_folder or os.path.join(REPO, "resources", "XML")
    total = 0
    for image_id, look in sorted(IMAGES.items()):
        data = image_png(look)
        total += len(data)
        store(os.path.join(png_dir, "%d.PNG" % image_id), data)
    for name, layout in sorted(LAYOUTS.items()):
        store(os.path.join(xml_dir, name + ".xml"), layout_text(name, layout))
    if not args.skin_folder:
        for name, data in icon_pngs():
            store(os.path.join(REPO, "resources", "ICON", name), data)
    print("%d images, %d bytes (%.2f MiB); %d layouts" % (len(IMAGES), total, total / 1048576.0, len(LAYOUTS)))
    if stale:
        print("not generated from skin_description.py (run tools/skin/generate_skin.py):\n  " + "\n  ".join(stale))
        sys.exit(1)


if __name__ == "__main__":
    main()
