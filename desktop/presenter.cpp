#include "desktop/presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

#include "desktop/frame.h"

namespace {

constexpr const char* kTitle = "Kwomara Application Generator";

// Whether a window manager runs that can make the window full screen. Only X can be without
// one (a bare X server); elsewhere the desktop always can.
bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != None && count > 0;
}

}  // namespace

struct Presenter::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;    // the screen at its own size
  SDL_Texture* enlarged = nullptr;  // the screen enlarged by whole factors
  int sourceWidth = 0, sourceHeight = 0;
  int enlargedWidth = 0, enlargedHeight = 0;
  FrameImage image;
  bool invalid = true;
  bool fullscreen = false;
  bool shown = false;
  SDL_Rect windowed{};  // where the window was before it covered the display

  ~Impl() {
    DropTextures();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
  }

  void DropTextures() {
    if (source != nullptr) SDL_DestroyTexture(source);
    if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
    source = enlarged = nullptr;
    sourceWidth = sourceHeight = enlargedWidth = enlargedHeight = 0;
  }

  // Fits the window to the usable desktop: real pixels per window unit, as the renderer reports.
  void SizeWindow() {
    int displayIndex = SDL_GetWindowDisplayIndex(window);
    if (displayIndex < 0) displayIndex = 0;
    SDL_Rect usable{0, 0, kGraphicsWidth, kGraphicsHeight};
    if (SDL_GetDisplayUsableBounds(displayIndex, &usable) != 0) {
      SDL_GetDisplayBounds(displayIndex, &usable);
    }
    int windowW = 0, windowH = 0, pixelW = 0, pixelH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer, &pixelW, &pixelH);
    const double density = windowW > 0 && pixelW > 0 ? static_cast<double>(pixelW) / windowW : 1.0;
    // The frame's decorations take their share of the usable area where the desktop says so.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
      top = left = bottom = right = 0;
    }
    const int k = WindowScale(static_cast<int>((usable.w - left - right) * density),
                              static_cast<int>((usable.h - top - bottom) * density));
    const int w = static_cast<int>(kGraphicsWidth * k / density + 0.5);
    const int h = static_cast<int>(kGraphicsHeight * k / density + 0.5);
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex));
  }

  void EnsureSource(int w, int h) {
    if (source != nullptr && sourceWidth == w && sourceHeight == h) return;
    if (source != nullptr) SDL_DestroyTexture(source);
    source =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (source != nullptr) SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
    sourceWidth = w;
    sourceHeight = h;
  }

  bool EnsureEnlarged(int w, int h) {
    if (enlarged != nullptr && enlargedWidth == w && enlargedHeight == h) return true;
    if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
    enlarged =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (enlarged != nullptr) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
    enlargedWidth = w;
    enlargedHeight = h;
    return enlarged != nullptr;
  }
};

