"""The screen-sharing dialog of xdg-desktop-portal-gnome 43 (Adwaita, one
monitor in its list) as it looks on the screen: where its parts lie and how
to find it in a picture, wherever mutter placed it. Python standard library
only.
"""

import re

# Its size and its parts' offsets from its centre, in logical pixels.
DIALOG_WIDTH, DIALOG_HEIGHT = 520, 300
HEADER_HEIGHT = 47  # down to the body's first row
HEADER = (-110, -128)  # between "Cancel" and the title
BODY = (0, 110)  # below the list
SHARE = (212, -128)
SHARE_FILL = (190, -120)  # the button's fill, beside its text
CANCEL = (-210, -128)
FIRST_ROW = (0, 25)


def is_header(rgb):
    return len(rgb) == 3 and all(225 <= c <= 245 for c in rgb)


def is_body(rgb):
    return all(c >= 246 for c in rgb)


def find_dialog(width, height, data, scale=1.0):
    """The dialog's centre in a picture of RGB bytes, rows of width pixels,
    the dialog drawn at scale picture pixels to its logical pixel; None when
    it is not there. Found where its body begins: the first row holding a
    run of the body's white across the dialog's whole width, right under the
    header's grey (the header's own rows are broken by its buttons, and the
    label may cover a corner of them)."""
    dialog = int(DIALOG_WIDTH * scale)
    body = re.compile(rb"(?:[\xf6-\xff]{3}){%d,}" % (dialog - 4))
    for y in range(int(HEADER_HEIGHT * scale), height):
        found = body.search(data, y * width * 3, (y + 1) * width * 3)
        if found is None:
            continue
        left = (found.start() - y * width * 3) // 3
        above = (y - 4) * width * 3 + (left + dialog // 2) * 3
        if not is_header(data[above : above + 3]):
            continue
        return left + dialog / 2, y + (DIALOG_HEIGHT / 2 - HEADER_HEIGHT) * scale
    return None
