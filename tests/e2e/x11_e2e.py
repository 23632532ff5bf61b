#!/usr/bin/env python3
"""End-to-end scenarios of the native X11 label on a private Xvfb + openbox
desktop (scripts/x11-desktop.sh), with real pointer input (xdotool, through
XTEST, which the server turns into XInput 2 raw events), screenshots, OCR,
the settings files and the exit status.

  x11_e2e.py --scenario NAME --tintora PROGRAM --namer tintora-name
             --oracle x11_paint_oracle --session STATE --artifacts DIR

Each scenario runs the label with a configuration directory of its own and
always ends it. Exit code 0 pass, 1 fail, 77 skipped.
"""

import os
import re
import signal
import subprocess
import sys
import time

from e2e_lib import Screen, burst_words, check, ocr_words, read_counts, run_scenarios, wait_idle, wait_until
from label_checks import FIRST_NAME, NAMED_COLOURS, PARK, about_title, centre, grid_patches
from linux_label import LABEL_LINE, REPO, LinuxLabelContext, choose, menu_window, open_menu, read_state

DESKTOP_SCRIPT = os.path.join(REPO, "scripts", "x11-desktop.sh")


class PrivateDesktop:
    """A display of a scenario's own (scripts/x11-desktop.sh start STATE
    OPTION...), stopped with the scenario: what its server leaves behind goes
    with it, also when the scenario has killed the server."""

    def __init__(self, artifacts, name, *options):
        self.state_path = os.path.join(artifacts, name, "state")
        started = subprocess.run(
            ["bash", DESKTOP_SCRIPT, "start", self.state_path, *options], capture_output=True, text=True, timeout=60
        )
        check(started.returncode == 0, "the private display %s did not start: %s" % (name, started.stderr.strip()))
        self.state = read_state(self.state_path)
        self.display = self.state["DISPLAY"]

    def kill_server(self):
        os.kill(int(self.state["XVFB_PID"]), signal.SIGKILL)

    def stop(self):
        subprocess.run(["bash", DESKTOP_SCRIPT, "stop", self.state_path], capture_output=True, timeout=60)


