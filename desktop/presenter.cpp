#include "desktop/presenter.h"

#include <SDL.h>

#include <algorithm>

#include "desktop/frame.h"
#include "desktop/window.h"

struct Presenter::Impl {
  AppWindow window;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;    // the screen at its own size
  SDL_Texture* enlarged = nullptr;  // the screen enlarged by whole factors
  int sourceWidth = 0, sourceHeight = 0;
  int enlargedWidth = 0, enlargedHeight = 0;
  FrameImage image;
  bool invalid = true;
  bool textInWindow = false;

  ~Impl() {
    DropTextures();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  }

  void DropTextures() {
    if (source != nullptr) SDL_DestroyTexture(source);
    if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
    source = enlarged = nullptr;
    sourceWidth = sourceHeight = enlargedWidth = enlargedHeight = 0;
  }

  // Real pixels per window unit, as the renderer reports them.
  double Density() const {
    int windowW = 0, windowH = 0, pixelW = 0, pixelH = 0;
    SDL_GetWindowSize(window.sdl(), &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer, &pixelW, &pixelH);
    return windowW > 0 && pixelW > 0 ? static_cast<double>(pixelW) / windowW : 1.0;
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
  if (!p.window.Open(error)) return false;
  // Vsync keeps presentation in step with the display; the program's time comes from the clock.
  p.renderer = SDL_CreateRenderer(
      p.window.sdl(), -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (p.renderer == nullptr) {
    p.renderer = SDL_CreateRenderer(p.window.sdl(), -1, SDL_RENDERER_SOFTWARE);
  }
  if (p.renderer == nullptr) {
    error = SDL_GetError();
    return false;
  }
  p.window.FitToDesktop(p.Density());
  // The renderer's drawing surface keeps the size the window had when the renderer was made until
  // its first swap (Mesa's software renderer looks at the window's size only then): the first
  // frame would be drawn for 640x480 into the larger window, shifted up. One blank swap while the
  // window is hidden, and the first frame is drawn at whatever size the window has by then.
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderPresent(p.renderer);
  return true;
}

bool Presenter::open() const {
  return impl_->renderer != nullptr;
}

void Presenter::Show() {
  if (impl_->window.shown()) return;
  impl_->window.Show();
  impl_->invalid = true;
}

bool Presenter::shown() const {
  return impl_->window.shown();
}

bool Presenter::NeedsPresent(const DisplayChanges& changes) const {
  return impl_->window.shown() && (impl_->invalid || changes.any());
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
  impl_->window.ToggleFullscreen();
  impl_->invalid = true;
}

void Presenter::SetTitle(const std::string& title) {
  impl_->window.SetTitle(title);
}

void Presenter::SetTextInWindow(bool shown) {
  impl_->textInWindow = shown;
  impl_->invalid = true;
}

double Presenter::RefreshSeconds() const {
  return impl_->window.RefreshSeconds();
}

void Presenter::Present(const Machine& m, const DisplayChanges& changes) {
  Impl& p = *impl_;
  if (p.renderer == nullptr) return;
  p.invalid = false;

  // Upload only the rows that changed.
  const auto& runs = p.image.Update(m, changes);
  const int w = p.image.width(), h = p.image.height();
  // The text mode shows in the terminal when there is one; the window then stays black.
  const bool showing = w > 0 && (m.mode != DisplayMode::kText || p.textInWindow);
  if (showing) {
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
  if (showing && p.source != nullptr) {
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
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
  }
  SDL_RenderPresent(p.renderer);
}
