// x11_floor: the cost floor of the X11 label's design. A label-sized window
// at 0,0 with the label's size and faces that, for every burst of raw pointer
// events, makes exactly the calls the design requires of the label and no
// other:
//
//   every raw event already queued read (XNextEvent; a button event's data
//   with XGetEventData, for the left button's pause); when none is left
//   queued, not even on the connection, once: XQueryPointer, the 11 x 11
//   XShmGetImage into memory shared with the server and its centre pixel; on
//   a changed colour the colour pipeline and the repaint: cairo on a
//   back-buffer pixmap (the frame, the fill, the name and qualifier glyphs
//   placed as the label places them), one XCopyArea, XFlush.
//
// The pause and over-the-label rules are kept (they cost nothing). No window
// manager hints, no menu, no GTK: only what each burst needs.
// scripts/x11-event-cost.sh compares the label's CPU per event with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <cairo-ft.h>
#include <cairo-xlib.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "colour_pipeline.h"
#include "font_file_metrics.h"
#include "label_layout.h"
#include "sample_block.h"
#include "utf_text.h"

namespace tintora {
// The two embedded faces as raw font-file bytes with their sizes: the black face sets the base
// metrics and draws the name, the bold face draws the qualifier.
extern const unsigned char kBoldFaceData[];
extern const std::size_t kBoldFaceSize;
extern const unsigned char kBlackFaceData[];
extern const std::size_t kBlackFaceSize;
}  // namespace tintora

namespace {

using namespace tintora;

// Written only by the SIGTERM and SIGINT handler and read by the main loop, which checks it at
// least every 100 ms when poll times out.
volatile std::sig_atomic_t Stop = 0;
void OnStop(int) { Stop = 1; }

// The font bytes and their parsed info stay with the face because Layout looks up glyph indices
// and advances in them directly; the cairo scaled font is used only for drawing.
struct Face {
  const unsigned char* data;
  FontFileInfo info;
  GdiFontMetrics metrics;
  cairo_scaled_font_t* scaled;
};

// All state shared by setup, the event loop and the repaint. `due` is set by a raw event and
// cleared by the next sample, `paused` is 1 while the left button is held, and `last` holds the
// painted colour so that an unchanged sample costs no repaint.
struct Floor {
  Display* display = nullptr;
  Window root = 0;
  Window window = 0;
  int xinput = -1;
  Rect rect{0, 0, 0, 0};
  Rect bounds{0, 0, 0, 0};
  XImage* block = nullptr;
  XShmSegmentInfo segment{};
  Pixmap backBuffer = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  GC gc = nullptr;
  Face name{}, qualifier{};
  LabelMetrics base{};
  int paused = 0;
  bool due = false;
  ColorRef sample = 0;
  ColorRef last = 0;
  LabelTexts texts = InitialLabelTexts();
};

// Returns false, leaving the face unfilled, if the file info can't be read or FreeType rejects the
// bytes. The scaled font uses pixelsPerEm for the given cell height, grey antialiasing and full
// hinting. FreeType reads the bytes in place, so they must outlive the face.
bool LoadFace(const unsigned char* data, std::size_t size, int cellHeight, FT_Library freeType,
              Face* face) {
  const std::optional<FontFileInfo> info = ReadFontFileInfo(data, size);
  FT_Face ft = nullptr;
  if (!info || FT_New_Memory_Face(freeType, data, static_cast<FT_Long>(size), 0, &ft) != 0) {
    return false;
  }
  face->data = data;
  face->info = *info;
  face->metrics = GdiMetricsForCellHeight(*info, cellHeight);
  cairo_matrix_t em;
  cairo_matrix_init_scale(&em, face->metrics.pixelsPerEm, face->metrics.pixelsPerEm);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ft, 0);
  face->scaled = cairo_scaled_font_create(cairoFace, &em, &identity, options);
  cairo_font_options_destroy(options);
  return true;
}

