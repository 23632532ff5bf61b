// The screen as a screen cast gives it (Wayland desktops): one stream per
// monitor, each a series of frames and the pointer's place in them. Where a
// frame pixel lies on the desktop, and the colour of a pixel of a kept frame,
// the same for every shell that samples such a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "colour_types.h"
#include "geometry.h"

namespace tintora {

// A monitor's stream: the rectangle it covers in desktop coordinates (those
// of the label's window system) and the size of its frames in pixels. The
// two differ where the desktop is laid out in logical pixels and the monitor
// is scaled (a fractional scale): a 1280 x 720 logical monitor at 1.5 sends
// 1920 x 1080 frames.
struct StreamPlacement {
  Rect desktop;
  std::int32_t frameWidth;
  std::int32_t frameHeight;
};

// Where each stream lies on the desktop. The portal gives each stream's
// place in the compositor's terms, which are the desktop's on GNOME but the
// monitors' own pixels on KDE Plasma, whose X server (Xwayland) lays the same
// monitors out in logical pixels. So a stream takes the rectangle of the X
// server's monitor that is the same as its own; failing that, with as many
// monitors as streams, the monitor in the same place of the layout (both
// sorted by left, then top edge); failing that, its own.
std::vector<Rect> DesktopRectsOfStreams(const std::vector<Rect>& streams,
                                        const std::vector<Rect>& monitors);

// The desktop point of a frame pixel (the pointer's position in the stream):
// scaled from frame to desktop units, rounded down. Nothing when the pixel is
// outside the frame or either size is empty.
std::optional<Point> DesktopPointOfFramePixel(const StreamPlacement& placement, Point pixel);

// Four bytes a pixel, in one of these orders (the fourth byte is unused or
// alpha, which a screen cast leaves opaque).
enum class FramePixelOrder { Bgrx, Rgbx, Xrgb, Xbgr };

// A frame as it lies in memory: rows of `stride` bytes.
struct FrameView {
  const unsigned char* data;
  std::size_t size;  // bytes readable at data
  std::int32_t width;
  std::int32_t height;
  std::int32_t stride;
  FramePixelOrder order;
};

// The sampled colour at a frame pixel: the centre of the 11 x 11 block around
// it, cut to the frame. Nothing when the pixel is outside the frame or the
// frame's rows would reach past its memory.
std::optional<ColorRef> FramePixelColor(const FrameView& frame, Point pixel);

}  // namespace tintora
