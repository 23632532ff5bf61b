// The PipeWire half of the screen cast: one stream per monitor, its frames
// kept as they come (the buffer itself, no copy), the pointer's position from
// each buffer's cursor metadata, and the end of a stream the desktop removes.
#include <spa/param/video/type-info.h>

#include <cerrno>
#include <cstring>

#include "screencast_internal.h"

namespace tintora {

namespace {

// The cursor metadata's size range must hold what the desktop offers (mutter:
// room for a 384 x 384 bitmap), or none is negotiated at all.
constexpr int kCursorBitmapSideMax = 1024;

// Maps the eight formats offered in ConnectStream onto four byte orders; a format with alpha reads
// as its x counterpart. Any other format gives none, and FrameOf then takes no frame from that
// stream.
std::optional<FramePixelOrder> PixelOrderOf(std::uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
      return FramePixelOrder::Bgrx;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
      return FramePixelOrder::Rgbx;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
      return FramePixelOrder::Xrgb;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
      return FramePixelOrder::Xbgr;
    default:
      return std::nullopt;
  }
}

// The frame a buffer carries, if it carries a whole one: a buffer may bring
// only the pointer's position, or a frame marked corrupted.
std::optional<FrameView> FrameOf(const CastStream& s, const pw_buffer* b) {
  const spa_buffer* buffer = b->buffer;
  const std::optional<FramePixelOrder> order = PixelOrderOf(s.format.format);
  // Nothing can be read before OnParamChanged has parsed a format, in a format without a byte
  // order here, or from a buffer with no data planes.
  if (!s.formatKnown || !order || buffer->n_datas == 0) return std::nullopt;
  const auto* header = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
  if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0)
    return std::nullopt;
  // Only the first plane is read; every accepted format is packed into one.
  const spa_data& data = buffer->datas[0];
  // A plane without mapped memory or without a chunk has nothing to read.
  if (data.data == nullptr || data.chunk == nullptr) return std::nullopt;
  const spa_chunk& chunk = *data.chunk;
  // The chunk must be non-empty, not flagged corrupted, and lie within the mapped memory. The sum
  // is taken in 64 bits so that a large offset cannot wrap back under maxsize.
  if (chunk.size == 0 ||
      (static_cast<std::uint32_t>(chunk.flags) & SPA_CHUNK_FLAG_CORRUPTED) != 0 ||
      static_cast<std::uint64_t>(chunk.offset) + chunk.size > data.maxsize) {
    return std::nullopt;
  }
  const std::int32_t width = static_cast<std::int32_t>(s.format.size.width);
  FrameView frame{};
  frame.data = static_cast<const unsigned char*>(data.data) + chunk.offset;
  frame.size = chunk.size;
  frame.width = width;
  frame.height = static_cast<std::int32_t>(s.format.size.height);
  // A stride of 0 or less falls back to the tight one, 4 bytes per pixel for every accepted
  // format: 1920 pixels give 7680.
  frame.stride = chunk.stride > 0 ? chunk.stride : width * 4;
  frame.order = *order;
  return frame;
}

