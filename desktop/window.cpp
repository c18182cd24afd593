#include "desktop/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "desktop/frame.h"
#include "desktop/wayland_pixels.h"
#include "desktop/window_icon.h"
#include "platform/machine.h"

namespace {

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

// The window's X display and id; false on other systems.
bool X11Of(SDL_Window* window, X11Window& x) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  x = {info.info.x11.display, info.info.x11.window};
  return true;
}

// Up to `count` 32-bit items of a window property.
std::vector<unsigned long> Property(Display* display, Window window, Atom name, long count) {
  std::vector<unsigned long> values;
  if (name == None) return values;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, count, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) == Success &&
      format == 32 && data != nullptr) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + items);
  }
  if (data != nullptr) XFree(data);
  return values;
}

// Whether a window manager runs that can make the window full screen. Only X can be without
// one (a bare X server); elsewhere the desktop always can.
bool HasWindowManager(SDL_Window* window) {
  X11Window x;
  if (!X11Of(window, x)) return true;
  const Atom check = XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", True);
  return !Property(x.display, DefaultRootWindow(x.display), check, 1).empty();
}

struct FrameSize {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The frame the window manager will put around the window, asked for before the window is shown
// so that window and frame together can be fitted to the desktop. None without a window manager
// or where it does not say.
FrameSize FrameOf(SDL_Window* window) {
  FrameSize f;
  X11Window x;
  if (!X11Of(window, x)) {
    if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0) f = {};
    // On Wayland SDL does not say; libdecor's title bar is all there is.
    if (f.top == 0) f.top = WaylandTitleBarHeight(window);
    return f;
  }
  Display* d = x.display;
  const Window root = DefaultRootWindow(d);
  const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", True);
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
  if (!HasWindowManager(window) || request == None || extents == None) return f;
  const std::vector<unsigned long> atoms = Property(d, root, supported, 4096);
  if (std::find(atoms.begin(), atoms.end(), request) == atoms.end()) return f;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x.window;
  e.xclient.message_type = request;
  e.xclient.format = 32;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  // The answer is a property on the window, set as soon as the window manager gets to it.
  for (int i = 0; i < 40; ++i) {
    const std::vector<unsigned long> v = Property(d, x.window, extents, 4);
    if (v.size() == 4) {
      return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
              static_cast<int>(v[3])};
    }
    SDL_Delay(5);
  }
  return f;
}

// Every size of the icon in the window's icon property; SDL gives it one. Nothing elsewhere than
// on X, where SDL's own icon stays.
void SetIconSizes(SDL_Window* window) {
  X11Window x;
  if (!X11Of(window, x)) return;
  // The request's length in 4-byte units, less its header.
  long maxRequest = XExtendedMaxRequestSize(x.display);
  if (maxRequest == 0) maxRequest = XMaxRequestSize(x.display);
  const std::vector<unsigned long> icon =
      IconProperty(static_cast<std::size_t>(std::max(0L, maxRequest - 8)));
  if (icon.empty()) return;
  const Atom name = XInternAtom(x.display, "_NET_WM_ICON", False);
  XChangeProperty(x.display, x.window, name, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(icon.data()),
                  static_cast<int>(icon.size()));
  XFlush(x.display);
}

}  // namespace

AppWindow::~AppWindow() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool AppWindow::Open(std::string& error) {
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kGraphicsWidth, kGraphicsHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowIcon(window_, WindowIcon().get());
  return true;
}

void AppWindow::FitToDesktop(double density) {
  // Set here, after the renderer is made: a renderer may make the window anew, which forgets them.
  SDL_SetWindowMinimumSize(window_, kMinimumWindow.w, kMinimumWindow.h);
  SetIconSizes(window_);
  int displayIndex = SDL_GetWindowDisplayIndex(window_);
  if (displayIndex < 0) displayIndex = 0;
  SDL_Rect usable{0, 0, kGraphicsWidth, kGraphicsHeight};
  if (SDL_GetDisplayUsableBounds(displayIndex, &usable) != 0) {
    SDL_GetDisplayBounds(displayIndex, &usable);
  }
  // Window and frame together fit the usable area.
  const FrameSize frame = FrameOf(window_);
  const int areaW = std::max(1, usable.w - frame.left - frame.right);
  const int areaH = std::max(1, usable.h - frame.top - frame.bottom);
  const WindowSize size =
      ChooseWindowSize(static_cast<int>(areaW * density), static_cast<int>(areaH * density));
  const int w = static_cast<int>(std::lround(size.w / density));
  const int h = static_cast<int>(std::lround(size.h / density));
  SDL_SetWindowSize(window_, w, h);
  // Centred with its frame; before the window is shown its position is that of the frame.
  const int outerW = w + frame.left + frame.right, outerH = h + frame.top + frame.bottom;
  SDL_SetWindowPosition(window_, usable.x + std::max(0, (usable.w - outerW) / 2),
                        usable.y + std::max(0, (usable.h - outerH) / 2));
}

void AppWindow::Show() {
  if (window_ == nullptr || shown_) return;
  SDL_ShowWindow(window_);
  // On Wayland the window's decorations are made only now, and they take no minimum given before.
  SDL_SetWindowMinimumSize(window_, kMinimumWindow.w, kMinimumWindow.h);
  SDL_RaiseWindow(window_);
  shown_ = true;
}

void AppWindow::ToggleFullscreen() {
  if (window_ == nullptr) return;
  if (!fullscreen_) {
    maximised_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
  }
  fullscreen_ = !fullscreen_;
  if (HasWindowManager(window_)) {
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Leaving full screen, SDL gives back the last size it set itself and forgets that the window
    // was maximised; the window manager keeps the size from before the maximising.
    if (!fullscreen_ && maximised_) SDL_MaximizeWindow(window_);
  } else if (fullscreen_) {
    // Nobody to ask for full screen: cover the display with the window itself.
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
  } else {
    SDL_SetWindowSize(window_, windowedW_, windowedH_);
    SDL_SetWindowPosition(window_, windowedX_, windowedY_);
  }
  // SDL shows or hides the pointer only over this window.
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

void AppWindow::SetTitle(const std::string& title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title.c_str());
}

double AppWindow::RefreshSeconds() const {
  SDL_DisplayMode mode{};
  const int index = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (SDL_GetCurrentDisplayMode(std::max(0, index), &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / 60.0;
}
