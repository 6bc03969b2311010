#!/usr/bin/python3
"""Renders each skin window from its layout file and images to a PNG, without running the launcher.

    tools/skin/preview_skin.py OUT_DIR                  # one PNG per window, from resources/XML and resources/PNG
    tools/skin/preview_skin.py OUT_DIR --outline        # with control outlines and UIIDs
    tools/skin/preview_skin.py OUT_DIR --skin DIR       # a skin folder (layouts and <id>.PNG side by side)
    tools/skin/preview_skin.py OUT_DIR --window OrvanceUI_Main
    tools/skin/preview_skin.py OUT_DIR --states         # also button-states.png: every button image in its
                                                        # normal, hover, pressed and grey states

Controls are drawn the way their windows show them: buttons and pictures from their images, progress bars with
a sample position, statics with the texts, colours and formats their windows give them (sample texts where the
text comes at run time), native edits and combo boxes as plain system fields, web views as a marked page area.
"""
import argparse
import math
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cairo  # noqa: E402

from skin_draw import draw_text, new_surface, rounded_rect  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KEY = (5, 5, 5)

# The window number of each layout and, where another layout's background is shown (the installer pages share
# the first page's background window), that layout.
WINDOWS = {
    "OrvanceUI_Main": 0, "OrvanceUI_Uping": 1, "OrvanceUI_Repair": 2, "OrvanceUI_Install1": 3,
    "OrvanceUI_Install2": 4, "OrvanceUI_Install3": 5, "OrvanceUI_MsgBox": 6, "OrvanceUI_Register": 7,
    "OrvanceUI_RegisterWnd": 8, "OrvanceUI_RegisterWndWithoutIDNO": 9, "OrvanceUI_Favorite": 10,
    "OrvanceUI_RecentWeb": 11, "OrvanceUI_Login": 12,
}
BACKGROUND_FROM = {"OrvanceUI_Install2": "OrvanceUI_Install1", "OrvanceUI_Install3": "OrvanceUI_Install1"}
# Colour-keyed dialogs: pixels of the key colour are holes.
KEYED = {"OrvanceUI_Uping"}
# Rows a window never shows: markers, images its owner loads itself, frame pieces, rows nothing registers, and
# the server combo box that the main window hides while it has a tree.
NOT_DRAWN = {"ImgBackGround", "RecentPosition", "ImgServerListMarkNew", "CbxSvrList", "BtnSkipUpdate",
             "LT", "RT", "LB", "RB", "T", "C", "B", "L", "R"}
# Controls that keep their layout size although they have an image.
LAYOUT_SIZE = {("OrvanceUI_Install3", "PrgLoading")}
# Check boxes shown ticked: the registration form ticks its agreement box when it opens.
CHECKED = {"btnCheck"}

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
PEACH, ORANGE, NOTICE = (255, 206, 171), (255, 162, 0), (178, 0, 3)
TAN, PATH = (177, 139, 102), (255, 227, 179)

