// Decisions of the Linux label that need no X call: the command line, how it
// follows the pointer (X11 or a Wayland desktop's screen cast) and why it
// cannot run somewhere, the scale from the X resources, whether a saved
// position can be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "geometry.h"

namespace tintora {

// Exit statuses of the X11 label.
constexpr int kExitOk = 0;           // Exit, window close, SIGTERM, SIGHUP, SIGINT
constexpr int kExitFailure = 1;      // the window, fonts or GTK could not be set up
constexpr int kExitUsage = 2;        // unknown option
constexpr int kExitNoDisplay = 3;    // no X display to open (e.g. Wayland without Xwayland)
constexpr int kExitNoXInput2 = 4;    // the server has no XInput 2.0 or later
constexpr int kExitXwayland = 5;     // Xwayland: the screen of Wayland windows cannot be read
constexpr int kExitDisplayLost = 6;  // the connection to the X server was lost
constexpr int kExitNoCursorMetadata =
    7;                                  // Wayland: the screen-cast portal gives no pointer position
constexpr int kExitSharingRefused = 8;  // Wayland: the user refused to share the screen
constexpr int kExitSharingStopped = 9;  // Wayland: the desktop stopped the screen cast

// How the label follows the pointer and reads the screen: the X server's raw
// events and screen (X11), or a Wayland desktop's screen cast with the
// pointer's position beside the frames (the window stays an X11 window,
// through Xwayland). Auto picks by the session.
enum class SamplingBackend { Auto, X11, Wayland };

struct Options {
  bool help = false;
  bool version = false;
  bool debug = false;
  std::string display;                              // --display NAME; empty: $DISPLAY
  SamplingBackend backend = SamplingBackend::Auto;  // --backend x11|wayland|auto
  std::string error;  // non-empty: the command line was not understood
};

// --help/-h, --version, --debug, --display NAME (or --display=NAME),
// --backend x11|wayland|auto (or --backend=...). A debug value of TINTORA_DEBUG other than "", "0"
// turns the debug lines on as --debug does.
Options ParseOptions(int argc, const char* const* argv, const char* debugVariable);

// Why the label cannot sample continuously, before anything is opened.
enum class DisplayVerdict { Usable, NoDisplay, WaylandOnly, Xwayland, NoXInput2, NoCursorMetadata };

// From the environment: no DISPLAY (and no --display) is NoDisplay, or
// WaylandOnly when WAYLAND_DISPLAY is set.
DisplayVerdict VerdictFromEnvironment(const char* display, const char* waylandDisplay);

// Xwayland shows itself by its XWAYLAND extension (from Xwayland 23 on), and
// in every version by the names it gives its RandR outputs ("XWAYLAND0") and
// its input devices ("xwayland-pointer:13"). Either name suffices.
bool IsXwaylandOutputName(const char* name);
bool IsXwaylandDeviceName(const char* name);

// For the X11 path, from the opened server: under Xwayland the windows of
// Wayland programs read as black and the pointer is not followed over them;
// XInput below 2.0 has no raw events, and without the Generic Event
// extension none can be delivered.
DisplayVerdict VerdictFromServer(bool xwayland, bool hasGenericEvents, bool hasXInput,
                                 int xinputMajor);

// The path the label takes. Asked for, it is taken; by itself the label
// takes the Wayland path in a Wayland session ($WAYLAND_DISPLAY set, or the
// X server is Xwayland) and the X11 path elsewhere. The Wayland path needs a
// screen-cast portal that gives the pointer's position: without one the
// label falls back to X11 where the X server is a real one, and refuses
// (NoCursorMetadata) under Xwayland or when Wayland was asked for.
enum class SamplingPath { X11, Wayland, Refused };
// Whether the portal must be asked at all (a round trip to the desktop).
bool ScreencastPortalNeeded(SamplingBackend requested, bool waylandSession, bool xwayland);
SamplingPath ChooseSamplingPath(SamplingBackend requested, bool waylandSession, bool xwayland,
                                bool portalGivesPointer);

// The message on stderr and the exit status for a verdict other than Usable.
const char* VerdictMessage(DisplayVerdict verdict);
int VerdictExitStatus(DisplayVerdict verdict);

// Xft.dpi from the text of the root window's RESOURCE_MANAGER property, as
// GTK and Qt read it: the last "Xft.dpi:" line, a positive number (possibly
// with a fraction, which is truncated). Nothing when absent or malformed.
std::optional<unsigned> XftDpiFromResources(const std::string& resources);

// A saved top-left corner is used only when the label placed there would
// show at least partly on the screen; a screen that shrank or a monitor that
// went away would otherwise hide it.
bool SavedPositionVisible(std::int32_t x, std::int32_t y, int width, int height,
                          const Rect& screen);

}  // namespace tintora
