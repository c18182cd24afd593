#include "desktop/presenter.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/frame.h"
#include "desktop/wayland_pixels.h"
#include "desktop/window.h"

namespace {

// Whether SDL is to give the window its own pixels (on X11 a shared-memory image) rather than a
// texture behind them. Asked for here; a user who sets SDL_FRAMEBUFFER_ACCELERATION otherwise
// gets the renderer.
bool NativeFramebufferAsked() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  return hint != nullptr && (std::strcmp(hint, "0") == 0 || strcasecmp(hint, "false") == 0);
}

// The window's pixels as 32-bit 0x..RRGGBB, the way the frame is drawn.
bool DrawableSurface(const SDL_Surface* s) {
  return s != nullptr && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000u &&
         s->format->Gmask == 0xFF00u && s->format->Bmask == 0xFFu;
}

// A texture of w x h pixels in `texture`, made anew only where its size changed. False when it
// could not be made.
bool EnsureTexture(SDL_Renderer* renderer, SDL_Texture*& texture, int& width, int& height, int w,
                   int h, SDL_TextureAccess access, SDL_ScaleMode scaling) {
  if (texture != nullptr && width == w && height == h) return true;
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, scaling);
  width = w;
  height = h;
  return texture != nullptr;
}

// The window's own pixels: the frame is scaled into them here and only the changed rectangles
// are sent to the display. On Wayland, where SDL has none, they are shared-memory buffers of the
// program's own.
struct WindowPixelsOutput {
  WaylandPixels wayland;
  bool onWayland = false;
  int surfaceWidth = 0, surfaceHeight = 0;
  FrameScaler scaler;
  std::vector<SDL_Rect> sent;

  // The window surface, where it has every real pixel of the window and the frame's layout.
  bool Open(AppWindow& window) {
    if (!NativeFramebufferAsked()) return false;
    if (wayland.Open(window.sdl())) {
      onWayland = true;
      return true;
    }
    SDL_Surface* s = SDL_GetWindowSurface(window.sdl());
    int pixelW = 0, pixelH = 0;
    SDL_GetWindowSizeInPixels(window.sdl(), &pixelW, &pixelH);
    return DrawableSurface(s) && s->w == pixelW && s->h == pixelH;
  }

  // Scales the changed rectangles into the window's pixels and sends just those; everything after
  // the window was resized, uncovered or began or stopped showing the screen.
  // False when the window has no pixels to draw into just now.
  bool Present(AppWindow& window, const ScreenImage& image, const std::vector<ScreenRect>& changed,
               bool showing, bool whole) {
    SDL_Surface* s = onWayland ? wayland.Begin() : SDL_GetWindowSurface(window.sdl());
    if (!DrawableSurface(s)) return false;
    whole = whole || s->w != surfaceWidth || s->h != surfaceHeight;
    surfaceWidth = s->w;
    surfaceHeight = s->h;
    if (!whole && !showing) return true;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    auto* out = static_cast<std::uint32_t*>(s->pixels);
    const int pitch = s->pitch / 4;
    sent.clear();
    if (showing) {
      scaler.SetLayout(image.width(), image.height(), s->w, s->h);
      if (whole) {
        scaler.DrawAll(image.pixels(), out, pitch);
      } else {
        for (const ScreenRect& r : changed) {
          const ScreenRect o = scaler.OutputOf(r);
          if (o.empty()) continue;
          scaler.Draw(image.pixels(), o, out, pitch);
          sent.push_back({o.x, o.y, o.w, o.h});
        }
      }
    } else {
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (onWayland) {
      if (whole) {
        wayland.Send({});
      } else if (!sent.empty()) {
        wayland.Send(sent);
      }
    } else if (whole) {
      SDL_UpdateWindowSurface(window.sdl());
    } else if (!sent.empty()) {
      SDL_UpdateWindowSurfaceRects(window.sdl(), sent.data(), static_cast<int>(sent.size()));
    }
    return true;
  }
};

// Where SDL gives the window no pixels: a renderer scales the whole frame, uploaded as textures.
struct RendererOutput {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;    // the screen at its own size
  SDL_Texture* enlarged = nullptr;  // the screen enlarged by whole factors
  int sourceWidth = 0, sourceHeight = 0;
  int enlargedWidth = 0, enlargedHeight = 0;

  RendererOutput() = default;
  RendererOutput(const RendererOutput&) = delete;
  RendererOutput& operator=(const RendererOutput&) = delete;
  ~RendererOutput() {
    DropTextures();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  }

  void DropTextures() {
    if (source != nullptr) SDL_DestroyTexture(source);
    if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
    source = enlarged = nullptr;
    sourceWidth = sourceHeight = enlargedWidth = enlargedHeight = 0;
  }

  bool Open(AppWindow& window, std::string& error) {
    // Vsync keeps presentation in step with the display; the program's time comes from the clock.
    renderer = SDL_CreateRenderer(
        window.sdl(), -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window.sdl(), -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
      error = SDL_GetError();
      return false;
    }
    return true;
  }

  // The screen at its own size, drawn into with the changed pixels.
  void EnsureSource(int w, int h) {
    EnsureTexture(renderer, source, sourceWidth, sourceHeight, w, h, SDL_TEXTUREACCESS_STREAMING,
                  SDL_ScaleModeNearest);
  }

  // The screen enlarged by whole factors, smoothly scaled from there to the window.
  bool EnsureEnlarged(int w, int h) {
    return EnsureTexture(renderer, enlarged, enlargedWidth, enlargedHeight, w, h,
                         SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear);
  }