// The pointer's position in a buffer's frame pixels, when the buffer says
// where it is (not while it is hidden or on another monitor).
std::optional<Point> CursorOf(const pw_buffer* b) {
  // A buffer without cursor metadata, or with metadata spa_meta_cursor_is_valid rejects, gives no
  // position. The position is in frame pixels, not desktop ones.
  const auto* cursor = static_cast<const spa_meta_cursor*>(
      spa_buffer_find_meta_data(b->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
  if (cursor == nullptr || !spa_meta_cursor_is_valid(cursor)) return std::nullopt;
  return Point{cursor->position.x, cursor->position.y};
}

StreamPlacement PlacementOf(const CastStream& s) {
  const auto width = static_cast<std::int32_t>(s.format.size.width);
  const auto height = static_cast<std::int32_t>(s.format.size.height);
  Rect desktop = s.desktop;
  // A stream the portal gave no size covers its frames' pixels.
  if (desktop.right <= desktop.left || desktop.bottom <= desktop.top) {
    // For example, a stream placed at 1920, 0 with no size, whose frames are 1280 × 720, covers
    // 1920, 0 to 3200, 720.
    desktop.right = desktop.left + width;
    desktop.bottom = desktop.top + height;
  }
  return StreamPlacement{desktop, width, height};
}

// Gives the held buffer back to its stream for reuse and forgets it. The frame view goes too,
// since it points into that buffer's memory. With no stream, the buffer is only forgotten.
void ReleaseHeldFrame(CastStream* s) {
  if (s->held != nullptr && s->stream != nullptr) pw_stream_queue_buffer(s->stream, s->held);
  s->held = nullptr;
  s->frame = FrameView{};
}

// Every buffer that has come: the newest frame is kept, every other buffer
// goes back at once; the pointer's last position is taken. One report for
// them all, when the pointer moved or a new frame shows what lies under it.
void OnProcess(void* data) {
  auto* s = static_cast<CastStream*>(data);
  Screencast* cast = s->cast;
  pw_buffer* newestFrame = nullptr;
  std::optional<FrameView> newestView;
  std::optional<Point> cursor;
  // Takes every buffer queued so far. The last cursor position found in any of them wins, even one
  // from a buffer without a frame.
  while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
    if (const std::optional<Point> at = CursorOf(b)) cursor = at;
    const std::optional<FrameView> view = FrameOf(*s, b);
    if (!view) {
      // A buffer without a whole frame goes straight back so the producer can refill it.
      pw_stream_queue_buffer(s->stream, b);
      continue;
    }
    // An older frame of this batch is superseded and returned, so at most one dequeued buffer is
    // kept.
    if (newestFrame != nullptr) pw_stream_queue_buffer(s->stream, newestFrame);
    newestFrame = b;
    newestView = view;
  }
  if (newestFrame != nullptr) {
    // Only now is the previously held frame returned, so a batch without a frame leaves the old
    // one readable.
    ReleaseHeldFrame(s);
    s->held = newestFrame;
    s->frame = *newestView;
  }
  bool moved = false;
  // The position counts only when DesktopPointOfFramePixel places it on the desktop through this
  // stream's placement. Otherwise the pointer stays with the stream that last placed it.
  if (cursor && DesktopPointOfFramePixel(PlacementOf(*s), *cursor)) {
    moved = cast->pointerStream != s || cast->pointerPixel.x != cursor->x ||
            cast->pointerPixel.y != cursor->y;
    cast->pointerStream = s;
    cast->pointerPixel = *cursor;
  }
  // A new frame on the pointer's stream is worth a report even when the pointer is still, since
  // the colour under it may have changed: the same desktop point is reported again.
  const bool newView = newestFrame != nullptr && cast->pointerStream == s;
  // State is updated before this check, so after the cast has ended ColourUnderPointer still reads
  // the latest frame while the owner hears nothing.
  if ((!moved && !newView) || cast->ended) return;
  const std::optional<Point> desktop =
      DesktopPointOfFramePixel(PlacementOf(*s), cast->pointerPixel);
  if (desktop) cast->callbacks.pointerSeen(cast->callbacks.context, *desktop);
}

// The format is fixed: buffers in memory we can map, enough of them that one
// can stay with us, and the header and cursor metadata.
void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
  auto* s = static_cast<CastStream*>(data);
  // Only a new Format is acted on; a null param or any other id leaves everything as it was.
  if (param == nullptr || id != SPA_PARAM_Format) return;
  // The held frame was laid out by the old format, so it goes back before the new one is parsed.
  ReleaseHeldFrame(s);
  s->formatKnown = spa_format_video_raw_parse(param, &s->format) >= 0;
  if (!s->formatKnown) return;
  // All three objects are built into this one 1024-byte buffer. The params pointers point into it
  // and are used before it goes out of scope.
  std::uint8_t storage[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
  // The cursor metadata size runs from the bare cursor and bitmap headers with no pixels, up to a
  // square of kCursorBitmapSideMax at 4 bytes per pixel (4 MiB of pixels). Its default is 64 × 64
  // (16384 bytes of pixels).
  const int cursorMin = static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap));
  const int cursorMax = cursorMin + kCursorBitmapSideMax * kCursorBitmapSideMax * 4;
  const int cursorDefault = cursorMin + 64 * 64 * 4;
  const spa_pod* params[3];
  // Buffers: 8 by default and between 3 and 16, in plain or memfd memory that MAP_BUFFERS can map.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(8, 3, 16), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
  // The header metadata carries the corrupted flag that FrameOf checks.
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(cursorDefault, cursorMin, cursorMax)));
  pw_stream_update_params(s->stream, params, 3);
}

