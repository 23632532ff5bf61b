/*
 * Implements the label's decisions that need no X call: reading the command line, judging the
 * environment and the server, choosing the sampling path, turning a verdict into a message and an
 * exit status, reading Xft.dpi from resource text, and testing a saved position against the
 * screen. Every function here works only on its arguments and touches no global state. In
 * x11_main.cpp the order is ParseOptions, VerdictFromEnvironment, then ScreencastPortalNeeded and
 * ChooseSamplingPath, and VerdictFromServer only for the X11 path. Any verdict other than Usable
 * is printed with VerdictMessage and returned through VerdictExitStatus.
 */
#include "x11_rules.h"

#include <cstring>

namespace tintora {

Options ParseOptions(int argc, const char* const* argv, const char* debugVariable) {
  Options options;
  // Any non-empty value other than "0" turns debugging on, so "false" or "no" also do; nothing on
  // the command line can turn it off again.
  options.debug =
      debugVariable != nullptr && debugVariable[0] != '\0' && std::strcmp(debugVariable, "0") != 0;
  // Parsing stops at the first error, with error set and the fields read so far kept; a repeated
  // --display or --backend lets the later one win.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      options.version = true;
    } else if (std::strcmp(arg, "--debug") == 0) {
      options.debug = true;
    } else if (std::strcmp(arg, "--display") == 0) {
      // "--display" as the last argument, or followed by an empty one, is an error; "--display="
      // with nothing after it fails the next test and ends as an unknown argument.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        options.error = "--display needs a display name";
        return options;
      }
      options.display = argv[++i];
    } else if (std::strncmp(arg, "--display=", 10) == 0 && arg[10] != '\0') {
      options.display = arg + 10;
    } else if (std::strcmp(arg, "--backend") == 0 || std::strncmp(arg, "--backend=", 10) == 0) {
      // arg[9] is '=' only in the "--backend=" form (value at arg + 10); for a bare "--backend" it
      // is the terminator. A bare "--backend" at the end takes "" and reports it in empty quotes.
      const char* value = arg[9] == '=' ? arg + 10 : (i + 1 < argc ? argv[++i] : "");
      if (std::strcmp(value, "x11") == 0) {
        options.backend = SamplingBackend::X11;
      } else if (std::strcmp(value, "wayland") == 0) {
        options.backend = SamplingBackend::Wayland;
      } else if (std::strcmp(value, "auto") == 0) {
        options.backend = SamplingBackend::Auto;
      } else {
        options.error = std::string("--backend takes x11, wayland or auto, not \"") + value + "\"";
        return options;
      }
    } else {
      options.error = std::string("unknown argument ") + arg;
      return options;
    }
  }
  return options;
}

DisplayVerdict VerdictFromEnvironment(const char* display, const char* waylandDisplay) {
  // A non-empty DISPLAY is Usable even when WAYLAND_DISPLAY is set too; Xwayland is detected later
  // from the server itself.
  if (display != nullptr && display[0] != '\0') return DisplayVerdict::Usable;
  if (waylandDisplay != nullptr && waylandDisplay[0] != '\0') return DisplayVerdict::WaylandOnly;
  return DisplayVerdict::NoDisplay;
}

// A case-sensitive prefix test, so "XWAYLAND0" and "XWAYLAND12" match but "xwayland0" does not.
bool IsXwaylandOutputName(const char* name) {
  return name != nullptr && std::strncmp(name, "XWAYLAND", 8) == 0;
}

bool IsXwaylandDeviceName(const char* name) {
  return name != nullptr && std::strncmp(name, "xwayland-", 9) == 0;
}

DisplayVerdict VerdictFromServer(bool xwayland, bool hasGenericEvents, bool hasXInput,
                                 int xinputMajor) {
  // Checked first, so under an Xwayland that also lacks XInput 2 the exit status is kExitXwayland,
  // not kExitNoXInput2.
  if (xwayland) return DisplayVerdict::Xwayland;
  // For example, a server with XInput 1.5 reports major 1 and gets NoXInput2.
  if (!hasGenericEvents || !hasXInput || xinputMajor < 2) return DisplayVerdict::NoXInput2;
  return DisplayVerdict::Usable;
}

bool ScreencastPortalNeeded(SamplingBackend requested, bool waylandSession, bool xwayland) {
  switch (requested) {
    case SamplingBackend::X11:
      return false;
    case SamplingBackend::Wayland:
      return true;
    case SamplingBackend::Auto:
      break;
  }
  // Auto asks the portal when WAYLAND_DISPLAY is set or the server is Xwayland.
  return waylandSession || xwayland;
}

