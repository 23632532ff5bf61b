#!/usr/bin/python3
"""Answers the screen-sharing dialog of the portal on a headless desktop, as a
person would: with the pointer, looking at the screen.

  portal_consent.py accept|refuse [--desktop gnome|kde] [--timeout SECONDS] [--picture PATH.ppm]

gnome: xdg-desktop-portal-gnome on mutter (input through mutter's remote
desktop, pictures from its screencast: mutter_remote.py). The dialog is found
wherever mutter placed it on the first monitor (portal_dialog.py): a light
header bar with "Cancel" on the left and "Share" on the right, the monitor
list below.

kde: xdg-desktop-portal-kde on KWin (input through kde_fake_input, pictures
from KWin's screenshots: kwin_remote.py). The dialog, "Screen Sharing - Portal",
is centred on the workspace: a card for a new virtual output, then one card
per screen (the test desktop's one screen is the second card), "Allow restoring
on future sessions" checked, "Share" and "Cancel" at the bottom right.

Waits for the dialog, then either selects the (first) screen and clicks
"Share", or clicks "Cancel"; then waits until the dialog is gone. Exit status
0 when it was answered, 1 when no dialog came or it did not go away.
"""

import argparse
import sys
import time

from portal_dialog import BODY, CANCEL, FIRST_ROW, SHARE, SHARE_FILL, find_dialog, is_body


def near(rgb, colour, slack=4):
    return all(abs(a - b) <= slack for a, b in zip(rgb, colour))


class Gnome:
    """xdg-desktop-portal-gnome 43 (Adwaita, one monitor in the list): its
    parts are offsets from the dialog's centre in logical pixels."""

    OFFSETS = {"share": SHARE, "cancel": CANCEL, "screen": FIRST_ROW}  # screen: the list's first row

    def __init__(self):
        from mutter_remote import Remote, Gst

        Gst.init(None)
        self.remote = Remote("hidden", True)
        m = self.remote.monitors[0]
        self.centre = None
        # The dialog's logical pixels in desktop units (the monitor's pixels in
        # mutter's physical layout).
        self.unit = m.monitor_scale / m.scale
        self.corner = (m.x + 1, m.y + 1)

    def _at(self, offset):
        return self.centre[0] + offset[0] * self.unit, self.centre[1] + offset[1] * self.unit

    def point(self, name):
        return self._at(self.OFFSETS[name])

    def shown(self):
        m = self.remote.monitors[0]
        with self.remote.lock:
            width, height, data = m.frame
        found = find_dialog(width, height, data, self.unit * m.scale)
        if found is None:
            return False
        self.centre = (m.x + found[0] / m.scale, m.y + found[1] / m.scale)
        return is_body(self.remote.pixel(*self._at(BODY)))

    def share_enabled(self):
        r, g, b = self.remote.pixel(*self._at(SHARE_FILL))
        return b > 200 and r < 80 and g > 100  # Adwaita's suggested-action blue


class Kde:
    """xdg-desktop-portal-kde 5.27 (Breeze): the dialog is centred on the workspace,
    536 logical pixels high, wider on larger screens. It is found by its window
    background (a margin of it around the list, which is white): along a row
    through the list below the cards, then along the left margin. Its parts are
    placed from its edges (the first pixels outside it)."""

    BELOW_CARDS = 140  # the row through the list, below the centre
    WINDOW = (239, 242, 241)  # Breeze's window background
    ENABLED = (252, 252, 252)  # a button's face; disabled it is (240, 240, 240)
    # From the left and top edges, or from the right and bottom ones.
    FROM_TOP_LEFT = {"screen": (374, 238)}  # the second card: the first screen's
    FROM_BOTTOM_RIGHT = {"share": (139, 25), "cancel": (50, 25), "share_fill": (171, 33)}

    def __init__(self):
        from kwin_remote import Remote

        self.remote = Remote()
        self.centre = (self.remote.width / 2, self.remote.height / 2)
        self.corner = (1, 1)
        self.edges = None

    def _edge(self, line, start, step):
        """From start, past the first run of window background: where it ends."""
        i, seen = start, False
        while 0 <= i < len(line):
            body = near(line[i], self.WINDOW)
            if seen and not body:
                return i
            seen = seen or body
            i += step
        return None

    def _line(self, area, length):
        """The colours along a one-pixel row or column, one a logical pixel."""
        picture = self.remote.capture(area)
        unit = picture.scale
        if area[3] == 1:
            return [picture.at(min(picture.width - 1, int(i * unit)), 0) for i in range(length)]
        return [picture.at(0, min(picture.height - 1, int(i * unit))) for i in range(length)]

    def locate(self):
        width, height = int(self.remote.width), int(self.remote.height)
        cx, y = int(self.centre[0]), int(self.centre[1]) + self.BELOW_CARDS
        row = self._line((0, y, width, 1), width)
        left, right = self._edge(row, cx, -1), self._edge(row, cx, 1)
        if left is None or right is None or right - left < 400:
            return None
        column = self._line((left + 4, 0, 1, height), height)
        top, bottom = self._edge(column, y, -1), self._edge(column, y, 1)
        if top is None or bottom is None or bottom - top < 400:
            return None
        return left, top, right, bottom

    def point(self, name):
        left, top, right, bottom = self.edges
        if name in self.FROM_TOP_LEFT:
            dx, dy = self.FROM_TOP_LEFT[name]
            return left + dx, top + dy
        dx, dy = self.FROM_BOTTOM_RIGHT[name]
        return right - dx, bottom - dy

    def shown(self):
        self.edges = self.locate()
        return self.edges is not None

    def share_enabled(self):
        return near(self.remote.pixel(*self.point("share_fill")), self.ENABLED, 2)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def click(remote, x, y):
    # The pointer enters the button and GTK sees it there before the press;
    # a press sent with the motion in the same instant is lost.
    remote.move(x - 2, y)
    time.sleep(0.2)
    remote.move(x, y)
    time.sleep(0.2)
    remote.button("left", "click")


def answer(desktop, accept, seconds, picture=None):
    remote = desktop.remote
    if not wait_for(desktop.shown, seconds):
        print("portal_consent: no dialog within %g s" % seconds, file=sys.stderr)
        if picture:
            remote.grab(picture)
        return False
    if accept:
        # A click while the dialog still settles can be lost: try the screen again.
        # It toggles, so it is clicked again only while Share stays disabled.
        for _ in range(3):
            click(remote, *desktop.point("screen"))
            if wait_for(desktop.share_enabled, 3):
                break
        else:
            print("portal_consent: selecting the screen did not enable Share", file=sys.stderr)
            if picture:
                remote.grab(picture)
            return False
    click(remote, *desktop.point("share" if accept else "cancel"))
    # Away from where the dialog was, so that the pointer shows no hover.
    remote.move(*desktop.corner)
    if not wait_for(lambda: not desktop.shown(), 5):
        print("portal_consent: the dialog is still there", file=sys.stderr)
        if picture:
            remote.grab(picture)
        return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("answer", choices=["accept", "refuse"])
    parser.add_argument("--desktop", choices=["gnome", "kde"], default="gnome")
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--picture", help="where to write the screen when the dialog cannot be answered")
    args = parser.parse_args()
    desktop = Kde() if args.desktop == "kde" else Gnome()
    try:
        return 0 if answer(desktop, args.answer == "accept", args.timeout, args.picture) else 1
    finally:
        desktop.remote.close()


if __name__ == "__main__":
    sys.exit(main())
