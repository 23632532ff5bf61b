"""The Linux label seen from outside, on any X display (an X server of its
own, or Xwayland on a Wayland desktop): one run of it, its window, its
settings files, the checks of its pictures and its menu. Each platform's
context gives the desktop: the pointer, the keys and the pictures.
"""

import os
import re
import subprocess
import tempfile
import time

from e2e_lib import E2EFailure, LabelRun, ScenarioContext, check, wait_until
from label_checks import (
    label_paint_failures,
    menu_row,
    namer_answers,
    namer_arguments,
    read_label_texts,
    read_menu,
    rgb_of,
)

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The Windows label's sizes for the same face (tmHeight 17, tmDescent 3,
# tmInternalLeading 6, tmAveCharWidth 6 measured under Wine): BaseWidth
# 15 * 6 + (1 + 17) * 2 = 126, LabelHeight 11 * 1.9 * scale.
SIZE_AT_DPI = {96: (126, 20), 144: (189, 31), 192: (252, 41)}
LABEL_LINE = re.compile(
    r'^\s*(0x[0-9a-f]+) "Tintora": \("tintora" "Tintora"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)'
)


def read_state(path):
    values = {}
    with open(path) as handle:
        for line in handle:
            if "=" in line:
                key, value = line.strip().split("=", 1)
                values[key] = value
    return values


class Label(LabelRun):
    """One run of the label, its stderr kept."""

    def __init__(self, ctx, log_name, debug=True, extra_env=None, args=(), prefix=()):
        self.ctx = ctx
        extra = dict(extra_env or {})
        if debug:
            extra["TINTORA_DEBUG"] = "1"
        command, env = ctx.within(list(prefix) + [ctx.args.tintora] + list(args), extra)
        super().__init__(
            ctx.log_path(log_name),
            lambda log: subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env),
        )

    def window(self, timeout=15):
        def found():
            if self.process.poll() is not None:
                raise E2EFailure("the label ended (status %s): %s" % (self.process.returncode, self.log_text()))
            return self.ctx.label_window()

        try:
            return wait_until(found, timeout, what="the Tintora window")
        except E2EFailure as failure:
            if self.process.poll() is not None:
                raise
            # What the display shows instead: an unmapped label window, or
            # none, and whether a window manager runs there.
            tree = self.ctx.x("xwininfo", "-root", "-tree", check_rc=False).stdout
            windows = [line.strip() for line in tree.splitlines() if '"Tintora"' in line]
            manager = self.ctx.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_rc=False).stdout.strip()
            raise E2EFailure(
                "%s on %s (label windows: %s; %s; label output: %r)"
                % (failure, self.ctx.display, windows or "none", manager or "no window manager", self.log_text())
            )


