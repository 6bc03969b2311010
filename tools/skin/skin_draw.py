"""Drawing routines of the default skin: one function per image kind of skin_description.IMAGES."""
import math
import struct
import zlib

import cairo

from skin_description import FONT, PALETTE, TILE, TITLE_SIZE


def rgba(name_or_value, alpha=None):
    value = PALETTE[name_or_value] if isinstance(name_or_value, str) else name_or_value
    r, g, b = value[:3]
    a = value[3] if len(value) > 3 else 255
    if alpha is not None:
        a = alpha
    return r / 255.0, g / 255.0, b / 255.0, a / 255.0


def rounded_rect(ctx, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def vertical_gradient(y0, y1, top, bottom):
    gradient = cairo.LinearGradient(0, y0, 0, y1)
    gradient.add_color_stop_rgba(0, *rgba(top))
    gradient.add_color_stop_rgba(1, *rgba(bottom))
    return gradient


def soft_shadow(ctx, x, y, w, h, r, spread, drop):
    """A shadow that fades out over `spread` pixels, dropped `drop` pixels down."""
    for i in range(spread, 0, -1):
        fade = (1.0 - i / float(spread + 1)) ** 2
        ctx.set_source_rgba(0, 0, 0, 0.055 * fade)
        rounded_rect(ctx, x - i, y - i + drop, w + 2 * i, h + 2 * i, r + i)
        ctx.fill()


def text_extent(ctx, text, size, bold=False):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    return ctx.text_extents(text)


def draw_text(ctx, text, x, y_centre, size, colour, bold=False, align="left", width=0, shadow=None):
    """Text with its line centred on y_centre; align "center" centres it in [x, x + width], "right" ends at x."""
    extents = text_extent(ctx, text, size, bold)
    ascent, descent = ctx.font_extents()[0], ctx.font_extents()[1]
    if align == "center":
        left = x + (width - extents.x_advance) / 2.0
    elif align == "right":
        left = x - extents.x_advance
    else:
        left = x
    baseline = y_centre + (ascent - descent) / 2.0
    if shadow:
        ctx.set_source_rgba(*rgba(shadow[0], shadow[1]))
        ctx.move_to(round(left), round(baseline) + 1)
        ctx.show_text(text)
    ctx.set_source_rgba(*rgba(colour))
    ctx.move_to(round(left), round(baseline))
    ctx.show_text(text)


def new_surface(size, opaque):
    fmt = cairo.FORMAT_RGB24 if opaque else cairo.FORMAT_ARGB32
    surface = cairo.ImageSurface(fmt, *size)
    ctx = cairo.Context(surface)
    ctx.set_font_options(_font_options())
    return surface, ctx


def _font_options():
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    return options


# --- windows -------------------------------------------------------------------------------------------------------

def _emblem(ctx, cx, cy, size):
    """A small gold diamond with a dark core: the launcher's mark in title bars."""
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(math.pi / 4)
    half = size / 2.0
    ctx.set_source(vertical_gradient(-half, half, "amber_top", "amber_bottom"))
    rounded_rect(ctx, -half, -half, size, size, 2)
    ctx.fill()
    ctx.set_source_rgba(*rgba("panel"))
    rounded_rect(ctx, -half / 2.2, -half / 2.2, size / 2.2, size / 2.2, 1)
    ctx.fill()
    ctx.restore()


def _title(ctx, look, x, y, w, band):
    title = look.get("title")
    if not title:
        return
    ctx.set_source(vertical_gradient(y, y + band, "title_band", "frame_top"))
    ctx.rectangle(x + 1, y + 1, w - 2, band)
    ctx.fill()
    ctx.set_source_rgba(*rgba("panel_edge", 160))
    ctx.rectangle(x + 1, y + band, w - 2, 1)
    ctx.fill()
    size = TITLE_SIZE
    _emblem(ctx, x + 22, y + band / 2.0, size * 0.62)
    draw_text(ctx, title, x + 38, y + band / 2.0, size, "gold", bold=True, shadow=("shadow", 180))
    if look.get("subtitle"):
        extent = text_extent(ctx, title, size, True)
        draw_text(ctx, look["subtitle"], x + 50 + extent.x_advance, y + band / 2.0 + 1, 12, "text_dim")


def _panels(ctx, look):
    for (x, y, w, h) in look.get("panels", []):
        ctx.set_source_rgba(*rgba("panel"))
        rounded_rect(ctx, x, y, w, h, 6)
        ctx.fill()
        ctx.set_line_width(1)
        ctx.set_source_rgba(*rgba("panel_edge"))
        rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 6)
        ctx.stroke()


