/*
 * Checks the rules behind the label against fixed inputs, with no display or portal needed. It
 * covers metrics and glyph lookups read straight from the bundled TrueType faces, and how they
 * scale and round. It covers the settings and autostart files kept under the configuration
 * directory. It covers the X11 shell's decisions: DPI from the resource database, spotting
 * Xwayland, the choice between X11 and screen-cast sampling, display verdicts and their exit
 * statuses, command-line options and whether a saved position still shows. Most tests walk a case
 * table, and only the font tests read files, from TINTORA_FONT_DIR.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop_files.h"
#include "font_file_metrics.h"
#include "label_layout.h"
#include "x11_rules.h"

namespace tintora {
namespace {

// Reads the whole file as bytes. If it cannot be opened, the stream is failed and the vector comes
// back empty, which ReadFontFileInfo refuses (see the cut of 0 below), so the ASSERT_TRUE after
// each call fails instead of measuring nothing.
std::vector<unsigned char> ReadFontFile(const char* name) {
  std::ifstream in(std::string(TINTORA_FONT_DIR) + "/" + name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// ---- Metrics of the embedded faces --------------------------------------

TEST(FontFileMetrics, BlackFaceMeasuresAsTheWindowsLabel) {
  const std::vector<unsigned char> black = ReadFontFile("EncodeSansCondensed_900Black.ttf");
  const std::optional<FontFileInfo> info = ReadFontFileInfo(black.data(), black.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->unitsPerEm, 2000);
  EXPECT_EQ(info->usWeightClass, 900);
  // Under Wine GDI measured tmHeight 17, tmDescent 3, tmInternalLeading 6
  // and tmAveCharWidth 6 for this face at the default height.
  const GdiFontMetrics base = GdiMetricsForCellHeight(*info, 0);
  EXPECT_EQ(base.label.height, 17);
  EXPECT_EQ(base.label.descent, 3);
  EXPECT_EQ(base.label.internalLeading, 6);
  EXPECT_EQ(base.label.aveCharWidth, 6);
  EXPECT_EQ(base.pixelsPerEm, 10);

  // The same sizes as the Windows label at 96 and 144 DPI.
  struct Size {
    unsigned dpi;
    int width, height, nameEm, qualifierEm;
  };
  // Width scales exactly with the DPI (126 × 1.5 = 189), but height goes from 20 to 31, not 30, so
  // the label's height is not a plain scaling of the 96 DPI value. The two em sizes are derived
  // from the scaled heights, not from the DPI directly.
  for (const Size s : {Size{96, 126, 20, 12, 7}, Size{144, 189, 31, 19, 11}}) {
    const float scale = UiScaleFromDpi(s.dpi);
    EXPECT_EQ(LabelSizeAt(base.label, 1, scale).width, s.width) << s.dpi;
    EXPECT_EQ(LabelSizeAt(base.label, 1, scale).height, s.height) << s.dpi;
    EXPECT_EQ(PixelsPerEmForCellHeight(*info, LabelHeight(base.label, scale)), s.nameEm) << s.dpi;
    EXPECT_EQ(PixelsPerEmForCellHeight(*info, QualifierFontHeight(base.label, scale)),
              s.qualifierEm)
        << s.dpi;
  }
}

TEST(FontFileMetrics, GlyphsAndAdvancesFromTheFile) {
  const std::vector<unsigned char> black = ReadFontFile("EncodeSansCondensed_900Black.ttf");
  const std::optional<FontFileInfo> info = ReadFontFileInfo(black.data(), black.size());
  ASSERT_TRUE(info);
  // Glyph 0 is the missing glyph, so a nonzero index means 'M' is mapped; 'o' must then map to a
  // different glyph.
  const unsigned m = GlyphIndex(black.data(), *info, 'M');
  EXPECT_NE(m, 0u);
  EXPECT_NE(GlyphIndex(black.data(), *info, 'o'), m);
  EXPECT_GT(AdvanceUnits(black.data(), *info, m), AdvanceUnits(black.data(), *info, 'i'));
  EXPECT_EQ(GlyphIndex(black.data(), *info, 0x4E00), 0u);   // no CJK in the face
  EXPECT_EQ(GlyphIndex(black.data(), *info, 0x1F600), 0u);  // beyond the BMP
  // Two identical glyphs must measure exactly twice one: each advance is scaled to whole pixels at
  // size 12 before they are summed, and no pair adjustment is applied.
  const std::uint32_t same[] = {'o', 'o'};
  const int one = TextWidth(black.data(), *info, 12, same, 1);
  EXPECT_GT(one, 0);
  EXPECT_EQ(TextWidth(black.data(), *info, 12, same, 2), 2 * one);  // whole pixels, no kerning
  // Zeroed table offsets stand for a face without cmap and hmtx tables: lookups then give the
  // missing glyph and a zero advance.
  FontFileInfo none = *info;
  none.cmapSubtable = 0;
  none.hmtx = 0;
  EXPECT_EQ(GlyphIndex(black.data(), none, 'M'), 0u);
  EXPECT_EQ(AdvanceUnits(black.data(), none, m), 0);
}

// A format 4 cmap subtable, big-endian: the segments (sorted by their last
// code) and the glyph id array that idRangeOffset points into.
struct CmapSegment {
  std::uint16_t first, last, delta, rangeOffset;
};

// Lays out the header followed by the parallel arrays: endCode, the reserved pad, startCode,
// idDelta, idRangeOffset, then the glyph ids. With 4 segments and 3 ids the length is 16 + 4 × 8 +
// 3 × 2 = 54 bytes, that is 14 header bytes plus the pad, four arrays of n two-byte entries, and
// the ids.
std::vector<unsigned char> Format4Subtable(const std::vector<CmapSegment>& segments,
                                           const std::vector<std::uint16_t>& glyphIds) {
  std::vector<unsigned char> table;
  // Writes the low 16 bits of v big-endian, high byte first; any higher bits are dropped.
  const auto put = [&table](std::size_t v) {
    table.push_back(static_cast<unsigned char>(v >> 8 & 0xFF));
    table.push_back(static_cast<unsigned char>(v & 0xFF));
  };
  const std::size_t n = segments.size();
  put(4);
  put(16 + n * 8 + glyphIds.size() * 2);  // length
  put(0);                                 // language
  // segCountX2: the segment count doubled, as the format stores it.
  put(n * 2);
  put(0), put(0), put(0);  // the binary search hints, unused
  for (const CmapSegment& s : segments) put(s.last);
  put(0);  // pad
  for (const CmapSegment& s : segments) put(s.first);
  for (const CmapSegment& s : segments) put(s.delta);
  for (const CmapSegment& s : segments) put(s.rangeOffset);
  for (const std::uint16_t id : glyphIds) put(id);
  return table;
}

TEST(FontFileMetrics, CmapDeltasWrapModulo65536) {
  // '0'-'2' through the glyph id array (idRangeOffset 8: from its own
  // entry, past the four offsets) plus 2; 'A'-'C' with a delta of -0x3C;
  // U+F000-U+F002 with 0x1010, past 65535; then the closing segment.
  std::vector<unsigned char> data = {0, 0};  // the subtable at offset 2
  const std::vector<unsigned char> table = Format4Subtable({{0x30, 0x32, 2, 8},
                                                            {0x41, 0x43, 0xFFC4, 0},
                                                            {0xF000, 0xF002, 0x1010, 0},
                                                            {0xFFFF, 0xFFFF, 1, 0}},
                                                           {8, 0, 0xFFFF});
  data.insert(data.end(), table.begin(), table.end());
  // Only the cmap fields are set: GlyphIndex needs no other table for these lookups.
  FontFileInfo info{};
  info.cmapSubtable = 2;
  info.cmapLength = table.size();
  // Traced: '0' reads glyphIds[0] = 8 and adds the delta, giving 10; '1' reads 0, which stays the
  // missing glyph without the delta; '2' reads 0xFFFF, and 0xFFFF + 2 wraps to 1. 'A' gives 0x41 +
  // 0xFFC4 = 0x10005, wrapping to 5; U+F000 + 0x1010 = 0x10010 wraps to 16; U+FFFF + 1 wraps to 0.
  // 0x2F, 0x33 and 0x44 fall outside every segment.
  struct Case {
    std::uint32_t codePoint;
    unsigned glyph;
  } cases[] = {
      {0x2F, 0},    {0x30, 10},   {0x31, 0},  // an array entry of 0 is the missing glyph
      {0x32, 1},    {0x33, 0},    {0x41, 5},   {0x43, 7},    {0x44, 0},
      {0xF000, 16}, {0xF002, 18}, {0xFFFF, 0}, {0x10000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphIndex(data.data(), info, c.codePoint), c.glyph) << std::hex << c.codePoint;
  }
  // The shipped Black face maps these through negative deltas (FreeType
  // gives the same glyphs).
  const std::vector<unsigned char> black = ReadFontFile("EncodeSansCondensed_900Black.ttf");
  const std::optional<FontFileInfo> face = ReadFontFileInfo(black.data(), black.size());
  ASSERT_TRUE(face);
  EXPECT_EQ(GlyphIndex(black.data(), *face, 0x2019), 867u);   // right single quotation mark
  EXPECT_EQ(GlyphIndex(black.data(), *face, 0x2122), 1026u);  // trade mark sign
}

TEST(FontFileMetrics, DamagedFilesGiveNothing) {
  std::vector<unsigned char> bold = ReadFontFile("EncodeSansCondensed_700Bold.ttf");
  ASSERT_TRUE(ReadFontFileInfo(bold.data(), bold.size()));
  // Files cut to each of these lengths must all be refused, down to the empty one.
  for (std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{100}, std::size_t{284}}) {
    EXPECT_FALSE(ReadFontFileInfo(bold.data(), cut)) << cut;
  }
  // Byte 4 is the high byte of numTables in the sfnt header, so the count becomes at least 0xFF00
  // directory entries of 16 bytes each.
  bold[4] = 0xFF;  // a table directory larger than the file
  EXPECT_FALSE(ReadFontFileInfo(bold.data(), bold.size()));
  EXPECT_FALSE(ReadFontFileInfo(nullptr, 0));
}

TEST(FontFileMetrics, ScalingRoundsAsGdiAndFreeTypeDo) {
  EXPECT_EQ(ScaleAdvance(1000, 2000, 11), 6);   // 5.5 rounds up
  EXPECT_EQ(ScaleAdvance(-440, 2000, 10), -2);  // -2.2
  EXPECT_EQ(ScaleAdvance(520, 2000, 25), 7);    // 6.5
  EXPECT_EQ(ScaleAdvance(0, 2000, 12), 0);
  EXPECT_EQ(ScaleMetric(2758, 2000, 10), 14);  // 13.79
  EXPECT_EQ(ScaleMetric(520, 2000, 10), 3);    // 2.6
  // 25 / 2000 as a 16.16 factor is 819 / 65536, a little less than 0.0125:
  // GDI measures this face's descent at 6, its ascent at 34.
  EXPECT_EQ(ScaleMetric(520, 2000, 25), 6);
  // Through the 16.16 factor, 520 × 819 / 65536 ≈ 6.498 rounds to 6, where ScaleAdvance on the
  // same 520, 2000 and 25 gives 7. Likewise 2758 × 819 / 65536 ≈ 34.47 gives 34.
  EXPECT_EQ(ScaleMetric(2758, 2000, 25), 34);
}

TEST(FontFileMetrics, SingleLinePlacementAsDrawText) {
  const Rect r{10, 0, 110, 17};
  // Rect is left, top, right, bottom. With a width of 40 in the 100-wide rect, centring gives 10 +
  // 60 / 2 = 40, right alignment gives 110 − 40 = 70, and left alignment gives the rect's left
  // edge.
  EXPECT_EQ(SingleLineOrigin(r, 40, 20, HorizontalAlign::Centre).x, 40);
  EXPECT_EQ(SingleLineOrigin(r, 40, 20, HorizontalAlign::Right).x, 70);
  EXPECT_EQ(SingleLineOrigin(r, 40, 20, HorizontalAlign::Left).x, 10);
  // Vertically each half is truncated on its own. The top 0 plus 17 / 2 = 8, minus 20 / 2 = 10,
  // gives −2. The next call gives 5 + 15 / 2 − 7 / 2 = 5 + 7 − 3 = 9.
  EXPECT_EQ(SingleLineOrigin(r, 40, 20, HorizontalAlign::Left).y, -2);  // 8 - 10
  EXPECT_EQ(SingleLineOrigin(Rect{0, 5, 9, 20}, 4, 7, HorizontalAlign::Left).y, 9);
}

// ---- Files of the desktop -----------------------------------------------

TEST(DesktopFiles, ConfigHomeFollowsTheBaseDirectoryRules) {
  // The first argument plays XDG_CONFIG_HOME and the second HOME. An absolute XDG value is taken
  // without its trailing slash. An empty or relative one falls back to HOME plus /.config, again
  // with no doubled slash, so "/" gives "/.config". With no XDG value and an empty or null HOME
  // there is no directory.
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // null: none
  } cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg"},    {"/x/cfg/", "/home/u", "/x/cfg"},
      {"", "/home/u", "/home/u/.config"}, {"relative", "/home/u/", "/home/u/.config"},
      {nullptr, "/", "/.config"},         {nullptr, "", nullptr},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = ConfigHome(c.xdg, c.home);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got) << (c.home ? c.home : "(null)");
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.expected);
    }
  }
  EXPECT_EQ(SettingsFilePath("/c"), "/c/tintora/tintora.conf");
  EXPECT_EQ(AutostartFilePath("/c"), "/c/autostart/tintora.desktop");
}

TEST(DesktopFiles, SettingsFileRoundTrips) {
  // The int32 extremes must survive formatting and parsing, the minus sign of INT32_MIN included.
  for (const SavedPosition p :
       {SavedPosition{0, 0}, SavedPosition{-40, -6}, SavedPosition{INT32_MIN, INT32_MAX}}) {
    const std::optional<SavedPosition> back = ParseSettingsFile(FormatSettingsFile(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, p.x);
    EXPECT_EQ(back->y, p.y);
  }
  EXPECT_EQ(FormatSettingsFile(SavedPosition{12, -3}), "[Label]\nX=12\nY=-3\n");
}

TEST(DesktopFiles, TheRestoreTokenKeepsItsOwnGroup) {
  const LabelSettings both{SavedPosition{12, -3}, "f8bb71a0-d162-4f5b-8a76-a811573d3e92"};
  const std::string text = FormatSettingsFile(both);
  EXPECT_EQ(text,
            "[Label]\nX=12\nY=-3\n\n[ScreenCast]\n"
            "RestoreToken=f8bb71a0-d162-4f5b-8a76-a811573d3e92\n");
  const LabelSettings back = ParseLabelSettings(text);
  ASSERT_TRUE(back.position);
  EXPECT_EQ(back.position->x, 12);
  EXPECT_EQ(back.restoreToken, both.restoreToken);
  // Either alone; the position as before, whatever the other group holds.
  EXPECT_EQ(FormatSettingsFile(LabelSettings{std::nullopt, "abc"}),
            "[ScreenCast]\nRestoreToken=abc\n");
  EXPECT_EQ(ParseLabelSettings("[ScreenCast]\nRestoreToken=abc\n").restoreToken, "abc");
  EXPECT_FALSE(ParseLabelSettings("[ScreenCast]\nRestoreToken=abc\n").position);
  // A malformed line outside [Label] does not cost the position, unlike one inside it (see the
  // next test).
  EXPECT_EQ(ParseSettingsFile("[Label]\nX=1\nY=2\n[ScreenCast]\nnonsense\n")->y, 2);
  // What is not a token is none, and is not written back.
  const char* notTokens[] = {"[ScreenCast]\nRestoreToken=\n", "[ScreenCast]\nRestoreToken=a b\n",
                             "[ScreenCast]\nRestoreToken=x\xC3\xA9\n",
                             "[Label]\nRestoreToken=abc\n",
                             "[ScreenCast]\nRestoreToken=abc\nRestoreToken=a;b\n"};
  // Refused here: an empty value, a space, a non-ASCII byte, the key in the wrong group, and a
  // repeated key whose second value is not a token; the first valid value is not kept in that last
  // case.
  for (const char* t : notTokens) EXPECT_EQ(ParseLabelSettings(t).restoreToken, "") << t;
  // The length limit is 255 characters; 256 is refused.
  EXPECT_TRUE(UsableRestoreToken(std::string(255, 'a')));
  EXPECT_FALSE(UsableRestoreToken(std::string(256, 'a')));
  // A token holding a newline would add its own X line to the file. As no token, it is dropped and
  // only the [Label] group is written.
  EXPECT_EQ(FormatSettingsFile(LabelSettings{SavedPosition{1, 2}, "a\nX=9"}),
            "[Label]\nX=1\nY=2\n");
}

TEST(DesktopFiles, SettingsFileThatIsNotWholeGivesNoPosition) {
  const char* bad[] = {
      "",
      "[Label]\nX=12\n",                        // half written
      "[Label]\nX=12\nY=",                      // cut short
      "[Label]\nX=12\nY=3x\n",                  // not a number
      "[Label]\nX=1\nY=2\nX=3\n",               // a key twice
      "[Label]\nX=2147483648\nY=0\n",           // out of range
      "[Label]\nX=- 1\nY=0\n",                  //
      "[Other]\nX=1\nY=2\n",                    // not the label's
      "[Label]\nX=1\ngarbage\nY=2\n",           // not a key file
      "X=1\nY=2\n",                             // outside any group
      "[Label]\nX=99999999999999999999\nY=1\n"  // too many digits
  };
  for (const char* text : bad) EXPECT_FALSE(ParseSettingsFile(text)) << text;
  // Tolerated here: a comment line, another group's keys, blank lines, CRLF line ends, spaces
  // around key and value, an unknown key, and a last line with no newline. An empty Y value at the
  // end still fails (above).
  const std::optional<SavedPosition> tolerant =
      ParseSettingsFile("# saved by tintora\n[Other]\nX=9\n\n[Label]\r\n X = 5 \r\nZ=1\nY=-7");
  ASSERT_TRUE(tolerant);
  EXPECT_EQ(tolerant->x, 5);
  EXPECT_EQ(tolerant->y, -7);
}

// The whole path goes in double quotes, % is doubled so it cannot be read as a field code, and
// non-ASCII bytes pass unchanged. A newline or tab anywhere, a relative path or an empty one is
// refused.
TEST(DesktopFiles, ExecArgumentQuoting) {
  struct Case {
    const char* path;
    const char* exec;  // null: refused
  } cases[] = {
      {"/usr/bin/tintora", R"("/usr/bin/tintora")"},
      {"/opt/my apps/tintora", R"("/opt/my apps/tintora")"},
      // Each of " ` $ \ takes a backslash, which the string value doubles.
      {R"(/a"b`c$d\e)", R"("/a\\"b\\`c\\$d\\\\e")"},
      {"/100%/tintora", R"("/100%%/tintora")"},
      {"/t\xC3\xA9st/tintora", "\"/t\xC3\xA9st/tintora\""},
      {"/bad\npath", nullptr},
      {"/tab\there", nullptr},
      {"relative/tintora", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = QuoteExecArgument(c.path);
    if (c.exec == nullptr) {
      EXPECT_FALSE(got) << c.path;
    } else {
      EXPECT_EQ(got.value_or("(refused)"), c.exec);
    }
  }
  const std::optional<std::string> entry = FormatAutostartEntry("/opt/t t/tintora");
  ASSERT_TRUE(entry);
  // rfind from position 0 can only match at the start, so this checks that the entry begins with
  // the group header.
  EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(entry->find("\nExec=\"/opt/t t/tintora\"\n"), std::string::npos);
  EXPECT_NE(entry->find("\nType=Application\n"), std::string::npos);
  // A path that Exec cannot hold gives no entry at all.
  EXPECT_FALSE(FormatAutostartEntry("/a\nb"));
}

// ---- Rules of the X11 shell ---------------------------------------------

TEST(X11Rules, XftDpiFromTheResourceDatabase) {
  // In this table 0 means no DPI. 120.5 is cut to 120. The last Xft.dpi line decides even when it
  // is bad, so 144 followed by an unreadable value gives none. Zero, negative and empty values
  // give none, and only the exact resource name counts, not a wildcard or a longer name.
  struct Case {
    const char* resources;
    unsigned dpi;  // 0: none
  } cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xcursor.size: 24\nXft.dpi: 96\nXft.antialias: 1\n", 96},
      {"Xft.dpi: 120.5", 120},
      {"Xft.dpi: 144\nXft.dpi: 192\n", 192},  // the last one holds
      {"Xft.dpi: 144\nXft.dpi: lots\n", 0},
      {"Xft.dpi: 0\n", 0},
      {"Xft.dpi: -96\n", 0},
      {"Xft.dpi:\n", 0},
      {"*dpi: 144\nXft.dpix: 144\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XftDpiFromResources(c.resources).value_or(0), c.dpi) << c.resources;
  }
}

TEST(X11Rules, XwaylandIsKnownByItsOutputsAndDevices) {
  // Both numbered XWAYLAND outputs and both xwayland- pointer devices with a suffix count. A bare
  // "xwayland", ordinary names and null do not.
  EXPECT_TRUE(IsXwaylandOutputName("XWAYLAND0"));
  EXPECT_TRUE(IsXwaylandOutputName("XWAYLAND12"));
  EXPECT_FALSE(IsXwaylandOutputName("HDMI-1"));
  EXPECT_FALSE(IsXwaylandOutputName("screen"));
  EXPECT_FALSE(IsXwaylandOutputName(nullptr));
  EXPECT_TRUE(IsXwaylandDeviceName("xwayland-pointer:13"));
  EXPECT_TRUE(IsXwaylandDeviceName("xwayland-relative-pointer:13"));
  EXPECT_FALSE(IsXwaylandDeviceName("Virtual core pointer"));
  EXPECT_FALSE(IsXwaylandDeviceName("xwayland"));
  EXPECT_FALSE(IsXwaylandDeviceName(nullptr));
}

TEST(X11Rules, TheWaylandPathIsTakenInAWaylandSession) {
  constexpr SamplingBackend kAuto = SamplingBackend::Auto, kX11 = SamplingBackend::X11,
                            kWayland = SamplingBackend::Wayland;
  constexpr SamplingPath X = SamplingPath::X11, W = SamplingPath::Wayland,
                         R = SamplingPath::Refused;
  const struct {
    SamplingBackend asked;
    bool waylandSession, xwayland, portalGivesPointer;
    bool portalAsked;
    SamplingPath path;
  } cases[] = {
      {kAuto, false, false, false, false, X},  // an X11 session
      {kAuto, true, true, true, true, W},      // GNOME or KDE on Wayland
      {kAuto, false, true, true, true, W},     // Xwayland without $WAYLAND_DISPLAY
      {kAuto, true, true, false, true, R},     // sway: no pointer position
      {kAuto, true, false, false, true, X},    // a real X server beside a stray $WAYLAND_DISPLAY
      {kX11, true, true, true, false, X},      // asked for: Xwayland's refusal follows
      {kWayland, false, false, true, true, W}, {kWayland, false, false, false, true, R},
  };
  // The portal is asked for Wayland, and for Auto with a Wayland session or Xwayland, but not in
  // the X11 case here. With Auto, a portal pointer leads to Wayland. Without one, Auto is refused
  // on Xwayland but goes to X11 beside a real X server, even though the portal was asked. Wayland
  // asked for is refused without the pointer.
  for (const auto& c : cases) {
    // ScreencastPortalNeeded decides whether to ask at all, before the portal answers, so it takes
    // no portal result.
    EXPECT_EQ(ScreencastPortalNeeded(c.asked, c.waylandSession, c.xwayland), c.portalAsked);
    EXPECT_EQ(ChooseSamplingPath(c.asked, c.waylandSession, c.xwayland, c.portalGivesPointer),
              c.path);
  }
  // The refusal when the portal gives no pointer position has its own exit status.
  EXPECT_EQ(VerdictExitStatus(DisplayVerdict::NoCursorMetadata), kExitNoCursorMetadata);
  EXPECT_NE(std::string(VerdictMessage(DisplayVerdict::NoCursorMetadata)).find("sway"),
            std::string::npos);
}

TEST(X11Rules, WhereTheLabelCannotSample) {
  // Read as DISPLAY and WAYLAND_DISPLAY: with the first set, X11 is usable whatever the second
  // holds; with only the second set, the verdict is WaylandOnly; and empty strings count as unset.
  EXPECT_EQ(VerdictFromEnvironment(":0", nullptr), DisplayVerdict::Usable);
  EXPECT_EQ(VerdictFromEnvironment(":0", "wayland-0"), DisplayVerdict::Usable);
  EXPECT_EQ(VerdictFromEnvironment(nullptr, "wayland-0"), DisplayVerdict::WaylandOnly);
  EXPECT_EQ(VerdictFromEnvironment("", ""), DisplayVerdict::NoDisplay);
  // The first flag alone gives Xwayland. Otherwise both other flags must hold, and the count
  // passes at 2 where 1 and 0 give NoXInput2.
  EXPECT_EQ(VerdictFromServer(true, true, true, 2), DisplayVerdict::Xwayland);
  EXPECT_EQ(VerdictFromServer(false, true, true, 1), DisplayVerdict::NoXInput2);
  EXPECT_EQ(VerdictFromServer(false, true, false, 0), DisplayVerdict::NoXInput2);
  EXPECT_EQ(VerdictFromServer(false, false, true, 2), DisplayVerdict::NoXInput2);
  EXPECT_EQ(VerdictFromServer(false, true, true, 2), DisplayVerdict::Usable);
  // Each refusal has its own status and a message.
  const DisplayVerdict refusals[] = {DisplayVerdict::NoDisplay, DisplayVerdict::Xwayland,
                                     DisplayVerdict::NoXInput2};
  EXPECT_EQ(VerdictExitStatus(DisplayVerdict::NoDisplay), kExitNoDisplay);
  // WaylandOnly shares NoDisplay's status and is left out of the refusals whose messages are
  // checked.
  EXPECT_EQ(VerdictExitStatus(DisplayVerdict::WaylandOnly), kExitNoDisplay);
  EXPECT_EQ(VerdictExitStatus(DisplayVerdict::Xwayland), kExitXwayland);
  EXPECT_EQ(VerdictExitStatus(DisplayVerdict::NoXInput2), kExitNoXInput2);
  for (const DisplayVerdict v : refusals) EXPECT_NE(std::string(VerdictMessage(v)), "");
}

TEST(X11Rules, CommandLine) {
  const char* plain[] = {"tintora"};
  // The third argument turns debug on only for "1" here, not for null or "0".
  EXPECT_FALSE(ParseOptions(1, plain, nullptr).debug);
  EXPECT_FALSE(ParseOptions(1, plain, "0").debug);
  EXPECT_TRUE(ParseOptions(1, plain, "1").debug);
  // Options may come in any order, and -h counts as help. --display takes the next argument or,
  // below, the value after '='.
  const char* all[] = {"tintora", "--debug", "--display", ":5", "--version", "-h"};
  const Options o = ParseOptions(6, all, nullptr);
  EXPECT_TRUE(o.debug && o.version && o.help);
  EXPECT_EQ(o.display, ":5");
  EXPECT_TRUE(o.error.empty());
  const char* joined[] = {"tintora", "--display=:7"};
  EXPECT_EQ(ParseOptions(2, joined, nullptr).display, ":7");
  const char* missing[] = {"tintora", "--display"};
  // An option that needs a value, left at the end of the line, is an error and not an empty value.
  EXPECT_FALSE(ParseOptions(2, missing, nullptr).error.empty());
  EXPECT_EQ(ParseOptions(1, plain, nullptr).backend, SamplingBackend::Auto);
  const char* wayland[] = {"tintora", "--backend", "wayland"};
  EXPECT_EQ(ParseOptions(3, wayland, nullptr).backend, SamplingBackend::Wayland);
  const char* x11[] = {"tintora", "--backend=x11"};
  EXPECT_EQ(ParseOptions(2, x11, nullptr).backend, SamplingBackend::X11);
  const char* odd[] = {"tintora", "--backend", "mir"};
  // The errors name the offending value or option.
  EXPECT_NE(ParseOptions(3, odd, nullptr).error.find("mir"), std::string::npos);
  const char* bare[] = {"tintora", "--backend"};
  EXPECT_FALSE(ParseOptions(2, bare, nullptr).error.empty());
  const char* unknown[] = {"tintora", "--frobnicate"};
  EXPECT_NE(ParseOptions(2, unknown, nullptr).error.find("--frobnicate"), std::string::npos);
}

TEST(X11Rules, SavedPositionMustShowOnTheScreen) {
  const Rect screen{0, 0, 1024, 768};
  // A saved rect shows when at least one of its pixels lies on the screen, with right and bottom
  // edges exclusive. At −125, −19 a 126 × 20 rect reaches 1, 1 and covers pixel 0, 0; at −126 it
  // ends at 0 and shows nothing. A left of 1024 or a top of 768 lies just off the 1024 × 768
  // screen.
  EXPECT_TRUE(SavedPositionVisible(0, 0, 126, 20, screen));
  EXPECT_TRUE(SavedPositionVisible(-125, -19, 126, 20, screen));  // one pixel shows
  EXPECT_FALSE(SavedPositionVisible(-126, 0, 126, 20, screen));
  EXPECT_FALSE(SavedPositionVisible(1024, 100, 126, 20, screen));
  EXPECT_FALSE(SavedPositionVisible(100, 768, 126, 20, screen));
  // Adding the size to INT32_MAX must not wrap round to a small value that would pass.
  EXPECT_FALSE(SavedPositionVisible(INT32_MAX, INT32_MAX, 126, 20, screen));
}

}  // namespace
}  // namespace tintora