  // Uploads the changed rectangles and lets the renderer scale the whole frame into the window.
  void Present(const ScreenImage& image, const std::vector<ScreenRect>& changed, bool showing) {
    const int w = image.width(), h = image.height();
    if (showing) {
      const bool fresh = source == nullptr || sourceWidth != w || sourceHeight != h;
      EnsureSource(w, h);
      if (source != nullptr) {
        if (fresh) {
          SDL_UpdateTexture(source, nullptr, image.pixels(), w * 4);
        } else {
          for (const ScreenRect& r : changed) {
            const SDL_Rect rect{r.x, r.y, r.w, r.h};
            SDL_UpdateTexture(source, &rect,
                              image.pixels() + static_cast<std::ptrdiff_t>(r.y) * w + r.x, w * 4);
          }
        }
      }
    }

    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    SDL_SetRenderTarget(renderer, nullptr);
    if (showing && source != nullptr) {
      const ScreenLayout layout = LayoutScreen(w, h, outW, outH);
      const SDL_Rect target{layout.target.x, layout.target.y, layout.target.w, layout.target.h};
      if (!layout.exact() && EnsureEnlarged(w * layout.factorX, h * layout.factorY) &&
          SDL_SetRenderTarget(renderer, enlarged) == 0) {
        // Sharp whole-factor enlargement first, then smoothly down to the letterbox.
        SDL_RenderCopy(renderer, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, enlarged, nullptr, &target);
      } else {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, source, nullptr, &target);
      }
    } else {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
    }
    SDL_RenderPresent(renderer);
  }
};

}  // namespace

// The window and what draws into it: its own pixels, or a renderer where it has none.
struct Presenter::Window {
  AppWindow window;
  bool windowPixels = false;
  WindowPixelsOutput pixels;
  RendererOutput renderer;

  ScreenImage image;
  bool invalid = true;
  bool textInWindow = false;
  bool wasShowing = false;

  // Real pixels per window unit.
  double Density() const {
    int windowW = 0, windowH = 0, pixelW = 0, pixelH = 0;
    SDL_GetWindowSize(window.sdl(), &windowW, &windowH);
    if (renderer.renderer != nullptr) {
      SDL_GetRendererOutputSize(renderer.renderer, &pixelW, &pixelH);
    } else {
      SDL_GetWindowSizeInPixels(window.sdl(), &pixelW, &pixelH);
    }
    return windowW > 0 && pixelW > 0 ? static_cast<double>(pixelW) / windowW : 1.0;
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

Presenter::Presenter() : state_(std::make_unique<Window>()) {}
Presenter::~Presenter() = default;

bool Presenter::Open(std::string& error) {
  Window& p = *state_;
  if (!p.window.Open(error)) return false;
  p.windowPixels = p.pixels.Open(p.window);
  if (!p.windowPixels && !p.renderer.Open(p.window, error)) return false;
  p.window.FitToDesktop(p.Density());
  // The renderer's drawing surface keeps the size the window had when the renderer was made until
  // its first swap (Mesa's software renderer looks at the window's size only then): the first
  // frame would be drawn for 640x480 into the larger window, shifted up. One blank swap while the
  // window is hidden, and the first frame is drawn at whatever size the window has by then.
  if (SDL_Renderer* r = p.renderer.renderer; r != nullptr) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
  }
  return true;
}

bool Presenter::open() const {
  return state_->windowPixels || state_->renderer.renderer != nullptr;
}

bool Presenter::usesWindowPixels() const {
  return state_->windowPixels;
}

void Presenter::Show() {
  if (state_->window.shown()) return;
  state_->window.Show();
  state_->invalid = true;
}

bool Presenter::shown() const {
  return state_->window.shown();
}

bool Presenter::visible() const {
  if (!state_->window.shown()) return false;
  return (SDL_GetWindowFlags(state_->window.sdl()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) ==
         0;
}

bool Presenter::NeedsPresent(const DisplayChanges& changes) const {
  return visible() && (state_->invalid || changes.any());
}

void Presenter::Invalidate() {
  state_->invalid = true;
}

void Presenter::ResetTextures() {
  state_->renderer.DropTextures();
  state_->image = ScreenImage{};
  state_->invalid = true;
}

void Presenter::ToggleFullscreen() {
  state_->window.ToggleFullscreen();
  state_->invalid = true;
}

void Presenter::SetTitle(const std::string& title) {
  state_->window.SetTitle(title);
  WindowChanged();
}

void Presenter::WindowChanged() {
  if (state_->pixels.onWayland) state_->pixels.wayland.CommitWindow();
}

void Presenter::SetTextInWindow(bool shown) {
  state_->textInWindow = shown;
  state_->invalid = true;
}

double Presenter::RefreshSeconds() const {
  return state_->window.RefreshSeconds();
}

void Presenter::Present(const Machine& m, const DisplayChanges& changes) {
  Window& p = *state_;
  if (!open()) return;
  // The text mode shows in the terminal when there is one; the window then stays black.
  const bool showing = m.mode != DisplayMode::kText || p.textInWindow;
  const bool whole = p.invalid || showing != p.wasShowing;
  // The whole window is drawn from the machine's screen afresh, not from what was converted.
  if (whole) p.image.Invalidate();
  const std::vector<ScreenRect>& changed = p.image.Update(m, changes);
  p.invalid = false;
  p.wasShowing = showing;
  if (p.windowPixels) {
    // Without pixels to draw into, everything is drawn at the next present.
    if (!p.pixels.Present(p.window, p.image, changed, showing, whole)) p.invalid = true;
  } else {
    p.renderer.Present(p.image, changed, showing);
  }
}
