#include "desktop/wayland_pixels.h"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A compositor seldom holds more than one buffer while the next is drawn; a third covers one that
// is slow to let go.
constexpr int kMaxBuffers = 3;
// More stale rectangles than these and the whole buffer is copied instead.
constexpr std::size_t kMaxStale = 64;

struct Buffer {
  wl_buffer* buffer = nullptr;
  void* memory = nullptr;
  std::size_t bytes = 0;
  SDL_Surface* surface = nullptr;
  bool busy = false;  // the compositor may still read it
  bool whole = true;  // everything in it is stale
  // What was sent from other buffers since this one was last sent.
  std::vector<SDL_Rect> stale;

  void Drop() {
    if (surface != nullptr) SDL_FreeSurface(surface);
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (memory != nullptr) munmap(memory, bytes);
    *this = Buffer{};
  }
};

void OnRelease(void* data, wl_buffer*) {
  static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {&OnRelease};

}  // namespace

struct WaylandPixels::Impl {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
  wl_event_queue* queue = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  SDL_Window* window = nullptr;
  int width = 0, height = 0;
  Buffer buffers[kMaxBuffers];
  int drawing = -1;  // the buffer Begin gave
  int shown = -1;    // the buffer last sent

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto* p = static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && p->shm == nullptr) {
      p->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
  }
  static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

  ~Impl() {
    for (Buffer& b : buffers) b.Drop();
    if (shm != nullptr) wl_shm_destroy(shm);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (queue != nullptr) wl_event_queue_destroy(queue);
  }

  bool Make(Buffer& b) {
    b.Drop();
    const int stride = width * 4;
    b.bytes = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("kwoapp-window", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
      close(fd);
      return false;
    }
    b.memory = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b.memory == MAP_FAILED) {
      b.memory = nullptr;
      close(fd);
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    if (b.buffer == nullptr) return false;
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    b.surface = SDL_CreateRGBSurfaceWithFormatFrom(b.memory, width, height, 32, stride,
                                                   SDL_PIXELFORMAT_RGB888);
    b.whole = true;
    return b.surface != nullptr;
  }
};

WaylandPixels::WaylandPixels() : impl_(std::make_unique<Impl>()) {}
WaylandPixels::~WaylandPixels() = default;

bool WaylandPixels::Open(SDL_Window* window) {
  Impl& p = *impl_;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    return false;
  }
  p.window = window;
  p.display = info.info.wl.display;
  p.surface = info.info.wl.surface;
  // A queue of its own, so that SDL's dispatching never runs these listeners, nor these SDL's.
  p.queue = wl_display_create_queue(p.display);
  auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(p.display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), p.queue);
  p.registry = wl_display_get_registry(display);
  wl_proxy_wrapper_destroy(display);
  static const wl_registry_listener kListener = {&Impl::OnGlobal, &Impl::OnGlobalRemove};
  wl_registry_add_listener(p.registry, &kListener, &p);
  wl_display_roundtrip_queue(p.display, p.queue);
  return p.shm != nullptr;
}

SDL_Surface* WaylandPixels::Begin() {
  Impl& p = *impl_;
  if (p.shm == nullptr) return nullptr;
  wl_display_dispatch_queue_pending(p.display, p.queue);
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(p.window, &w, &h);
  if (w <= 0 || h <= 0) return nullptr;
  if (w != p.width || h != p.height) {
    for (Buffer& b : p.buffers) b.Drop();
    p.width = w;
    p.height = h;
    p.shown = -1;
  }
  // A buffer the compositor has let go of, one that is there first.
  int pick = -1;
  for (int i = 0; i < kMaxBuffers && pick < 0; ++i) {
    if (p.buffers[i].buffer != nullptr && !p.buffers[i].busy && i != p.shown) pick = i;
  }
  for (int i = 0; i < kMaxBuffers && pick < 0; ++i) {
    if (p.buffers[i].buffer == nullptr) pick = p.Make(p.buffers[i]) ? i : -2;
  }
  if (pick < 0) return nullptr;
  Buffer& b = p.buffers[pick];
  // Bring it up to what the window shows: what was sent from the others since it was last sent.
  if (p.shown >= 0) {
    const Buffer& from = p.buffers[p.shown];
    const int stride = p.width * 4;
    const auto* src = static_cast<const std::uint8_t*>(from.memory);
    auto* dst = static_cast<std::uint8_t*>(b.memory);
    if (b.whole || b.stale.size() > kMaxStale) {
      std::memcpy(dst, src, b.bytes);
    } else {
      for (const SDL_Rect& r : b.stale) {
        for (int y = r.y; y < r.y + r.h; ++y) {
          const std::size_t at = static_cast<std::size_t>(y) * stride + r.x * 4;
          std::memcpy(dst + at, src + at, static_cast<std::size_t>(r.w) * 4);
        }
      }
    }
    b.whole = false;
  }
  b.stale.clear();
  p.drawing = pick;
  return b.surface;
}

void WaylandPixels::Send(const std::vector<SDL_Rect>& rects) {
  Impl& p = *impl_;
  if (p.drawing < 0) return;
  Buffer& b = p.buffers[p.drawing];
  wl_surface_attach(p.surface, b.buffer, 0, 0);
  const SDL_Rect all{0, 0, p.width, p.height};
  // Damage in the buffer's pixels where the compositor takes it so (version 4 on), else in the
  // surface's units, rounded outwards.
  const bool inBuffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(p.surface)) >= 4;
  int units = 0;
  SDL_GetWindowSize(p.window, &units, nullptr);
  const int scale = units > 0 ? std::max(1, p.width / units) : 1;
  for (const SDL_Rect& r : rects.empty() ? std::vector<SDL_Rect>{all} : rects) {
    if (inBuffer) {
      wl_surface_damage_buffer(p.surface, r.x, r.y, r.w, r.h);
    } else {
      wl_surface_damage(p.surface, r.x / scale, r.y / scale,
                        (r.x + r.w + scale - 1) / scale - r.x / scale,
                        (r.y + r.h + scale - 1) / scale - r.y / scale);
    }
  }
  wl_surface_commit(p.surface);
  wl_display_flush(p.display);
  b.busy = true;
  b.whole = false;
  for (int i = 0; i < kMaxBuffers; ++i) {
    if (i == p.drawing || p.buffers[i].buffer == nullptr) continue;
    Buffer& other = p.buffers[i];
    if (rects.empty()) {
      other.whole = true;
    } else if (!other.whole) {
      other.stale.insert(other.stale.end(), rects.begin(), rects.end());
      if (other.stale.size() > kMaxStale) other.whole = true;
    }
  }
  p.shown = p.drawing;
  p.drawing = -1;
}