// The glyphs of a text from x = 0; its width as the label measures it.
int Layout(const Face& face, const Utf16Char* text, cairo_glyph_t* glyphs, int* count) {
  // The text is converted to code points, at most kLabelTextUnits of them, matching the glyph
  // arrays that callers pass in.
  std::uint32_t points[kLabelTextUnits];
  const std::size_t n = CodePointsFromUtf16(text, points, kLabelTextUnits);
  int x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned glyph = GlyphIndex(face.data, face.info, points[i]);
    glyphs[i].index = glyph;
    glyphs[i].x = x;
    glyphs[i].y = 0;
    // Each glyph sits at the running sum of the scaled advances before it, so the final sum is the
    // text's width. For example, advances of 7 and 8 place glyphs at 0 and 7 and give a width of
    // 15.
    x += ScaleAdvance(AdvanceUnits(face.data, face.info, glyph), face.info.unitsPerEm,
                      face.metrics.pixelsPerEm);
  }
  *count = static_cast<int>(n);
  return x;
}

// Shifts the glyphs in place to the cell and puts the baseline at cell top plus ascent. Because
// the array is changed, each Layout result must be drawn only once.
void Draw(cairo_t* cr, const Face& face, cairo_glyph_t* glyphs, int count, Point cell) {
  for (int i = 0; i < count; ++i) {
    glyphs[i].x += cell.x;
    glyphs[i].y = cell.y + face.metrics.ascent;
  }
  cairo_set_scaled_font(cr, face.scaled);
  cairo_show_glyphs(cr, glyphs, count);
}

void SetColour(cairo_t* cr, ColorRef c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// Redraws the whole label on the back buffer, then shows it with one copy.
void Paint(Floor& f) {
  const int w = f.rect.right - f.rect.left;
  const int h = f.rect.bottom - f.rect.top;
  cairo_t* cr = f.cr;
  // SOURCE makes the frame colour replace every pixel of the buffer. The 1-pixel inset fill then
  // leaves a one-pixel frame; an 80-pixel-wide label gets a 78-pixel fill starting at x = 1.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetColour(cr, FrameColor(f.sample));
  cairo_paint(cr);
  SetColour(cr, f.sample);
  cairo_rectangle(cr, 1, 1, w - 2, h - 2);
  cairo_fill(cr);
  // The text blends OVER the fill in a grey that TextGrey derives from the sample.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const double grey = TextGrey(f.sample) / 255.0;
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_glyph_t nameGlyphs[kLabelTextUnits];
  cairo_glyph_t qualifierGlyphs[kLabelTextUnits];
  int nameCount = 0;
  int qualifierCount = 0;
  const int nameWidth = Layout(f.name, f.texts.name, nameGlyphs, &nameCount);
  const int qualifierWidth =
      Layout(f.qualifier, f.texts.qualifier, qualifierGlyphs, &qualifierCount);
  const int nameHeight = f.name.metrics.label.height;
  const TextPlacement place =
      PlaceLabelTexts(w, h, nameWidth, qualifierWidth, f.base.aveCharWidth, f.base.descent);
  // With the name alone, it is centred in its cell. Otherwise the name is right-aligned and the
  // qualifier is left-aligned inside a clip to its own rectangle, which cairo_restore removes
  // again.
  if (place.nameAlone) {
    Draw(cr, f.name, nameGlyphs, nameCount,
         SingleLineOrigin(place.single, nameWidth, nameHeight, HorizontalAlign::Centre));
  } else {
    Draw(cr, f.name, nameGlyphs, nameCount,
         SingleLineOrigin(place.layout.name, nameWidth, nameHeight, HorizontalAlign::Right));
    const Rect& q = place.layout.qualifier;
    cairo_save(cr);
    cairo_rectangle(cr, q.left, q.top, q.right - q.left, q.bottom - q.top);
    cairo_clip(cr);
    Draw(cr, f.qualifier, qualifierGlyphs, qualifierCount,
         SingleLineOrigin(q, qualifierWidth, f.qualifier.metrics.label.height,
                          HorizontalAlign::Left));
    cairo_restore(cr);
  }
  // The cairo drawing must be flushed to the pixmap before the server copies it. XFlush then sends
  // the copy without waiting for a reply.
  cairo_surface_flush(f.surface);
  XCopyArea(f.display, f.backBuffer, f.window, f.gc, 0, 0, static_cast<unsigned>(w),
            static_cast<unsigned>(h), 0, 0);
  XFlush(f.display);
}

// One raw event: the left button's transitions pause and resume.
void ReadRawEvent(Floor& f, XGenericEventCookie* cookie) {
  // Only button events need their cookie data, to read which button changed; only Button1 sets or
  // clears the pause. Any other button, or a failed XGetEventData, still marks a sample as due.
  // Motion marks it due without data, and any other event type is ignored.
  if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
    if (XGetEventData(f.display, cookie) != 0) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (raw->detail == Button1) f.paused = cookie->evtype == XI_RawButtonPress ? 1 : 0;
      XFreeEventData(f.display, cookie);
    }
  } else if (cookie->evtype != XI_RawMotion) {
    return;
  }
  f.due = true;
}

