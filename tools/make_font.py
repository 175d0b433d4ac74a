#!/usr/bin/env python3
"""Writes data/MIRVAL3.PCX, the stroke font of the title card, from the drawings below.

Every glyph is drawn as a few polylines on a small grid whose origin is the glyph's top-left
corner (x to the right, y down, in pixels). The script turns them into stroke strings of
relative moves only (glyphs stand anywhere on the screen): a pen-up move ("B" prefix) to the
start of each polyline, then one drawing move per segment. No string sets a scale, a
rotation or a colour, so every glyph draws in the colour its text is given.

Weight is added by drawing each polyline again one pixel further right, two or three times:
stems get three pixels (plain bank) or four (display bank) while horizontals stay one row;
the capitals draw their bars twice, one row apart. Slanted segments are drawn as staircases
of straight and 45-degree runs, so that mirrored strokes come out as mirror images.

The plain bank is an upright sans with heavy capitals; the display bank slants the same
skeletons, heavier and wider; glyphs 251, 253 and 254 (the display bank's "{", "}" and "~")
are the three striped letters of the machine maker's logo.

Vertical metrics, shared by both banks (rows below the glyph's top edge):
  row 0 and row 20 stay empty: the title card's block moves put neighbouring lines edge to
  edge, and those rows are where they meet;
  cap height and ascenders start on row 3, the baseline is row 16, descenders end on row 19;
  the x-height starts on row 8 in the plain bank and on row 7 in the display bank.

  python3 tools/make_font.py                  write data/MIRVAL3.PCX (CR LF line ends)
  python3 tools/make_font.py --out FILE      write it elsewhere
  python3 tools/make_font.py --show Abc      print the given plain glyphs as pixels
  python3 tools/make_font.py --show-alt Abc  the same for the display bank
"""

import os
import re
import sys

GLYPH_HEIGHT = 20
LINE_STEP = 22
SPACE_ADVANCE = 7
ALTERNATE = 128

CAP, XHEIGHT, BASE, DESC = 3, 8, 16, 19
ALT_XHEIGHT = 7


class Glyph:
    def __init__(self, code, polylines, advance):
        self.code = code
        self.polylines = polylines  # lists of (x, y) points, already placed in the cell
        self.advance = advance


def parse(drawing):
    """'0,3 0,16; 8,3 8,16' -> [[(0, 3), (0, 16)], [(8, 3), (8, 16)]]"""
    polylines = []
    for part in drawing.split(";"):
        points = [tuple(int(v) for v in p.split(",")) for p in part.split()]
        if points:
            polylines.append(points)
    return polylines


def weighted(polylines, weight):
    """The polylines drawn again one pixel further right for each step of weight; a list of
    offsets gives the copies' offsets instead."""
    offsets = range(weight) if isinstance(weight, int) else weight
    out = []
    for line in polylines:
        for k in offsets:
            out.append([(x + k, y) for x, y in line])
    return out


def ink_width(polylines):
    xs = [x for line in polylines for x, _ in line]
    return max(xs) - min(xs) + 1


def make(code, drawing, weight=2, lsb=1, rsb=1, advance=None, shear=0.0, ymap=None, xscale=1.0,
         keep_x=False):
    lines = parse(drawing)
    if ymap is not None:
        lines = [[(x, ymap(y)) for x, y in line] for line in lines]
    if xscale != 1.0:
        lines = [[(int(x * xscale + 0.5), y) for x, y in line] for line in lines]
    if shear:
        # Slant: a point moves right by shear pixels for every row above the baseline.
        lines = [[(x + int((BASE - y) * shear + 0.5) if y <= BASE else
                   x - int((y - BASE) * shear + 0.5), y) for x, y in line] for line in lines]
    lines = [simplify(stairs(line)) for line in lines]
    lines = weighted(lines, weight)
    if not keep_x:
        left = min(x for line in lines for x, _ in line)
        lines = [[(x - left + lsb, y) for x, y in line] for line in lines]
    if advance is None:
        advance = lsb + ink_width(lines) + rsb
    return Glyph(code, lines, advance)


