// What the two halves of the screen cast share: the portal session
// (screencast_portal.cpp) and the PipeWire streams (screencast_streams.cpp).
#pragma once

#include <libportal/portal.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <memory>
#include <string>
#include <vector>

#include "screencast.h"
#include "screencast_frame.h"

namespace tintora {

// One monitor's stream and the buffer holding its last frame, kept (not
// copied) until a newer frame comes.
struct CastStream {
  Screencast* cast = nullptr;
  std::uint32_t node = 0;
  Rect desktop{0, 0, 0, 0};  // from the portal's position and size
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_video_info_raw format{};
  bool formatKnown = false;
  pw_buffer* held = nullptr;  // the last frame's buffer, or null
  FrameView frame{};          // a view into `held`
};

struct Screencast {
  ScreencastCallbacks callbacks{};
  std::string restoreToken;    // the one asked with
  std::vector<Rect> monitors;  // the desktop's, which place the streams
  XdpPortal* portal = nullptr;
  XdpSession* session = nullptr;
  GCancellable* cancellable = nullptr;
  gulong closedHandler = 0;
  pw_loop* loop = nullptr;
  guint loopSource = 0;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  spa_hook coreListener{};
  pw_registry* registry = nullptr;
  spa_hook registryListener{};
  std::vector<std::unique_ptr<CastStream>> streams;
  const CastStream* pointerStream = nullptr;  // the monitor the pointer was last seen on
  Point pointerPixel{0, 0};                   // where, in that stream's frames
  bool ended = false;
  bool stopped = false;  // StopScreencast was called
  int pendingCalls = 0;  // portal calls whose callback has not run yet
};

// Tells the owner, once, that the screen cast is over.
void EndScreencast(Screencast* cast, ScreencastEnd why, const std::string& message);

// Connects one stream per monitor the portal gave, on the PipeWire remote
// `fd` (taken over); false, with the cast ended, when that fails.
bool OpenStreams(Screencast* cast, int fd, GVariant* streams);
void CloseStreams(Screencast* cast);

}  // namespace tintora