SamplingPath ChooseSamplingPath(SamplingBackend requested, bool waylandSession, bool xwayland,
                                bool portalGivesPointer) {
  if (!ScreencastPortalNeeded(requested, waylandSession, xwayland)) return SamplingPath::X11;
  if (portalGivesPointer) return SamplingPath::Wayland;
  // A real X server beside a stray $WAYLAND_DISPLAY serves the X11 path.
  if (requested == SamplingBackend::Auto && !xwayland) return SamplingPath::X11;
  return SamplingPath::Refused;
}

const char* VerdictMessage(DisplayVerdict verdict) {
  switch (verdict) {
    case DisplayVerdict::NoDisplay:
      return "tintora: cannot open an X display (is $DISPLAY set?); "
             "the label needs an X11 session to read the screen";
    case DisplayVerdict::WaylandOnly:
      return "tintora: this Wayland session has no Xwayland ($WAYLAND_DISPLAY is set, $DISPLAY "
             "is not); the label's window needs it, as GNOME and KDE Plasma provide it";
    case DisplayVerdict::Xwayland:
      return "tintora: the X server is Xwayland, where the windows of Wayland programs read as "
             "black and the pointer is not followed over them; the X11 path would name the wrong "
             "colours. Start it without --backend x11 to follow the desktop's screen cast";
    case DisplayVerdict::NoCursorMetadata:
      return "tintora: the desktop's screen-cast portal (xdg-desktop-portal) does not give the "
             "pointer's position beside the screen (cursor mode \"metadata\"), which the label "
             "needs on Wayland. GNOME and KDE Plasma give it; wlroots desktops such as sway do not";
    case DisplayVerdict::NoXInput2:
      return "tintora: the X server has no XInput 2.0 or later (or no Generic Event extension); "
             "without raw pointer events the label cannot follow the pointer";
    case DisplayVerdict::Usable:
      break;
  }
  // Usable gives an empty message; main prints a message only for other verdicts.
  return "";
}

int VerdictExitStatus(DisplayVerdict verdict) {
  switch (verdict) {
    case DisplayVerdict::NoDisplay:
    case DisplayVerdict::WaylandOnly:
      return kExitNoDisplay;
    case DisplayVerdict::Xwayland:
      return kExitXwayland;
    case DisplayVerdict::NoXInput2:
      return kExitNoXInput2;
    case DisplayVerdict::NoCursorMetadata:
      return kExitNoCursorMetadata;
    case DisplayVerdict::Usable:
      break;
  }
  return kExitOk;
}

std::optional<unsigned> XftDpiFromResources(const std::string& resources) {
  std::optional<unsigned> dpi;
  std::size_t start = 0;
  while (start < resources.size()) {
    std::size_t end = resources.find('\n', start);
    if (end == std::string::npos) end = resources.size();
    const std::string line = resources.substr(start, end - start);
    start = end + 1;
    static const char kKey[] = "Xft.dpi:";
    // The key must start the line exactly, with no leading blanks, and is case-sensitive.
    if (line.compare(0, sizeof kKey - 1, kKey) != 0) continue;
    std::size_t i = sizeof kKey - 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    unsigned value = 0;
    std::size_t digits = 0;
    // At most 6 digits are read; a 7th is left unread, so the line fails the end-of-line test
    // below and clears dpi.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 6; ++i, ++digits) {
      value = value * 10 + static_cast<unsigned>(line[i] - '0');
    }
    // The fraction is skipped unread: "Xft.dpi: 96.5" gives 96.
    if (i < line.size() && line[i] == '.') {
      ++i;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // A later line overrides an earlier one, a malformed one counts as none.
    if (digits > 0 && i == line.size() && value > 0) {
      // For example, "Xft.dpi:\t144\r" gives 144, while "Xft.dpi: 0" or "Xft.dpi: 96dpi" clears an
      // earlier value.
      dpi = value;
    } else {
      dpi.reset();
    }
  }
  return dpi;
}

bool SavedPositionVisible(std::int32_t x, std::int32_t y, int width, int height,
                          const Rect& screen) {
  // Summed in 64 bits, so an x near INT32_MAX plus the width cannot overflow. With a screen of
  // left 0, x = -100 and width 100 give right 0, which is not greater than 0, so the label counts
  // as hidden.
  const std::int64_t right = static_cast<std::int64_t>(x) + width;
  const std::int64_t bottom = static_cast<std::int64_t>(y) + height;
  return x < screen.right && y < screen.bottom && right > screen.left && bottom > screen.top;
}

}  // namespace tintora
