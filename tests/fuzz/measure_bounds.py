#!/usr/bin/env python3
"""Times the whole graphic programs over hostile fonts built to cost the most, and reports the
wall time and peak memory of each run (through /usr/bin/time -v).

    tests/fuzz/measure_bounds.py [BUILD_DIR [CASE_WORD]]

BUILD_DIR is a normal optimised build (default: build-hard); CASE_WORD runs only the cases
whose name holds it. Every font keeps to the limits a font must respect (glyphs that fit the
screen, at most three strings a glyph), so each program draws the whole card and then waits for
its key, which the empty standard input gives at once.
"""
import os
import re
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] else
                            os.path.join(SOURCE_DIR, "build-hard"))
CASE_WORD = sys.argv[2] if len(sys.argv) > 2 else ""
RUN_LIMIT_SECONDS = 600

LONGEST_UNQUOTED = 32766  # a string item of its own: its whole item text
LONGEST_QUOTED = 32765    # the opening quote takes one position of the item text

# The glyphs the seven title texts draw: the plain bank, then the alternate bank (+128) of
# texts 1 and 7, whose spaces stay glyph 32.
PLAIN = set(b"Software" b"Presenterar" b"MIRVAL III" b"For " b'  "')
ALTERNATE = {c + 128 if c != 32 else c for c in b"Varbek" b"{}~ PC"}
DRAWN = sorted(PLAIN | ALTERNATE)


def repeated(pattern, limit):
    """The pattern repeated as often as it fits whole into limit characters."""
    return pattern * (limit // len(pattern))


def item(string):
    """A string item, quoted when it holds a comma."""
    return f'"{string}"' if "," in string else string


def font(glyphs, strings_of, height=20, advance=10):
    lines = []
    for glyph in glyphs:
        strings = strings_of(glyph)
        lines.append(f"{glyph},{height},{advance},{len(strings)}")
        lines.extend(item(s) for s in strings)
    lines.append("0,22,8,0")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def three(string):
    return lambda glyph: [string] * 3


def long_number_font():
    """Record heads whose numbers are 32,766 characters long (a point and zeros behind them)."""
    zeros = "0" * (LONGEST_UNQUOTED - 4)
    lines = []
    for glyph in DRAWN:
        lines.append(",".join(f"{n}.{zeros}" for n in (glyph, 20, 10, 1)))
        lines.append("R5")
    lines.append("0,22,8,0")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def reference_fonts():
    paths = [os.path.join(SOURCE_DIR, "data", "MIRVAL3.PCX"),
             os.path.join(SOURCE_DIR, "tests", "data", "fixture_font", "MIRVAL3.PCX")]
    return [open(path, "rb").read() for path in paths if os.path.exists(path)]


FILLS = repeated("P1,7P2,7", LONGEST_QUOTED)
CASES = [
    ("the fonts of data/ and tests/ (reference)", reference_fonts),
    ("765 strings of 32,766 bytes, every glyph 1-255 (memory)",
     lambda: font(range(1, 256), three("N" * LONGEST_UNQUOTED))),
    ("full-screen lines R319L319...",
     lambda: font(DRAWN, three(repeated("R319L319", LONGEST_UNQUOTED)))),
    ("full-screen vertical lines D199U199...",
     lambda: font(DRAWN, three(repeated("D199U199", LONGEST_UNQUOTED)))),
    ("diagonal lines F199H199...",
     lambda: font(DRAWN, three(repeated("F199H199", LONGEST_UNQUOTED)))),
    ("scaled full-screen lines S255 then R9L9...",
     lambda: font(DRAWN, three("S255" + repeated("R9L9", LONGEST_UNQUOTED - 4)))),
    ("scaled diagonal lines S255 then F9H9...",
     lambda: font(DRAWN, three("S255" + repeated("F9H9", LONGEST_UNQUOTED - 4)))),
    ("scaled turned lines S255TA30 then R9L9...",
     lambda: font(DRAWN, three("S255TA30" + repeated("R9L9", LONGEST_UNQUOTED - 8)))),
    ("huge scale and turn S255TA45 then R9999L9999...",
     lambda: font(DRAWN, three("S255TA45" + repeated("R9999L9999", LONGEST_UNQUOTED - 8)))),
    ("alternating full-screen fills P1,7P2,7...",
     lambda: font(DRAWN, three(FILLS))),
    ("fills of a comb of 160 one-pixel teeth, P1,3P2,3...",
     lambda: font(DRAWN, lambda g: ["C3BM0,0" + "D198BR2BU198" * 160,
                                    "BM1,0" + repeated("P1,3P2,3", LONGEST_QUOTED - 5),
                                    "BM1,0" + repeated("P2,3P1,3", LONGEST_QUOTED - 5)])),
    ("long numbers: runs of signs and of blanks inside numbers",
     lambda: font(DRAWN, lambda g: ["U" + repeated("+-", LONGEST_UNQUOTED - 2) + "1",
                                    "C" + "-" * (LONGEST_UNQUOTED - 2) + "1",
                                    "R1" + " " * (LONGEST_UNQUOTED - 3) + "2"])),
    ("long number items: 32,766-character numbers in every record head", long_number_font),
    ("100 MB of strings the table has no room for (glyph 300, 32,767 strings)",
     lambda: ("300,20,10,32767\r\n" + ("N" * 3000 + "\r\n") * 32767 + "0,22,8,0\r\n").encode()),
    ("every glyph 1-255 with three strings of fills (memory and time)",
     lambda: font(range(1, 256), three(FILLS))),
]


def run(program, directory):
    result = subprocess.run(
        ["/usr/bin/time", "-v", os.path.join(BUILD_DIR, program)], cwd=directory,
        env=dict(os.environ, MIRVAL_DISPLAY="none"), stdin=subprocess.DEVNULL,
        capture_output=True, timeout=RUN_LIMIT_SECONDS)
    report = result.stderr.decode("latin-1")
    elapsed = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", report)
    seconds = (int(elapsed.group(1) or 0) * 3600 + int(elapsed.group(2)) * 60 +
               float(elapsed.group(3)))
    peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    return seconds, peak_kb, result.stdout.decode("latin-1").strip()


def main():
    for program in ("cgamirv", "egamirv"):
        if not os.access(os.path.join(BUILD_DIR, program), os.X_OK):
            sys.exit(f"no {program} in {BUILD_DIR}")
    print(f"{'case':66} {'program':8} {'seconds':>8} {'peak MB':>8}  font")
    for name, make in CASES:
        if CASE_WORD not in name:
            continue
        made = make()
        for data in made if isinstance(made, list) else [made]:
            with tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "MIRVAL3.PCX"), "wb") as file:
                    file.write(data)
                for program in ("cgamirv", "egamirv"):
                    seconds, peak_kb, output = run(program, directory)
                    note = f"{len(data) / 1e6:.1f} MB" + (f"; {output}" if output else "")
                    print(f"{name:66} {program:8} {seconds:8.2f} {peak_kb / 1024:8.1f}  {note}",
                          flush=True)


if __name__ == "__main__":
    main()
