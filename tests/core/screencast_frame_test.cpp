/*
 * Checks three frame helpers against hand-worked cases. DesktopPointOfFramePixel scales a pixel
 * from frame size to the stream's desktop rectangle. DesktopRectsOfStreams swaps stream rectangles
 * for the X server's monitor rectangles. FramePixelColor reads one pixel from a padded buffer in a
 * given channel order, and refuses points or buffers that do not fit.
 */
#include "screencast_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace tintora {
namespace {

// One mapping case; desktop is compared only when onDesktop says a point is expected, so the cases
// with no point leave it empty.
struct MappingCase {
  const char* what;
  StreamPlacement placement;
  Point pixel;
  bool onDesktop;
  Point desktop;
};

TEST(ScreencastFrame, FramePixelsMapOntoTheDesktop) {
  // Worked numbers: at 1920 frame pixels over 1280 desktop units, 1502 * 1280 / 1920 = 1001.33
  // rounds down to 1001, and 1919 gives 1279.33, so 1279. An offset rectangle adds its origin:
  // 1280 + 5 = 1285, and -800 + 799 = -1. A frame of size zero or a rectangle of no area gives no
  // point.
  const MappingCase cases[] = {
      {"scale 1: the same pixels", {{0, 0, 1280, 720}, 1280, 720}, {1001, 601}, true, {1001, 601}},
      {"a second monitor to the right",
       {{1280, 0, 2560, 1024}, 1280, 1024},
       {5, 7},
       true,
       {1285, 7}},
      {"a monitor left of and above the origin",
       {{-800, -600, 0, 0}, 800, 600},
       {799, 599},
       true,
       {-1, -1}},
      // mutter's logical layout at 1.5: 1280 x 720 desktop units, 1920 x 1080 frames.
      {"fractional scale, rounded down",
       {{0, 0, 1280, 720}, 1920, 1080},
       {1502, 902},
       true,
       {1001, 601}},
      {"fractional scale, last pixel",
       {{0, 0, 1280, 720}, 1920, 1080},
       {1919, 1079},
       true,
       {1279, 719}},
      {"right of the frame", {{0, 0, 1280, 720}, 1280, 720}, {1280, 5}, false, {}},
      {"above the frame", {{0, 0, 1280, 720}, 1280, 720}, {5, -1}, false, {}},
      {"a stream without frames yet", {{0, 0, 1280, 720}, 0, 0}, {0, 0}, false, {}},
      {"a stream of no size", {{10, 10, 10, 10}, 1280, 720}, {0, 0}, false, {}},
  };
  for (const MappingCase& c : cases) {
    const std::optional<Point> at = DesktopPointOfFramePixel(c.placement, c.pixel);
    // ASSERT ends the whole test at the first wrong presence, so later cases are not run after
    // such a failure.
    ASSERT_EQ(at.has_value(), c.onDesktop) << c.what;
    if (!at) continue;
    EXPECT_EQ(at->x, c.desktop.x) << c.what;
    EXPECT_EQ(at->y, c.desktop.y) << c.what;
  }
}

// The expected results pair streams with monitors by where they sit in the layout, not by list
// index. The stream at x 2560 gets the monitor at x 1280, since both are the right-hand one. A
// stream with no monitor to match, or no monitors at all, keeps its own rectangle.
TEST(ScreencastFrame, StreamsTakeTheXServersMonitorRectangles) {
  using Rects = std::vector<Rect>;
  const struct {
    const char* what;
    Rects streams, monitors, placed;
  } cases[] = {
      {"GNOME: the same rectangles",
       {{0, 0, 2560, 1440}},
       {{0, 0, 2560, 1440}},
       {{0, 0, 2560, 1440}}},
      {"KDE at scale 2: monitor pixels against logical ones",
       {{0, 0, 2560, 1440}},
       {{0, 0, 1280, 720}},
       {{0, 0, 1280, 720}}},
      {"KDE, two monitors, the streams listed right to left",
       {{2560, 0, 4480, 1080}, {0, 0, 2560, 1440}},
       {{0, 0, 1280, 720}, {1280, 0, 3200, 1080}},
       {{1280, 0, 3200, 1080}, {0, 0, 1280, 720}}},
      {"a monitor above another",
       {{0, 1440, 1920, 2520}, {0, 0, 2560, 1440}},
       {{0, 0, 1280, 720}, {0, 720, 1920, 1800}},
       {{0, 720, 1920, 1800}, {0, 0, 1280, 720}}},
      {"a stream for a monitor the X server does not show",
       {{0, 0, 2560, 1440}, {2560, 0, 3840, 720}},
       {{0, 0, 1280, 720}},
       {{0, 0, 2560, 1440}, {2560, 0, 3840, 720}}},
      {"no monitors known", {{0, 0, 1280, 720}}, {}, {{0, 0, 1280, 720}}},
  };
  for (const auto& c : cases) {
    const Rects placed = DesktopRectsOfStreams(c.streams, c.monitors);
    ASSERT_EQ(placed.size(), c.placed.size()) << c.what;
    for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_TRUE(placed[i] == c.placed[i]) << c.what;
  }
}

// A frame with padded rows, every pixel distinct: bytes (x, y, 0x40 + x, 0xEE).
std::vector<unsigned char> TestFrame(int width, int height, int stride) {
  // Padding bytes keep 0xAA, unlike any pixel of these small frames, so reading padding would show
  // as a wrong colour.
  std::vector<unsigned char> bytes(static_cast<size_t>(stride * height), 0xAA);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &bytes[static_cast<size_t>(y * stride + x * 4)];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = static_cast<unsigned char>(0x40 + x);
      p[3] = 0xEE;
    }
  }
  return bytes;
}

