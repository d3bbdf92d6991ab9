#!/usr/bin/python3
"""Draws the program's artwork: background.bmp (600x450) and telemaintenance.ico (32x32 and 16x16).

Run with Debian's python3 and python3-pil:  /usr/bin/python3 resources/make_artwork.py
The output is deterministic: fixed geometry, fixed fonts, no randomness, fixed quantisation.

The picture is stored as an 8-bit run-length-encoded bitmap (BI_RLE8) of 256 colours: the program
expands it itself in a millisecond, where decoding a JPEG meant loading an imaging library that took
longer than showing the window. The drawing has a few thousand distinct colours, mostly flat areas
and gradients; libimagequant's palette keeps nearly every pixel within one level of the drawing (closer
than the JPEG it replaces), and runs make the file about as small.

The program draws every label's text itself over this picture, so the picture carries no label text;
it only keeps each label's area in a tone that its text colour reads on:
  - white bold texts (btgo, btstop, ed_code) over the dark-blue body and the code panel,
  - grey texts (Countdown, laMsgError) and the dark-blue "Quitter" over the light lower band,
  - the opaque sky-blue "V 2.0" label over a strip of the same sky blue.
"""
import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 600, 450
S = 4  # supersampling factor: shapes are drawn large and scaled down for smooth edges

NAVY = (9, 30, 66)
BODY_TOP = (14, 44, 92)
BODY_BOTTOM = (28, 86, 156)
SKY = (166, 202, 240)  # the "V 2.0" label's own background colour
PANEL = (44, 108, 182)
BAND_TOP = (240, 244, 250)
BAND_BOTTOM = (226, 233, 243)
GO_GREEN = (46, 160, 90)
STOP_AMBER = (226, 124, 34)
CLOSE_RED = (200, 52, 52)
INK = (0, 64, 128)  # the dark blue of "Quitter", reused for the vendor name

VENDOR = "Veltrane"
VENDOR_LINE = "logiciels"

BAND_Y = 362  # light lower band: Countdown (y 376), Quitter (y 384), laMsgError (y 432)
STRIP_Y0, STRIP_Y1 = 89, 102  # sky-blue strip behind Label1 (0, 89, 35, 13)

FONT_DIRS = ["/usr/share/fonts/truetype/liberation"]


def font(name, size):
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit(f"make_artwork: font {name} not found (install fonts-liberation)")


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def vertical_gradient(img, box, top, bottom):
    x0, y0, x1, y1 = box
    d = ImageDraw.Draw(img)
    for y in range(y0, y1):
        t = (y - y0) / max(1, y1 - y0 - 1)
        d.line([(x0, y), (x1 - 1, y)], fill=lerp(top, bottom, t))


def sc(*v):
    return [round(x * S) for x in v]


def circular_arrow(d, cx, cy, r, width, colour, start_deg=-60, sweep=290, clockwise=True, head_ratio=1.9):
    """An open ring with an arrowhead at one end (angles in screen degrees, clockwise).

    Activation turns clockwise and deactivation the other way, so that the two buttons differ by more
    than their colour."""
    box = sc(cx - r, cy - r, cx + r, cy + r)
    d.arc(box, start_deg, start_deg + sweep, fill=colour, width=round(width * S))
    end = math.radians(start_deg + sweep if clockwise else start_deg)
    ex, ey = cx + r * math.cos(end), cy + r * math.sin(end)
    direction = 1 if clockwise else -1
    tx, ty = -math.sin(end) * direction, math.cos(end) * direction
    nx, ny = math.cos(end), math.sin(end)
    head = width * head_ratio
    tip = (ex + tx * head * 1.1, ey + ty * head * 1.1)
    left = (ex + nx * head, ey + ny * head)
    right = (ex - nx * head, ey - ny * head)
    d.polygon([tuple(sc(*tip)), tuple(sc(*left)), tuple(sc(*right))], fill=colour)