bool StartVideo(const char* driver, std::string& error) {
  if (driver != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  error = SDL_GetError();
  return false;
}

void StopVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Presenter::Presenter() : impl_(std::make_unique<Impl>()) {}
Presenter::~Presenter() = default;

bool Presenter::Open(std::string& error) {
  Impl& p = *impl_;
  p.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kGraphicsWidth, kGraphicsHeight,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (p.window == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(p.window, kPictureWidth, kPictureHeight);
  // Vsync keeps presentation in step with the display; the program's time comes from the clock.
  p.renderer = SDL_CreateRenderer(
      p.window, -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (p.renderer == nullptr) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
  if (p.renderer == nullptr) {
    error = SDL_GetError();
    return false;
  }
  p.SizeWindow();
  return true;
}

bool Presenter::open() const {
  return impl_->renderer != nullptr;
}

void Presenter::Show() {
  Impl& p = *impl_;
  if (p.window == nullptr || p.shown) return;
  SDL_ShowWindow(p.window);
  SDL_RaiseWindow(p.window);
  p.shown = true;
  p.invalid = true;
}

bool Presenter::shown() const {
  return impl_->shown;
}

bool Presenter::NeedsPresent(const DisplayChanges& changes) const {
  return impl_->shown && (impl_->invalid || changes.any());
}

void Presenter::Invalidate() {
  impl_->invalid = true;
}

void Presenter::ResetTextures() {
  impl_->DropTextures();
  impl_->image = FrameImage{};
  impl_->invalid = true;
}

void Presenter::ToggleFullscreen() {
  Impl& p = *impl_;
  if (p.window == nullptr) return;
  p.fullscreen = !p.fullscreen;
  if (HasWindowManager(p.window)) {
    SDL_SetWindowFullscreen(p.window, p.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (p.fullscreen) {
    // Nobody to ask for full screen: cover the display with the window itself.
    SDL_GetWindowPosition(p.window, &p.windowed.x, &p.windowed.y);
    SDL_GetWindowSize(p.window, &p.windowed.w, &p.windowed.h);
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(p.window)), &bounds);
    SDL_SetWindowPosition(p.window, bounds.x, bounds.y);
    SDL_SetWindowSize(p.window, bounds.w, bounds.h);
  } else {
    SDL_SetWindowSize(p.window, p.windowed.w, p.windowed.h);
    SDL_SetWindowPosition(p.window, p.windowed.x, p.windowed.y);
  }
  // SDL shows or hides the pointer only over this window.
  SDL_ShowCursor(p.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  p.invalid = true;
}

double Presenter::RefreshSeconds() const {
  SDL_DisplayMode mode{};
  const int index = impl_->window != nullptr ? SDL_GetWindowDisplayIndex(impl_->window) : 0;
  if (SDL_GetCurrentDisplayMode(std::max(0, index), &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / 60.0;
}

void Presenter::Present(const Machine& m, const DisplayChanges& changes) {
  Impl& p = *impl_;
  if (p.renderer == nullptr) return;
  p.invalid = false;

  // Upload only the rows that changed.
  const auto& runs = p.image.Update(m, changes);
  const int w = p.image.width(), h = p.image.height();
  if (w > 0) {
    const bool fresh = p.source == nullptr || p.sourceWidth != w || p.sourceHeight != h;
    p.EnsureSource(w, h);
    if (p.source != nullptr) {
      if (fresh) {
        SDL_UpdateTexture(p.source, nullptr, p.image.pixels(), w * 4);
      } else {
        for (const FrameImage::RowRun& r : runs) {
          const SDL_Rect rect{0, r.top, w, r.bottom - r.top};
          SDL_UpdateTexture(p.source, &rect,
                            p.image.pixels() + static_cast<std::ptrdiff_t>(r.top) * w, w * 4);
        }
      }
    }
  }

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(p.renderer, &outW, &outH);
  SDL_SetRenderTarget(p.renderer, nullptr);
  if (w > 0 && p.source != nullptr) {
    const ScreenLayout layout = LayoutScreen(w, h, outW, outH);
    const SDL_Rect target{layout.target.x, layout.target.y, layout.target.w, layout.target.h};
    if (!layout.exact() && p.EnsureEnlarged(w * layout.factorX, h * layout.factorY) &&
        SDL_SetRenderTarget(p.renderer, p.enlarged) == 0) {
      // Sharp whole-factor enlargement first, then smoothly down to the letterbox.
      SDL_RenderCopy(p.renderer, p.source, nullptr, nullptr);
      SDL_SetRenderTarget(p.renderer, nullptr);
      SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
      SDL_RenderClear(p.renderer);
      SDL_RenderCopy(p.renderer, p.enlarged, nullptr, &target);
    } else {
      SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
      SDL_RenderClear(p.renderer);
      SDL_RenderCopy(p.renderer, p.source, nullptr, &target);
    }
  } else {
    // The text mode is in the terminal; the window stays black.
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
  }
  SDL_RenderPresent(p.renderer);
}
