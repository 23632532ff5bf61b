"""The line protocol of the Wayland test desktops' remotes (mutter_remote.py,
kwin_remote.py): one command a line on standard input, "ok [ANSWER]" or
"error TEXT" a line on standard output, "quit" to end. The commands every
remote has are served here; each remote adds its own."""

import sys

from gi.repository import GLib


def common_commands(remote):
    """move X Y; sweep X Y COUNT RATE [DX]; button NAME press|release;
    key NAME press|release; grab FILE."""

    def move(words):
        remote.move(float(words[1]), float(words[2]))

    def sweep(words):
        dx = float(words[5]) if len(words) > 5 else 1
        return remote.sweep(float(words[1]), float(words[2]), int(words[3]), float(words[4]), dx)

    return {
        "move": move,
        "sweep": sweep,
        "button": lambda words: remote.button(words[1], words[2]),
        "key": lambda words: remote.key(words[1], words[2]),
        "grab": lambda words: remote.grab(words[1]),
    }


def serve(remote, own_commands):
    """Answers commands until "quit" or the end of input. A command's
    function takes the line's words and gives its answer (None: none)."""
    commands = dict(common_commands(remote), **own_commands)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            print("ok", flush=True)
            return
        try:
            if words[0] not in commands:
                raise ValueError("unknown command " + words[0])
            answer = commands[words[0]](words) or ""
            print(("ok " + answer).strip(), flush=True)
        except (ValueError, IndexError, KeyError, RuntimeError, GLib.Error) as error:
            print("error %s" % error, flush=True)