def round_button(layer, cx, cy, r, colour):
    """A glossy round button: soft shadow, light rim, coloured face with a lighter upper half."""
    shadow = Image.new("RGBA", layer.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).ellipse(sc(cx - r + 1, cy - r + 2, cx + r + 1, cy + r + 2), fill=(0, 0, 0, 110))
    shadow = shadow.filter(ImageFilter.GaussianBlur(2 * S))
    layer.alpha_composite(shadow)
    d = ImageDraw.Draw(layer)
    d.ellipse(sc(cx - r, cy - r, cx + r, cy + r), fill=(235, 242, 250, 255))
    rim = 2
    d.ellipse(sc(cx - r + rim, cy - r + rim, cx + r - rim, cy + r - rim), fill=colour + (255,))
    gloss = Image.new("RGBA", layer.size, (0, 0, 0, 0))
    gd = ImageDraw.Draw(gloss)
    gd.ellipse(sc(cx - r + 5, cy - r + 3.5, cx + r - 5, cy + 1), fill=(255, 255, 255, 60))
    layer.alpha_composite(gloss)
    return d


def draw_monitor(layer):
    """Left illustration: a shop computer screen linked to the support staff."""
    d = ImageDraw.Draw(layer)
    mx0, my0, mx1, my1 = 62, 140, 262, 262
    d.rounded_rectangle(sc(mx0, my0, mx1, my1), radius=8 * S, fill=(200, 220, 244, 255))
    d.rounded_rectangle(sc(mx0 + 7, my0 + 7, mx1 - 7, my1 - 7), radius=4 * S, fill=(20, 58, 112, 255))
    # Stand.
    d.polygon([tuple(sc(150, my1)), tuple(sc(174, my1)), tuple(sc(180, my1 + 18)), tuple(sc(144, my1 + 18))],
              fill=(200, 220, 244, 255))
    d.rounded_rectangle(sc(124, my1 + 16, 200, my1 + 24), radius=3 * S, fill=(200, 220, 244, 255))
    # A cursor and a signal on the screen: someone works on this computer from afar.
    cx, cy = 162, 201
    for i, rr in enumerate((14, 26, 38)):
        d.arc(sc(cx - rr, cy - rr, cx + rr, cy + rr), 215, 325, fill=SKY + (255 - 50 * i,), width=round(4.5 * S))
    d.ellipse(sc(cx - 5, cy - 5, cx + 5, cy + 5), fill=SKY + (255,))
    px, py = 184, 212
    d.polygon([tuple(sc(px, py)), tuple(sc(px, py + 26)), tuple(sc(px + 7, py + 20)), tuple(sc(px + 12, py + 30)),
               tuple(sc(px + 17, py + 28)), tuple(sc(px + 12, py + 18)), tuple(sc(px + 21, py + 18))],
              fill=(255, 255, 255, 255), outline=(9, 30, 66, 255))


def draw_logo_mark(d, x0, y0, size, scale=S):
    """The vendor's mark: a rounded square with a white chevron and an amber dot."""
    def p(x, y):
        return (round((x0 + x * size) * scale), round((y0 + y * size) * scale))

    d.rounded_rectangle([*p(0, 0), *p(1, 1)], radius=round(size * 0.24 * scale), fill=(28, 86, 156, 255))
    d.line([p(0.22, 0.28), p(0.5, 0.74), p(0.78, 0.28)], fill=(255, 255, 255, 255),
           width=round(size * 0.15 * scale), joint="curve")
    r = 0.085
    d.ellipse([*p(0.5 - r, 0.24 - r), *p(0.5 + r, 0.24 + r)], fill=STOP_AMBER + (255,))


