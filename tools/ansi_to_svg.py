#!/usr/bin/env python3
"""Turns a terminal capture with colours (tmux capture-pane -e -p) into an SVG
picture: one text run per stretch of cells in the same style, drawn at the
cells' own columns, on the xterm palette.

usage: ansi_to_svg.py COLUMNS ROWS < capture > picture.svg
"""
import html
import re
import sys

PALETTE = ["#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
           "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff"]
DEFAULT_FG = "#d0d0d0"
DEFAULT_BG = "#000000"
CELL_WIDTH = 8.4
CELL_HEIGHT = 17
FONT_SIZE = 14
MARGIN = 12
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def indexed(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:  # the 6x6x6 cube
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    grey = 8 + (n - 232) * 10
    return "#%02x%02x%02x" % (grey, grey, grey)


class Style:
    def __init__(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.underline = False

    def key(self):
        return (self.fg, self.bg, self.bold, self.underline)

    def apply(self, parameters):
        codes = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.__init__()
            elif code == 1:
                self.bold = True
            elif code == 4:
                self.underline = True
            elif code == 22:
                self.bold = False
            elif code == 24:
                self.underline = False
            elif 30 <= code <= 37:
                self.fg = PALETTE[code - 30]
            elif 90 <= code <= 97:
                self.fg = PALETTE[code - 90 + 8]
            elif 40 <= code <= 47:
                self.bg = PALETTE[code - 40]
            elif 100 <= code <= 107:
                self.bg = PALETTE[code - 100 + 8]
            elif code == 39:
                self.fg = None
            elif code == 49:
                self.bg = None
            elif code in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    colour = indexed(codes[i + 2])
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    colour = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                    i += 4
                else:
                    colour = None
                if code == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1


def runs(line, style):
    """Yields (column, text, style key) for each stretch of one style."""
    column, position = 0, 0
    for match in SGR.finditer(line):
        chunk = line[position:match.start()]
        if chunk:
            yield column, chunk, style.key()
            column += len(chunk)
        style.apply(match.group(1))
        position = match.end()
    chunk = line[position:]
    if chunk:
        yield column, chunk, style.key()


def main():
    columns, rows = int(sys.argv[1]), int(sys.argv[2])
    width = round(columns * CELL_WIDTH + 2 * MARGIN)
    height = rows * CELL_HEIGHT + 2 * MARGIN
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}">',
           f'<rect width="100%" height="100%" fill="{DEFAULT_BG}"/>',
           f'<g font-family="DejaVu Sans Mono,Menlo,Consolas,monospace" font-size="{FONT_SIZE}" '
           f'xml:space="preserve">']
    style = Style()
    for row, line in enumerate(sys.stdin.read().split("\n")[:rows]):
        top = MARGIN + row * CELL_HEIGHT
        for column, text, (fg, bg, bold, underline) in runs(line, style):
            x = MARGIN + column * CELL_WIDTH
            length = len(text) * CELL_WIDTH
            if bg:
                out.append(f'<rect x="{x:.1f}" y="{top}" width="{length:.1f}" '
                           f'height="{CELL_HEIGHT}" fill="{bg}"/>')
            if not text.strip() and not underline:
                continue
            attributes = f'fill="{fg or DEFAULT_FG}"'
            if bold:
                attributes += ' font-weight="bold"'
            if underline:
                attributes += ' text-decoration="underline"'
            if len(text) > 1:
                # Keeps a run on its cells whatever monospace font the viewer has.
                attributes += f' textLength="{length:.1f}" lengthAdjust="spacingAndGlyphs"'
            out.append(f'<text x="{x:.1f}" y="{top + CELL_HEIGHT - 4}" {attributes}>'
                       f'{html.escape(text)}</text>')
    out.append("</g></svg>")
    print("\n".join(out))


if __name__ == "__main__":
    main()
