#!/usr/bin/python3
"""End-to-end scenarios of the Linux label on headless Wayland desktops
(scripts/wayland-desktop.sh): GNOME's mutter with Xwayland, PipeWire and
xdg-desktop-portal, one desktop of its own for each scenario. The label is
the program users start; the screen shows fullscreen Wayland windows of
colour patches (tests/wayland/wl_painter.py); the pointer moves, the buttons
and keys go and the pictures come through mutter's own remote desktop and
screencast (tests/wayland/mutter_remote.py); the portal's dialog is answered
with clicks (tests/wayland/portal_consent.py); read back as on X11: pictures,
OCR, the settings files and the exit status.

  wayland_e2e.py --scenario NAME --tintora PROGRAM --namer tintora-name
                 --oracle x11_paint_oracle --artifacts DIR

Exit code 0 pass, 1 fail, 77 skipped (no headless desktop here).
"""

import math
import os
import re
import signal
import subprocess
import sys
import time

from e2e_lib import E2EFailure, E2ESkip, Image, check, ocr_words, run_scenarios, wait_until
from label_checks import FIRST_NAME, NAMED_COLOURS, about_title, centre, grid_patches, rgb_of
from linux_label import REPO, LinuxLabelContext, choose, open_menu, read_state

TOOLS = os.path.join(REPO, "tests", "wayland")
sys.path.insert(0, TOOLS)
from portal_dialog import find_dialog  # noqa: E402

DESKTOP_SCRIPT = os.path.join(REPO, "scripts", "wayland-desktop.sh")
PYTHON = "/usr/bin/python3"  # Debian's, with its GObject bindings
NEUTRAL = "404040"  # the screen's colour where no patch is

# The label's exit statuses on Wayland (tintora --help).
EXIT_NO_CURSOR_METADATA = 7
EXIT_SHARING_REFUSED = 8
EXIT_SHARING_STOPPED = 9
EXIT_XWAYLAND = 5


class Desktop:
    """One headless desktop, its environment and its helpers: the painter
    of patches and the remote (input and pictures)."""

    def __init__(self, artifacts, name, kind="gnome", size="1280x720", scale="1"):
        self.kind = kind
        self.state_path = os.path.join(artifacts, name + "-desktop.state")
        started = subprocess.run(
            ["bash", DESKTOP_SCRIPT, "start", self.state_path, "--desktop", kind, "--size", size, "--scale", scale],
            capture_output=True,
            text=True,
            timeout=120,
        )
        if started.returncode != 0:
            raise E2EFailure("the %s desktop did not start: %s" % (kind, started.stderr.strip()))
        self.state = read_state(self.state_path)
        self.user = self.state["SESSION_USER"]
        # What a program inside the desktop sees of it.
        keys = ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")
        self.env = {key: self.state[key] for key in keys + ("XDG_CURRENT_DESKTOP",)}

    def stop(self):
        subprocess.run(["bash", DESKTOP_SCRIPT, "stop", self.state_path], capture_output=True, timeout=120)


