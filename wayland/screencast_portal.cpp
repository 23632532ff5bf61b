// The ScreenCast portal session: the cursor modes on offer, the request for
// every monitor with the pointer as metadata, the user's consent (or the
// restore token that stands for it), and the end of the session.
#include <glib-unix.h>
#include <unistd.h>

#include "screencast_internal.h"

namespace tintora {

namespace {

void StartSession(Screencast* cast);

// PipeWire's loop inside GLib's: its fd wakes GLib, which runs what is ready.
gboolean OnPipeWireReady(gint, GIOCondition, gpointer data) {
  pw_loop_iterate(static_cast<Screencast*>(data)->loop, 0);
  return G_SOURCE_CONTINUE;
}

void OnSessionClosed(XdpSession*, gpointer data) {
  EndScreencast(static_cast<Screencast*>(data), ScreencastEnd::Stopped,
                "the desktop closed the screen-cast session");
}

// Stopped while a call was on its way: the rest is released when none is.
bool ReleasedAfterStop(Screencast* cast) {
  if (!cast->stopped) return false;
  if (cast->pendingCalls == 0) {
    if (cast->session != nullptr) {
      xdp_session_close(cast->session);
      g_object_unref(cast->session);
    }
    g_object_unref(cast->cancellable);
    g_object_unref(cast->portal);
    delete cast;
  }
  return true;
}

void OnStarted(GObject*, GAsyncResult* result, gpointer data) {
  auto* cast = static_cast<Screencast*>(data);
  --cast->pendingCalls;
  GError* error = nullptr;
  const gboolean started = xdp_session_start_finish(cast->session, result, &error);
  if (ReleasedAfterStop(cast)) {
    if (error != nullptr) g_error_free(error);
    return;
  }
  if (!started) {
    const bool refused = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const std::string message = error->message;
    g_error_free(error);
    return EndScreencast(cast, refused ? ScreencastEnd::Refused : ScreencastEnd::Failed, message);
  }
  // From here on a closed session means the desktop stopped sharing.
  cast->closedHandler =
      g_signal_connect(cast->session, "closed", G_CALLBACK(OnSessionClosed), cast);
  char* token = xdp_session_get_restore_token(cast->session);
  cast->callbacks.started(cast->callbacks.context, token != nullptr ? token : "");
  g_free(token);
  GVariant* streams = xdp_session_get_streams(cast->session);
  const int fd = xdp_session_open_pipewire_remote(cast->session);
  if (streams == nullptr || fd < 0) {
    if (streams != nullptr) g_variant_unref(streams);
    if (fd >= 0) close(fd);
    return EndScreencast(cast, ScreencastEnd::Failed, "the portal gave no PipeWire stream");
  }
  OpenStreams(cast, fd, streams);
  g_variant_unref(streams);
}

void OnSessionCreated(GObject*, GAsyncResult* result, gpointer data) {
  auto* cast = static_cast<Screencast*>(data);
  --cast->pendingCalls;
  GError* error = nullptr;
  cast->session = xdp_portal_create_screencast_session_finish(cast->portal, result, &error);
  if (ReleasedAfterStop(cast)) {
    if (error != nullptr) g_error_free(error);
    return;
  }
  if (cast->session != nullptr) {
    ++cast->pendingCalls;
    xdp_session_start(cast->session, nullptr, cast->cancellable, OnStarted, cast);
    return;
  }
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  const std::string message = error->message;
  g_error_free(error);
  // A token the portal does not take (not one of its own) is dropped, and
  // the user asked again.
  if (!cancelled && !cast->restoreToken.empty()) {
    cast->restoreToken.clear();
    return StartSession(cast);
  }
  EndScreencast(cast, ScreencastEnd::Failed, message);
}

void StartSession(Screencast* cast) {
  ++cast->pendingCalls;
  xdp_portal_create_screencast_session(
      cast->portal, XDP_OUTPUT_MONITOR, XDP_SCREENCAST_FLAG_MULTIPLE, XDP_CURSOR_MODE_METADATA,
      XDP_PERSIST_MODE_PERSISTENT,
      cast->restoreToken.empty() ? nullptr : cast->restoreToken.c_str(), cast->cancellable,
      OnSessionCreated, cast);
}

}  // namespace

std::uint32_t ScreencastCursorModes() {
  // libportal 0.6 has no call for the property.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 0;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.portal.ScreenCast", "AvailableCursorModes"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  std::uint32_t modes = 0;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) modes = g_variant_get_uint32(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return modes;
}

void EndScreencast(Screencast* cast, ScreencastEnd why, const std::string& message) {
  if (cast->ended) return;
  cast->ended = true;
  cast->callbacks.ended(cast->callbacks.context, why, message);
}

Screencast* StartScreencast(const std::string& restoreToken, const std::vector<Rect>& monitors,
                            const ScreencastCallbacks& callbacks) {
  pw_init(nullptr, nullptr);
  auto cast = std::make_unique<Screencast>();
  cast->callbacks = callbacks;
  cast->restoreToken = restoreToken;
  cast->monitors = monitors;
  cast->loop = pw_loop_new(nullptr);
  cast->context = cast->loop != nullptr ? pw_context_new(cast->loop, nullptr, 0) : nullptr;
  if (cast->context == nullptr) {
    if (cast->loop != nullptr) pw_loop_destroy(cast->loop);
    pw_deinit();
    return nullptr;
  }
  pw_loop_enter(cast->loop);
  cast->loopSource =
      g_unix_fd_add(pw_loop_get_fd(cast->loop), G_IO_IN, OnPipeWireReady, cast.get());
  cast->portal = xdp_portal_new();
  cast->cancellable = g_cancellable_new();
  StartSession(cast.get());
  return cast.release();
}

void StopScreencast(Screencast* cast) {
  if (cast == nullptr) return;
  cast->ended = true;  // nothing more reaches the owner
  cast->stopped = true;
  CloseStreams(cast);
  g_source_remove(cast->loopSource);
  pw_loop_leave(cast->loop);
  pw_context_destroy(cast->context);
  pw_loop_destroy(cast->loop);
  pw_deinit();
  if (cast->session != nullptr && cast->closedHandler != 0) {
    g_signal_handler_disconnect(cast->session, cast->closedHandler);
  }
  // A call still on its way ends in its callback, which releases the rest.
  g_cancellable_cancel(cast->cancellable);
  ReleasedAfterStop(cast);
}

}  // namespace tintora
