"""The launcher's icon: a dark rounded tile with a gold ring and an amber start arrow, in the sizes a desktop
asks for. Small sizes are drawn with fewer, thicker strokes so that they stay readable at 16 and 32 pixels.
The launcher shows it as the windows' icon and in the tray; the installer copies it for the menu entries."""
import io
import math

import cairo

from skin_draw import compact_png, rgba, rounded_rect, vertical_gradient

ICON_SIZES = (16, 32, 48, 64, 128, 256)


def draw_icon(size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    small = size <= 32
    inset = 0.0 if small else size / 32.0
    tile = size - 2 * inset
    radius = tile * 0.22

    # The tile: the window body's gradient with the frame's edge colour as a border.
    rounded_rect(ctx, inset, inset, tile, tile, radius)
    ctx.set_source(vertical_gradient(inset, inset + tile, "steel_top", "frame_bottom"))
    ctx.fill_preserve()
    edge = max(1.0, size / 48.0)
    ctx.set_line_width(edge)
    ctx.set_source_rgba(*rgba("gold_dark"))
    rounded_rect(ctx, inset + edge / 2, inset + edge / 2, tile - edge, tile - edge, radius - edge / 2)
    ctx.stroke()

    centre = size / 2.0
    if not small:
        # A gold ring around the arrow; left out where it would blur into the edge.
        ring = tile * 0.33
        ctx.set_line_width(max(1.5, size / 22.0))
        ctx.set_source_rgba(*rgba("gold"))
        ctx.arc(centre, centre, ring, 0, 2 * math.pi)
        ctx.stroke()

    # The start arrow, a triangle pointing right, its weight centred on the tile.
    half = tile * (0.28 if small else 0.2)
    left = centre - half * 0.75
    ctx.move_to(left, centre - half)
    ctx.line_to(left + half * 1.8, centre)
    ctx.line_to(left, centre + half)
    ctx.close_path()
    arrow = cairo.LinearGradient(0, centre - half, 0, centre + half)
    arrow.add_color_stop_rgba(0, *rgba("amber_top"))
    arrow.add_color_stop_rgba(1, *rgba("amber_bottom"))
    ctx.set_source(arrow)
    ctx.fill_preserve()
    ctx.set_line_width(max(1.0, size / 64.0))
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(*rgba("amber_edge" if not small else "amber_top"))
    ctx.stroke()
    return surface


def icon_pngs():
    """(file name, PNG bytes) of each size, as the program embeds them: resources/ICON/launcher-<size>.png."""
    files = []
    for size in ICON_SIZES:
        buffer = io.BytesIO()
        draw_icon(size).write_to_png(buffer)
        files.append(("launcher-%d.png" % size, compact_png(buffer.getvalue())))
    return files