TEST(ScreencastFrame, PixelsAreReadInTheirChannelOrderUpToTheFramesEdges) {
  // A stride of 64 bytes leaves 12 bytes of padding after the 52 bytes of each row's 13 pixels.
  const std::vector<unsigned char> bytes = TestFrame(13, 3, 13 * 4 + 12);
  const FrameView bgrx{bytes.data(), bytes.size(), 13, 3, 13 * 4 + 12, FramePixelOrder::Bgrx};
  // Blue, green, red, unused: the colour of (12, 2) at the bottom-right corner.
  EXPECT_EQ(FramePixelColor(bgrx, Point{12, 2}), MakeColorRef(0x40 + 12, 2, 12));
  EXPECT_EQ(FramePixelColor(bgrx, Point{0, 0}), MakeColorRef(0x40, 0, 0));
  FrameView other = bgrx;
  other.order = FramePixelOrder::Rgbx;
  // At (3, 1) the bytes are 3, 1, 0x43, 0xEE: RGBX takes red 3, green 1, blue 0x43, while the
  // X-first orders skip byte 0 and read from 1.
  EXPECT_EQ(FramePixelColor(other, Point{3, 1}), MakeColorRef(3, 1, 0x43));
  other.order = FramePixelOrder::Xrgb;
  EXPECT_EQ(FramePixelColor(other, Point{3, 1}), MakeColorRef(1, 0x43, 0xEE));
  other.order = FramePixelOrder::Xbgr;
  EXPECT_EQ(FramePixelColor(other, Point{3, 1}), MakeColorRef(0xEE, 0x43, 1));
  // Points one past the right and bottom edges and one before the left and top are all refused.
  for (const Point off : {Point{13, 0}, Point{0, 3}, Point{-1, 1}, Point{1, -1}}) {
    EXPECT_FALSE(FramePixelColor(bgrx, off)) << off.x << "," << off.y;
  }
}

TEST(ScreencastFrame, AFrameThatDoesNotFitItsMemoryIsNotRead) {
  const std::vector<unsigned char> bytes = TestFrame(4, 4, 16);
  const FrameView whole{bytes.data(), bytes.size(), 4, 4, 16, FramePixelOrder::Bgrx};
  EXPECT_TRUE(FramePixelColor(whole, Point{3, 3}));
  FrameView cut = whole;
  // Sixty-three of the 64 bytes: even pixel (0, 0), whose bytes are present, is refused, so the
  // whole frame must fit before any pixel is read.
  cut.size -= 1;  // the last row one byte short
  EXPECT_FALSE(FramePixelColor(cut, Point{0, 0}));
  FrameView narrow = whole;
  // Fifteen bytes per row is less than the 16 that four 4-byte pixels need.
  narrow.stride = 15;  // rows shorter than their pixels
  EXPECT_FALSE(FramePixelColor(narrow, Point{0, 0}));
  FrameView empty = whole;
  empty.data = nullptr;
  EXPECT_FALSE(FramePixelColor(empty, Point{0, 0}));
}

}  // namespace
}  // namespace tintora