def background():
    base = Image.new("RGB", (W, H))
    vertical_gradient(base, (0, 0, W, STRIP_Y0), (6, 24, 54), NAVY)
    vertical_gradient(base, (0, STRIP_Y1, W, BAND_Y), BODY_TOP, BODY_BOTTOM)
    vertical_gradient(base, (0, BAND_Y, W, H), BAND_TOP, BAND_BOTTOM)
    d = ImageDraw.Draw(base)
    d.rectangle([0, STRIP_Y0, W - 1, STRIP_Y1 - 1], fill=SKY)
    d.line([(0, BAND_Y), (W - 1, BAND_Y)], fill=SKY)
    d.line([(0, BAND_Y + 1), (W - 1, BAND_Y + 1)], fill=(200, 222, 246))

    layer = Image.new("RGBA", (W * S, H * S), (0, 0, 0, 0))
    ld = ImageDraw.Draw(layer)

    # Faint concentric rings behind the right-hand buttons give the body some depth.
    for i, rr in enumerate(range(120, 330, 42)):
        ld.ellipse(sc(520 - rr, 300 - rr, 520 + rr, 300 + rr), outline=(255, 255, 255, 14 - i * 2),
                   width=round(10 * S))

    # Header: the product's name on the navy band (the window has no caption text).
    title = font("LiberationSans-Bold.ttf", 30 * S)
    sub = font("LiberationSans-Regular.ttf", 14 * S)
    ld.text(sc(28, 18), "Télémaintenance", font=title, fill=(255, 255, 255, 255))
    ld.text(sc(30, 56), "Assistance technique à distance", font=sub, fill=SKY + (255,))

    # Code panel behind ed_code (328, 96, 257, 65): lighter than the body, still dark for white text.
    panel_box = (316, 84, 592, 170)
    shadow = Image.new("RGBA", layer.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle(sc(panel_box[0] + 2, panel_box[1] + 3, panel_box[2] + 2,
                                                 panel_box[3] + 3), radius=10 * S, fill=(0, 0, 0, 120))
    layer.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(3 * S)))
    ld.rounded_rectangle(sc(*panel_box), radius=10 * S, fill=SKY + (255,))
    ld.rounded_rectangle(sc(panel_box[0] + 2, panel_box[1] + 2, panel_box[2] - 2, panel_box[3] - 2),
                         radius=8 * S, fill=PANEL + (255,))
    # Drawing with a translucent fill would replace pixels, not blend them: the gloss gets its own layer.
    gloss = Image.new("RGBA", layer.size, (0, 0, 0, 0))
    ImageDraw.Draw(gloss).rounded_rectangle(sc(panel_box[0] + 2, panel_box[1] + 2, panel_box[2] - 2,
                                               panel_box[1] + 30), radius=8 * S, fill=(255, 255, 255, 22))
    layer.alpha_composite(gloss)

    draw_monitor(layer)

    # Activation (btgo at 408, 208, 185, 49) and deactivation (btstop at 400, 297, 190, 48) buttons.
    d2 = round_button(layer, 381, 232, 21, GO_GREEN)
    circular_arrow(d2, 381, 232, 10.5, 3.6, (255, 255, 255, 255))
    d2 = round_button(layer, 372, 314, 21, STOP_AMBER)
    circular_arrow(d2, 372, 314, 10.5, 3.6, (255, 255, 255, 255), start_deg=-70, sweep=290, clockwise=False)

    # Close button left of "Quitter" (224, 384, 153, 57, text right-aligned and centred on y 412).
    d2 = round_button(layer, 284, 412, 19, CLOSE_RED)
    k = 6.5
    for a, b in (((-k, -k), (k, k)), ((-k, k), (k, -k))):
        d2.line([tuple(sc(284 + a[0], 412 + a[1])), tuple(sc(284 + b[0], 412 + b[1]))], fill=(255, 255, 255, 255),
                width=round(3.8 * S))

    # Vendor logo under JvLabel1 (32, 312, 121, 113): a white card across the band's edge.
    card = (38, 318, 147, 419)
    shadow = Image.new("RGBA", layer.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle(sc(card[0] + 1, card[1] + 2, card[2] + 1, card[3] + 2),
                                             radius=9 * S, fill=(0, 20, 50, 90))
    layer.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(2.5 * S)))
    ld.rounded_rectangle(sc(*card), radius=9 * S, fill=(255, 255, 255, 255), outline=SKY + (255,),
                         width=round(1.2 * S))
    draw_logo_mark(ld, 72, 328, 42)
    name = font("LiberationSans-Bold.ttf", 17 * S)
    line = font("LiberationSans-Regular.ttf", 11 * S)
    cx = (card[0] + card[2]) / 2
    ld.text((cx * S, 386 * S), VENDOR, font=name, fill=INK + (255,), anchor="mt")
    ld.text((cx * S, 405 * S), VENDOR_LINE, font=line, fill=(96, 110, 130, 255), anchor="mt")

    small = layer.resize((W, H), Image.LANCZOS)
    out = base.convert("RGBA")
    out.alpha_composite(small)
    return out.convert("RGB")