def _rules(ctx, look):
    for (x, y, w) in look.get("rules", []):
        gradient = cairo.LinearGradient(x, 0, x + w, 0)
        gradient.add_color_stop_rgba(0, *rgba("panel_edge", 0))
        gradient.add_color_stop_rgba(0.5, *rgba("panel_edge", 255))
        gradient.add_color_stop_rgba(1, *rgba("panel_edge", 0))
        ctx.set_source(gradient)
        ctx.rectangle(x, y, w, 1)
        ctx.fill()


def _labels(ctx, look):
    for (text, x, y, size, colour) in look.get("labels", []):
        draw_text(ctx, text, x, y, size, colour)


def _body(ctx, x, y, w, h, r, crisp=False):
    """The window body. A crisp body has no anti-aliased edge: a colour-keyed window shows every pixel that is
    not exactly the key, so edge pixels blended with the key would stand as a dark fringe around the corners.
    Its border is the outer shape filled in the edge colour with the body filled one pixel inside, so that no
    body pixel lies outside the border."""
    gradient = vertical_gradient(y, y + h, "frame_top", "frame_bottom")
    if crisp:
        ctx.save()
        ctx.set_antialias(cairo.ANTIALIAS_NONE)
        ctx.set_source_rgba(*rgba("frame_edge"))
        rounded_rect(ctx, x, y, w, h, r)
        ctx.fill()
        ctx.set_source(gradient)
        rounded_rect(ctx, x + 1, y + 1, w - 2, h - 2, r - 1)
        ctx.fill()
        ctx.restore()
    else:
        ctx.set_source(gradient)
        rounded_rect(ctx, x, y, w, h, r)
        ctx.fill()
        ctx.set_line_width(1)
        ctx.set_source_rgba(*rgba("frame_edge"))
        rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, r)
        ctx.stroke()
    # A faint highlight just inside the top edge lifts the frame off the desktop.
    ctx.set_source_rgba(1, 1, 1, 0.07)
    ctx.rectangle(x + r, y + 1.5, w - 2 * r, 1)
    ctx.fill()


def draw_window(look):
    style = look["style"]
    w, h = look["size"]
    surface, ctx = new_surface(look["size"], opaque=(style == "opaque"))
    if style in ("alpha", "form"):
        bx, by, bw, bh = look["body"]
        r = look["radius"]
        soft_shadow(ctx, bx, by, bw, bh, r, spread=min(bx, w - bx - bw, h - by - bh) + 4, drop=3)
        _body(ctx, bx, by, bw, bh, r)
        band = 52 if style == "alpha" else 50
        ctx.save()
        rounded_rect(ctx, bx, by, bw, bh, r)
        ctx.clip()
        _title(ctx, look, bx, by, bw, band)
        ctx.restore()
    elif style == "keyed":
        # Pixels of the key colour are holes in a colour-keyed dialog: the corners around the rounded body.
        ctx.set_source_rgba(*rgba("key"))
        ctx.paint()
        _body(ctx, 0, 0, w, h, look["radius"], crisp=True)
    else:
        ctx.set_source(vertical_gradient(0, h, "frame_top", "frame_bottom"))
        ctx.paint()
        ctx.set_line_width(1)
        ctx.set_source_rgba(*rgba("frame_edge"))
        ctx.rectangle(0.5, 0.5, w - 1, h - 1)
        ctx.stroke()
        if look.get("accent"):
            ctx.set_source(vertical_gradient(1, 4, "amber_top", "amber_bottom"))
            ctx.rectangle(1, 1, w - 2, 3)
            ctx.fill()
        _title(ctx, look, 0, 0, w, 40)
    if style == "form":
        _form(ctx, look)
    _panels(ctx, look)
    _rules(ctx, look)
    _labels(ctx, look)
    return surface


def _well(ctx, x, y, w, h):
    """A light read-only field: the form draws black text over it and lets this picture show through."""
    ctx.set_source_rgba(*rgba("paper"))
    rounded_rect(ctx, x, y, w, h, 3)
    ctx.fill()
    ctx.set_line_width(1)
    ctx.set_source_rgba(*rgba("paper_edge"))
    rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 3)
    ctx.stroke()


