// Preloaded into the headless KWin of the KDE test desktop (wayland-desktop.sh
// builds it with g++ and sets LD_PRELOAD for kwin_wayland alone).
//
// KWin 5.27 records a screencast frame of an output when the output's back end
// reports a presented frame (Output::outputChange), and it copies the frame out
// of the output's framebuffer, which must be the current one then
// (AbstractEglBackend::textureForOutput). Its DRM and nested back ends report
// frames; the virtual one (--virtual, the only one without a GPU) never does,
// so every screencast there, the portal's too, carries cursor positions but no
// picture. This reports each painted frame of an output as the DRM back end
// does: after the workspace scene has painted it (before the software cursor
// is drawn over it), with its framebuffer current. The copy made then is kept
// per output and handed out when KWin asks for one outside painting (a frame
// it held back to keep to the stream's frame rate; an embedded cursor moving).
//
// KWin's own classes are named here by their exported symbols (its headers
// are not installed); when a symbol is missing the calls pass through.
#include <dlfcn.h>

#include <map>
#include <memory>

namespace KWin {
class Output;
class GLTexture;
}  // namespace KWin
class QRegion;

namespace {

using Texture = std::shared_ptr<KWin::GLTexture>;
// RenderTarget::nativeHandle(): std::variant<GLFramebuffer*, QImage*>, returned in registers.
struct NativeHandle {
  void* pointer;
  unsigned char index;  // 0: a GL framebuffer
};

template <typename F>
F next_symbol(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
template <typename F>
F kwin_symbol(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Never destroyed: the textures must outlive nothing but KWin's GL context.
std::map<KWin::Output*, Texture>& last_frames() {
  static auto* frames = new std::map<KWin::Output*, Texture>;
  return *frames;
}

}  // namespace

extern "C" {

// std::shared_ptr<GLTexture> AbstractEglBackend::textureForOutput(Output*) const
Texture _ZNK4KWin18AbstractEglBackend16textureForOutputEPNS_6OutputE(const void* self,
                                                                     KWin::Output* output) {
  static const auto original = next_symbol<Texture (*)(const void*, KWin::Output*)>(
      "_ZNK4KWin18AbstractEglBackend16textureForOutputEPNS_6OutputE");
  static const auto current_framebuffer =
      kwin_symbol<void* (*)()>("_ZN4KWin13GLFramebuffer18currentFramebufferEv");
  if (current_framebuffer == nullptr || current_framebuffer() != nullptr) {
    Texture frame = original(self, output);
    last_frames()[output] = frame;
    return frame;
  }
  auto kept = last_frames().find(output);
  return kept == last_frames().end() ? Texture() : kept->second;
}

// void SceneDelegate::paint(RenderTarget*, const QRegion&)
void _ZN4KWin13SceneDelegate5paintEPNS_12RenderTargetERK7QRegion(void* self, void* target,
                                                                 const QRegion* region) {
  static const auto original = next_symbol<void (*)(void*, void*, const QRegion*)>(
      "_ZN4KWin13SceneDelegate5paintEPNS_12RenderTargetERK7QRegion");
  static const auto output_of =
      kwin_symbol<KWin::Output* (*)(const void*)>("_ZNK4KWin13SceneDelegate6outputEv");
  static const auto native_handle =
      kwin_symbol<NativeHandle (*)(const void*)>("_ZNK4KWin12RenderTarget12nativeHandleEv");
  static const auto push =
      kwin_symbol<void (*)(void*)>("_ZN4KWin13GLFramebuffer15pushFramebufferEPS0_");
  static const auto pop = kwin_symbol<void* (*)()>("_ZN4KWin13GLFramebuffer14popFramebufferEv");
  static const auto output_change = kwin_symbol<void (*)(KWin::Output*, const QRegion*)>(
      "_ZN4KWin6Output12outputChangeERK7QRegion");
  original(self, target, region);
  if (output_of == nullptr || native_handle == nullptr || push == nullptr || pop == nullptr ||
      output_change == nullptr)
    return;
  // The cursor's scene has no output of its own: only the workspace is reported.
  KWin::Output* output = output_of(self);
  const NativeHandle handle = native_handle(target);
  if (output == nullptr || handle.index != 0 || handle.pointer == nullptr) return;
  push(handle.pointer);
  output_change(output, region);
  pop();
}

}  // extern "C"