# What statics and fields show: (text, colour, font px, flags). Flags: "right", "center", "wrap", "underline",
# "hint" (grey hint text in a field), "password".
TEXTS = {
    ("OrvanceUI_Uping", "StcUpStage"): ("更新阶段:官方资料", PEACH, 13, ""),
    ("OrvanceUI_Uping", "StcDLStatus"): ("正在下载", PEACH, 12, ""),
    ("OrvanceUI_Uping", "StcDLCurFileName"): ("/patch/data/map/scene_017.pz", PEACH, 12, ""),
    ("OrvanceUI_Uping", "StcCurFilePct"): ("5.00M / 10.00M  50%", ORANGE, 12, "right"),
    ("OrvanceUI_Uping", "StcAllFilePct"): ("37%", ORANGE, 12, "right"),
    ("OrvanceUI_Uping", "StcAllPrg"): ("进度", PEACH, 12, ""),
    ("OrvanceUI_Repair", "StcQuickRepair"): ("快速修复能快速进行检查并修复游戏。", ORANGE, 13, "wrap"),
    ("OrvanceUI_Repair", "StcFullRepair"): ("完整修复较慢,但能修复文件和服务器一致。", ORANGE, 13, "wrap"),
    ("OrvanceUI_Repair", "StcErrorCheck"): ("如果故障还存在，请使用游戏检查产生详细报告。", ORANGE, 13, "wrap"),
    ("OrvanceUI_Install1", "StcOneKeyInstall"): ("微端将安装到：(/home/player/游戏/)", TAN, 14, "center wrap"),
    ("OrvanceUI_Install1", "StcCustomInstall"): ("手动指定目录。", TAN, 14, "center"),
    ("OrvanceUI_Install2", "StcSelSaveDir"): ("请选择保存目录: ", WHITE, 14, ""),
    ("OrvanceUI_Install2", "EdtSelSaveDir"): ("/home/player/游戏/", PATH, 14, "richedit"),
    ("OrvanceUI_Install3", "StcLoading"): ("正在加载: node.dll.pz", WHITE, 14, ""),
    ("OrvanceUI_MsgBox", "StcMsg"): ("您确定退出《微端》吗？", WHITE, 14, "wrap"),
    ("OrvanceUI_Main", "CbxWndSizeList"): ("1024×768", BLACK, 12, ""),
    ("OrvanceUI_RegisterWnd", "editAccount"): ("QQ号/手机号/邮箱/自定义", (0x70, 0x70, 0x70), 12, "hint"),
    ("OrvanceUI_RegisterWnd", "editPwd"): ("●●●●●●●●", BLACK, 12, ""),
    ("OrvanceUI_RegisterWnd", "stcUserName"): ("张三", BLACK, 12, "transparent"),
    ("OrvanceUI_RegisterWnd", "stcIDNO"): ("110101199001010017", BLACK, 12, "transparent"),
    ("OrvanceUI_RegisterWnd", "stcCopyUser"): ("[复制]", WHITE, 12, "underline center"),
    ("OrvanceUI_RegisterWnd", "stcCopyIDNO"): ("[复制]", WHITE, 12, "underline center"),
    ("OrvanceUI_RegisterWnd", "comboQuest"): ("========请选择========", BLACK, 12, ""),
    ("OrvanceUI_RegisterWnd", "stcLink"): ("同意并接受服务协议和隐私声明", BLACK, 13, "underline"),
    ("OrvanceUI_RegisterWnd", "StcValidateNumber"): ("4827", None, 16, "captcha"),
    ("OrvanceUI_Favorite", "StcName"): ("收藏名称:", (140, 150, 172), 13, "transparent"),
    ("OrvanceUI_Favorite", "Edit"): ("我的服务器", BLACK, 12, ""),
    ("OrvanceUI_Login", "EditUserName"): ("player01", BLACK, 13, ""),
    ("OrvanceUI_Login", "EditPassword"): ("●●●●●●", BLACK, 13, ""),
}
for uiid in ("editAccount", "editPwd", "comboQuest", "stcLink", "StcValidateNumber"):
    TEXTS[("OrvanceUI_RegisterWndWithoutIDNO", uiid)] = TEXTS[("OrvanceUI_RegisterWnd", uiid)]
BARS = {("OrvanceUI_Uping", "PrgCurFile"): (0.5, ""), ("OrvanceUI_Uping", "PrgAllFile"): (0.37, ""),
        ("OrvanceUI_Install3", "PrgLoading"): (0.6, "60%")}
WEB_PAGES = {"WebIntrGameWeb": "游戏介绍页面", "WebRegisterWeb": "账号注册页面", "WebShow": "收藏列表页面"}

# The main window's server tree: colours the window sets (text green, selection dark blue), and sample servers.
TREE = [("电信专区", 0, True), ("龙腾四海", 1, False), ("紫霞仙境", 1, "new"), ("凌云壮志", 1, "selected"),
        ("网通专区", 0, True), ("天下无双", 1, False), ("风云再起", 1, "new"), ("双线专区", 0, False)]


def load_layout(path):
    """(class position, [property dicts in document order]) of a GB2312 layout file."""
    with open(path, "rb") as f:
        text = f.read().decode("gb18030")
    text = re.sub(r"^<\?xml[^>]*\?>", "", text.lstrip("\ufeff"))
    root = ElementTree.fromstring(text)
    class_property = root.find("ClassProperty")
    props = []
    for element in class_property.findall("Property"):
        prop = {k: element.get(k, "") for k in ("UIID", "UIHint")}
        for k in ("UIType", "ImageID", "PosX", "PosY", "SizeX", "SizeY"):
            match = re.match(r"\s*([+-]?\d+)", element.get(k, ""))
            prop[k] = int(match.group(1)) if match else 0
        props.append(prop)
    return props