def _form(ctx, look):
    """A registration form on the dark body: light field labels, outlines around the fields, light wells behind
    the read-only samples and the agreement line (both drawn in black by the form), chips behind the copy
    labels and a dashed slot for the picture code."""
    for (label, y) in look["fields"]:
        draw_text(ctx, label + ":", 120, y + 11, 13, "text", align="right")
        if label.endswith("示例"):
            _well(ctx, 128, y, 150, 22)
        elif not label.startswith("密保问题"):
            width = 80 if label.startswith("验") else 160
            ctx.set_line_width(1)
            ctx.set_source_rgba(*rgba("panel_edge"))
            ctx.rectangle(126.5, y - 1.5, width + 3, 25)
            ctx.stroke()
    text, x, y = look["hint"]
    draw_text(ctx, text, x, y, 11, "text_dim")
    _well(ctx, *look["agreement"])
    for (x, y, w, h) in look["chips"]:
        ctx.set_source(vertical_gradient(y, y + h, "steel_top", "steel_bottom"))
        rounded_rect(ctx, x, y + 1, w, h - 2, 4)
        ctx.fill()
    x, y, w, h = look["slot"]
    ctx.set_line_width(1)
    ctx.set_source_rgba(*rgba("panel_edge"))
    ctx.set_dash([3, 2])
    ctx.rectangle(x - 0.5, y - 0.5, w + 1, h + 1)
    ctx.stroke()
    ctx.set_dash([])


# --- buttons and pictures ------------------------------------------------------------------------------------------

BUTTON_STYLES = {
    "primary": dict(top="amber_top", bottom="amber_bottom", edge="amber_edge"),
    "steel": dict(top="steel_top", bottom="steel_bottom", edge="steel_edge"),
}


def draw_button(look):
    """The button's shape; its caption is drawn by the control."""
    w, h = look["size"]
    style = BUTTON_STYLES[look["style"]]
    surface, ctx = new_surface(look["size"], opaque=False)
    r = 10 if h >= 50 else (6 if h >= 28 else 4)
    # Drawn inside a 1-pixel margin so the pressed state (shifted right and down by one) keeps its edge.
    x, y, bw, bh = 0.5, 0.5, w - 2, h - 2
    ctx.set_source(vertical_gradient(0, h, style["top"], style["bottom"]))
    rounded_rect(ctx, x, y, bw, bh, r)
    ctx.fill_preserve()
    ctx.set_line_width(1)
    ctx.set_source_rgba(*rgba(style["edge"], 200))
    ctx.stroke()
    gloss = cairo.LinearGradient(0, 0, 0, h / 2.0)
    gloss.add_color_stop_rgba(0, 1, 1, 1, 0.28)
    gloss.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(gloss)
    rounded_rect(ctx, x + 1.5, y + 1.5, bw - 3, bh / 2.0, max(1, r - 1))
    ctx.fill()
    return surface


def draw_icon_button(look):
    w, h = look["size"]
    surface, ctx = new_surface(look["size"], opaque=False)
    ctx.set_source(vertical_gradient(0, h, "steel_top", "steel_bottom"))
    rounded_rect(ctx, 0.5, 0.5, w - 2, h - 2, 4)
    ctx.fill_preserve()
    ctx.set_line_width(1)
    ctx.set_source_rgba(*rgba("steel_edge", 150))
    ctx.stroke()
    ctx.set_line_width(1.8)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgba(*rgba("text"))
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0
    if look["glyph"] == "close":
        d = 4.5
        ctx.move_to(cx - d, cy - d)
        ctx.line_to(cx + d, cy + d)
        ctx.move_to(cx + d, cy - d)
        ctx.line_to(cx - d, cy + d)
    else:
        ctx.move_to(cx - 5, cy + 0.5)
        ctx.line_to(cx + 5, cy + 0.5)
    ctx.stroke()
    return surface


def draw_check(look):
    w, h = look["size"]
    surface, ctx = new_surface(look["size"], opaque=False)
    side = 14
    x, y = (w - side) / 2.0, (h - side) / 2.0
    if look["checked"]:
        ctx.set_source(vertical_gradient(y, y + side, "amber_top", "amber_bottom"))
    else:
        ctx.set_source(vertical_gradient(y, y + side, "panel", "steel_bottom"))
    rounded_rect(ctx, x, y, side, side, 3)
    ctx.fill_preserve()
    ctx.set_line_width(1)
    ctx.set_source_rgba(*rgba("amber_edge" if look["checked"] else "steel_edge"))
    ctx.stroke()
    if look["checked"]:
        ctx.set_line_width(2.2)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_source_rgba(*rgba("amber_text"))
        ctx.move_to(x + 3.5, y + 7.5)
        ctx.line_to(x + 6, y + 10.5)
        ctx.line_to(x + 10.8, y + 4)
        ctx.stroke()
    return surface