class Remote:
    """The desktop's input and pictures, one command a line:
    tests/wayland/mutter_remote.py on GNOME, kwin_remote.py on KDE."""

    def __init__(self, ctx, log_path):
        self.log = open(log_path, "wb")
        tool = {"gnome": "mutter_remote.py", "kde": "kwin_remote.py"}[ctx.desktop.kind]
        command, env = ctx.within([PYTHON, os.path.join(TOOLS, tool)])
        self.process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env, text=True
        )
        check(self.process.stdout.readline().strip() == "ready", "the remote desktop did not start")
        self.monitors = []
        self.command("monitors")

    def command(self, *words):
        self.process.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.process.stdout.readline()
            check(line != "", "the remote desktop ended at %r" % (words,))
            if line.startswith("monitor "):
                self.monitors.append(line.split()[1:])
            elif line.startswith("ok") or line.startswith("error"):
                check(line.startswith("ok"), "remote %r: %s" % (words, line.strip()))
                return line[2:].strip()
            lines.append(line)

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
                self.process.wait(timeout=10)
            except (E2EFailure, BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()


class Context(LinuxLabelContext):
    """A scenario on a desktop of its own: GNOME at scale 1 unless the
    scenario asks otherwise (restart())."""

    def __init__(self, args, name):
        self.desktop = self.remote = self.painter = None
        self.helpers = []
        super().__init__(args, name, "")  # the display comes with the desktop
        self.picture = os.path.join(self.home, "screen.ppm")
        self.shift = 0  # picture pixels the painter's window starts below the screen's top

    def open_desktop(self, kind="gnome", size="1280x720", scale="1", dpi=96, remote=True):
        """The desktop and the remote; the patches come once sharing is
        allowed (a fullscreen window that has the focus hides the dialog
        when mutter places it below)."""
        needs = {
            "gnome": "/usr/libexec/xdg-desktop-portal-gnome",
            "kde": "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde",
            "sway": "/usr/libexec/xdg-desktop-portal-wlr",
        }
        if not os.path.exists(needs[kind]):
            raise E2ESkip("%s is not installed (scripts/setup.sh)" % needs[kind])
        self.desktop = Desktop(self.artifacts, self.name, kind, size, scale)
        self.env.update(self.desktop.env)
        self.display = self.desktop.env["DISPLAY"]
        # The scenario's home (settings, pictures) belongs to the desktop's user.
        subprocess.run(["chown", "-R", self.desktop.user, self.home], check=True, timeout=30)
        self.width, self.height = (int(v) for v in size.split("x"))
        self.scale = float(scale)
        if remote:  # a desktop the scenario drives (sway is only asked to refuse)
            self.set_dpi(dpi)
            self.remote = Remote(self, self.log_path("%s-remote.log" % self.name))

    def within(self, command, extra=None):
        """A program inside the desktop: where its user is not root (KDE's bus
        and Xwayland admit only that user), run by the desktop script as that
        user, with what this scenario sets in its environment."""
        env = dict(self.env, **(extra or {}))
        if self.desktop is None or self.desktop.user == "root":
            return command, env
        own = ["%s=%s" % (k, v) for k, v in env.items() if os.environ.get(k) != v and k not in self.desktop.env]
        return ["bash", DESKTOP_SCRIPT, "run", self.desktop.state_path, "--", "env", *own, *command], dict(os.environ)

    # -- the desktop ------------------------------------------------------

    def paint(self, patches, background=NEUTRAL):
        """Patches (in desktop units) on a fullscreen Wayland window, drawn
        at the monitor's pixels."""
        # GTK draws a fractionally scaled monitor at the next whole scale,
        # which mutter then scales down.
        factor = math.ceil(self.scale) if self.logical_layout() else 1
        size = (round(self.width / self.scale * factor), round(self.height / self.scale * factor))

        def draw(shift):
            args = [
                "convert",
                "-size",
                "%dx%d" % size if self.logical_layout() else "%dx%d" % (self.width, self.height),
            ]
            args.append("xc:#" + background)
            for x, y, w, h, colour in patches:
                box = tuple(int(v * factor) for v in (x, y, x + w, y + h))
                box = (box[0], box[1] - shift, box[2], box[3] - shift)
                args += [
                    "-fill",
                    "#" + colour,
                    "-draw",
                    "rectangle %d,%d %d,%d" % (box[0], box[1], box[2] - 1, box[3] - 1),
                ]
            subprocess.run(args + [self.picture], check=True, timeout=60)

        draw(self.shift)
        if self.painter is None:
            ready = self.picture + ".ready"
            command, env = self.within(
                [PYTHON, os.path.join(TOOLS, "wl_painter.py"), self.picture, "--ready", ready]
                + (["--maximized"] if self.desktop.kind == "kde" else []),
                dict(self.desktop.env, GDK_BACKEND="wayland"),
            )
            self.painter = subprocess.Popen(
                command,
                env=env,
                stdout=subprocess.DEVNULL,
                stderr=open(self.log_path("%s-painter.log" % self.name), "wb"),
            )
            wait_until(lambda: os.path.exists(ready), 30, what="the patches on the screen")
            if self.desktop.kind == "kde":
                # KWin gives the maximized window a title bar: the picture
                # starts that much lower, so it is drawn that much higher.
                with open(ready) as handle:
                    drawn_height = int(handle.read().split()[1])
                self.shift = round((self.height - drawn_height) * factor / (self.scale if self.logical_layout() else 1))
                if self.shift:
                    draw(self.shift)
                    self.painter.send_signal(signal.SIGHUP)
        else:
            self.painter.send_signal(signal.SIGHUP)
        corner = rgb_of(background)
        wait_until(
            lambda: self.grab(self.width - 2, self.height - 2, 1, 1).pixel(self.width - 2, self.height - 2) == corner,
            30,
            what="the patches over the whole screen",
        )
        time.sleep(0.3)

    def hide_patches(self):
        """No patches, so that a dialog to come shows."""
        if self.painter is not None:
            self.painter.terminate()
            self.painter.wait(timeout=10)
            self.painter = None

    def logical_layout(self):
        """mutter lays a fractional scale out in logical pixels, and KWin
        every scale: desktop units are then smaller than the monitor's
        pixels."""
        return self.scale != int(self.scale) or (self.desktop.kind == "kde" and self.scale != 1)

    def grab(self, left, top, width, height):
        """A picture of the screen in desktop units (the monitor's pixels
        but at a fractional scale)."""
        self.remote.command("grab", self.picture + ".grab")
        with open(self.picture + ".grab", "rb") as handle:
            screen = Image.from_ppm(handle.read())
        return screen.crop(left, top, left + width, top + height)

    def move(self, x, y):
        self.remote.command("move", x, y)

    def click(self, x, y, button):
        self.move(x - 1, y)
        self.move(x, y)
        time.sleep(0.1)
        self.remote.command("button", {1: "left", 3: "right"}[button], "click")

    def key(self, name):
        self.remote.command("key", name, "tap")

    def drag(self, info, dx, dy):
        left, top = info["rect"][:2]
        # The pointer shown entering the label before the press, which would
        # otherwise reach the window it came from.
        self.move(left + 9, top + 6)
        self.move(left + 10, top + 6)
        time.sleep(0.3)
        self.remote.command("button", "left", "press")
        steps = 6
        for i in range(1, steps + 1):
            self.move(left + 10 + dx * i // steps, top + 6 + dy * i // steps)
            time.sleep(0.05)
        self.remote.command("button", "left", "release")
        return wait_until(
            lambda: (lambda w: w if w and w["rect"][:2] == (left + dx, top + dy) else None)(self.label_window()),
            10,
            what="the label to follow the drag to %s" % ((left + dx, top + dy),),
        )

    def consent(self, answer="accept", expect_dialog=True):
        """Answers the portal's dialog as a person would."""
        command, env = self.within(
            [PYTHON, os.path.join(TOOLS, "portal_consent.py"), answer, "--desktop", self.desktop.kind]
            + ["--timeout", "30", "--picture", self.picture + ".consent.ppm"]
        )
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        if expect_dialog:
            check(result.returncode == 0, "the sharing dialog: %s" % result.stderr.strip())
        return result.returncode == 0

    def write_settings(self, text):
        super().write_settings(text)
        if self.desktop is not None:  # the label, as the desktop's user, writes there too
            subprocess.run(["chown", "-R", self.desktop.user, self.home], check=True, timeout=30)

    def dialog_shown(self):
        """The portal's dialog anywhere on the screen."""
        shot = self.grab(0, 0, self.width, self.height)
        return find_dialog(shot.width, shot.height, shot.data) is not None

    def token(self):
        match = re.search(r"\[ScreenCast\]\nRestoreToken=(\S+)\n", self.settings() or "")
        return match.group(1) if match else None

    def forget_token(self, token):
        """The desktop forgets the permission (as when the user revokes it)."""
        self.gdbus(
            "org.freedesktop.impl.portal.PermissionStore",
            "/org/freedesktop/impl/portal/PermissionStore",
            "org.freedesktop.impl.portal.PermissionStore.Delete",
            "screencast",
            token,
        )

    def gdbus(self, dest, path, method, *args):
        command, env = self.within(
            ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method, *args]
        )
        return subprocess.run(
            command,
            env=env,
            capture_output=True,
            text=True,
            timeout=30,
            check=True,
        ).stdout

    def shown(self, patches, log_name="label.log", saved=(600, 600), **kwargs):
        """The label started at a saved place, sharing accepted, the patches
        drawn; the run and its window."""
        self.write_settings("[Label]\nX=%d\nY=%d\n" % saved)
        run = self.start(log_name, **kwargs)
        info = run.window()
        self.consent("accept")
        self.paint(patches)
        return run, info

    def finish(self):
        super().finish()
        for helper in [self.painter, *self.helpers]:
            if helper is not None and helper.poll() is None:
                helper.terminate()
                helper.wait(timeout=10)
        if self.remote is not None:
            self.remote.stop()
        if self.desktop is not None:
            self.desktop.stop()


# ==========================================================================
# Scenarios


def scenario_startup(ctx):
    """Shown at once, black with "Mossvane", above the other windows, also
    while the desktop asks whether to share the screen; nothing sampled
    before the answer; accepted, the restore token is kept beside the
    position and the label names what lies under the pointer."""
    ctx.open_desktop()
    ctx.write_settings("[Label]\nX=600\nY=600\n")
    run = ctx.start("startup.log")
    info = run.window()
    wait_until(ctx.dialog_shown, 30, what="the sharing dialog")
    props = ctx.x("xprop", "-id", info["id"]).stdout
    check("_NET_WM_STATE_ABOVE" in props, "the label does not ask to stay above:\n%s" % props)
    ctx.verify_label(info, "000000", FIRST_NAME, "", 96, "wayland-startup-dialog")
    ctx.save(ctx.grab(0, 0, ctx.width, ctx.height), "wayland-startup-screen")
    check(run.samples() == [], "sampled before sharing was allowed: %s" % run.samples())
    ctx.consent("accept")
    check(ctx.token(), "no restore token kept: %r" % ctx.settings())
    check(ctx.saved_position() == (600, 600), "the token's save lost the position: %r" % ctx.settings())
    ctx.paint([])
    ctx.move(300, 300)
    ctx.verify_label(info, NEUTRAL, "Grey", "80%", 96, "wayland-startup-sampled")


def scenario_colours(ctx):
    """Every name on a patch of a Wayland window: fill, frame, text grey and
    the texts, against tintora-name's answers."""
    patches = grid_patches(NAMED_COLOURS, top=160)
    ctx.open_desktop()
    answers = ctx.names(NAMED_COLOURS)
    run, info = ctx.shown(patches)
    for patch in patches:
        colour = patch[4]
        name, qualifier, j, c, h = answers[colour]
        ctx.move(*centre(patch))
        ctx.verify_label(info, colour, name, qualifier, 96, "wayland-colour-%s" % colour)
        check(
            colour == "000000" or (int(j), int(c), int(h)) in run.appearances(),
            "no line 'j: %d c: %d h: %d' for #%s" % (int(j), int(c), int(h), colour),
        )


def scenario_scale(ctx):
    """A monitor at scale 2 (its pixels are the desktop's) with Xft.dpi 192:
    the label twice as large, the qualifiers read by OCR."""
    colours = ["00ffff", "ff0000", "808000", "64646e", "ffffff"]
    patches = grid_patches(colours, left=100, top=300, size=120, step=240)
    ctx.open_desktop(size="2560x1440", scale="2", dpi=192)
    answers = ctx.names(colours)
    run, info = ctx.shown(patches, saved=(1200, 1200))
    for patch in patches:
        colour = patch[4]
        ctx.move(*centre(patch))
        ctx.verify_label(info, colour, answers[colour][0], answers[colour][1], 192, "wayland-colour-%s-x2" % colour)


def scenario_fractional(ctx):
    """A monitor at scale 1.5 (mutter's logical layout: 1280 x 720 desktop
    units, 1920 x 1080 pixels in the screen cast): the colour under the
    pointer found through the scaled stream, none sampled over the label."""
    colours = ["ff0000", "00ff00", "0000ff", "ffff00"]
    patches = grid_patches(colours, left=100, top=300, size=90, step=200)
    ctx.open_desktop(size="1920x1080", scale="1.5")
    run, info = ctx.shown(patches, saved=(500, 100))
    for patch in patches:
        ctx.move(*centre(patch))
        wait_until(lambda: run.samples()[-1:] == [rgb_of(patch[4])], 10, what="#%s sampled" % patch[4])
        # Near the patch's edges, two desktop units inside: the stream's
        # pixel is inside too.
        ctx.move(patch[0] + patch[2] - 2, patch[1] + patch[3] - 2)
        ctx.move(patch[0] + 1, patch[1] + 1)
        time.sleep(0.3)
        check(run.samples()[-1] == rgb_of(patch[4]), "an edge of #%s sampled %s" % (patch[4], run.samples()[-1]))
    count = len(run.samples())
    left, top, right, bottom = info["rect"]
    for x, y in ((left, top), (right - 1, bottom - 1), ((left + right) // 2, (top + bottom) // 2)):
        ctx.move(x, y)
    time.sleep(0.5)
    check(len(run.samples()) == count, "sampled over the label: %s" % run.samples()[count:])
    ctx.save(ctx.grab(0, 0, 1920, 1080), "wayland-fractional-screen")
    print("  %d colours at scale 1.5; the label at %s in desktop units" % (len(colours), info["rect"]))


def scenario_sampling(ctx):
    """Nothing is sampled over the label; held and dragged, the label
    samples nothing, and once let go it samples again; a screen that changes
    under the still pointer is sampled."""
    red, green, blue = "ff0000", "00ff00", "0000ff"
    patches = [(300, 300, 80, 80, red), (420, 300, 80, 80, green), (540, 300, 80, 80, blue)]
    ctx.open_desktop()
    run, info = ctx.shown(patches, saved=(300, 100))
    ctx.move(*centre(patches[0]))
    wait_until(lambda: run.samples()[-1:] == [(255, 0, 0)], 10, what="the red sample")
    count = len(run.samples())
    left, top, right, bottom = info["rect"]
    ctx.move(left + 3, top + 3)
    ctx.move(right - 2, bottom - 2)
    time.sleep(0.4)
    check(len(run.samples()) == count, "the pointer over the label sampled: %s" % run.samples()[count:])
    # Held and dragged across the green patch, onto the blue one.
    ctx.move(left + 9, top + 6)
    ctx.move(left + 10, top + 6)
    time.sleep(0.3)
    ctx.remote.command("button", "left", "press")
    for x, y in ((340, 200), (460, 330), (580, 340)):
        ctx.move(x, y)
        time.sleep(0.1)
    time.sleep(0.4)
    check(len(run.samples()) == count, "sampled while the label was held: %s" % run.samples()[count:])
    ctx.remote.command("button", "left", "release")
    ctx.move(*centre(patches[1]))
    wait_until(lambda: run.samples()[-1:] == [(0, 255, 0)], 10, what="green sampled after the drag")
    # The screen changes under the pointer, which stays still.
    ctx.paint([(300, 300, 80, 80, red), (420, 300, 80, 80, blue), (540, 300, 80, 80, blue)])
    wait_until(lambda: run.samples()[-1:] == [(0, 0, 255)], 10, what="blue sampled under the still pointer")


def scenario_menu(ctx):
    """The menu at the click point; "Launch on startup" writes and removes
    the autostart entry; About shows its lines; Exit saves the dragged
    place and ends with status 0; the next start restores it and, with the
    token, asks nothing."""
    ctx.open_desktop()
    run, info = ctx.shown([], saved=(300, 200))
    at = (info["rect"][0] + 7, info["rect"][1] + 5)
    entry = os.path.join(ctx.config, "autostart", "tintora.desktop")
    menu = open_menu(ctx, at)
    ctx.save(menu["shot"], "wayland-menu")
    choose(ctx, menu, "Launch on startup")
    wait_until(lambda: os.path.exists(entry), 10, what="the autostart entry")
    choose(ctx, open_menu(ctx, at), "Launch on startup")
    wait_until(lambda: not os.path.exists(entry), 10, what="the autostart entry to go")
    # A window mapped later goes below the focused fullscreen patches here.
    ctx.hide_patches()
    choose(ctx, open_menu(ctx, at), "About")
    wid = wait_until(
        lambda: ctx.x("xdotool", "search", "--name", "^About$", check_rc=False).stdout.split(), 10, what="the About box"
    )[-1]

    # Read once placed and drawn whole, its button too (mutter may place it
    # after it has mapped).
    def drawn():
        geometry = ctx.x("xwininfo", "-id", wid).stdout
        x, y, w, h = (
            int(re.search(field + r":\s+(-?\d+)", geometry).group(1))
            for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
        )
        shot = ctx.grab(x - 40, y - 40, w + 80, h + 80)
        ctx.save(shot, "wayland-about")
        read = ocr_words(shot)
        return read if any(word["text"] == "OK" for word in read) else None

    read = wait_until(drawn, 10, what="the About box drawn (wayland-about.png)")
    words = " ".join(word["text"] for word in read)
    version = subprocess.run([ctx.args.tintora, "--version"], capture_output=True, text=True, timeout=30)
    for expected in (about_title(version.stdout.split()[-1]), "MossVane", "OK"):
        check(expected in words, "the About box reads %r, without %r" % (words, expected))
    count = len(run.samples())
    ctx.move(1000, 650)
    wait_until(lambda: len(run.samples()) > count, 10, what="a sample while the About box is open")
    ok = [word for word in read if word["text"] == "OK"][-1]
    ctx.click(ok["left"] + 4, (ok["top"] + ok["bottom"]) // 2, 1)
    wait_until(
        lambda: not ctx.x("xdotool", "search", "--name", "^About$", check_rc=False).stdout.split(),
        10,
        what="OK to close the About box",
    )
    ctx.paint([(900, 100, 60, 60, "00ff00")])
    moved = ctx.drag(info, 240, 160)
    choose(ctx, open_menu(ctx, (moved["rect"][0] + 7, moved["rect"][1] + 5)), "Exit")
    check(run.wait_exit() == 0, "exit status %s" % run.exit_code)
    check(ctx.saved_position() == moved["rect"][:2], "saved %r, dragged to %s" % (ctx.settings(), moved["rect"]))
    token = ctx.token()
    again = ctx.start("menu-again.log")
    check(again.window()["rect"][:2] == moved["rect"][:2], "restarted elsewhere than saved")
    ctx.move(930, 130)
    wait_until(lambda: (0, 255, 0) in again.samples(), 10, what="a sample without a dialog, with the token")
    check(not ctx.dialog_shown(), "the dialog came again despite the token")
    check(ctx.token() == token, "the token changed: %s, was %s" % (ctx.token(), token))


def scenario_tokens(ctx):
    """A token the desktop has forgotten brings the dialog back and a new
    token, the position kept; a token that is not one of the portal's is
    dropped and the user asked again."""
    patches = [(100, 100, 80, 80, "ff0000")]
    ctx.open_desktop()
    run, _ = ctx.shown(patches, saved=(500, 400))
    first = ctx.token()
    run.stop()
    ctx.hide_patches()
    ctx.forget_token(first)
    run = ctx.start("tokens-revoked.log")
    run.window()
    ctx.consent("accept")
    ctx.paint(patches)
    second = wait_until(lambda: ctx.token() if ctx.token() != first else None, 10, what="a new token")
    check(ctx.saved_position() == (500, 400), "the new token lost the position: %r" % ctx.settings())
    ctx.move(140, 140)
    wait_until(lambda: (255, 0, 0) in run.samples(), 10, what="a sample after the new consent")
    run.stop()
    ctx.hide_patches()
    ctx.write_settings("[Label]\nX=500\nY=400\n\n[ScreenCast]\nRestoreToken=not-a-portal-token\n")
    run = ctx.start("tokens-foreign.log")
    run.window()
    ctx.consent("accept")
    ctx.paint(patches)
    third = wait_until(lambda: ctx.token() if ctx.token() != "not-a-portal-token" else None, 10, what="a token")
    ctx.move(141, 141)
    wait_until(lambda: (255, 0, 0) in run.samples(), 10, what="a sample after the foreign token")
    print("  forgotten %s -> %s; foreign -> %s" % (first, second, third))


def scenario_refused(ctx):
    """Sharing refused: a clear message, status 8, the position saved."""
    ctx.open_desktop()
    ctx.write_settings("[Label]\nX=300\nY=200\n")
    run = ctx.start("refused.log")
    run.window()
    ctx.consent("refuse")
    check(run.wait_exit() == EXIT_SHARING_REFUSED, "exit status %s" % run.exit_code)
    check("refused" in run.log_text(), "the label said %r" % run.log_text())
    check(ctx.saved_position() == (300, 200) and ctx.token() is None, "settings %r" % ctx.settings())
    print("  %s" % run.log_text().strip())


def scenario_stopped(ctx):
    """The desktop stops sharing the screen (its portal back end ends): the
    label says so, saves its dragged place and ends with status 9."""
    ctx.open_desktop()
    run, info = ctx.shown([], saved=(300, 200))
    moved = ctx.drag(info, 100, 100)
    ctx.move(900, 600)
    subprocess.run(["pkill", "-TERM", "-f", "-s", ctx.desktop.state["SESSION_PID"], "xdg-desktop-portal-gnome"])
    check(run.wait_exit(20) == EXIT_SHARING_STOPPED, "exit status %s: %s" % (run.exit_code, run.log_text()))
    check("stopped sharing" in run.log_text(), "the label said %r" % run.log_text())
    check(ctx.saved_position() == moved["rect"][:2], "saved %r" % ctx.settings())
    print("  %s" % run.log_text().strip())


def scenario_xwayland(ctx):
    """Debian 12's Xwayland has no XWAYLAND extension: the label knows it by
    its outputs and devices, refuses the X11 path there (status 5) and takes
    the Wayland path also without $WAYLAND_DISPLAY."""
    ctx.open_desktop()
    extensions = ctx.x("xdpyinfo").stdout
    check("XWAYLAND" not in extensions, "this Xwayland has the XWAYLAND extension")
    forced = subprocess.run(
        [ctx.args.tintora, "--backend", "x11"], env=ctx.env, capture_output=True, text=True, timeout=30
    )
    check(forced.returncode == EXIT_XWAYLAND and "Xwayland" in forced.stderr, "--backend x11: %r" % (forced,))
    print("  --backend x11: status 5, %r" % forced.stderr.strip())
    ctx.env.pop("WAYLAND_DISPLAY")
    run, _ = ctx.shown([(100, 100, 80, 80, "00ff00")], saved=(500, 400))
    ctx.move(140, 140)
    wait_until(lambda: (0, 255, 0) in run.samples(), 10, what="a sample without $WAYLAND_DISPLAY")


def scenario_sway(ctx):
    """A wlroots desktop's portal gives no pointer position: the label
    refuses with a message that says what is missing, status 7."""
    ctx.open_desktop(kind="sway", remote=False)
    result = subprocess.run(
        ["bash", DESKTOP_SCRIPT, "run", ctx.desktop.state_path, "--", ctx.args.tintora],
        capture_output=True,
        text=True,
        timeout=60,
    )
    check(
        result.returncode == EXIT_NO_CURSOR_METADATA and "sway" in result.stderr,
        "on sway: status %d, %r" % (result.returncode, result.stderr),
    )
    print("  status 7: %r" % result.stderr.strip())


def scenario_kde(ctx):
    """KDE Plasma's KWin and xdg-desktop-portal-kde: the question answered,
    every name on a patch (fill, frame, text grey, texts), the token kept; a
    second start asks nothing."""
    patches = grid_patches(NAMED_COLOURS, top=160)
    ctx.open_desktop(kind="kde")
    answers = ctx.names(NAMED_COLOURS)
    run, info = ctx.shown(patches)
    for patch in patches:
        colour = patch[4]
        ctx.move(*centre(patch))
        ctx.verify_label(info, colour, answers[colour][0], answers[colour][1], 96, "kde-colour-%s" % colour)
    token = ctx.token()
    check(token, "no restore token kept: %r" % ctx.settings())
    run.stop()
    again = ctx.start("kde-again.log")
    again.window()
    ctx.move(*centre(patches[0]))
    wait_until(lambda: rgb_of(patches[0][4]) in again.samples(), 15, what="a sample with the token, no dialog")
    check(ctx.token() == token, "the token changed: %s, was %s" % (ctx.token(), token))


def scenario_kde_scaled(ctx):
    """KWin at scale 2: its screen cast in the monitor's pixels, Xwayland's
    root and the label in logical ones: the colours under the pointer, none
    sampled over the label."""
    colours = ["ff0000", "00ff00", "0000ff", "ffff00"]
    patches = grid_patches(colours, left=100, top=300, size=90, step=200)
    ctx.open_desktop(kind="kde", size="2560x1440", scale="2")
    run, info = ctx.shown(patches, saved=(500, 100))
    for patch in patches:
        ctx.move(*centre(patch))
        wait_until(lambda: run.samples()[-1:] == [rgb_of(patch[4])], 15, what="#%s sampled" % patch[4])
    count = len(run.samples())
    left, top, right, bottom = info["rect"]
    for x, y in ((left + 1, top + 1), (right - 2, bottom - 2), ((left + right) // 2, (top + bottom) // 2)):
        ctx.move(x, y)
    time.sleep(0.5)
    check(len(run.samples()) == count, "sampled over the label: %s" % run.samples()[count:])
    print("  %d colours at scale 2; the label at %s in desktop units" % (len(colours), info["rect"]))


SCENARIOS = {
    "startup": scenario_startup,
    "colours": scenario_colours,
    "scale": scenario_scale,
    "fractional": scenario_fractional,
    "sampling": scenario_sampling,
    "menu": scenario_menu,
    "tokens": scenario_tokens,
    "refused": scenario_refused,
    "stopped": scenario_stopped,
    "xwayland": scenario_xwayland,
    "sway": scenario_sway,
    "kde": scenario_kde,
    "kde_scaled": scenario_kde_scaled,
}


def main():
    arguments = {name: None for name in ("tintora", "namer", "oracle", "artifacts")}
    return run_scenarios(__doc__, SCENARIOS, arguments, Context)


if __name__ == "__main__":
    sys.exit(main())