class Skin:
    def __init__(self, xml_dir, png_dir):
        self.xml_dir, self.png_dir = xml_dir, png_dir

    def layout(self, name):
        return load_layout(os.path.join(self.xml_dir, name + ".xml"))

    def image(self, image_id):
        return cairo.ImageSurface.create_from_png(os.path.join(self.png_dir, "%d.PNG" % image_id))


def key_to_alpha(surface):
    """A copy in which the colour key's pixels are transparent, as a colour-keyed window shows them."""
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, surface.get_width(), surface.get_height())
    ctx = cairo.Context(out)
    ctx.set_source_surface(surface)
    ctx.paint()
    out.flush()
    data = out.get_data()
    for i in range(0, len(data), 4):
        if data[i] == KEY[2] and data[i + 1] == KEY[1] and data[i + 2] == KEY[0] and data[i + 3] == 255:
            data[i:i + 4] = b"\0\0\0\0"
    out.mark_dirty()
    return out


def tiled_frame(skin, props, width, height):
    """The pop-up web dialog's frame: nine tiles from the id of "LT" on, laid out as that dialog paints them."""
    first = next(p["ImageID"] for p in props if p["UIID"] == "LT")
    tiles = [skin.image(first + i) for i in range(9)]
    s = tiles[4].get_width()
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    ctx = cairo.Context(surface)
    cols, rows = math.ceil(width / s), math.ceil(height / s)
    ox = s - width % s if width % s else 0
    oy = s - height % s if height % s else 0
    pattern = cairo.SurfacePattern(tiles[4])
    pattern.set_extend(cairo.EXTEND_REPEAT)
    ctx.set_source(pattern)
    ctx.rectangle(s, s, s * (cols - 1), s * (rows - 1))
    ctx.fill()
    for i in range(cols):
        for j in range(rows):
            last_col, last_row = i == cols - 1, j == rows - 1
            if i == 0 and j == 0:
                tile, x, y = 0, 0, 0
            elif last_col and last_row:
                tile, x, y = 3, i * s - ox, j * s - oy
            elif j == 0 and last_col:
                tile, x, y = 1, i * s - ox, 0
            elif j == 0:
                tile, x, y = 5, i * s, 0
            elif i == 0 and last_row:
                tile, x, y = 2, 0, j * s - oy
            elif i == 0:
                tile, x, y = 7, 0, j * s
            elif last_row:
                tile, x, y = 6, i * s, j * s - oy
            elif last_col:
                tile, x, y = 8, i * s - ox, j * s
            else:
                continue
            ctx.set_source_surface(tiles[tile], x, y)
            ctx.rectangle(x, y, s, s)
            ctx.fill()
    return surface


def window_background(skin, name, props):
    source = BACKGROUND_FROM.get(name)
    bg_props = skin.layout(source) if source else props
    bg = next(p for p in bg_props if p["UIID"] == "ImgBackGround")
    if bg["ImageID"] == 0:
        return tiled_frame(skin, bg_props, bg["SizeX"], bg["SizeY"])
    surface = skin.image(bg["ImageID"])
    return key_to_alpha(surface) if name in KEYED else surface


def text_block(ctx, text, x, y, w, h, colour, size, flags):
    """Text inside a control's rectangle, clipped to it as the control clips its drawing."""
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    _text_block(ctx, text, x, y, w, h, colour, size, flags)
    ctx.restore()


def _text_block(ctx, text, x, y, w, h, colour, size, flags):
    if "wrap" in flags:
        ctx.select_font_face("WenQuanYi Micro Hei")
        ctx.set_font_size(size)
        lines, line = [], ""
        for ch in text:
            if line and ctx.text_extents(line + ch).x_advance > w:
                lines.append(line)
                line = ch
            else:
                line += ch
        lines.append(line)
        top = y if "center" not in flags else y + (h - len(lines) * (size + 4)) / 2.0
        for n, part in enumerate(lines):
            draw_text(ctx, part, x, top + n * (size + 4) + (size + 4) / 2.0, size, colour)
        return
    align = "right" if "right" in flags else ("center" if "center" in flags else "left")
    anchor = x + w if align == "right" else x
    draw_text(ctx, text, anchor, y + h / 2.0, size, colour, align=align, width=w)
    if "underline" in flags:
        ctx.select_font_face("WenQuanYi Micro Hei")
        ctx.set_font_size(size)
        advance = ctx.text_extents(text).x_advance
        left = anchor - advance if align == "right" else (x + (w - advance) / 2.0 if align == "center" else x)
        ctx.set_source_rgb(*[c / 255.0 for c in colour])
        ctx.rectangle(round(left), round(y + h / 2.0 + size / 2.0), advance, 1)
        ctx.fill()