def draw_bar(look):
    w, h = look["size"]
    surface, ctx = new_surface(look["size"], opaque=False)
    r = h / 2.0
    if look["part"] == "trough":
        ctx.set_source_rgba(*rgba("bar_trough"))
        rounded_rect(ctx, 0, 0, w, h, r)
        ctx.fill()
        ctx.set_line_width(1)
        ctx.set_source_rgba(*rgba("panel_edge"))
        rounded_rect(ctx, 0.5, 0.5, w - 1, h - 1, r)
        ctx.stroke()
    else:
        a, b = look["colours"]
        ctx.set_source(vertical_gradient(0, h, a, b))
        rounded_rect(ctx, 1, 1, w - 2, h - 2, r - 1)
        ctx.fill()
        if not look.get("gloss", True):
            return surface
        gloss = cairo.LinearGradient(0, 0, 0, h / 2.0)
        gloss.add_color_stop_rgba(0, 1, 1, 1, 0.35)
        gloss.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        ctx.set_source(gloss)
        rounded_rect(ctx, 3, 2, w - 6, h / 2.0 - 1, (h / 2.0 - 1) / 2.0)
        ctx.fill()
    return surface


def draw_picture(look):
    w, h = look["size"]
    surface, ctx = new_surface(look["size"], opaque=False)
    style = look["style"]
    if style == "badge":
        ctx.set_source_rgba(*rgba("new_badge"))
        rounded_rect(ctx, 0, 0, w, h, 3)
        ctx.fill()
        draw_text(ctx, look["caption"], 0, h / 2.0, 10, (255, 255, 255), bold=True, align="center", width=w)
    elif style == "line":
        gradient = cairo.LinearGradient(0, 0, w, 0)
        gradient.add_color_stop_rgba(0, *rgba("gold", 0))
        gradient.add_color_stop_rgba(0.5, *rgba("gold", 255))
        gradient.add_color_stop_rgba(1, *rgba("gold", 0))
        ctx.set_source(gradient)
        ctx.rectangle(0, 1, w, 1)
        ctx.fill()
        glow = cairo.LinearGradient(0, 0, w, 0)
        glow.add_color_stop_rgba(0, *rgba("gold", 0))
        glow.add_color_stop_rgba(0.5, *rgba("gold", 70))
        glow.add_color_stop_rgba(1, *rgba("gold", 0))
        ctx.set_source(glow)
        ctx.rectangle(0, 0, w, 1)
        ctx.rectangle(0, 2, w, 2)
        ctx.fill()
    elif style == "title":
        draw_text(ctx, look["caption"], 0, h / 2.0, 18, "gold", bold=True, align="center", width=w,
                  shadow=("shadow", 200))
    return surface


def draw_tile(look):
    """One piece of the pop-up frame. Pieces meet seamlessly: the title band spans the top row, a border runs
    along the outer edges, the rest is the plain body colour."""
    piece = look["piece"]
    s = TILE
    band = 44
    surface, ctx = new_surface((s, s), opaque=True)
    ctx.set_source_rgba(*rgba("frame_bottom"))
    ctx.paint()
    if piece in ("LT", "T", "RT"):
        ctx.set_source(vertical_gradient(0, band, "title_band", "frame_top"))
        ctx.rectangle(0, 0, s, band)
        ctx.fill()
        ctx.set_source_rgba(*rgba("panel_edge"))
        ctx.rectangle(0, band, s, 1)
        ctx.fill()
        ctx.set_source(vertical_gradient(0, 3, "amber_top", "amber_bottom"))
        ctx.rectangle(0, 0, s, 3)
        ctx.fill()
    ctx.set_source_rgba(*rgba("frame_edge"))
    if piece in ("LT", "L", "LB"):
        ctx.rectangle(0, 0, 1, s)
    if piece in ("RT", "R", "RB"):
        ctx.rectangle(s - 1, 0, 1, s)
    if piece in ("LB", "B", "RB"):
        ctx.rectangle(0, s - 1, s, 1)
    ctx.fill()
    return surface


DRAWERS = {
    "window": draw_window,
    "button": draw_button,
    "icon_button": draw_icon_button,
    "check": draw_check,
    "bar": draw_bar,
    "picture": draw_picture,
    "tile": draw_tile,
}


def draw_image(look):
    return DRAWERS[look["kind"]](look)


def compact_png(png_bytes):
    """The same PNG with its image data compressed at zlib's best level (cairo writes a faster, larger one)."""
    signature, rest = png_bytes[:8], png_bytes[8:]
    chunks, idat = [], b""
    pos = 0
    while pos < len(rest):
        length, kind = struct.unpack(">I4s", rest[pos:pos + 8])
        data = rest[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += data
            if not chunks or chunks[-1][0] != b"IDAT":
                chunks.append((b"IDAT", None))
        else:
            chunks.append((kind, data))
    out = [signature]
    for kind, data in chunks:
        if kind == b"IDAT":
            data = zlib.compress(zlib.decompress(idat), 9)
        out.append(struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data)))
    return b"".join(out)