// When the stream removes the buffer held here, it is forgotten without being queued back, along
// with the view into it.
void OnRemoveBuffer(void* data, pw_buffer* buffer) {
  auto* s = static_cast<CastStream*>(data);
  if (s->held == buffer) {
    s->held = nullptr;
    s->frame = FrameView{};
  }
}

// A stream's error fails the whole cast, and a stream falling back to unconnected counts as the
// desktop stopping. EndScreencast tells the owner only the first time, so several streams going
// down report once.
void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto* s = static_cast<CastStream*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    EndScreencast(s->cast, ScreencastEnd::Failed,
                  std::string("a screen-cast stream failed: ") + (error != nullptr ? error : "?"));
  } else if (state == PW_STREAM_STATE_UNCONNECTED) {
    EndScreencast(s->cast, ScreencastEnd::Stopped, "the desktop ended a screen-cast stream");
  }
}

// Only errors on the core object itself end the cast. −EPIPE, the connection to PipeWire closing,
// counts as the desktop stopping; anything else counts as a failure.
void OnCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
  if (id != PW_ID_CORE) return;
  EndScreencast(static_cast<Screencast*>(data),
                res == -EPIPE ? ScreencastEnd::Stopped : ScreencastEnd::Failed,
                std::string("PipeWire: ") + (message != nullptr ? message : "?"));
}

// A stream whose producer is gone is only paused by PipeWire: its node
// leaving the registry is where a stopped screen cast shows.
void OnGlobalRemoved(void* data, std::uint32_t id) {
  // Any one of the cast's nodes leaving ends the whole cast; other globals are ignored.
  auto* cast = static_cast<Screencast*>(data);
  for (const auto& s : cast->streams) {
    if (s->node == id) {
      EndScreencast(cast, ScreencastEnd::Stopped, "the desktop removed a screen-cast stream");
    }
  }
}

// Each event table is filled once with the library's version, and the callbacks not set stay null.
const pw_registry_events kRegistryEvents = [] {
  pw_registry_events events{};
  events.version = PW_VERSION_REGISTRY_EVENTS;
  events.global_remove = OnGlobalRemoved;
  return events;
}();

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = OnStateChanged;
  events.param_changed = OnParamChanged;
  events.remove_buffer = OnRemoveBuffer;
  events.process = OnProcess;
  return events;
}();

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = OnCoreError;
  return events;
}();

