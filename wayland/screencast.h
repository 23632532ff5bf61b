// The pointer and the screen on a Wayland desktop, where no program may read
// either directly: the desktop's ScreenCast portal shares every monitor as a
// PipeWire stream of frames with the pointer's position beside them (cursor
// mode "metadata"), after the user has agreed once. Everything runs on GLib's
// default main context, on the caller's thread; no X11 or toolkit types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour_types.h"
#include "geometry.h"

namespace tintora {

// The portal's cursor modes, as bits: hidden 1, embedded 2, metadata 4.
constexpr std::uint32_t kCursorModeMetadata = 4;

// The cursor modes the portal offers; 0 when there is no portal to ask.
std::uint32_t ScreencastCursorModes();

enum class ScreencastEnd {
  Refused,  // the user declined to share the screen
  Stopped,  // the desktop ended the screen cast (the user stopped sharing)
  Failed,   // the portal or PipeWire could not set it up
};

struct ScreencastCallbacks {
  void* context;
  // Sharing has begun; `restoreToken` spares the dialog at a later start
  // (empty when the portal gave none).
  void (*started)(void* context, const std::string& restoreToken);
  // The pointer was seen at `desktop` (desktop coordinates, those of the X
  // server's root): it moved, or a new frame shows what lies under it.
  void (*pointerSeen)(void* context, Point desktop);
  // The screen cast is over and gives nothing more; called at most once.
  void (*ended)(void* context, ScreencastEnd why, const std::string& message);
};

struct Screencast;

// Asks for every monitor with the pointer as metadata, persistently, passing
// `restoreToken` when there is one (a token the portal rejects is dropped and
// the request made again without it). The portal may show its dialog.
// `monitors` are the monitors' rectangles in desktop coordinates, which place
// the streams on the desktop (DesktopRectsOfStreams). Null when nothing could
// be started (no PipeWire).
Screencast* StartScreencast(const std::string& restoreToken, const std::vector<Rect>& monitors,
                            const ScreencastCallbacks& callbacks);

// The colour under the pointer where it was last seen, from the last frame of
// its monitor; nothing before the first frame or off every frame.
std::optional<ColorRef> ColourUnderPointer(const Screencast& cast);

// Ends the screen cast and releases everything it holds.
void StopScreencast(Screencast* cast);

}  // namespace tintora