def native_field(ctx, x, y, w, h, combo=False):
    """An edit or combo box as the system draws it: white field, grey frame, a drop button for the combo."""
    ctx.set_source_rgb(1, 1, 1)
    ctx.rectangle(x, y, w, h)
    ctx.fill()
    ctx.set_source_rgb(0.48, 0.5, 0.55)
    ctx.set_line_width(1)
    ctx.rectangle(x + 0.5, y + 0.5, w - 1, h - 1)
    ctx.stroke()
    if combo:
        bx = x + w - h
        ctx.set_source_rgb(0.9, 0.91, 0.93)
        ctx.rectangle(bx + 1, y + 1, h - 2, h - 2)
        ctx.fill()
        ctx.set_source_rgb(0.25, 0.25, 0.3)
        cx, cy = bx + h / 2.0, y + h / 2.0
        ctx.move_to(cx - 4, cy - 2)
        ctx.line_to(cx + 4, cy - 2)
        ctx.line_to(cx, cy + 3)
        ctx.close_path()
        ctx.fill()


def draw_tree(ctx, skin, x, y, w, h):
    row, indent, box = 20, 19, 9
    green, selected_text, bar, lines = (0, 255, 0), (216, 255, 255), (8, 36, 107), (222, 211, 181)
    badge = skin.image(1904800061)
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    for n, (label, level, state) in enumerate(TREE):
        top = y + 4 + n * row
        left = x + 22 + level * indent
        mid = top + row / 2.0
        ctx.set_source_rgb(*[c / 255.0 for c in lines])
        for dot in range(int(left - 12), int(left - 2), 2):  # dotted connector
            ctx.rectangle(dot, int(mid), 1, 1)
        ctx.fill()
        if level == 0:
            bx, by = x + 6, int(mid - box / 2)
            ctx.set_source_rgb(1 / 255.0, 1 / 255.0, 1 / 255.0)
            ctx.rectangle(bx, by, box, box)
            ctx.fill()
            ctx.set_source_rgb(*[c / 255.0 for c in lines])
            ctx.set_line_width(1)
            ctx.rectangle(bx + 0.5, by + 0.5, box - 1, box - 1)
            ctx.stroke()
            ctx.rectangle(bx + 2, by + 4, 5, 1)
            if not state:
                ctx.rectangle(bx + 4, by + 2, 1, 5)
            ctx.fill()
        ctx.select_font_face("WenQuanYi Micro Hei")
        ctx.set_font_size(12)
        advance = ctx.text_extents(label).x_advance
        colour = green
        if state == "selected":
            ctx.set_source_rgb(*[c / 255.0 for c in bar])
            ctx.rectangle(left, top + 1, advance + 2, row - 2)
            ctx.fill()
            colour = selected_text
        draw_text(ctx, label, left + 1, mid, 12, colour)
        if state == "new":
            ctx.set_source_surface(badge, int(left + advance + 6), int(mid - badge.get_height() / 2))
            ctx.paint()
    ctx.restore()


def draw_web(ctx, x, y, w, h, caption):
    gradient = cairo.LinearGradient(x, y, x + w, y + h)
    gradient.add_color_stop_rgb(0, 0.16, 0.2, 0.3)
    gradient.add_color_stop_rgb(1, 0.09, 0.11, 0.17)
    ctx.set_source(gradient)
    ctx.rectangle(x, y, w, h)
    ctx.fill()
    draw_text(ctx, caption, x, y + h / 2.0 - 8, 16, (200, 208, 228), align="center", width=w)
    draw_text(ctx, "（网页视图）", x, y + h / 2.0 + 16, 12, (140, 150, 172), align="center", width=w)


def draw_captcha(ctx, x, y, w, h, text):
    ctx.set_source_rgb(0.93, 0.95, 0.98)
    ctx.rectangle(x, y, w, h)
    ctx.fill()
    for n, ch in enumerate(text):
        draw_text(ctx, ch, x + 10 + n * (w - 20) / len(text), y + h / 2.0 + (n % 2) * 2 - 1, 16,
                  [(180, 40, 40), (30, 90, 170), (40, 130, 60), (150, 60, 150)][n % 4], bold=True)