bool ConnectStream(Screencast* cast, std::unique_ptr<CastStream> s) {
  s->cast = cast;
  s->stream = pw_stream_new(cast->core, "tintora",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                              "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  // On failure here the CastStream is freed with its unique_ptr and never joins cast->streams.
  if (s->stream == nullptr) return false;
  // The listener gets the CastStream's address. The move into cast->streams leaves that address
  // unchanged, since it is the heap object the unique_ptr owns.
  pw_stream_add_listener(s->stream, &s->listener, &kStreamEvents, s.get());
  std::uint8_t storage[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
  // Any size from 1 × 1 to 16384 × 16384 and any rate up to 1000 per second is accepted; the
  // producer picks within these ranges.
  const spa_rectangle sizeDefault = SPA_RECTANGLE(1280, 720), sizeMin = SPA_RECTANGLE(1, 1),
                      sizeMax = SPA_RECTANGLE(16384, 16384);
  const spa_fraction rateDefault = SPA_FRACTION(60, 1), rateMin = SPA_FRACTION(0, 1),
                     rateMax = SPA_FRACTION(1000, 1);
  const spa_pod* params[1];
  // In an enum choice the first value is the default. BGRx therefore appears twice, and the count
  // of 9 covers the default plus the eight formats PixelOrderOf knows.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                             SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
  // AUTOCONNECT links the stream to its target by itself, and MAP_BUFFERS maps the buffer memory
  // so FrameOf can read data directly.
  const auto flags =
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
  // The target is the stream's node as the portal gave it.
  const bool connected =
      pw_stream_connect(s->stream, PW_DIRECTION_INPUT, s->node, flags, params, 1) >= 0;
  // The stream is kept even when connecting failed, so CloseStreams destroys it with the rest.
  cast->streams.push_back(std::move(s));
  return connected;
}

}  // namespace

bool OpenStreams(Screencast* cast, int fd, GVariant* streams) {
  // The remote fd from the portal becomes the core's connection.
  cast->core = pw_context_connect_fd(cast->context, fd, nullptr, 0);
  if (cast->core == nullptr) {
    EndScreencast(cast, ScreencastEnd::Failed,
                  std::string("cannot connect to PipeWire: ") + std::strerror(errno));
    return false;
  }
  pw_core_add_listener(cast->core, &cast->coreListener, &kCoreEvents, cast);
  // Without a registry, node removals are not seen, and the cast ends only through stream states
  // and core errors.
  cast->registry = pw_core_get_registry(cast->core, PW_VERSION_REGISTRY, 0);
  if (cast->registry != nullptr) {
    pw_registry_add_listener(cast->registry, &cast->registryListener, &kRegistryEvents, cast);
  }
  // Each stream's node and its place as the portal gives it, then its place
  // on the desktop.
  std::vector<std::uint32_t> nodes;
  std::vector<Rect> places;
  GVariantIter iter;
  g_variant_iter_init(&iter, streams);
  guint32 node = 0;
  GVariant* props = nullptr;
  // Each entry is a node id and a property dictionary; g_variant_iter_next gives a new reference
  // to the dictionary, which is dropped each turn. A missing position or size leaves zeros, and a
  // size of zero or less gives an empty rect that PlacementOf later fills from the frames.
  while (g_variant_iter_next(&iter, "(u@a{sv})", &node, &props)) {
    gint x = 0, y = 0, width = 0, height = 0;
    g_variant_lookup(props, "position", "(ii)", &x, &y);
    g_variant_lookup(props, "size", "(ii)", &width, &height);
    nodes.push_back(node);
    places.push_back(Rect{x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)});
    g_variant_unref(props);
  }
  // The monitors given to StartScreencast turn the portal's rects into desktop ones. The result is
  // indexed in step with nodes.
  places = DesktopRectsOfStreams(places, cast->monitors);
  bool connected = true;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    auto s = std::make_unique<CastStream>();
    s->node = nodes[i];
    s->desktop = places[i];
    // ConnectStream comes first in the &&, so every stream is still tried after one fails. The
    // cast is ended once, after all of them.
    connected = ConnectStream(cast, std::move(s)) && connected;
  }
  if (!connected) EndScreencast(cast, ScreencastEnd::Failed, "cannot connect a screen-cast stream");
  return connected;
}

void CloseStreams(Screencast* cast) {
  // Each held buffer goes back to its stream before that stream is destroyed.
  for (auto& s : cast->streams) {
    ReleaseHeldFrame(s.get());
    if (s->stream != nullptr) pw_stream_destroy(s->stream);
    s->stream = nullptr;
  }
  cast->streams.clear();
  // pointerStream pointed into the streams just freed.
  cast->pointerStream = nullptr;
  // The registry is a proxy and is released as one.
  if (cast->registry != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(cast->registry));
  cast->registry = nullptr;
  if (cast->core != nullptr) pw_core_disconnect(cast->core);
  cast->core = nullptr;
}

std::optional<ColorRef> ColourUnderPointer(const Screencast& cast) {
  const CastStream* s = cast.pointerStream;
  // Nothing is returned until the pointer's stream holds a frame. The pixel is in that stream's
  // frame coordinates, as OnProcess stored it.
  if (s == nullptr || s->held == nullptr) return std::nullopt;
  return FramePixelColor(s->frame, cast.pointerPixel);
}

}  // namespace tintora