def icon_image(size):
    """The program icon: the activation button's circular arrow on a blue disc."""
    s = 16  # drawn at 16x, scaled down
    img = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    n = size * s
    d.ellipse([0, 0, n - 1, n - 1], fill=(235, 242, 250, 255))
    rim = max(1, round(n * 0.06))
    d.ellipse([rim, rim, n - 1 - rim, n - 1 - rim], fill=BODY_BOTTOM + (255,))
    unit = n / size  # drawing units of one output pixel
    r = size * 0.27
    width = size * 0.105
    c = size / 2

    global S
    saved, S = S, unit
    # A smaller head than on the buttons: at 16 pixels a large one merges with the ring.
    circular_arrow(d, c, c + size * 0.02, r, width, (255, 255, 255, 255), start_deg=-40, sweep=270, head_ratio=1.3)
    S = saved
    return img.resize((size, size), Image.LANCZOS)


def write_ico(path, images):
    """A classic icon file of 32-bit BGRA bitmaps with an AND mask, which every Windows version reads."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for img in images:
        w, h = img.size
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        px = img.load()
        xor = bytearray()
        for y in range(h - 1, -1, -1):
            for x in range(w):
                r, g, b, a = px[x, y]
                xor += bytes((b, g, r, a))
        row = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            bits = bytearray(row)
            for x in range(w):
                if px[x, y][3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        blob = header + bytes(xor) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        for e in entries:
            f.write(e)
        for b in blobs:
            f.write(b)


def rle8_row(row):
    """One row in BI_RLE8: runs of two or more as (count, index), other stretches in absolute mode."""
    out = bytearray()
    x, n = 0, len(row)

    def run_at(i):
        r = 1
        while i + r < n and row[i + r] == row[i] and r < 255:
            r += 1
        return r

    while x < n:
        r = run_at(x)
        if r >= 2:
            out += bytes([r, row[x]])
            x += r
            continue
        start = x
        while x < n and x - start < 255 and run_at(x) < 2:
            x += 1
        literal = row[start:x]
        if len(literal) < 3:  # absolute mode needs at least three
            for b in literal:
                out += bytes([1, b])
        else:
            out += bytes([0, len(literal)]) + literal + (b"\0" if len(literal) % 2 else b"")
    return out


def write_rle8_bmp(path, img):
    """img (RGB) quantised to 256 colours, written as a bottom-up BI_RLE8 .bmp file."""
    q = img.quantize(256, method=Image.Quantize.LIBIMAGEQUANT, dither=Image.Dither.NONE)
    palette = q.getpalette()[:768]
    colours = len(palette) // 3
    w, h = q.size
    pixels = q.tobytes()
    bits = bytearray()
    for y in range(h - 1, -1, -1):
        bits += rle8_row(pixels[y * w:(y + 1) * w])
        bits += b"\0\0" if y else b"\0\1"  # end of line; end of bitmap after the top row
    table = b"".join(bytes([palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0]) for i in range(colours))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(bits), 2835, 2835, colours, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + table + bits)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else here
    write_rle8_bmp(os.path.join(out_dir, "background.bmp"), background().convert("RGB"))
    write_ico(os.path.join(out_dir, "telemaintenance.ico"), [icon_image(32), icon_image(16)])


if __name__ == "__main__":
    main()