def draw_bar(ctx, skin, prop, x, y, w, h, fraction, label):
    back = skin.image(prop["ImageID"])
    fill = skin.image(prop["ImageID"] + 1)
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(w / back.get_width(), h / back.get_height())
    ctx.set_source_surface(back)
    ctx.paint()
    ctx.restore()
    ctx.save()
    ctx.rectangle(x, y, int(w * fraction), h)
    ctx.clip()
    ctx.translate(x, y)
    ctx.scale(w / fill.get_width(), h / fill.get_height())
    ctx.set_source_surface(fill)
    ctx.paint()
    ctx.restore()
    if label:
        draw_text(ctx, label, x, y + h / 2.0, 12, WHITE, align="center", width=w)


def control_size(skin, name, prop):
    if prop["ImageID"] and (name, prop["UIID"]) not in LAYOUT_SIZE and not prop["UIID"].startswith(("edit", "Edit")):
        image = skin.image(prop["ImageID"])
        return image.get_width(), image.get_height()
    return prop["SizeX"], prop["SizeY"]


def draw_control(ctx, skin, name, prop):
    uiid = prop["UIID"]
    x, y = prop["PosX"], prop["PosY"]
    w, h = control_size(skin, name, prop)
    if w <= 0 or h <= 0:
        return None
    text = TEXTS.get((name, uiid))
    if uiid.startswith("Prg"):
        fraction, label = BARS.get((name, uiid), (0.5, ""))
        draw_bar(ctx, skin, prop, x, y, w, h, fraction, label)
    elif uiid.startswith("Tree"):
        draw_tree(ctx, skin, x, y, w, h)
    elif uiid.startswith("Web"):
        draw_web(ctx, x, y, w, h, WEB_PAGES.get(uiid, "网页"))
    elif text and "captcha" in text[3]:
        draw_captcha(ctx, x, y, w, h, text[0])
    elif uiid.startswith(("Cbx", "combo")):
        native_field(ctx, x, y, w, h, combo=True)
        if text:
            text_block(ctx, text[0], x + 4, y, w - h - 4, h, text[1], text[2], "")
    elif uiid.startswith(("edit", "Edit")):
        native_field(ctx, x, y, w, h)
        if text:
            text_block(ctx, text[0], x + 4, y, w - 8, h, text[1], text[2], "")
    elif prop["ImageID"]:
        image_id = prop["ImageID"] + (4 if uiid in CHECKED else 0)
        ctx.set_source_surface(skin.image(image_id), x, y)
        ctx.paint()
        if text:
            text_block(ctx, text[0], x, y, w, h, text[1], text[2], text[3])
    elif text:
        if "richedit" in text[3]:
            text_block(ctx, text[0], x + 8, y + 5, w - 16, h - 10, text[1], text[2], "")
        else:
            text_block(ctx, text[0], x, y, w, h, text[1], text[2], text[3])
    return x, y, w, h


def render(skin, name, outline):
    props = skin.layout(name)
    background = window_background(skin, name, props)
    width, height = background.get_width(), background.get_height()
    margin = 24
    surface, ctx = new_surface((width + 2 * margin, height + 2 * margin), opaque=True)
    backdrop = cairo.LinearGradient(0, 0, 0, height + 2 * margin)
    backdrop.add_color_stop_rgb(0, 0.36, 0.42, 0.52)
    backdrop.add_color_stop_rgb(1, 0.22, 0.26, 0.33)
    ctx.set_source(backdrop)
    ctx.paint()
    ctx.translate(margin, margin)
    ctx.set_source_surface(background)
    ctx.paint()
    boxes = []
    for prop in props:
        if prop["UIID"] in NOT_DRAWN:
            continue
        box = draw_control(ctx, skin, name, prop)
        if box:
            boxes.append((prop["UIID"], box))
    if outline:
        for uiid, (x, y, w, h) in boxes:
            ctx.set_source_rgba(1, 0, 0.8, 0.9)
            ctx.set_line_width(1)
            ctx.rectangle(x + 0.5, y + 0.5, w - 1, h - 1)
            ctx.stroke()
            ctx.select_font_face("WenQuanYi Micro Hei")
            ctx.set_font_size(10)
            extent = ctx.text_extents(uiid)
            ctx.set_source_rgba(1, 0, 0.8, 0.85)
            ctx.rectangle(x, y - 12, extent.x_advance + 4, 12)
            ctx.fill()
            ctx.set_source_rgb(1, 1, 1)
            ctx.move_to(x + 2, y - 3)
            ctx.show_text(uiid)
    return surface


