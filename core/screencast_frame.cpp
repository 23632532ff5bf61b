/*
 * Maps the pointer's pixel in a screen-cast frame onto the desktop and reads one pixel's colour
 * from a frame held in memory. DesktopRectsOfStreams chooses each stream's desktop rectangle. That
 * rectangle, with the frame size, forms the StreamPlacement that DesktopPointOfFramePixel scales
 * from. FramePixelColor checks that the frame's rows fit its buffer before reading any byte. No
 * state is kept between calls.
 */
#include "screencast_frame.h"

#include <algorithm>

#include "sample_block.h"

namespace tintora {

namespace {

std::int64_t Width(const Rect& r) { return static_cast<std::int64_t>(r.right) - r.left; }
std::int64_t Height(const Rect& r) { return static_cast<std::int64_t>(r.bottom) - r.top; }

// pixel * units / pixels, rounded down, in 64 bits (no overflow for any
// 32-bit sizes).
std::int32_t Scaled(std::int32_t pixel, std::int64_t units, std::int32_t pixels) {
  // Multiplying before dividing keeps precision: pixel 1919 of a 1920-wide frame over 1280 desktop
  // units gives 1919 * 1280 / 1920 = 1279.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(pixel) * units / pixels);
}

// The indices of rects in layout order: by left edge, then top edge.
std::vector<std::size_t> LayoutOrder(const std::vector<Rect>& rects) {
  std::vector<std::size_t> order(rects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The stable sort keeps rects with equal left and top edges in input order, so such duplicates
  // pair up by their index.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rects[a].left != rects[b].left ? rects[a].left < rects[b].left
                                          : rects[a].top < rects[b].top;
  });
  return order;
}

}  // namespace

std::vector<Rect> DesktopRectsOfStreams(const std::vector<Rect>& streams,
                                        const std::vector<Rect>& monitors) {
  std::vector<Rect> placed = streams;
  const bool allSame = std::all_of(streams.begin(), streams.end(), [&](const Rect& s) {
    return std::find(monitors.begin(), monitors.end(), s) != monitors.end();
  });
  // When there are no streams, all_of is true and an empty list comes back.
  if (allSame || streams.size() != monitors.size()) return placed;
  const std::vector<std::size_t> streamOrder = LayoutOrder(streams);
  const std::vector<std::size_t> monitorOrder = LayoutOrder(monitors);
  for (std::size_t i = 0; i < streamOrder.size(); ++i) {
    // The i-th stream in layout order takes the i-th monitor in layout order.
    placed[streamOrder[i]] = monitors[monitorOrder[i]];
  }
  return placed;
}

std::optional<Point> DesktopPointOfFramePixel(const StreamPlacement& placement, Point pixel) {
  const std::int64_t width = Width(placement.desktop);
  const std::int64_t height = Height(placement.desktop);
  // These checks also keep Scaled from dividing by zero.
  if (width <= 0 || height <= 0 || placement.frameWidth <= 0 || placement.frameHeight <= 0) {
    return std::nullopt;
  }
  if (pixel.x < 0 || pixel.y < 0 || pixel.x >= placement.frameWidth ||
      pixel.y >= placement.frameHeight) {
    return std::nullopt;
  }
  // Example: a 1280 x 720 desktop rect with 1920 x 1080 frames maps pixel (960, 540) to the rect's
  // corner plus (640, 360).
  return Point{placement.desktop.left + Scaled(pixel.x, width, placement.frameWidth),
               placement.desktop.top + Scaled(pixel.y, height, placement.frameHeight)};
}

std::optional<ColorRef> FramePixelColor(const FrameView& frame, Point pixel) {
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 ||
      static_cast<std::int64_t>(frame.stride) < static_cast<std::int64_t>(frame.width) * 4) {
    return std::nullopt;
  }
  // The last row needs only its pixels, not a full stride: width 1920, height 1080 and stride 7680
  // need 7680 * 1079 + 7680 bytes.
  const std::uint64_t needed =
      static_cast<std::uint64_t>(frame.stride) * static_cast<std::uint64_t>(frame.height - 1) +
      static_cast<std::uint64_t>(frame.width) * 4;
  if (needed > frame.size) return std::nullopt;
  const BlockCopy block = ClipSampleBlock(pixel.x, pixel.y, Rect{0, 0, frame.width, frame.height});
  // The byte offset below is computed only after this check passes.
  if (!block.centreOnScreen) return std::nullopt;
  // The block's centre is the pixel itself: only that one is read.
  const unsigned char* p =
      frame.data + static_cast<std::size_t>(pixel.y) * static_cast<std::size_t>(frame.stride) +
      static_cast<std::size_t>(pixel.x) * 4;
  switch (frame.order) {
    case FramePixelOrder::Bgrx:
      return MakeColorRef(p[2], p[1], p[0]);
    case FramePixelOrder::Rgbx:
      return MakeColorRef(p[0], p[1], p[2]);
    case FramePixelOrder::Xrgb:
      return MakeColorRef(p[1], p[2], p[3]);
    case FramePixelOrder::Xbgr:
      return MakeColorRef(p[3], p[2], p[1]);
  }
  // Reached only for a value outside the four named orders.
  return std::nullopt;
}

}  // namespace tintora
