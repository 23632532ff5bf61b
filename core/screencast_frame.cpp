#include "screencast_frame.h"

#include "sample_block.h"

namespace tintora {

namespace {

std::int64_t Width(const Rect& r) { return static_cast<std::int64_t>(r.right) - r.left; }
std::int64_t Height(const Rect& r) { return static_cast<std::int64_t>(r.bottom) - r.top; }

// pixel * units / pixels, rounded down, in 64 bits (no overflow for any
// 32-bit sizes).
std::int32_t Scaled(std::int32_t pixel, std::int64_t units, std::int32_t pixels) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(pixel) * units / pixels);
}

}  // namespace

std::optional<Point> DesktopPointOfFramePixel(const StreamPlacement& placement, Point pixel) {
  const std::int64_t width = Width(placement.desktop);
  const std::int64_t height = Height(placement.desktop);
  if (width <= 0 || height <= 0 || placement.frameWidth <= 0 || placement.frameHeight <= 0) {
    return std::nullopt;
  }
  if (pixel.x < 0 || pixel.y < 0 || pixel.x >= placement.frameWidth ||
      pixel.y >= placement.frameHeight) {
    return std::nullopt;
  }
  return Point{placement.desktop.left + Scaled(pixel.x, width, placement.frameWidth),
               placement.desktop.top + Scaled(pixel.y, height, placement.frameHeight)};
}

std::optional<ColorRef> FramePixelColor(const FrameView& frame, Point pixel) {
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 ||
      static_cast<std::int64_t>(frame.stride) < static_cast<std::int64_t>(frame.width) * 4) {
    return std::nullopt;
  }
  const std::uint64_t needed =
      static_cast<std::uint64_t>(frame.stride) * static_cast<std::uint64_t>(frame.height - 1) +
      static_cast<std::uint64_t>(frame.width) * 4;
  if (needed > frame.size) return std::nullopt;
  const BlockCopy block = ClipSampleBlock(pixel.x, pixel.y, Rect{0, 0, frame.width, frame.height});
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
  return std::nullopt;
}

}  // namespace tintora
