#!/usr/bin/python3
"""Input and pictures on a headless KWin, for the Wayland tests.

Input goes through kde_fake_input (KWin's org_kde_kwin_fake_input protocol),
pictures come from KWin's org.kde.KWin.ScreenShot2 interface on the session bus
of DBUS_SESSION_BUS_ADDRESS (scripts/wayland-desktop.sh starts KWin with
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, which lets any client take them). Reads
commands, one a line, on standard input and answers each with one line, "ok ..."
or "error ...":

  monitors                 one "monitor workspace 0 0 W H UNIT" line, then "ok": the workspace's
                           rectangle in logical pixels and picture pixels per logical pixel
  move X Y                 the pointer to (X, Y), logical pixels
  button B press|release|click   B: left, middle, right or an evdev code
  key K press|release|tap  K: Return, Escape, Tab, space or an evdev key code
  sweep X Y COUNT RATE [DX]  COUNT moves alternating between (X, Y) and (X + DX, Y) (DX 1 unless
                           given), RATE a second, paced to absolute deadlines: "ok SECONDS" (the
                           time they took)
  grab PATH                the whole workspace at its native resolution (the cursor left out), as
                           one binary PPM: "ok W H"
  pixel X Y                the colour at (X, Y): "ok #rrggbb"
  quit                     ends the program

Usage: kwin_remote.py [--fake-input PATH]
  --fake-input   the kde_fake_input program (default: the native build's, or $TINTORA_KDE_FAKE_INPUT)
"""

import argparse
import os
import subprocess
import sys
import threading
import time

from gi.repository import Gio, GLib
from remote_protocol import serve

SHOT = "org.kde.KWin.ScreenShot2"
KEYS = {"Return": 28, "Escape": 1, "Tab": 15, "space": 57}
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FAKE_INPUT = os.path.join(HERE, "..", "..", "build", "native", "tests", "wayland", "kde_fake_input")
# QImage formats ScreenShot2 sends: 32 bits a pixel, B G R A/x in memory (little endian).
FORMATS_32 = {4, 5, 6}


class Picture:
    def __init__(self, width, height, scale, rgb):
        self.width, self.height, self.scale, self.rgb = width, height, scale, rgb

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])


class Remote:
    def __init__(self, fake_input=None):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        program = fake_input or os.environ.get("TINTORA_KDE_FAKE_INPUT") or DEFAULT_FAKE_INPUT
        self.input = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        if self.input.stdout.readline().strip() != "ready":
            raise RuntimeError("kde_fake_input did not start")
        picture = self.capture()
        self.scale = picture.scale
        self.width, self.height = picture.width / picture.scale, picture.height / picture.scale

    def _send(self, line):
        self.input.stdin.write(line + "\n")
        answer = self.input.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError("kde_fake_input: %s" % (answer or "ended"))

    def _call(self, method, args, signature):
        """One ScreenShot2 call with the write end of a pipe: the raw image and its description."""
        read_end, write_end = os.pipe()
        chunks = []

        def drain():
            with os.fdopen(read_end, "rb") as pipe:
                chunks.extend(iter(lambda: pipe.read(1 << 20), b""))

        reader = threading.Thread(target=drain)
        reader.start()
        fds = Gio.UnixFDList.new_from_array([write_end])  # takes the descriptor
        try:
            reply, _ = self.bus.call_with_unix_fd_list_sync(
                "org.kde.KWin",
                "/org/kde/KWin/ScreenShot2",
                SHOT,
                method,
                GLib.Variant(signature, args),
                GLib.VariantType("(a{sv})"),
                Gio.DBusCallFlags.NONE,
                10000,
                fds,
                None,
            )
        finally:
            fds = None  # closes the write end here: the pipe ends when KWin has written
            reader.join(10)
        return reply.unpack()[0], b"".join(chunks)

    def capture(self, area=None):
        options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
        # Now and then (once in some thousand calls, while windows came and went)
        # KWin described a picture and sent none: it is asked again.
        for _ in range(3):
            if area is None:
                info, data = self._call("CaptureWorkspace", (options, 0), "(a{sv}h)")
            else:
                info, data = self._call("CaptureArea", tuple(area) + (options, 0), "(iiuua{sv}h)")
            width, height, stride = info["width"], info["height"], info["stride"]
            if len(data) >= stride * height:
                break
        if info.get("type") != "raw" or info.get("format") not in FORMATS_32 or len(data) < stride * height:
            raise RuntimeError("unexpected picture %s (%d bytes)" % (info, len(data)))
        if stride != width * 4:
            data = b"".join(data[y * stride : y * stride + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        return Picture(width, height, info.get("scale", 1.0), bytes(rgb))

    # Commands ------------------------------------------------------------

    def move(self, x, y):
        self._send("move %g %g" % (x, y))

    def sweep(self, x, y, count, rate, dx=1):
        began = time.monotonic()
        for i in range(count):
            delay = began + i / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            self.move(x + (i & 1) * dx, y)
        return "%.3f" % (time.monotonic() - began)

    def button(self, name, action):
        self._send("button %s %s" % (name, action))

    def key(self, name, action):
        self._send("key %d %s" % (KEYS[name] if name in KEYS else int(name, 0), action))

    def grab(self, path):
        picture = self.capture()
        with open(path + ".part", "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (picture.width, picture.height))
            out.write(picture.rgb)
        os.replace(path + ".part", path)
        return "%d %d" % (picture.width, picture.height)

    def pixel(self, x, y):
        """The colour at (x, y), logical pixels, taken now."""
        return self.capture((int(x), int(y), 1, 1)).at(0, 0)

    def close(self):
        if self.input.poll() is None:
            try:
                self.input.stdin.write("quit\n")
                self.input.stdin.close()
            except BrokenPipeError:
                pass
            self.input.wait(5)


def own_commands(remote):
    def monitors(words):
        print("monitor workspace 0 0 %g %g %g" % (remote.width, remote.height, remote.scale))

    return {
        "monitors": monitors,
        "pixel": lambda words: "#%02x%02x%02x" % remote.pixel(float(words[1]), float(words[2])),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fake-input")
    args = parser.parse_args()
    remote = Remote(args.fake_input)
    print("ready", flush=True)
    try:
        serve(remote, own_commands(remote))
    finally:
        remote.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
