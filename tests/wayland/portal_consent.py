#!/usr/bin/python3
"""Answers the screen-sharing dialog of the portal on a headless desktop, as a
person would: with the pointer, looking at the screen.

  portal_consent.py accept|refuse [--desktop gnome|kde] [--timeout SECONDS] [--picture PATH.ppm]

gnome: xdg-desktop-portal-gnome on mutter (input through mutter's remote
desktop, pictures from its screencast: mutter_remote.py). The dialog is centred
on the first monitor: a light header bar with "Cancel" on the left and "Share"
on the right, the monitor list below.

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


def near(rgb, colour, slack=4):
    return all(abs(a - b) <= slack for a, b in zip(rgb, colour))


class Gnome:
    """xdg-desktop-portal-gnome 43 (Adwaita, one monitor in the list): offsets from
    the monitor's centre in logical pixels."""

    HEADER = (-110, -128)  # between "Cancel" and the title
    BODY = (0, 110)  # below the list
    SHARE = (212, -128)
    SHARE_FILL = (190, -120)  # the button's fill, beside its text
    CANCEL = (-210, -128)
    SCREEN = (0, 25)  # the list's first row

    def __init__(self):
        from mutter_remote import Remote, Gst

        Gst.init(None)
        self.remote = Remote("hidden", True)
        m = self.remote.monitors[0]
        self.centre = (m.x + m.width / m.scale / 2, m.y + m.height / m.scale / 2)
        # The dialog's logical pixels in desktop units (the monitor's pixels in
        # mutter's physical layout).
        self.unit = m.monitor_scale / m.scale
        self.corner = (m.x + 1, m.y + 1)

    def shown(self, pixel):
        header, body = pixel(self.HEADER), pixel(self.BODY)
        return all(225 <= c <= 245 for c in header) and all(c >= 246 for c in body)

    def share_enabled(self, pixel):
        r, g, b = pixel(self.SHARE_FILL)
        return b > 200 and r < 80 and g > 100  # Adwaita's suggested-action blue


class Kde:
    """xdg-desktop-portal-kde 5.27 (Breeze, a 512 x 536 dialog): offsets from the
    workspace's centre in logical pixels."""

    BODY = (0, 220)  # the window's background, below the list
    LIST = (0, 140)  # the list's white background, below the cards
    SCREEN = (117, -30)  # the second card
    SHARE = (117, 243)
    SHARE_FILL = (85, 235)  # the button's face, left of its icon
    CANCEL = (206, 243)
    WINDOW = (239, 242, 241)  # Breeze's window background
    ENABLED = (252, 252, 252)  # a button's face; disabled it is (240, 240, 240)

    def __init__(self):
        from kwin_remote import Remote

        self.remote = Remote()
        self.centre = (self.remote.width / 2, self.remote.height / 2)
        self.unit = 1
        self.corner = (1, 1)

    def shown(self, pixel):
        return near(pixel(self.BODY), self.WINDOW) and near(pixel(self.LIST), (255, 255, 255))

    def share_enabled(self, pixel):
        return near(pixel(self.SHARE_FILL), self.ENABLED, 2)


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

    def at(offset):
        return desktop.centre[0] + offset[0] * desktop.unit, desktop.centre[1] + offset[1] * desktop.unit

    def pixel(offset):
        return remote.pixel(*at(offset))

    def shown():
        return desktop.shown(pixel)

    if not wait_for(shown, seconds):
        print("portal_consent: no dialog within %g s" % seconds, file=sys.stderr)
        if picture:
            remote.grab(picture)
        return False
    if accept:
        # A click while the dialog still settles can be lost: try the screen again.
        # It toggles, so it is clicked again only while Share stays disabled.
        for _ in range(3):
            click(remote, *at(desktop.SCREEN))
            if wait_for(lambda: desktop.share_enabled(pixel), 3):
                break
        else:
            print("portal_consent: selecting the screen did not enable Share", file=sys.stderr)
            if picture:
                remote.grab(picture)
            return False
    click(remote, *at(desktop.SHARE if accept else desktop.CANCEL))
    # Away from where the dialog was, so that the pointer shows no hover.
    remote.move(*desktop.corner)
    if not wait_for(lambda: not shown(), 5):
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