def nearest(v, centre, tie):
    """v rounded to the nearest integer; a half goes towards centre, and a half at the centre
    itself towards tie, so that a segment and its mirror image get mirrored pixels."""
    lo = int(v // 1)
    frac = v - lo
    if frac < 0.5:
        return lo
    if frac > 0.5:
        return lo + 1
    d_lo, d_hi = abs(lo - centre), abs(lo + 1 - centre)
    if d_lo == d_hi:
        return lo if abs(lo - tie) < abs(lo + 1 - tie) else lo + 1
    return lo if d_lo < d_hi else lo + 1


def stairs(line):
    """Replaces each segment that is neither straight nor at 45 degrees by the staircase of
    straight and 45-degree runs that covers the pixels nearest to it. The line drawing of the
    stroke language counts from the left end of a segment, so a slanted segment and its mirror
    image would come out different; drawn as runs, both sides of a V look alike."""
    out = [line[0]]
    for (x0, y0), (x1, y1) in zip(line, line[1:]):
        dx, dy = x1 - x0, y1 - y0
        if dx == 0 or dy == 0 or abs(dx) == abs(dy):
            out.append((x1, y1))
            continue
        if abs(dy) > abs(dx):
            n = abs(dy)
            top_x = x0 if y0 < y1 else x1
            pixels = [(nearest(x0 + dx * k / n, (x0 + x1) / 2, top_x), y0 + (k if dy > 0 else -k))
                      for k in range(n + 1)]
        else:
            n = abs(dx)
            low_y = max(y0, y1)
            pixels = [(x0 + (k if dx > 0 else -k), nearest(y0 + dy * k / n, (y0 + y1) / 2, low_y))
                      for k in range(n + 1)]
        # Keep the pixels where the direction of the run changes.
        step = None
        for a, b in zip(pixels, pixels[1:]):
            d = (b[0] - a[0], b[1] - a[1])
            if step is not None and d != step:
                out.append(a)
            step = d
        out.append((x1, y1))
    return out


def simplify(line):
    """Drops repeated points and the inner points of straight runs."""
    pts = [line[0]]
    for p in line[1:]:
        if p != pts[-1]:
            pts.append(p)
    out = [pts[0]]
    for i in range(1, len(pts)):
        if len(out) >= 2 and i < len(pts):
            a, b, c = out[-2], out[-1], pts[i]
            d1 = (b[0] - a[0], b[1] - a[1])
            d2 = (c[0] - b[0], c[1] - b[1])
            if d1[0] * d2[1] == d1[1] * d2[0] and d1[0] * d2[0] + d1[1] * d2[1] > 0:
                out[-1] = c
                continue
        out.append(pts[i])
    return out


# --- Stroke string encoding ---------------------------------------------------------------

def move(dx, dy):
    if dx == 0 and dy == 0:
        return "R0"
    if dx == 0:
        return ("D%d" % dy) if dy > 0 else ("U%d" % -dy)
    if dy == 0:
        return ("R%d" % dx) if dx > 0 else ("L%d" % -dx)
    if dx == dy:
        return ("F%d" % dx) if dx > 0 else ("H%d" % -dx)
    if dx == -dy:
        return ("E%d" % dx) if dx > 0 else ("G%d" % -dx)
    return "M%+d,%+d" % (dx, dy)


def order(polylines):
    """Draws the polylines in an order that keeps the pen-up moves short."""
    todo = [list(line) for line in polylines]
    pen = (0, 0)
    done = []
    while todo:
        best = None
        for i, line in enumerate(todo):
            for rev in (False, True):
                start = line[-1] if rev else line[0]
                d = abs(start[0] - pen[0]) + abs(start[1] - pen[1])
                if best is None or d < best[0]:
                    best = (d, i, rev)
        _, i, rev = best
        line = todo.pop(i)
        if rev:
            line.reverse()
        done.append(line)
        pen = line[-1]
    return done


def commands(glyph):
    out = []
    pen = (0, 0)
    for line in order(glyph.polylines):
        start = line[0]
        if start != pen:
            dx, dy = start[0] - pen[0], start[1] - pen[1]
            if (abs(dx), abs(dy)) in ((1, 0), (0, 1)) and pen_is_ink(glyph, pen, start):
                out.append(move(dx, dy))  # a one-pixel step between copies draws nothing new
            else:
                out.append("B" + move(dx, dy))
        if len(line) == 1:
            out.append("R0")  # a dot
        for a, b in zip(line, line[1:]):
            out.append(move(b[0] - a[0], b[1] - a[1]))
        pen = line[-1]
    return out


def pen_is_ink(glyph, a, b):
    pixels = rasterise(glyph.polylines)
    return a in pixels and b in pixels


def split_slots(cmds, limit=72):
    """Up to three stroke strings, split at command boundaries."""
    text = "".join(cmds)
    if len(text) <= limit:
        return [text]
    target = max(limit, (len(text) + 2) // 3)
    slots, cur = [], ""
    for c in cmds:
        if cur and len(cur) + len(c) > target and len(slots) < 2:
            slots.append(cur)
            cur = ""
        cur += c
    slots.append(cur)
    return slots


# --- Preview: the stroke line rule -------------------------------------------------------

def line_pixels(p, q):
    (sx, sy), (ex, ey) = (p, q) if p[0] <= q[0] else (q, p)
    adx, ady = ex - sx, abs(ey - sy)
    step = 1 if ey > sy else -1
    if adx == 0:
        return [(sx, sy + step * k) for k in range(ady + 1)]
    if ady < adx:
        return [(sx + k, sy + step * ((4 * ady * k + 3 * adx) // (4 * adx))) for k in range(adx + 1)]
    return [(sx + (4 * adx * k + 3 * ady) // (4 * ady), sy + step * k) for k in range(ady + 1)]


def rasterise(polylines):
    pixels = set()
    for line in polylines:
        if len(line) == 1:
            pixels.add(line[0])
        for a, b in zip(line, line[1:]):
            pixels.update(line_pixels(a, b))
    return pixels


def show(glyphs):
    cells = [(g, rasterise(g.polylines)) for g in glyphs]
    width = max(max([x for x, _ in px] + [g.advance]) + 1 for g, px in cells)
    for g, px in cells:
        print("glyph %d  advance %d" % (g.code, g.advance))
        for y in range(0, GLYPH_HEIGHT + 1):
            row = "".join("#" if (x, y) in px else ("|" if x == g.advance else ".")
                          for x in range(0, width))
            print("%2d %s" % (y, row))


# --- The glyphs ----------------------------------------------------------------------------

# Plain bank: an upright sans with three-pixel stems. Capitals are 14 rows high with bars two
# rows thick; lower case has an x-height of 9 rows. A drawing given with a number is drawn
# at that weight instead (signs too busy for the full weight).
PLAIN_CAPS = {
    "A": "0,16 5,3 10,16; 2,11 8,11; 2,12 8,12",
    "B": "0,3 0,16; 0,3 6,3 8,5 8,7 6,9; 0,4 7,4; 0,9 7,9; 0,10 7,10 9,12 9,14 7,16 0,16; "
         "0,15 8,15",
    "C": "9,5 7,3 2,3 0,5 0,14 2,16 7,16 9,14; 1,4 8,4; 1,15 8,15",
    "D": "0,3 0,16 6,16 9,13 9,6 6,3 0,3; 0,4 7,4; 0,15 7,15",
    "E": "8,3 0,3 0,16 8,16; 0,4 8,4; 0,15 8,15; 0,9 6,9; 0,10 6,10",
    "F": "8,3 0,3 0,16; 0,4 8,4; 0,9 6,9; 0,10 6,10",
    "G": "9,5 7,3 2,3 0,5 0,14 2,16 7,16 9,14 9,10 5,10; 1,4 8,4; 1,15 8,15; 5,11 9,11",
    "H": "0,3 0,16; 9,3 9,16; 0,9 9,9; 0,10 9,10",
    "I": "0,3 0,16",
    "J": "7,3 7,14 5,16 2,16 0,14; 1,15 6,15",
    "K": "0,3 0,16; 9,3 2,10; 4,9 9,16",
    "L": "0,3 0,16 8,16; 0,15 8,15",
    "M": "0,16 0,3 6,12 12,3 12,16",
    "N": "0,16 0,3 9,16 9,3",
    "O": "2,3 7,3 9,5 9,14 7,16 2,16 0,14 0,5 2,3; 1,4 8,4; 1,15 8,15",
    "P": "0,16 0,3 7,3 9,5 9,8 7,10 0,10; 0,4 8,4; 0,9 8,9",
    "Q": "2,3 7,3 9,5 9,14 7,16 2,16 0,14 0,5 2,3; 1,4 8,4; 1,15 8,15; 5,13 9,18",
    "R": "0,16 0,3 7,3 9,5 9,8 7,10 0,10; 0,4 8,4; 0,9 8,9; 5,10 9,16",
    "S": "9,5 7,3 2,3 0,5 0,7 2,9 7,9; 2,10 7,10 9,12 9,14 7,16 2,16 0,14; 1,4 8,4; 1,15 8,15",
    "T": "0,3 10,3; 0,4 10,4; 5,3 5,16",
    "U": "0,3 0,14 2,16 7,16 9,14 9,3; 1,15 8,15",
    "V": "0,3 5,16 10,3",
    "W": "0,3 2,16 6,7 10,16 12,3",
    "X": "0,3 9,16; 9,3 0,16",
    "Y": "0,3 5,10 10,3; 5,10 5,16",
    "Z": "0,3 9,3; 0,4 9,4; 9,4 0,15; 0,15 9,15; 0,16 9,16",
}

PLAIN_LOWER = {
    "a": "1,8 6,8 7,9 7,16 2,16 0,14 0,13 2,11 7,11",
    "b": "0,3 0,16 5,16 7,14 7,10 5,8 0,8",
    "c": "7,9 6,8 2,8 0,10 0,14 2,16 6,16 7,15",
    "d": "7,3 7,16 2,16 0,14 0,10 2,8 7,8",
    "e": "0,12 7,12 7,10 5,8 2,8 0,10 0,14 2,16 6,16 7,15",
    "f": "5,4 4,3 2,3 1,4 1,16; 0,8 4,8",
    "g": "7,8 7,17 5,19 1,19; 7,8 2,8 0,10 0,13 2,15 7,15",
    "h": "0,3 0,16; 0,8 5,8 7,10 7,16",
    "i": "0,8 0,16; 0,5 0,6",
    "j": "2,8 2,18 1,19 0,19; 2,5 2,6",
    "k": "0,3 0,16; 6,8 1,13; 3,11 7,16",
    "l": "0,3 0,14 2,16",
    "m": "0,8 0,16; 0,8 8,8 10,10 10,16; 4,8 5,9 5,16",
    "n": "0,8 0,16; 0,8 5,8 7,10 7,16",
    "o": "2,8 5,8 7,10 7,14 5,16 2,16 0,14 0,10 2,8",
    "p": "0,8 0,19; 0,8 5,8 7,10 7,14 5,16 0,16",
    "q": "7,8 7,19; 7,8 2,8 0,10 0,14 2,16 7,16",
    "r": "0,8 0,16; 0,10 2,8 5,8",
    "s": "7,9 6,8 1,8 0,9 0,11 1,12 6,12 7,13 7,15 6,16 1,16 0,15",
    "t": "1,5 1,15 2,16 4,16; 0,8 4,8",
    "u": "0,8 0,14 2,16 5,16 7,14; 7,8 7,16",
    "v": "0,8 4,16 8,8",
    "w": "0,8 3,16 6,10 9,16 12,8",
    "x": "0,8 7,16; 7,8 0,16",
    "y": "0,8 4,16; 8,8 3,19 1,19",
    "z": "0,8 7,8 0,16 7,16",
}

PLAIN_FIGURES = {
    "0": "2,3 5,3 7,5 7,14 5,16 2,16 0,14 0,5 2,3",
    "1": "1,5 3,3 3,16",
    "2": "0,5 2,3 5,3 7,5 7,8 0,14 0,16 7,16",
    "3": "0,5 2,3 5,3 7,5 7,7 5,9 2,9; 5,9 7,11 7,14 5,16 2,16 0,14",
    "4": "6,16 6,3 0,12 8,12",
    "5": "7,3 0,3 0,9 5,9 7,11 7,14 5,16 2,16 0,14",
    "6": "7,4 6,3 2,3 0,5 0,14 2,16 5,16 7,14 7,11 5,9 0,9",
    "7": "0,3 7,3 7,5 2,16",
    "8": "2,9 0,7 0,5 2,3 5,3 7,5 7,7 5,9 2,9 0,11 0,14 2,16 5,16 7,14 7,11 5,9",
    "9": "7,9 2,9 0,7 0,5 2,3 5,3 7,5 7,14 5,16 1,16 0,15",
}

PLAIN_SIGNS = {
    "!": "0,3 0,12; 0,15 0,16",
    "#": "2,5 2,15; 7,5 7,15; 0,8 9,8; 0,12 9,12",
    "$": "7,6 6,5 1,5 0,6 0,8 1,9 6,9 7,10 7,12 6,13 1,13 0,12; 3,3 3,5; 3,13 3,15",
    "%": "0,4 0,6; 7,13 7,15; 8,3 0,16",
    "&": "10,16 3,9 2,8 2,5 4,3 5,3 7,5 7,7 1,12 1,14 3,16 6,16 9,13",
    "'": "0,3 0,6",
    "(": "3,2 1,4 1,16 3,18",
    ")": "0,2 2,4 2,16 0,18",
    "*": ("3,4 3,10; 0,5 6,9; 6,5 0,9", 2),
    "+": "4,6 4,14; 0,9 8,9; 0,10 8,10",
    ",": "1,15 1,16 0,18",
    "-": "0,11 5,11; 0,12 5,12",
    ".": "0,15 0,16",
    "/": "7,3 0,16",
    ":": "0,9 0,10; 0,15 0,16",
    ";": "1,9 1,10; 1,15 1,16 0,18",
    "<": "7,6 1,11 7,16",
    "=": "0,9 7,9; 0,13 7,13",
    ">": "0,6 6,11 0,16",
    "?": "0,5 2,3 5,3 7,5 7,7 4,10 4,12; 4,15 4,16",
    "@": ("8,12 5,12 4,11 4,8 5,7 8,7 8,12 10,12 11,11 11,5 9,3 2,3 0,5 0,14 2,16 10,16", 2),
    "[": "3,2 0,2 0,18 3,18",
    "\\": "0,3 7,16",
    "]": "0,2 3,2 3,18 0,18",
    "^": "0,7 3,3 6,7",
    "_": "0,18 8,18",
    "`": "0,3 2,5",
    "{": "4,2 2,2 1,3 1,8 0,10 1,12 1,17 2,18 4,18",
    "|": "0,2 0,18",
    "}": "0,2 2,2 3,3 3,8 4,10 3,12 3,17 2,18 0,18",
    "~": "0,11 1,10 3,10 5,12 7,12 8,11",
}


# Display lower case that is drawn for its own weight rather than taken from the plain bank;
# rows as in the display bank (x-height on row 7), before the slant.
ALT_LOWER = {
    "i": "0,7 0,16; 0,4 0,5",
    "j": "2,7 2,18 1,19 -1,19; 2,4 2,5",
    "m": "0,7 0,16; 0,7 12,7 14,9 14,16; 7,7 7,16",
    "w": "0,7 0,14 2,16 5,16 7,14; 7,9 7,14 9,16 12,16 14,14 14,7",
}


def alt_y(y):
    """Plain lower-case rows to the display bank's taller x-height."""
    if XHEIGHT <= y <= BASE:
        return ALT_XHEIGHT + ((y - XHEIGHT) * (BASE - ALT_XHEIGHT) * 2 + (BASE - XHEIGHT)) // (
            2 * (BASE - XHEIGHT))
    if y < XHEIGHT:
        return CAP + ((y - CAP) * (ALT_XHEIGHT - CAP) * 2 + (XHEIGHT - CAP)) // (2 * (XHEIGHT - CAP))
    return y


PLAIN_WEIGHT = 3            # stems three pixels wide
DISPLAY_WEIGHT = 4          # stems four pixels wide
DISPLAY_SLANT = 0.25        # a pixel to the right for every four rows up
DISPLAY_WIDEN = 1.25        # display lower case is drawn wider than the plain one
OPEN_CAPS = "FTLPY"         # capitals with an open right side get less room behind them


def build():
    glyphs = []
    # Capitals are tracked wider than lower case (two pixels each side), so that the all-caps
    # title line reads evenly.
    for ch, d in PLAIN_CAPS.items():
        glyphs.append(make(ord(ch), d, weight=PLAIN_WEIGHT, lsb=2,
                           rsb=1 if ch in OPEN_CAPS else 2))
    for table in (PLAIN_LOWER, PLAIN_FIGURES, PLAIN_SIGNS):
        for ch, d in table.items():
            d, w = d if isinstance(d, tuple) else (d, PLAIN_WEIGHT)
            glyphs.append(make(ord(ch), d, weight=w))
    by_code = {g.code: g for g in glyphs}

    # The double quote is drawn as a diaeresis: two dots over a lower-case letter. The title
    # card strikes it, two spaces along, over the "o" of "For", making it the "o" with two
    # dots of the maker's own word. The F advances exactly two spaces, so the mark starts
    # where the "o" starts, and its dots stand over the o's two stems.
    o = by_code[ord("o")]
    o_left = min(x for line in o.polylines for x, _ in line)
    o_right = max(x for line in o.polylines for x, _ in line)
    offset = by_code[ord("F")].advance - 2 * SPACE_ADVANCE
    left, right = o_left + 1 + offset, o_right - 2 + offset
    d = "%d,5 %d,6; %d,5 %d,6" % (left, left, right, right)
    glyphs.append(make(34, d, weight=2, keep_x=True, advance=o.advance))

    # Display bank: the same skeletons, heavier, wider and slanted, for the maker's name and
    # the machine line; a few lower-case letters have drawings of their own.
    for ch, d in PLAIN_CAPS.items():
        glyphs.append(make(ALTERNATE + ord(ch), d, weight=DISPLAY_WEIGHT, shear=DISPLAY_SLANT))
    for ch, d in PLAIN_LOWER.items():
        if ch in ALT_LOWER:
            glyphs.append(make(ALTERNATE + ord(ch), ALT_LOWER[ch], weight=DISPLAY_WEIGHT,
                               shear=DISPLAY_SLANT))
        else:
            glyphs.append(make(ALTERNATE + ord(ch), d, weight=DISPLAY_WEIGHT,
                               shear=DISPLAY_SLANT, ymap=alt_y, xscale=DISPLAY_WIDEN))
    glyphs.extend(logo())
    return sorted(glyphs, key=lambda g: g.code)


# The machine maker's logo, "VBK": three block letters cut into five horizontal stripes, two
# rows of ink and one row of gap each, as high as the capitals. Drawn row by row as runs of
# "#"; it stands upright beside the slanted display letters.
LOGO = {
    "{": [
        "####.....####",
        "####.....####",
        ".............",
        ".####...####.",
        ".####...####.",
        ".............",
        "..####.####..",
        "..####.####..",
        ".............",
        "...#######...",
        "...#######...",
        ".............",
        "....#####....",
        ".....###.....",
    ],
    "}": [
        "##########..",
        "###########.",
        "............",
        "####...####.",
        "####...####.",
        "............",
        "##########..",
        "###########.",
        "............",
        "####....####",
        "####....####",
        "............",
        "###########.",
        "##########..",
    ],
    "~": [
        "####....####",
        "####...####.",
        "............",
        "####..####..",
        "####.####...",
        "............",
        "########....",
        "########....",
        "............",
        "####..####..",
        "####...####.",
        "............",
        "####....####",
        "####....####",
    ],
}
# Left and right room; the last letter keeps a word space of its own before "PC".
LOGO_SPACING = {"{": (0, 2), "}": (0, 2), "~": (0, 6)}


def logo():
    glyphs = []
    for ch, rows in LOGO.items():
        lsb, rsb = LOGO_SPACING[ch]
        lines = []
        for i, row in enumerate(rows):
            for m in re.finditer(r"#+", row):
                lines.append([(lsb + m.start(), CAP + i), (lsb + m.end() - 1, CAP + i)])
        width = max(len(r.rstrip(".")) for r in rows)
        glyphs.append(Glyph(ALTERNATE + ord(ch), lines, lsb + width + rsb))
    return glyphs


# Where the title card draws with the font, and the room each text has there: the block moves
# take the texts along only inside these rectangles (x from, x to, rows from, rows to).
CARD = [
    # text, pen x, pen y, alternate bank, ink must stay within
    ("Varbek", 50, 10, True, (50, 149)),
    ("Software", 150, 10, False, (150, 250)),
    ("Presenterar", 90, 30, False, (50, 280)),
    ("MIRVAL III", 80, 60, False, (80, 200)),
    ("For ", 78, 90, False, (78, 220)),
    ('  "', 78, 90, False, (78, 220)),
    ("{}~ PC", 128, 90, True, (78, 220)),
]


def check(glyphs):
    """Fails when a glyph leaves its rows or a card text leaves its room."""
    by_code = {g.code: g for g in glyphs}
    for g in glyphs:
        px = rasterise(g.polylines)
        ys = [y for _, y in px]
        xs = [x for x, _ in px]
        assert 1 <= min(ys) and max(ys) < GLYPH_HEIGHT, "glyph %d leaves its rows" % g.code
        assert min(xs) >= 0 and g.advance <= 320, "glyph %d leaves its cell" % g.code
    for text, x, y, alternate, (left, right) in CARD:
        ink = []
        for ch in text:
            code = ord(ch) + (ALTERNATE if alternate and ch != " " else 0)
            g = by_code.get(code)
            if g is None:
                x += SPACE_ADVANCE if ch == " " else 0
                continue
            ink += [x + px for px, _ in rasterise(g.polylines)]
            x += g.advance
        assert left <= min(ink) and max(ink) <= right, "%r takes x %d..%d" % (
            text, min(ink), max(ink))


def write(glyphs, path):
    records = []
    for g in glyphs:
        slots = split_slots(commands(g))
        records.append("%d,%d,%d,%d" % (g.code, GLYPH_HEIGHT, g.advance, len(slots)))
        for s in slots:
            records.append('"%s"' % s)
    records.append("%d,%d,%d,0" % (0, LINE_STEP, SPACE_ADVANCE))
    with open(path, "wb") as f:
        f.write(("\r\n".join(records) + "\r\n").encode("ascii"))


def main(argv):
    glyphs = build()
    if len(argv) > 2 and argv[1] in ("--show", "--show-alt"):
        bank = ALTERNATE if argv[1] == "--show-alt" else 0
        by_code = {g.code: g for g in glyphs}
        show([by_code[bank + ord(c)] for c in argv[2] if bank + ord(c) in by_code])
        return 0
    if len(argv) > 2 and argv[1] == "--out":
        path = argv[2]
    else:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data",
                            "MIRVAL3.PCX")
    check(glyphs)
    write(glyphs, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