class Context(LinuxLabelContext):
    def __init__(self, args, name):
        self.state = read_state(args.session)
        super().__init__(args, name, self.state["DISPLAY"])
        self.env.pop("WAYLAND_DISPLAY", None)
        self.screen = Screen(self.display)
        self.helpers = []
        self.desktops = []
        self.set_dpi(96)

    # -- the desktop ------------------------------------------------------

    def paint(self, patches, background="808080"):
        """Colour patches on the root window, under every window."""
        path = os.path.join(self.artifacts, "%s-desktop.ppm" % self.name)
        args = ["convert", "-size", "1024x768", "xc:#" + background]
        for x, y, w, h, colour in patches:
            args += ["-fill", "#" + colour, "-draw", "rectangle %d,%d %d,%d" % (x, y, x + w - 1, y + h - 1)]
        subprocess.run(args + [path], check=True, timeout=60)
        self.x("display", "-window", "root", path, check_rc=False)

    def move(self, x, y):
        """Puts the pointer at (x, y) with raw motion: an absolute move (a
        warp, which makes no raw event), then one pixel there and back."""
        there_and_back = ["mousemove_relative", "--", "1", "0", "mousemove_relative", "--", "-1", "0"]
        self.x("xdotool", "mousemove", str(x), str(y), *there_and_back)

    def xdotool(self, *words):
        self.x("xdotool", *[str(w) for w in words])

    def grab(self, left, top, width, height):
        return self.screen.grab(left, top, width, height)

    def click(self, x, y, button):
        self.xdotool("mousemove", x, y, "click", button)

    def key(self, name):
        self.xdotool("key", name)

    def drag(self, info, dx, dy):
        left, top = info["rect"][:2]
        # A window just mapped may not be fully managed yet.
        time.sleep(0.3)
        self.xdotool("mousemove", left + 10, top + 6, "mousedown", "1")
        steps = 6
        for i in range(steps):
            self.xdotool("mousemove_relative", "--", dx // steps, dy // steps, "sleep", "0.05")
        self.xdotool("mouseup", "1")
        target = (left + (dx // steps) * steps, top + (dy // steps) * steps)
        return wait_until(
            lambda: (lambda w: w if w and w["rect"][:2] == target else None)(self.label_window()),
            10,
            what="the label to follow the drag to %s" % (target,),
        )

    def private_desktop(self, name, *options):
        desktop = PrivateDesktop(self.artifacts, name, *options)
        self.desktops.append(desktop)
        return desktop

    def finish(self):
        super().finish()
        for process in self.helpers:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        for desktop in self.desktops:
            desktop.stop()
        self.set_dpi(96)


# ==========================================================================
# Scenarios


def scenario_startup(ctx):
    """First paint "Mossvane" on black; managed, undecorated, on top, out of
    the taskbar and pager; the Windows label's size."""
    ctx.paint([])
    ctx.xdotool("mousemove", *PARK)
    run = ctx.start("startup.log")
    info = run.window()
    props = ctx.x("xprop", "-id", info["id"]).stdout
    for needle in (
        'WM_CLASS(STRING) = "tintora", "Tintora"',
        "_NET_WM_WINDOW_TYPE_UTILITY",
        "_NET_WM_STATE_ABOVE",
        "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_SKIP_PAGER",
        'WM_NAME(STRING) = "Tintora"',
        '_NET_WM_NAME(UTF8_STRING) = "Tintora"',
        "WM_DELETE_WINDOW",
    ):
        check(needle in props, "the label's properties lack %s:\n%s" % (needle, props))
    check(re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0", props), "no decorations asked for")
    # openbox manages it: the client sits in a frame of the window manager.
    tree = ctx.x("xwininfo", "-id", info["id"], "-tree").stdout
    check(
        "Parent window id: 0x" in tree and "(the root window)" not in tree.split("Parent window id:")[1].split("\n")[0],
        "the label is not managed by the window manager",
    )
    ctx.verify_label(info, "000000", FIRST_NAME, "", 96, "x11-startup")
    check(run.samples() == [], "colours were sampled before any movement: %s" % run.samples())


def scenario_colours(ctx):
    """Every name on a patch: fill, frame, grey, texts and the debug lines,
    against tintora-name's answers, as on Windows."""
    patches = grid_patches(NAMED_COLOURS, top=160)
    ctx.paint(patches)
    answers = ctx.names(NAMED_COLOURS)
    ctx.write_settings("[Label]\nX=40\nY=40\n")
    ctx.xdotool("mousemove", *PARK)
    run = ctx.start("colours.log")
    info = run.window()
    check(info["rect"][:2] == (40, 40), "started at %s, saved 40,40" % (info["rect"][:2],))
    for patch in patches:
        colour = patch[4]
        name, qualifier, j, c, h = answers[colour]
        ctx.move(*centre(patch))
        ctx.verify_label(info, colour, name, qualifier, 96, "x11-colour-%s" % colour)
        if colour != "000000":
            check(
                (int(j), int(c), int(h)) in run.appearances(),
                "no line 'j: %d c: %d h: %d' for #%s" % (int(j), int(c), int(h), colour),
            )
    samples = run.samples()
    check(len(samples) == len(set(samples)), "a colour was computed twice: %s" % samples)


def scenario_scale(ctx):
    """Xft.dpi 144: every size one and a half times, qualifiers read by OCR;
    a change of Xft.dpi while running resizes the label."""
    colours = ["00ffff", "ff0000", "ffffff", "808000", "64646e"]
    patches = grid_patches(colours, top=400, step=120)
    ctx.paint(patches)
    answers = ctx.names(colours)
    ctx.set_dpi(144)
    ctx.write_settings("[Label]\nX=60\nY=60\n")
    ctx.xdotool("mousemove", *PARK)
    run = ctx.start("scale.log")
    info = run.window()
    ctx.verify_label(info, "000000", FIRST_NAME, "", 144, "x11-scale-startup-144")
    for patch in patches:
        colour = patch[4]
        ctx.move(*centre(patch))
        ctx.verify_label(info, colour, answers[colour][0], answers[colour][1], 144, "x11-colour-%s-144" % colour)
    ctx.set_dpi(96)
    info = wait_until(
        lambda: (lambda w: w if w and w["rect"][2] - w["rect"][0] == 126 else None)(ctx.label_window()),
        10,
        what="the label to take its 96-DPI size",
    )
    ctx.verify_label(info, colours[-1], answers[colours[-1]][0], answers[colours[-1]][1], 96, "x11-scale-back-96")


def scenario_sampling(ctx):
    """The left button held pauses, its release samples at once; nothing is
    sampled over the label; the other buttons sample."""
    red, green, blue = "ff0000", "00ff00", "0000ff"
    patches = [(300, 300, 80, 80, red), (420, 300, 80, 80, green), (540, 300, 80, 80, blue)]
    ctx.paint(patches)
    ctx.write_settings("[Label]\nX=300\nY=60\n")
    ctx.xdotool("mousemove", *PARK)
    run = ctx.start("sampling.log")
    info = run.window()
    ctx.move(*centre(patches[0]))
    wait_until(lambda: run.samples() == [(255, 0, 0)], 10, what="the red sample")
    # Over the label nothing is sampled: the label keeps red.
    left, top, right, bottom = info["rect"]
    ctx.move(left + 3, top + 3)
    ctx.move(right - 2, bottom - 2)
    time.sleep(0.4)
    check(run.samples() == [(255, 0, 0)], "the pointer over the label sampled: %s" % run.samples())
    ctx.wait_fill(info, (255, 0, 0))
    # With the left button held nothing is sampled; the release samples.
    ctx.move(*centre(patches[0]))
    ctx.xdotool("mousedown", "1")
    ctx.move(*centre(patches[1]))
    ctx.move(*centre(patches[2]))
    time.sleep(0.4)
    check(run.samples() == [(255, 0, 0)], "sampled while the left button was held: %s" % run.samples())
    ctx.xdotool("mouseup", "1")
    wait_until(lambda: run.samples() == [(255, 0, 0), (0, 0, 255)], 10, what="the release to sample blue")
    ctx.wait_fill(info, (0, 0, 255))
    # Another button's click without movement samples too (a changed screen
    # shows). Button 8 ("back"): openbox gives the desktop's own buttons menus.
    ctx.paint([(300, 300, 80, 80, red), (420, 300, 80, 80, green), (540, 300, 80, 80, green)])
    ctx.xdotool("click", "8")
    wait_until(lambda: run.samples()[-1:] == [(0, 255, 0)], 10, what="a click of button 8 to sample green")


def scenario_above(ctx):
    """A window raised over the label leaves the label on top."""
    ctx.paint([])
    ctx.write_settings("[Label]\nX=200\nY=200\n")
    run = ctx.start("above.log")
    info = run.window()
    cover = os.path.join(ctx.artifacts, "cover.ppm")
    subprocess.run(["convert", "-size", "300x200", "xc:#ff00ff", cover], check=True, timeout=60)
    viewer = subprocess.Popen(
        ["display", "-geometry", "+150+150", "-title", "E2E Cover", cover],
        env=ctx.env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    ctx.helpers.append(viewer)
    wid = wait_until(
        lambda: ctx.x("xdotool", "search", "--name", "E2E Cover", check_rc=False).stdout.split(),
        15,
        what="the cover window",
    )[0]
    ctx.xdotool("windowactivate", "--sync", wid)
    ctx.xdotool("windowraise", wid)
    time.sleep(0.5)
    covered = ctx.grab(150, 150, 20, 20).pixel(160, 160)
    check(covered != (128, 128, 128), "the cover window is not on the screen")
    shot = ctx.grab_label(info)
    ctx.save(ctx.grab(100, 100, 420, 320), "x11-above")
    check(
        shot.pixel(info["rect"][0] + 1, info["rect"][1] + 1) == (0, 0, 0),
        "the raised window covers the label (it shows %s)" % (shot.pixel(info["rect"][0] + 1, info["rect"][1] + 1),),
    )


def scenario_menu(ctx):
    """The menu at the click point; "Launch on startup" writes and removes
    the autostart entry, with the program's path quoted; the check mark
    follows; a start with the entry present shows it checked."""
    ctx.paint([])
    ctx.write_settings("[Label]\nX=300\nY=200\n")
    run = ctx.start("menu.log")
    info = run.window()
    at = (info["rect"][0] + 7, info["rect"][1] + 5)
    entry = os.path.join(ctx.config, "autostart", "tintora.desktop")
    unchecked = open_menu(ctx, at)
    ctx.save(unchecked["shot"], "x11-menu-unchecked")
    ctx.xdotool("key", "Escape")
    time.sleep(0.4)
    check(not os.path.exists(entry), "dismissing the menu wrote the autostart entry")
    choose(ctx, open_menu(ctx, at), "Launch on startup")
    wait_until(lambda: os.path.exists(entry), 10, what="the autostart entry")
    with open(entry) as handle:
        text = handle.read()
    exe = os.path.realpath(ctx.args.tintora)
    check(
        '\nExec="%s"\n' % exe.replace("\\", "\\\\\\\\").replace('"', '\\\\"') in text,
        "the entry's Exec is not the quoted program path %s:\n%s" % (exe, text),
    )
    checked = open_menu(ctx, at)
    ctx.save(checked["shot"], "x11-menu-checked")
    check(
        checked["dark"] > unchecked["dark"] + 4,
        "no check mark after enabling (dark pixels %d, before %d)" % (checked["dark"], unchecked["dark"]),
    )
    choose(ctx, checked, "Launch on startup")
    wait_until(lambda: not os.path.exists(entry), 10, what="the autostart entry to go")
    # Present at start-up: checked.
    choose(ctx, open_menu(ctx, at), "Exit")
    check(run.wait_exit() == 0, "exit status %s" % run.exit_code)
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    with open(entry, "w") as handle:
        handle.write("[Desktop Entry]\nType=Application\nName=Tintora\nExec=/elsewhere/tintora\n")
    run = ctx.start("menu-2.log")
    run.window()
    again = open_menu(ctx, at)
    check(again["dark"] > unchecked["dark"] + 4, "an existing entry is not shown checked")
    ctx.xdotool("key", "Escape")
    time.sleep(0.3)
    with open(entry) as handle:
        check("/elsewhere/tintora" in handle.read(), "the entry changed by itself")
    choose(ctx, open_menu(ctx, at), "Exit")
    check(run.wait_exit() == 0, "exit status %s" % run.exit_code)

    # The entry cannot be written (a file where its folder should be): the
    # check mark follows the choice all the same; a restart shows the truth.
    os.remove(entry)
    os.rmdir(os.path.dirname(entry))
    with open(os.path.dirname(entry), "w") as handle:
        handle.write("not a folder")
    run = ctx.start("menu-3.log")
    run.window()
    choose(ctx, open_menu(ctx, at), "Launch on startup")
    time.sleep(0.5)
    stuck = open_menu(ctx, at)
    check(stuck["dark"] > unchecked["dark"] + 4, "after a failed write the check mark does not follow the choice")
    choose(ctx, stuck, "Exit")
    check(run.wait_exit() == 0, "exit status %s" % run.exit_code)
    run = ctx.start("menu-4.log")
    run.window()
    after = open_menu(ctx, at)
    check(after["dark"] <= unchecked["dark"] + 4, "after a restart the check mark shows an entry that is not there")
    ctx.xdotool("key", "Escape")


def scenario_about(ctx):
    """The About box with its five lines; the label samples on while it is open."""
    ctx.paint([(600, 500, 60, 60, "00ff00")])
    ctx.write_settings("[Label]\nX=100\nY=100\n")
    run = ctx.start("about.log")
    info = run.window()
    choose(ctx, open_menu(ctx, (info["rect"][0] + 7, info["rect"][1] + 5)), "About")
    wid = wait_until(
        lambda: ctx.x("xdotool", "search", "--name", "^About$", check_rc=False).stdout.split(), 10, what="the About box"
    )[-1]
    geometry = ctx.x("xwininfo", "-id", wid).stdout
    x, y, w, h = (
        int(re.search(field + r":\s+(-?\d+)", geometry).group(1))
        for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    )
    time.sleep(0.3)
    shot = ctx.grab(x, y, w, h)
    ctx.save(shot, "x11-about")
    words = " ".join(word["text"] for word in ocr_words(shot))
    version = subprocess.run(
        [ctx.args.tintora, "--version"], capture_output=True, text=True, timeout=30
    ).stdout.split()[-1]
    for expected in (about_title(version), "MossVane", "support@mossvane.example", "OK"):
        check(expected in words, "the About box reads %r, without %r" % (words, expected))
    ctx.move(630, 530)
    wait_until(lambda: (0, 255, 0) in run.samples(), 10, what="a sample while the About box is open")
    ctx.xdotool("windowactivate", "--sync", wid, "key", "Escape")
    wait_until(
        lambda: not ctx.x("xdotool", "search", "--name", "^About$", check_rc=False).stdout.split(),
        10,
        what="Escape to close the About box",
    )
    check(run.process.poll() is None, "closing the About box ended the label")


def scenario_exit(ctx):
    """Dragged, then Exit: status 0, the position saved, restored next time."""
    ctx.paint([])
    ctx.write_settings("[Label]\nX=100\nY=100\n")
    run = ctx.start("exit.log")
    info = run.window()
    samples = len(run.samples())
    moved = ctx.drag(info, 300, 240)
    check(len(run.samples()) == samples, "the drag sampled: %s" % run.samples()[samples:])
    choose(ctx, open_menu(ctx, (moved["rect"][0] + 7, moved["rect"][1] + 5)), "Exit")
    check(run.wait_exit() == 0, "exit status %s" % run.exit_code)
    check(
        ctx.saved_position() == moved["rect"][:2],
        "saved %s, the label was at %s" % (ctx.saved_position(), moved["rect"][:2]),
    )
    run = ctx.start("exit-restart.log")
    check(run.window()["rect"][:2] == moved["rect"][:2], "restarted elsewhere than saved")
    print("  dragged to %s, saved and restored" % (moved["rect"][:2],))


def scenario_restore(ctx):
    """Saved positions: negative ones restore; a half-written, malformed or
    wholly off-screen one is ignored (the window manager places the label)
    and rewritten whole at the end."""
    ctx.paint([])
    run = ctx.start("restore-default.log")
    default = run.window()["rect"][:2]
    run.stop()
    for text, expected in (
        ("[Label]\nX=-40\nY=-6\n", (-40, -6)),
        ("[Label]\nX=412\nY=333\n", (412, 333)),
        ("[Label]\nX=412\n", default),
        ("[Label]\nX=4x2\nY=3\n", default),
        ("\x00\xff garbage", default),
        ("[Label]\nX=5000\nY=5000\n", default),
    ):
        ctx.write_settings(text)
        run = ctx.start("restore.log")
        at = run.window()["rect"][:2]
        check(at == expected, "with %r the label started at %s, expected %s" % (text, at, expected))
        run.process.send_signal(signal.SIGTERM)
        check(run.wait_exit() == 0, "exit status %s" % run.exit_code)
        check(ctx.saved_position() == at, "with %r saved %r at the end" % (text, ctx.settings()))
        print("  %r: started at %s, saved whole" % (text, at))


def scenario_close(ctx):
    """The window manager's close (Alt+F4 in openbox) ends like Exit."""
    ctx.paint([])
    ctx.write_settings("[Label]\nX=222\nY=111\n")
    run = ctx.start("close.log")
    info = run.window()
    check(info["rect"][:2] == (222, 111), "started at %s" % (info["rect"][:2],))
    ctx.xdotool("mousemove", info["rect"][0] + 5, info["rect"][1] + 5, "click", "1", "sleep", "0.3")
    ctx.xdotool("key", "alt+F4")
    check(run.wait_exit() == 0, "exit status %s after the close" % run.exit_code)
    check(ctx.saved_position() == (222, 111), "saved %s" % (ctx.saved_position(),))


def scenario_signals(ctx):
    """SIGTERM and SIGHUP (a session ending) save the dragged position and
    end with status 0; the next start restores it."""
    ctx.paint([])
    for number, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGHUP, "SIGHUP")):
        ctx.write_settings("[Label]\nX=100\nY=100\n")
        run = ctx.start("signal-%s.log" % name)
        moved = ctx.drag(run.window(), 180 if number == signal.SIGTERM else 240, 120)
        run.process.send_signal(number)
        check(run.wait_exit() == 0, "exit status %s after %s" % (run.exit_code, name))
        check(
            ctx.saved_position() == moved["rect"][:2],
            "after %s saved %s, the label was at %s" % (name, ctx.saved_position(), moved["rect"][:2]),
        )
        again = ctx.start("signal-%s-restart.log" % name)
        check(again.window()["rect"][:2] == moved["rect"][:2], "after %s restarted elsewhere" % name)
        again.stop()
        print("  %s: saved %s, restored" % (name, moved["rect"][:2]))


def scenario_display_lost(ctx):
    """The X server goes away: the last position is saved, status 6."""
    own = ctx.private_desktop("lost-session")
    sub = Context.__new__(Context)
    sub.__dict__.update(ctx.__dict__)
    sub.display = own.display
    sub.env = dict(ctx.env, DISPLAY=own.display)
    sub.screen = Screen(own.display)
    sub.runs = []
    ctx.write_settings("[Label]\nX=100\nY=100\n")
    run = sub.start("display-lost.log")
    ctx.runs.append(run)
    moved = sub.drag(run.window(), 120, 60)
    # The label learns where it is from the window manager's notices: the
    # server must not go before the last one has reached it (seen once on a
    # loaded machine: the position before the drag saved).
    time.sleep(1)
    own.kill_server()
    check(run.wait_exit() == 6, "exit status %s after the server went away" % run.exit_code)
    check(
        ctx.saved_position() == moved["rect"][:2],
        "saved %s, the label was at %s" % (ctx.saved_position(), moved["rect"][:2]),
    )
    print("  server killed: status 6, position %s saved" % (moved["rect"][:2],))


def scenario_refusal(ctx):
    """Where the screen cannot be sampled: a clear message and a status of
    its own, never a label that names nothing."""
    env = dict(ctx.env)
    env.pop("DISPLAY")
    cases = [
        ("no display", dict(env), 3, "cannot open an X display"),
        ("Wayland only", dict(env, WAYLAND_DISPLAY="wayland-0"), 3, "Wayland session"),
        ("unreachable display", dict(ctx.env, DISPLAY=":149.7"), 3, "cannot open the X display"),
    ]
    for what, case_env, status, message in cases:
        result = subprocess.run([ctx.args.tintora], env=case_env, capture_output=True, text=True, timeout=30)
        check(
            result.returncode == status and message in result.stderr,
            "%s: status %d, stderr %r" % (what, result.returncode, result.stderr),
        )
        print("  %s: status %d, %r" % (what, status, result.stderr.strip()))
    # A server without the Generic Event extension delivers no raw events.
    bare = ctx.private_desktop("refusal-session", "--no-wm", "-extension", "Generic Event Extension")
    result = subprocess.run(
        [ctx.args.tintora], env=dict(ctx.env, DISPLAY=bare.display), capture_output=True, text=True, timeout=30
    )
    check(
        result.returncode == 4 and "XInput 2.0" in result.stderr,
        "without raw events: status %d, stderr %r" % (result.returncode, result.stderr),
    )
    print("  no raw events: status 4, %r" % result.stderr.strip())
    quiet = subprocess.run([ctx.args.tintora, "--version"], capture_output=True, text=True, timeout=30)
    check(quiet.returncode == 0 and quiet.stdout.startswith("tintora ") and not quiet.stderr, "--version")


def scenario_second_start(ctx):
    """A second start while the label runs (the startup entry and a start
    by hand) ends at once with status 0 and a note; no second label shows,
    and the first one goes on sampling and saves its own position."""
    red, green = "ff0000", "00ff00"
    patches = [(300, 300, 80, 80, red), (420, 300, 80, 80, green)]
    ctx.paint(patches)
    ctx.write_settings("[Label]\nX=200\nY=100\n")
    ctx.xdotool("mousemove", *PARK)
    first = ctx.start("second-start-first.log")
    info = first.window()
    ctx.move(*centre(patches[0]))
    ctx.wait_fill(info, (255, 0, 0))
    began = time.monotonic()
    second = ctx.start("second-start-second.log")
    check(second.wait_exit(10) == 0, "the second start ended with status %s" % second.exit_code)
    took = time.monotonic() - began
    check("already running" in second.log_text(), "the second start said %r" % second.log_text())
    tree = ctx.x("xwininfo", "-root", "-tree").stdout
    labels = [line for line in tree.splitlines() if LABEL_LINE.match(line)]
    check(len(labels) == 1, "%d label windows: %s" % (len(labels), labels))
    ctx.move(*centre(patches[1]))
    ctx.wait_fill(info, (0, 255, 0))
    moved = ctx.drag(info, 260, 180)
    first.process.send_signal(signal.SIGTERM)
    check(first.wait_exit() == 0, "the first label's exit status %s" % first.exit_code)
    check(ctx.saved_position() == moved["rect"][:2], "saved %s" % (ctx.saved_position(),))
    print("  second start ended after %.2f s; the first went on sampling and saved its place" % took)


def scenario_unwritable(ctx):
    """A save that cannot be written (the file size limited to nothing, as a
    full disk would): the label still ends with status 0 after SIGTERM and
    after Exit, the old settings file is intact and nothing half-written is
    left beside it."""
    ctx.paint([])
    good = "[Label]\nX=200\nY=100\n"
    ctx.write_settings(good)
    folder = os.path.join(ctx.config, "tintora")
    no_room = ["prlimit", "--fsize=0:0", "--"]
    for how in ("SIGTERM", "Exit"):
        run = ctx.start("unwritable-%s.log" % how, prefix=no_room)
        moved = ctx.drag(run.window(), 260, 200)
        if how == "SIGTERM":
            run.process.send_signal(signal.SIGTERM)
        else:
            choose(ctx, open_menu(ctx, (moved["rect"][0] + 7, moved["rect"][1] + 5)), "Exit")
        check(run.wait_exit() == 0, "exit status %s after %s with no room to save" % (run.exit_code, how))
        check(ctx.settings() == good, "after %s the settings file reads %r" % (how, ctx.settings()))
        check(os.listdir(folder) == ["tintora.conf"], "after %s the folder holds %s" % (how, os.listdir(folder)))
    print("  SIGTERM and Exit: status 0, the old file intact, nothing beside it")


def scenario_keep_up(ctx):
    """The slow-read build (--tintora tintora-slowread: every screen read 16 ms
    longer, as on a slow screen) under a burst of thousands of pointer reports
    a second, then a stop: it reads every report and samples far fewer times,
    shows the colour under the stopped pointer, is idle at once rather than
    working off old reports, and its menu opens; SIGTERM in the middle of a
    stream ends it while the reports still come. The bounds are generous: a
    label that sampled every report would be busy for most of a minute."""
    red, green, blue = "ff0000", "00ff00", "0000ff"
    # Side by side: every move one pixel there and back finds a new colour.
    patches = [(300, 300, 40, 80, red), (340, 300, 40, 80, green), (600, 300, 80, 80, blue)]
    ctx.paint(patches)
    ctx.write_settings("[Label]\nX=100\nY=100\n")
    counts = os.path.join(ctx.home, "read-counts")
    delay = {"TINTORA_SCREEN_READ_DELAY_MS": "16", "TINTORA_READ_COUNTS_FILE": counts}
    run = ctx.start("keep-up.log", debug=False, extra_env=delay)
    info = run.window()
    ctx.xdotool("mousemove", 339, 340)  # a warp: no report
    moves = 3000
    began = time.monotonic()
    ctx.xdotool(*burst_words(moves))
    burst = time.monotonic() - began
    ctx.move(*centre(patches[2]))  # the stop: one pixel there and back on blue
    stopped = time.monotonic()
    ctx.wait_fill(info, (0, 0, 255), timeout=5)
    shown = time.monotonic() - stopped
    # Its CPU time stops growing: nothing left to work off.
    busy = time.monotonic() - stopped + wait_idle(run.process.pid, timeout=5)
    at = (info["rect"][0] + 7, info["rect"][1] + 5)
    clicked = time.monotonic()
    ctx.xdotool("mousemove", at[0], at[1], "mousedown", "3", "mouseup", "3")
    wait_until(lambda: menu_window(ctx, at), 5, what="the menu at %s" % (at,))
    opened = time.monotonic() - clicked
    ctx.xdotool("key", "Escape")
    run.process.send_signal(signal.SIGTERM)
    check(run.wait_exit() == 0, "exit status %s" % run.exit_code)
    got = read_counts(counts)
    # The burst, the stop's two moves, the right button's press and release.
    sent = moves + 2 + 2
    check(got.get("reports_read") == sent, "%s reports read, %d sent" % (got.get("reports_read"), sent))
    check(got["screen_reads"] * 4 <= sent, "%d samples for %d reports" % (got["screen_reads"], sent))
    print(
        "  %d moves in %.2f s; blue %.2f s after the stop, idle within %.2f s of it; menu in %.2f s; "
        "%d reports read, %d samples" % (moves, burst, shown, busy, opened, got["reports_read"], got["screen_reads"])
    )
    # SIGTERM in the middle of a stream: the main loop has its turn between
    # bursts, so the label ends while the reports still come.
    run = ctx.start("keep-up-2.log", debug=False, extra_env={"TINTORA_SCREEN_READ_DELAY_MS": "16"})
    run.window()
    ctx.xdotool("mousemove", 339, 340)  # off the label: every burst ends in a slow read
    command, env = ctx.within(["xdotool"] + burst_words(moves * 5), {"DISPLAY": ctx.display})
    stream = subprocess.Popen(command, env=env)
    try:
        time.sleep(0.5)
        check(stream.poll() is None, "the stream ended within 0.5 s")
        ended = time.monotonic()
        run.process.send_signal(signal.SIGTERM)
        check(run.wait_exit() == 0, "exit status %s after SIGTERM during the stream" % run.exit_code)
        ended = time.monotonic() - ended
        check(stream.poll() is None, "the label ended only after the stream (%.2f s after SIGTERM)" % ended)
    finally:
        stream.kill()
        stream.wait()
    print("  SIGTERM during a stream: ended %.2f s later, the stream still going" % ended)


SCENARIOS = {
    "startup": scenario_startup,
    "colours": scenario_colours,
    "scale": scenario_scale,
    "sampling": scenario_sampling,
    "above": scenario_above,
    "menu": scenario_menu,
    "about": scenario_about,
    "exit": scenario_exit,
    "restore": scenario_restore,
    "close": scenario_close,
    "signals": scenario_signals,
    "display_lost": scenario_display_lost,
    "refusal": scenario_refusal,
    "second_start": scenario_second_start,
    "unwritable": scenario_unwritable,
    "keep_up": scenario_keep_up,
}


def main():
    arguments = {name: None for name in ("tintora", "namer", "oracle", "session", "artifacts")}
    return run_scenarios(__doc__, SCENARIOS, arguments, Context)


if __name__ == "__main__":
    sys.exit(main())
