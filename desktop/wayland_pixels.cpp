#include "desktop/wayland_pixels.h"

#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

// libdecor's cairo plugin's title bar, which it puts above the window's own surface.
constexpr int kLibdecorTitleBar = 24;

bool WaylandOf(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND;
}

// The compositor's globals, bound on a queue of the program's own, so that SDL's dispatching
// never runs these listeners, nor these SDL's.
struct Globals {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  bool serverDecorations = false;  // the compositor offers to draw the windows' decorations

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && g->shm == nullptr) {
      g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
      g->serverDecorations = true;
    }
  }
  static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

  explicit Globals(wl_display* d) : display(d) {
    queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener kListener = {&OnGlobal, &OnGlobalRemove};
    wl_registry_add_listener(registry, &kListener, this);
    wl_display_roundtrip_queue(display, queue);
  }
  ~Globals() {
    if (shm != nullptr) wl_shm_destroy(shm);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (queue != nullptr) wl_event_queue_destroy(queue);
  }
  Globals(const Globals&) = delete;
  Globals& operator=(const Globals&) = delete;
};

bool IsTrue(const char* hint, bool otherwise) {
  const char* value = SDL_GetHint(hint);
  if (value == nullptr || *value == '\0') return otherwise;
  return std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0;
}

}  // namespace

bool LibdecorHasPlugin() {
  void* library = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return true;
  // Its plugins lie beside it, unless LIBDECOR_PLUGIN_DIR names another folder.
  std::string folder;
  if (const char* named = std::getenv("LIBDECOR_PLUGIN_DIR"); named != nullptr && *named != 0) {
    folder = named;
  } else {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
      folder = map->l_name;
      folder = folder.substr(0, folder.rfind('/') + 1) + "libdecor/plugins-1";
    }
  }
  dlclose(library);
  bool found = false;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) found = true;
    }
    closedir(dir);
  }
  return found;
}

int WaylandTitleBarHeight(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!WaylandOf(window, info)) return 0;
  // SDL decorates with libdecor where it may, unless the compositor draws decorations and libdecor
  // is not preferred; without libdecor loaded there are none at all.
  if (!IsTrue(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, true)) return 0;
  void* libdecor = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (libdecor == nullptr) return 0;
  dlclose(libdecor);
  const Globals globals(info.info.wl.display);
  if (globals.serverDecorations && !IsTrue(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, false)) {
    return 0;
  }
  return kLibdecorTitleBar;
}

struct WaylandPixels::Impl {
  std::unique_ptr<Globals> globals;
  wl_display* display = nullptr;
  // The window's surface. SDL damages all of it whenever a frame it asked for comes, and such a
  // damage goes out with the next commit, which is the program's: every other refresh would
  // repaint the whole window. Its events go to a queue of their own, which is looked at only when
  // the whole window is drawn anyway: the frames SDL asks for then never come in between.
  wl_surface* surface = nullptr;
  wl_event_queue* parked = nullptr;
  SDL_Window* window = nullptr;
  int width = 0, height = 0;
  Buffer buffers[kMaxBuffers];
  int drawing = -1;  // the buffer Begin gave
  int shown = -1;    // the buffer last sent

  ~Impl() {
    for (Buffer& b : buffers) b.Drop();
    // The surface is SDL's, and its events SDL's again.
    if (surface != nullptr) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface), nullptr);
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
    wl_shm_pool* pool = wl_shm_create_pool(globals->shm, fd, static_cast<std::int32_t>(b.bytes));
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

  // Window units to buffer pixels, as SDL scales its own surface.
  int Scale() const {
    int units = 0;
    SDL_GetWindowSize(window, &units, nullptr);
    return units > 0 ? std::max(1, width / units) : 1;
  }
};

WaylandPixels::WaylandPixels() : impl_(std::make_unique<Impl>()) {}
WaylandPixels::~WaylandPixels() = default;

bool WaylandPixels::Open(SDL_Window* window) {
  Impl& p = *impl_;
  SDL_SysWMinfo info;
  if (!WaylandOf(window, info)) return false;
  p.window = window;
  p.display = info.info.wl.display;
  p.surface = info.info.wl.surface;
  p.globals = std::make_unique<Globals>(p.display);
  if (p.globals->shm == nullptr) return false;
  // Never destroyed: SDL's frame request may wait on it until SDL destroys the window.
  p.parked = wl_display_create_queue(p.display);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p.surface), p.parked);
  return true;
}

SDL_Surface* WaylandPixels::Begin() {
  Impl& p = *impl_;
  if (p.surface == nullptr) return nullptr;
  wl_display_dispatch_queue_pending(p.display, p.globals->queue);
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
  // SDL hears of the outputs the window is on, and adds its damage, when all of it is damaged.
  if (rects.empty()) wl_display_dispatch_queue_pending(p.display, p.parked);
  wl_surface_attach(p.surface, b.buffer, 0, 0);
  const int scale = p.Scale();
  const SDL_Rect all{0, 0, p.width, p.height};
  // Damage in the buffer's pixels where the compositor takes it so (version 4 on), else in the
  // surface's units, rounded outwards.
  const bool inBuffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(p.surface)) >= 4;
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

void WaylandPixels::CommitWindow() {
  Impl& p = *impl_;
  if (p.surface == nullptr || p.shown < 0) return;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(p.window, &w, &h);
  if (w != p.width || h != p.height) return;
  wl_surface_commit(p.surface);
  wl_display_flush(p.display);
}