# The colour matrices the image button applies to its one picture (rows: red, green, blue, alpha, offset).
HOVER = ((1.3, 0, 0, 0, 0), (0, 1.2, 0, 0, 0), (0, 0, 1, 0, 0), (0, 0, 0, 1, 0), (0.05, 0.05, 0.05, 0, 1))
GREY = ((0.3, 0.3, 0.3, 0, 0), (0.59, 0.59, 0.59, 0, 0), (0.11, 0.11, 0.11, 0, 0), (0, 0, 0, 1, 0), (0, 0, 0, 0, 1))


def colour_matrix(surface, matrix):
    out = cairo.ImageSurface(cairo.FORMAT_ARGB32, surface.get_width(), surface.get_height())
    ctx = cairo.Context(out)
    ctx.set_source_surface(surface)
    ctx.paint()
    out.flush()
    data = out.get_data()
    for i in range(0, len(data), 4):
        a = data[i + 3]
        if a == 0:
            continue
        # Straight colour from premultiplied BGRA, through the matrix, back again.
        r, g, b = data[i + 2] / a, data[i + 1] / a, data[i] / a
        channels = []
        for column in range(3):
            value = r * matrix[0][column] + g * matrix[1][column] + b * matrix[2][column] + matrix[4][column]
            channels.append(min(1.0, max(0.0, value)))
        data[i + 2], data[i + 1], data[i] = (int(c * a + 0.5) for c in channels)
    out.mark_dirty()
    return out


def button_states(skin):
    """A sheet of every button picture of the layouts in the four states the image button draws."""
    ids = []
    for name in sorted(WINDOWS, key=WINDOWS.get):
        for prop in skin.layout(name):
            if prop["UIID"].lower().startswith(("btn", "ckb")) and prop["ImageID"] and prop["ImageID"] not in ids:
                ids.append(prop["ImageID"])
    images = [skin.image(i) for i in ids]
    cell_w = max(i.get_width() for i in images) + 16
    rows = [i.get_height() + 12 for i in images]
    surface, ctx = new_surface((140 + 4 * cell_w, 30 + sum(rows)), opaque=True)
    ctx.set_source_rgb(0.09, 0.1, 0.14)
    ctx.paint()
    for n, title in enumerate(("normal", "hover", "pressed", "grey")):
        draw_text(ctx, title, 140 + n * cell_w, 14, 12, (200, 208, 228))
    y = 30
    for image_id, image, row in zip(ids, images, rows):
        draw_text(ctx, str(image_id), 8, y + image.get_height() / 2.0, 11, (140, 150, 172))
        for n, (state, dx) in enumerate(((image, 0), (colour_matrix(image, HOVER), 0), (image, 1),
                                          (colour_matrix(image, GREY), 0))):
            ctx.save()
            ctx.rectangle(140 + n * cell_w, y, image.get_width(), image.get_height())
            ctx.clip()
            ctx.set_source_surface(state, 140 + n * cell_w + dx, y + dx)
            ctx.paint()
            ctx.restore()
        y += row
    return surface


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir")
    parser.add_argument("--skin", help="a skin folder (layouts and images side by side)")
    parser.add_argument("--outline", action="store_true", help="outline every control and show its UIID")
    parser.add_argument("--window", action="append", help="only this layout (repeatable)")
    parser.add_argument("--states", action="store_true", help="also write button-states.png")
    args = parser.parse_args()
    if args.skin:
        skin = Skin(args.skin, args.skin)
    else:
        skin = Skin(os.path.join(REPO, "resources", "XML"), os.path.join(REPO, "resources", "PNG"))
    os.makedirs(args.out_dir, exist_ok=True)
    for name in args.window or sorted(WINDOWS, key=WINDOWS.get):
        path = os.path.join(args.out_dir, name + ".png")
        render(skin, name, args.outline).write_to_png(path)
        print(path)
    if args.states:
        path = os.path.join(args.out_dir, "button-states.png")
        button_states(skin).write_to_png(path)
        print(path)


if __name__ == "__main__":
    main()
