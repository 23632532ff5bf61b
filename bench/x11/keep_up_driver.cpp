// Drives the label with a stream of XTEST moves, as a fast mouse would, and
// watches the screen for what the label shows (scripts/keep-up.sh):
//
//   x11_keep_up --rate R --seconds S --from X,Y --marker X,Y --label-pixel X,Y
//               [--click-after-ms T --click X,Y --menu-pixel X,Y] [--timeout S]
//
// The pointer is put at FROM (a warp, no raw event), then moved one pixel
// there and back, R moves a second for S seconds, paced to absolute
// deadlines. With --click, T ms into the stream it moves onto the label
// (CLICK), presses and releases the right button and moves back to FROM,
// and the stream goes on; meanwhile it watches MENU-PIXEL until it changes:
// the menu is on the screen. After the stream one move onto MARKER ends the
// motion; it prints "stopped" at once, then watches LABEL-PIXEL (the label's
// fill) until it shows the colour under MARKER.
//
// Output, one "key=value" a line: reports (raw pointer events sent: moves and
// button transitions), motion_s, rate, menu_ms, colour_ms (-1: not seen
// within --timeout seconds, default 120).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Spot {
  int x = -1;
  int y = -1;
};

struct Options {
  long rate = 1000;
  double seconds = 3.0;
  double clickAfterMs = -1.0;
  double timeout = 120.0;
  Spot from, marker, labelPixel, click, menuPixel;
};

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SleepUntil(double when) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(when);
  t.tv_nsec = static_cast<long>((when - static_cast<double>(t.tv_sec)) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
  }
}

bool ParseSpot(const char* text, Spot* spot) {
  return std::sscanf(text, "%d,%d", &spot->x, &spot->y) == 2 && spot->x >= 0 && spot->y >= 0;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    bool ok = true;
    if (name == "--rate") {
      o->rate = std::strtol(value, nullptr, 10);
      ok = o->rate > 0;
    } else if (name == "--seconds") {
      o->seconds = std::strtod(value, nullptr);
      ok = o->seconds > 0;
    } else if (name == "--click-after-ms") {
      o->clickAfterMs = std::strtod(value, nullptr);
      ok = o->clickAfterMs >= 0;
    } else if (name == "--timeout") {
      o->timeout = std::strtod(value, nullptr);
      ok = o->timeout > 0;
    } else if (name == "--from") {
      ok = ParseSpot(value, &o->from);
    } else if (name == "--marker") {
      ok = ParseSpot(value, &o->marker);
    } else if (name == "--label-pixel") {
      ok = ParseSpot(value, &o->labelPixel);
    } else if (name == "--click") {
      ok = ParseSpot(value, &o->click);
    } else if (name == "--menu-pixel") {
      ok = ParseSpot(value, &o->menuPixel);
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  const bool clicks = o->clickAfterMs >= 0;
  return o->from.x >= 0 && o->marker.x >= 0 && o->labelPixel.x >= 0 &&
         (!clicks || (o->click.x >= 0 && o->menuPixel.x >= 0));
}

// The colour of one pixel of the root window as 0xRRGGBB (a 24-bit
// TrueColor screen, as Xvfb's).
unsigned long PixelAt(Display* display, Spot at) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFFul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: x11_keep_up --rate R --seconds S --from X,Y --marker X,Y --label-pixel "
                 "X,Y [--click-after-ms T --click X,Y --menu-pixel X,Y] [--timeout S]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "x11_keep_up: no display with XTEST\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const bool clicks = o.clickAfterMs >= 0;
  const unsigned long markerColour = PixelAt(display, o.marker);
  const unsigned long menuBefore = clicks ? PixelAt(display, o.menuPixel) : 0;
  XWarpPointer(display, None, root, 0, 0, 0, 0, o.from.x, o.from.y);
  XSync(display, False);

  const long moves = static_cast<long>(static_cast<double>(o.rate) * o.seconds);
  const double interval = 1.0 / static_cast<double>(o.rate);
  long reports = 0;
  double clickedAt = -1.0;
  double menuMs = -1.0;
  double nextMenuLook = 0.0;
  const double start = Now();
  for (long i = 0; i < moves; ++i) {
    XTestFakeRelativeMotionEvent(display, (i % 2 == 0) ? 1 : -1, 0, CurrentTime);
    ++reports;
    if (clicks && clickedAt < 0 && (Now() - start) * 1000.0 >= o.clickAfterMs) {
      // Onto the label, a right click, and back: the stream goes on.
      XTestFakeMotionEvent(display, -1, o.click.x, o.click.y, CurrentTime);
      XTestFakeButtonEvent(display, 3, True, CurrentTime);
      XTestFakeButtonEvent(display, 3, False, CurrentTime);
      XTestFakeMotionEvent(display, -1, o.from.x + (i % 2 == 0 ? 1 : 0), o.from.y, CurrentTime);
      XSync(display, False);
      reports += 4;
      clickedAt = Now();
    }
    XFlush(display);
    const double now = Now();
    if (clickedAt >= 0 && menuMs < 0 && now >= nextMenuLook) {
      nextMenuLook = now + 0.002;
      if (PixelAt(display, o.menuPixel) != menuBefore) menuMs = (Now() - clickedAt) * 1000.0;
    }
    SleepUntil(start + static_cast<double>(i + 1) * interval);
  }
  const double motion = Now() - start;

  // The stop: one move onto the marker, then the label's fill is watched.
  XTestFakeMotionEvent(display, -1, o.marker.x, o.marker.y, CurrentTime);
  ++reports;
  XSync(display, False);
  const double stopped = Now();
  std::printf("stopped\n");
  std::fflush(stdout);
  double colourMs = -1.0;
  while (Now() - stopped < o.timeout) {
    if (PixelAt(display, o.labelPixel) == markerColour) {
      colourMs = (Now() - stopped) * 1000.0;
      break;
    }
    SleepUntil(Now() + 0.001);
  }
  // A menu that was still not seen when the motion stopped.
  while (clicks && menuMs < 0 && Now() - clickedAt < o.timeout) {
    if (PixelAt(display, o.menuPixel) != menuBefore) menuMs = (Now() - clickedAt) * 1000.0;
    SleepUntil(Now() + 0.002);
  }
  std::printf("reports=%ld\nmotion_s=%.3f\nrate=%.0f\nmenu_ms=%.1f\ncolour_ms=%.1f\n", reports,
              motion, static_cast<double>(moves) / motion, menuMs, colourMs);
  XCloseDisplay(display);
  return 0;
}
