#!/usr/bin/env python3
"""make_screens.py - writes the demo system's host text screens (demo/D/PB/TXTFILES/*.ANS).

Each screen is drawn here with a few primitives (clear, position, colour, text, boxes) and
written as CP437 bytes with ANSI sequences, the way a DOS-era ANSI screen is stored: one byte per
character, box characters from code page 437 (0xC4, 0xB3, 0xDA ...), colours as SGR sequences
built from PC attributes (foreground + 16 x background + 128 blink). Every screen starts with
"ESC[0m ESC[2J" and positions each piece absolutely, so no line ever wraps or scrolls. Where
a plug-in prints a label or an input field, nothing else is drawn.

The labels, their places and the search field come from the text resource files in
demo/D/PB/PEX/PELLIX/ (ORDER.INI, NOMSG.INI, SEARCH.INI, FIND.INI), so run this again after
changing those; tests/demo checks that screens and files agree.

Run from anywhere: python3 demo/tools/make_screens.py
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "..", "D", "PB", "TXTFILES")

# PC colours, and the demo's palette (the same attributes as the lister, reader and selectors).
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARKGREY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE = range(8, 16)

BAR_TEXT = WHITE + 16 * BLUE        # 31: rows 1 and 24
BAR_KEY = YELLOW + 16 * BLUE        # 30: key names in the bars
BAR_ACCENT = LIGHTCYAN + 16 * BLUE  # 27
FRAME = LIGHTBLUE                   # 9: box lines and separators
TITLE = YELLOW                      # 14
TEXT = WHITE                        # 15
HINT = CYAN                         # 3
KEY = YELLOW                        # 14: key names on black
KEYTEXT = GREY                      # 7

# PC colour number -> ANSI colour number.
_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

# Pauses a text screen until the caller presses Enter (the host's menu function 5).
WAIT_FOR_ENTER = b"\x01"


def sgr(attribute):
    """One SGR sequence that sets the whole PC attribute."""
    parts = ["0"]
    if attribute & 8:
        parts.append("1")
    if attribute & 128:
        parts.append("5")
    parts.append("3%d" % _ANSI[attribute & 7])
    parts.append("4%d" % _ANSI[(attribute >> 4) & 7])
    return ("\x1b[" + ";".join(parts) + "m").encode("ascii")


class Screen:
    """An ANSI screen being written: absolute positions only, columns and rows from 1."""

    def __init__(self):
        self.data = bytearray(b"\x1b[0m\x1b[2J")

    def goto(self, column, row):
        assert 1 <= column <= 80 and 1 <= row <= 24, (column, row)
        self.data += ("\x1b[%d;%dH" % (row, column)).encode("ascii")

    def color(self, attribute):
        self.data += sgr(attribute)

    def text(self, column, row, text, attribute):
        """Text at a place; it must end in column 79 or before (column 80 would wrap on some
        terminals, and on row 24 scroll the screen)."""
        assert column + len(text) - 1 <= 79, (column, row, text)
        self.goto(column, row)
        self.color(attribute)
        self.data += text.encode("cp437")

    def pieces(self, column, row, pieces):
        """Several texts side by side, each (text, attribute)."""
        for text, attribute in pieces:
            self.text(column, row, text, attribute)
            column += len(text)

    def bar(self, row, attribute):
        """A whole row in the background of the attribute (erase to the end of the line)."""
        self.goto(1, row)
        self.color(attribute)
        self.data += b"\x1b[K"

    def hline(self, row, attribute, char="\u2500"):
        self.text(1, row, char * 79, attribute)

    def box(self, left, top, right, bottom, attribute, title=None, title_attribute=TITLE):
        """A double-line box; the title sits in the top line, between two tee pieces."""
        width = right - left - 1
        self.text(left, top, "\u2554" + "\u2550" * width + "\u2557", attribute)
        for row in range(top + 1, bottom):
            self.text(left, row, "\u2551", attribute)
            self.text(right, row, "\u2551", attribute)
        self.text(left, bottom, "\u255a" + "\u2550" * width + "\u255d", attribute)
        if title:
            label = " " + title + " "
            column = left + 1 + (width - len(label) - 2) // 2
            self.pieces(column, top, [("\u2561", attribute), (label, title_attribute),
                                      ("\u255e", attribute)])

    def centred(self, left, right, row, text, attribute):
        column = left + (right - left + 1 - len(text)) // 2
        self.text(column, row, text, attribute)

    def finish(self, column=1, row=23, trailer=b"", attribute=GREY):
        self.color(attribute)
        self.goto(column, row)
        self.data += trailer
        return bytes(self.data)


def header(s, right_text):
    s.bar(1, BAR_TEXT)
    s.pieces(2, 1, [("Saltmarsh Relay BBS", BAR_TEXT), ("  \u00b7  ", BAR_ACCENT),
                    ("Brackenhaven by the sea", BAR_TEXT)])
    s.text(79 - len(right_text), 1, right_text, BAR_KEY)


def footer(s, pieces):
    s.bar(24, BAR_TEXT)
    s.pieces(2, 24, pieces)


def lighthouse(s, column, row):
    """A small lighthouse on its rock, with the lamp lit; column is its left edge."""
    s.pieces(column - 3, row, [("\u2500\u2500\u2500 ", YELLOW), ("\u2584\u2584\u2584", GREY),
                               (" \u2500\u2500\u2500", YELLOW)])
    s.pieces(column + 1, row + 1, [("\u2590", GREY), ("\u2588", YELLOW), ("\u258c", GREY)])
    tower = [
        ("\u2584\u2588\u2588\u2588\u2584", WHITE),
        (" \u2588\u2588\u2588 ", RED),
        (" \u2588\u2588\u2588 ", WHITE),
        ("\u2590\u2588\u2588\u2588\u258c", RED),
        ("\u2590\u2588\u2588\u2588\u258c", WHITE),
        ("\u2588\u2588\u2588\u2588\u2588", RED),
    ]
    for i, (piece, attribute) in enumerate(tower):
        s.text(column, row + 2 + i, piece, attribute)
    s.text(column - 2, row + 8, "\u2590" + "\u2588" * 7 + "\u258c", DARKGREY)


def waves(s, row):
    s.text(1, row, ("\u2248 " * 40)[:79], BLUE)


# ---- the screens ------------------------------------------------------------------------
# The choice screens show their labels as the text resource files give them (ORDER.INI,
# NOMSG.INI, SEARCH.INI: label lines, then the normal attribute and the places), in the normal
# attribute: the plug-in draws only the highlighted label over its screen, and redraws a label in
# the normal attribute when the light bar leaves it, so what it draws and what the screen shows
# are the same text. The search field is FIND.INI's place and attribute.

PELLIX_DIR = os.path.join(HERE, "..", "D", "PB", "PEX", "PELLIX")
FIND_FIELD_WIDTH = 30  # 29 characters of input and the cursor after them


def resource_lines(name):
    with open(os.path.join(PELLIX_DIR, name), "rb") as f:
        return [line.decode("cp437") for line in f.read().split(b"\n")]


def choice_labels(s, name, count):
    lines = resource_lines(name)
    normal = int(lines[count])
    places = [int(v) for v in lines[count + 2:count + 2 + 2 * count]]
    for i in range(count):
        s.text(places[2 * i], places[2 * i + 1], lines[i], normal)


def choice_footer(s):
    footer(s, [("Up", BAR_KEY), ("/", BAR_TEXT), ("Down", BAR_KEY), (" move the bar   ", BAR_TEXT),
               ("Enter", BAR_KEY), (" or ", BAR_TEXT), ("Space", BAR_KEY), (" chooses", BAR_TEXT)])


def order_screen():
    s = Screen()
    header(s, "Mail Lister")
    s.box(22, 7, 65, 18, FRAME, "Reading mail")
    s.centred(23, 64, 9, "Which messages shall come first?", TEXT)
    s.centred(23, 64, 17, "The choice holds until you leave.", HINT)
    lighthouse(s, 8, 9)
    choice_labels(s, "ORDER.INI", 3)
    waves(s, 21)
    choice_footer(s)
    return s.finish()


def nomsg_screen():
    s = Screen()
    header(s, "Mail Lister")
    s.box(18, 6, 61, 19, FRAME, "Nothing to read here")
    s.centred(19, 60, 8, "This area holds no message for you yet.", TEXT)
    s.centred(19, 60, 9, "Pick another one, or go back to the BBS.", TEXT)
    s.centred(19, 60, 18, "Group 0 shows every area you may read.", HINT)
    choice_labels(s, "NOMSG.INI", 3)
    waves(s, 21)
    choice_footer(s)
    return s.finish()


def search_screen():
    s = Screen()
    header(s, "Message Search")
    s.box(16, 7, 65, 18, FRAME, "Search this area")
    s.centred(17, 64, 9, "Where shall I look for your text?", TEXT)
    s.centred(17, 64, 16, "Every message found is tagged for you.", HINT)
    choice_labels(s, "SEARCH.INI", 2)
    waves(s, 21)
    choice_footer(s)
    return s.finish()


def find_screen():
    s = Screen()
    header(s, "Message Search")
    s.box(13, 8, 68, 18, FRAME, "Search this area")
    row, column, field = (int(v) for v in resource_lines("FIND.INI")[:3])
    width = FIND_FIELD_WIDTH
    s.centred(14, 67, 10, "Type the text to look for.", TEXT)
    s.text(column - 12, row, "Search for:", TITLE)
    s.text(column, row, " " * width, field)
    s.centred(14, 67, 15, "Capitals and small letters count the same.", HINT)
    s.centred(14, 67, 16, "Enter on an empty field goes back.", HINT)
    waves(s, 21)
    footer(s, [("Enter", BAR_KEY), (" starts the search   ", BAR_TEXT),
               ("Backspace", BAR_KEY), (" corrects", BAR_TEXT)])
    return s.finish()


HELP_LEFT = [
    ("Moving", None),
    ("Up Down", "move the light bar"),
    ("8 2", "the same (number pad)"),
    ("Right > 3", "next page"),
    ("Left < 9", "previous page"),
    ("", ""),
    ("Messages", None),
    ("Enter 5", "read the message"),
    ("Ins I 0", "write a new message"),
    ("Del ' E", "delete (yours, or to you)"),
    ("Space", "tag the message"),
    ("M", "read the tagged messages"),
    ("R", "clear the tags"),
    ("L", "download the tagged messages"),
    ("P", "print them (console only)"),
]

HELP_RIGHT = [
    ("Elsewhere", None),
    ("S", "search this area"),
    ("X", "choose group, then area"),
    ("Y", "choose an area"),
    ("U", "upload a message"),
    ("@ ;", "offline mail packet"),
    ("?", "this help"),
    ("", ""),
    ("Leaving", None),
    ("Q - .", "back to the BBS"),
    ("/ ! * 1", "back to the BBS as well"),
    ("Ctrl-F", "back to the BBS as well"),
    ("Esc", "back to the BBS (console)"),
]


def help_column(s, column, rows):
    row = 4
    for keys, text in rows:
        if text is None:
            s.text(column, row, keys, TITLE)
            s.text(column, row + 1, "\u2500" * len(keys), FRAME)
            row += 2
            continue
        if keys:
            assert len(keys) <= 10, keys
            s.text(column + 1, row, keys, KEY)
            s.text(column + 12, row, text, KEYTEXT)
        row += 1
    return row


def help_screen():
    s = Screen()
    header(s, "Lister help")
    s.hline(2, FRAME)
    help_column(s, 2, HELP_LEFT)
    help_column(s, 42, HELP_RIGHT)
    s.hline(21, FRAME)
    s.pieces(2, 22, [("In the reader: ", TITLE), ("Up Down", KEY), (" scroll  ", KEYTEXT),
                     ("Left Right", KEY), (" previous, next  ", KEYTEXT),
                     ("Space N O", KEY), (" reply", KEYTEXT)])
    s.pieces(17, 23, [("F", KEY), (" forward  ", KEYTEXT), ("X", KEY), (" download  ", KEYTEXT),
                      ("$", KEY), (" tag  ", KEYTEXT), ("Del", KEY), (" delete  ", KEYTEXT),
                      ("Q", KEY), (" back", KEYTEXT)])
    footer(s, [("Enter", BAR_KEY), (" takes you back to the list", BAR_TEXT)])
    # The host's "Press Enter to continue" (23 characters) must fit in the footer bar.
    return s.finish(column=50, row=24, trailer=WAIT_FOR_ENTER, attribute=BAR_KEY)


SCREENS = {
    "__ORDER.ANS": order_screen,
    "__NOMSG.ANS": nomsg_screen,
    "__MLHELP.ANS": help_screen,
    "__SEARCH.ANS": search_screen,
    "__FIND.ANS": find_screen,
}


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, draw in SCREENS.items():
        with open(os.path.join(OUT_DIR, name), "wb") as out:
            out.write(draw())


if __name__ == "__main__":
    main()
