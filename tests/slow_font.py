"""A stroke font that keeps the graphic programs drawing for minutes: every glyph of the card is a
comb of 160 one-pixel teeth, then two strings of fills between them (about 0.4 ms a fill, some
786,000 fills). It keeps to the limits of a sound font, so the program draws on and on until the
person ends it.
"""

# The glyphs the seven title texts draw: the plain bank, then the alternate bank (+128) of texts
# 1 and 7, whose spaces stay glyph 32.
PLAIN = set(b"Software" b"Presenterar" b"MIRVAL III" b"For " b'  "')
ALTERNATE = {c + 128 if c != 32 else c for c in b"Varbek" b"{}~ PC"}
LONGEST_QUOTED = 32765  # characters of a quoted string item, its opening quote included


def _item(string):
    return f'"{string}"' if "," in string else string


def slow_font():
    def fills(pattern):
        return "BM1,0" + pattern * ((LONGEST_QUOTED - 5) // len(pattern))

    strings = ["C3BM0,0" + "D198BR2BU198" * 160, fills("P1,3P2,3"), fills("P2,3P1,3")]
    lines = []
    for glyph in sorted(PLAIN | ALTERNATE):
        lines.append(f"{glyph},20,10,{len(strings)}")
        lines.extend(_item(string) for string in strings)
    lines.append("0,22,8,0")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")
