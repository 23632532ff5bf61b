// The Wayland path of the label: the pointer and the pixels under it come
// from the desktop's screen cast instead of the X server, which (as
// Xwayland) sees neither over Wayland windows. The window, its paint, drag
// and menu stay the X11 ones.
#include "x11_label.h"  // first: Xlib defines None, Bool and Status as macros
#include "x11_settings.h"

#include <cstdio>

namespace tintora {

namespace {

// Wayland gives no program the buttons' state, and the desktop moves the
// label without telling it of the release: while the label is held, the
// label's place (asked afresh) and the pointer's tell when the hold is over.
std::uint16_t TransitionOfReport(X11Label* label, Point pointer) {
  if (label->core.samplingPaused == 0) return 0;
  const SavedPosition at = CurrentLabelPosition(*label, true);
  label->labelRect = Rect{at.x, at.y, at.x + label->surface.width, at.y + label->surface.height};
  return HeldLabelTransition(&label->hold, label->labelRect, pointer);
}

void OnStarted(void* context, const std::string& restoreToken) {
  auto* label = static_cast<X11Label*>(context);
  if (restoreToken.empty() || restoreToken == label->restoreToken) return;
  label->restoreToken = restoreToken;
  // At once, so that the next start needs no dialog however this one ends.
  SaveRestoreToken(restoreToken);
}

// One sighting is a burst of one report: its transitions, then the sample.
void OnPointerSeen(void* context, Point desktop) {
  auto* label = static_cast<X11Label*>(context);
  // What the X server has already sent happened before this report (the
  // label's own press among it): it comes first.
  while (!label->ending && XPending(label->display) > 0) {
    XEvent event;
    XNextEvent(label->display, &event);
    HandleLabelEvent(label, &event);
  }
  if (label->ending) return;
  ApplyPointerReport(&label->core, TransitionOfReport(label, desktop));
  if (!PointToSample(&label->core, label->labelRect, desktop)) return;
  const std::optional<ColorRef> sample = ColourUnderPointer(*label->screencast);
  if (sample && ApplySample(&label->core, *sample)) PaintLabel(label);
}

void OnEnded(void* context, ScreencastEnd why, const std::string& message) {
  auto* label = static_cast<X11Label*>(context);
  switch (why) {
    case ScreencastEnd::Refused:
      std::fprintf(stderr,
                   "tintora: sharing the screen was refused (%s); without it the label "
                   "cannot see the colours on a Wayland desktop\n",
                   message.c_str());
      label->exitStatus = kExitSharingRefused;
      break;
    case ScreencastEnd::Stopped:
      std::fprintf(stderr,
                   "tintora: the desktop stopped sharing the screen (%s); the label "
                   "ends\n",
                   message.c_str());
      label->exitStatus = kExitSharingStopped;
      break;
    case ScreencastEnd::Failed:
      std::fprintf(stderr, "tintora: the screen cast could not be set up: %s\n", message.c_str());
      label->exitStatus = kExitFailure;
      break;
  }
  EndLabel(label);
}

}  // namespace

bool StartScreencastSampling(X11Label* label) {
  label->restoreToken = ReadLabelSettings().restoreToken;
  const ScreencastCallbacks callbacks{label, OnStarted, OnPointerSeen, OnEnded};
  label->screencast =
      StartScreencast(label->restoreToken, MonitorRects(label->display, label->screen), callbacks);
  return label->screencast != nullptr;
}

void StopScreencastSampling(X11Label* label) {
  StopScreencast(label->screencast);
  label->screencast = nullptr;
}

}  // namespace tintora