// The end of a burst: the one sample, and the repaint of a new colour.
void SampleOnce(Floor& f) {
  // `due` is cleared before the pointer query, so a failed query, a pointer over the label or a
  // clipped block waits for the next raw event instead of retrying.
  if (!f.due || f.paused != 0) return;
  f.due = false;
  Window rootReturn = 0;
  Window child = 0;
  int x = 0;
  int y = 0;
  int wx = 0;
  int wy = 0;
  unsigned mask = 0;
  if (XQueryPointer(f.display, f.root, &rootReturn, &child, &x, &y, &wx, &wy, &mask) == False) {
    return;
  }
  const Point at{x, y};
  // Over the label, the sample would read the label's own pixels.
  if (Contains(f.rect, at)) return;
  const BlockCopy copy = ClipSampleBlock(x, y, f.bounds);
  // Near a screen edge the clipped block is smaller than 11 x 11, for example with the pointer at
  // x = 2, and no sample is taken.
  if (copy.width != kSampleBlockSide || copy.height != kSampleBlockSide) return;
  if (XShmGetImage(f.display, f.root, f.block, copy.sourceX, copy.sourceY, AllPlanes) == False) {
    return;
  }
  const unsigned long pixel = XGetPixel(f.block, kSampleBlockHalf, kSampleBlockHalf);
  // This takes the pixel to be 0xRRGGBB, as on a 24-bit TrueColor visual.
  f.sample = MakeColorRef((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  // An unchanged colour skips both the colour pipeline and the repaint.
  if (f.sample == f.last) return;
  f.last = f.sample;
  f.texts = NameColor(XyzToAppearance(SrgbToXyz(f.sample)));
  Paint(f);
}

// The base label metrics come from the black face at cell height 0. The name and qualifier faces
// are loaded at heights derived from them at scale 1.0.
bool SetUp(Floor& f) {
  f.display = XOpenDisplay(nullptr);
  if (f.display == nullptr) return false;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  // XInput 2.2 is requested for raw events; MIT-SHM is needed for XShmGetImage.
  if (!XQueryExtension(f.display, "XInputExtension", &f.xinput, &event, &error) ||
      XIQueryVersion(f.display, &major, &minor) != Success || !XShmQueryExtension(f.display)) {
    return false;
  }
  const int screen = DefaultScreen(f.display);
  f.root = RootWindow(f.display, screen);
  f.bounds = Rect{0, 0, DisplayWidth(f.display, screen), DisplayHeight(f.display, screen)};

  FT_Library freeType = nullptr;
  const std::optional<FontFileInfo> black = ReadFontFileInfo(kBlackFaceData, kBlackFaceSize);
  if (FT_Init_FreeType(&freeType) != 0 || !black) return false;
  f.base = GdiMetricsForCellHeight(*black, 0).label;
  if (!LoadFace(kBlackFaceData, kBlackFaceSize, LabelHeight(f.base, 1.0f), freeType, &f.name) ||
      !LoadFace(kBoldFaceData, kBoldFaceSize, QualifierFontHeight(f.base, 1.0f), freeType,
                &f.qualifier)) {
    return false;
  }
  const LabelSize size = LabelSizeAt(f.base, 1, 1.0f);
  f.rect = Rect{0, 0, size.width, size.height};

  XSetWindowAttributes attributes{};
  // override_redirect keeps any window manager out. background_pixmap None stops the server from
  // clearing the window before the back buffer is copied in.
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  const unsigned w = static_cast<unsigned>(size.width);
  const unsigned h = static_cast<unsigned>(size.height);
  f.window = XCreateWindow(f.display, f.root, 0, 0, w, h, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
  XMapRaised(f.display, f.window);
  XGCValues copyValues{};
  copyValues.graphics_exposures = False;  // a copy from the back buffer exposes nothing
  f.gc = XCreateGC(f.display, f.window, GCGraphicsExposures, &copyValues);
  const int depth = DefaultDepth(f.display, screen);
  Visual* visual = DefaultVisual(f.display, screen);
  f.backBuffer = XCreatePixmap(f.display, f.window, w, h, static_cast<unsigned>(depth));
  f.surface = cairo_xlib_surface_create(f.display, f.backBuffer, visual, size.width, size.height);
  f.cr = cairo_create(f.surface);

  f.block = XShmCreateImage(f.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                            &f.segment, kSampleBlockSide, kSampleBlockSide);
  if (f.block == nullptr) return false;
  // The segment holds one 11-row image of bytes_per_line bytes per row.
  f.segment.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(f.block->bytes_per_line) * kSampleBlockSide,
             IPC_CREAT | 0600);
  f.segment.shmaddr = f.block->data = static_cast<char*>(shmat(f.segment.shmid, nullptr, 0));
  f.segment.readOnly = False;
  XShmAttach(f.display, &f.segment);
  // The sync ensures the server has attached before IPC_RMID marks the segment for removal; it
  // survives until both sides detach.
  XSync(f.display, False);
  shmctl(f.segment.shmid, IPC_RMID, nullptr);

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawMotion);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  XIEventMask mask{};
  // Raw events are selected on the root window for all master devices, so motion anywhere on the
  // screen is seen.
  mask.deviceid = XIAllMasterDevices;
  mask.mask_len = sizeof bits;
  mask.mask = bits;
  XISelectEvents(f.display, f.root, &mask, 1);
  // The first paint uses the initial sample of 0 and the initial texts.
  Paint(f);
  XSync(f.display, False);
  return true;
}

}  // namespace

int main() {
  Floor f;
  if (!SetUp(f)) {
    std::fprintf(stderr, "x11_floor: no display with XInput 2 and shared memory, or no faces\n");
    return 1;
  }
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  // "ready" is printed only after setup, when raw events are already selected.
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd watch{ConnectionNumber(f.display), POLLIN, 0};
  while (Stop == 0) {
    // The queue is drained first; XPending also flushes pending requests.
    while (XPending(f.display) > 0) {
      XEvent e;
      XNextEvent(f.display, &e);
      if (e.type == GenericEvent && e.xcookie.extension == f.xinput) ReadRawEvent(f, &e.xcookie);
      // QueuedAfterReading also reads what is waiting on the connection. The sample therefore runs
      // only once nothing at all is left, which gives one sample per burst.
      if (XEventsQueued(f.display, QueuedAfterReading) == 0) SampleOnce(f);
    }
    // Waiting at most 100 ms keeps the loop responsive to Stop when no events arrive.
    poll(&watch, 1, 100);
  }
  // Detaching from the server releases the shared segment, which was already marked for removal.
  XShmDetach(f.display, &f.segment);
  XCloseDisplay(f.display);
  return 0;
}
