// The main loop's sources of the X11 label: its X connection, whose bursts
// of events are read between the loop's turns, and the end signals.
#include "x11_label.h"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace tintora {

namespace {

// ---- The label's X connection as a source of the main loop ----

struct XSource {
  GSource base;
  GPollFD poll;
  X11Label* label;
};

X11Label* LabelOfSource(GSource* source) { return reinterpret_cast<XSource*>(source)->label; }

gboolean XSourcePrepare(GSource* source, gint* timeout) {
  *timeout = -1;
  Display* display = LabelOfSource(source)->display;
  XFlush(display);
  return XEventsQueued(display, QueuedAlready) > 0;
}

gboolean XSourceCheck(GSource* source) {
  const auto* x = reinterpret_cast<XSource*>(source);
  return (x->poll.revents & G_IO_IN) != 0 || XEventsQueued(x->label->display, QueuedAlready) > 0;
}

// ---- Bursts between the main loop's turns ----

// The main loop's last wait, when it ended with the label's connection the
// only thing ready and no source ready before it: then nothing but the
// label's own source has run since. Its descriptors, its timeout and when
// it began. GLib's poll function takes no context, so it is kept here.
constexpr guint kMaxLoopFds = 16;
struct LoopWait {
  int connection = -1;
  GPollFD fds[kMaxLoopFds];
  guint count = 0;
  gint timeout = 0;
  gint64 since = 0;
  bool onlyConnection = false;
};
LoopWait LastLoopWait;

bool OnlyConnectionReady(const GPollFD* fds, guint count, int connection) {
  bool ours = false;
  for (guint i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd != connection) return false;
    ours = true;
  }
  return ours;
}

gint RecordingPoll(GPollFD* fds, guint count, gint timeout) {
  LoopWait& wait = LastLoopWait;
  const gint64 since = g_get_monotonic_time();
  const gint ready = g_poll(fds, count, timeout);
  // A timeout of 0: some source was ready before the wait.
  wait.onlyConnection = ready > 0 && timeout != 0 && count <= kMaxLoopFds &&
                        OnlyConnectionReady(fds, count, wait.connection);
  if (wait.onlyConnection) {
    std::copy(fds, fds + count, wait.fds);
    wait.count = count;
    wait.timeout = timeout;
    wait.since = since;
  }
  return ready;
}

// Whether the next burst can be read at once, without a turn of the main
// loop: true while the label's connection has events and nothing else the
// loop waits for is ready or due. A turn costs every source's prepare and
// check (GTK's reads of its own connection among them), about a third more
// than the burst itself at 1,000 reports a second. Anything else ready (a
// GTK event, an end signal, a timer) gives the loop its turn, also while
// the label's own events keep coming.
bool NextBurstIsOnlyReports(Display* display) {
  const LoopWait& wait = LastLoopWait;
  if (!wait.onlyConnection) return false;
  const bool queued = XEventsQueued(display, QueuedAlready) > 0;
  gint remaining = -1;
  if (wait.timeout > 0) {
    const gint64 elapsedMs = (g_get_monotonic_time() - wait.since) / 1000;
    if (elapsedMs >= wait.timeout) return false;
    remaining = wait.timeout - static_cast<gint>(elapsedMs);
  }
  XFlush(display);
  GPollFD fds[kMaxLoopFds];
  std::copy(wait.fds, wait.fds + wait.count, fds);
  for (guint i = 0; i < wait.count; ++i) fds[i].revents = 0;
  const gint ready = g_poll(fds, wait.count, queued ? 0 : remaining);
  if (ready < 0) return false;  // a signal
  if (ready == 0) return queued;
  return OnlyConnectionReady(fds, wait.count, wait.connection);
}

gboolean XSourceDispatch(GSource* source, GSourceFunc, gpointer) {
  // One burst: every event that has arrived, in order; when none is left
  // queued, not even on the connection, the one sample of the reports read.
  // Then the next burst at once if it is all the loop has to do; otherwise
  // back to the main loop, so that GTK and the end signals have their turn
  // between bursts however fast the reports come. Only bursts of raw
  // reports go on here: nothing they do touches GTK.
  X11Label* label = LabelOfSource(source);
  Display* display = label->display;
  bool onlyReports = label->path == SamplingPath::X11;
  while (!label->ending && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    onlyReports = onlyReports && event.type == GenericEvent;
    HandleLabelEvent(label, &event);
    if (!label->ending && XEventsQueued(display, QueuedAfterReading) == 0) {
      SampleAfterReports(label);
      if (label->ending || !onlyReports || !NextBurstIsOnlyReports(display)) break;
    }
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs XSourceFuncs = {XSourcePrepare, XSourceCheck, XSourceDispatch,
                             nullptr,        nullptr,      nullptr};

// The end signals through a pipe the main loop watches: the handler only
// writes a byte. GLib's own signal sources would start a second thread,
// and with it every system call and allocation of the label's pays for
// locking and cancellation it does not need.
int EndSignalPipe[2] = {-1, -1};

void OnEndSignalCaught(int) {
  const int saved = errno;
  const char byte = 1;
  if (write(EndSignalPipe[1], &byte, 1) < 0) {
    // A full pipe already holds an end.
  }
  errno = saved;
}

gboolean OnEndSignal(gint, GIOCondition, gpointer label) {
  EndLabel(static_cast<X11Label*>(label));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void AttachLabelConnection(X11Label* label) {
  LastLoopWait.connection = ConnectionNumber(label->display);
  g_main_context_set_poll_func(nullptr, RecordingPoll);
  GSource* source = g_source_new(&XSourceFuncs, sizeof(XSource));
  auto* x = reinterpret_cast<XSource*>(source);
  x->label = label;
  x->poll.fd = ConnectionNumber(label->display);
  x->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
  g_source_add_poll(source, &x->poll);
  // Nothing the label does runs a main loop of its own (the menu and the
  // About box return at once), so the source is never dispatched inside its
  // own dispatch. Declared so, GLib does not take the connection out of its
  // poll set and put it back around every dispatch, which woke the loop
  // twice more for every burst.
  g_source_set_can_recurse(source, TRUE);
  // After GTK's own events, layout and paint: while reports stream in, the
  // connection always has one ready, and at the same priority as GTK's paint
  // or above it the menu would wait until the mouse stops.
  g_source_set_priority(source, GDK_PRIORITY_REDRAW + 1);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool WatchEndSignals(X11Label* label) {
  if (!g_unix_open_pipe(EndSignalPipe, FD_CLOEXEC, nullptr) ||
      !g_unix_set_fd_nonblocking(EndSignalPipe[1], TRUE, nullptr)) {
    return false;
  }
  g_unix_fd_add(EndSignalPipe[0], G_IO_IN, OnEndSignal, label);
  struct sigaction action {};
  action.sa_handler = OnEndSignalCaught;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
  return true;
}

}  // namespace tintora