class LinuxLabelContext(ScenarioContext):
    """A scenario of the Linux label on the X display `display`, with a home
    and configuration folder of its own. A platform's context adds the
    desktop: grab(left, top, width, height) (a picture of the screen),
    move(x, y) (the pointer there, as the label sees a move), click(x, y,
    button), key(name) and drag(info, dx, dy)."""

    def __init__(self, args, name, display, env=None):
        super().__init__(args, name)
        self.display = display
        self.home = tempfile.mkdtemp(prefix="home-%s-" % name, dir=self.artifacts)
        self.config = os.path.join(self.home, ".config")
        self.env = dict(
            env or os.environ,
            DISPLAY=self.display,
            HOME=self.home,
            XDG_CONFIG_HOME=self.config,
            NO_AT_BRIDGE="1",
            GTK_THEME="Adwaita",
            LSAN_OPTIONS="suppressions=" + os.path.join(REPO, "tests", "x11", "lsan.supp"),
            ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=0"])),
        )

    def within(self, command, extra=None):
        """A program of the desktop: its command and environment. A desktop
        whose X server admits only its own user runs it as that user."""
        return command, dict(self.env, **(extra or {}))

    def x(self, *args, check_rc=True, display=None):
        command, env = self.within(list(args), {"DISPLAY": display or self.display})
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60, check=check_rc)

    def set_dpi(self, dpi):
        command, env = self.within(["xrdb", "-nocpp", "-load", "-"])
        subprocess.run(command, input="Xft.dpi: %d\n" % dpi, text=True, env=env, check=True, timeout=30)

    def label_window(self):
        tree = self.x("xwininfo", "-root", "-tree").stdout
        for line in tree.splitlines():
            match = LABEL_LINE.match(line)
            if match:
                # Only once it shows: before the window manager has placed
                # it, the window waits unmapped where it was created.
                info = self.x("xwininfo", "-id", match.group(1), check_rc=False).stdout
                if "Map State: IsViewable" not in info:
                    return None
                x, y, w, h = (
                    int(re.search(field + r":\s+(-?\d+)", info).group(1))
                    for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
                )
                return {"id": match.group(1), "rect": (x, y, x + w, y + h)}
        return None

    def start(self, log_name, **kwargs):
        run = Label(self, log_name, **kwargs)
        self.runs.append(run)
        return run

    def settings(self):
        path = os.path.join(self.config, "tintora", "tintora.conf")
        if not os.path.exists(path):
            return None
        with open(path) as handle:
            return handle.read()

    def saved_position(self):
        """The [Label] group's position, whatever else the file holds."""
        text = self.settings()
        match = re.match(r"\[Label\]\nX=(-?\d+)\nY=(-?\d+)\n(\n|$)", text or "")
        return (int(match.group(1)), int(match.group(2))) if match else None

    def write_settings(self, text):
        os.makedirs(os.path.join(self.config, "tintora"), exist_ok=True)
        with open(os.path.join(self.config, "tintora", "tintora.conf"), "w") as handle:
            handle.write(text)

    def names(self, colours):
        command = [self.args.namer] + namer_arguments(colours)
        return namer_answers(subprocess.run(command, capture_output=True, text=True, timeout=60), colours)

    def paint_of(self, colour):
        """The frame and the text grey that the label's core gives a colour."""
        line = subprocess.run(
            [self.args.oracle, colour], capture_output=True, text=True, timeout=30, check=True
        ).stdout.split()
        return tuple(int(v) for v in line[1:4]), int(line[4])

    def grab_label(self, info):
        left, top, right, bottom = info["rect"]
        return self.grab(left, top, right - left, bottom - top)

    def wait_fill(self, info, rgb, timeout=10):
        left, top, _, _ = info["rect"]
        try:
            wait_until(
                lambda: self.grab(left + 1, top + 1, 1, 1).pixel(left + 1, top + 1) == rgb,
                timeout,
                interval=0.02,
                what="the label to show %02x%02x%02x" % rgb,
            )
        except E2EFailure:
            self.save(self.grab(max(0, left - 20), max(0, top - 20), 300, 80), "%s-unexpected" % self.name)
            raise E2EFailure(
                "the label at %s does not show %s (window now %s; picture %s-unexpected.png)"
                % (info["rect"], rgb, self.label_window(), self.name)
            )

    def verify_label(self, info, colour, name, qualifier, dpi, tag):
        """Size, fill, 0.9 frame, text grey and the texts (OCR) of the label."""
        rgb = rgb_of(colour)
        self.wait_fill(info, rgb)
        shot = self.grab_label(info)
        self.save(shot, tag)
        width, height = shot.width, shot.height
        failures = []
        if (width, height) != SIZE_AT_DPI[dpi]:
            failures.append("size %dx%d, the Windows label is %dx%d" % ((width, height) + SIZE_AT_DPI[dpi]))
        x0, y0 = shot.left, shot.top
        frame, grey = self.paint_of(colour)
        paint_failures, fill = label_paint_failures(shot, rgb, frame, grey)
        failures += paint_failures
        split = None
        if qualifier:
            # The qualifier starts at the gap after the name; find the gap
            # from the ink columns rather than from a measurement.
            columns = [
                x
                for x in range(x0 + 1, x0 + width - 1)
                if any(shot.pixel(x, y) != rgb for y in range(y0 + 1, y0 + height - 1))
            ]
            gaps = [(b - a, a, b) for a, b in zip(columns, columns[1:]) if b - a > 1]
            split = max(gaps)[1] + 1 if gaps else x0 + width // 2
        text_failures, reading, read = read_label_texts(
            shot, grey, rgb, name, qualifier, split, qualifier_readable=dpi > 96
        )
        failures += text_failures
        if not read:
            # Drawn 7 pixels to the em, the qualifier is too small for OCR;
            # its ink beside the name is what shows.
            part = shot.crop(split, y0 + 1, x0 + width - 1, y0 + height - 1)
            if (
                sum(
                    1 for i in range(0, len(part.data), 3) if max(abs(part.data[i + k] - rgb[k]) for k in range(3)) > 60
                )
                < 5
            ):
                failures.append("no qualifier drawn beside the name")
        print(
            "  %s: %r fill %s frame %s grey %d, %dx%d, OCR %r"
            % (tag, name + (" " + qualifier if qualifier else ""), fill, frame, grey, width, height, reading)
        )
        check(not failures, "%s: %s" % (tag, "; ".join(failures)))
        return shot


def menu_window(ctx, at):
    """GTK's popup (a window of the label's class, not its own) at the point:
    at it, or a little above and left where a compositor lets GTK draw the
    menu's shadow around it."""
    for line in ctx.x("xwininfo", "-root", "-children").stdout.splitlines():
        match = re.match(r'\s*0x[0-9a-f]+ "tintora": \("tintora" "Tintora"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if match and int(match.group(1)) > 20:
            dx, dy = at[0] - int(match.group(3)), at[1] - int(match.group(4))
            if 0 <= dx <= 12 and 0 <= dy <= 12:
                return True
    return False


def open_menu(ctx, at):
    ctx.click(at[0], at[1], 3)
    wait_until(lambda: menu_window(ctx, at), 15, what="the menu at %s" % (at,))
    time.sleep(0.3)
    shot = ctx.grab(at[0], at[1], 260, 140)
    lines = read_menu(shot)
    # The check box left of the first item: a check mark adds dark pixels.
    first = lines[0]
    dark = sum(
        1
        for y in range(first["y"] - 8, first["y"] + 8)
        for x in range(at[0] + 2, first["left"] - 3)
        if sum(shot.pixel(x, y)) < 200
    )
    return {"lines": lines, "dark": dark, "shot": shot}


def choose(ctx, menu, text):
    line = menu_row(menu["lines"], text)
    ctx.click(line["left"] + 6, line["y"], 1)
