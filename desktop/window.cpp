#include "desktop/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

#include "desktop/frame.h"
#include "desktop/window_icon.h"
#include "platform/machine.h"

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

AppWindow::~AppWindow() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool AppWindow::Open(std::string& error) {
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kGraphicsWidth,
                             kGraphicsHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowIcon(window_, WindowIcon().get());
  SDL_SetWindowMinimumSize(window_, kPictureWidth, kPictureHeight);
  return true;
}

void AppWindow::FitToDesktop(double density) {
  int displayIndex = SDL_GetWindowDisplayIndex(window_);
  if (displayIndex < 0) displayIndex = 0;
  SDL_Rect usable{0, 0, kGraphicsWidth, kGraphicsHeight};
  if (SDL_GetDisplayUsableBounds(displayIndex, &usable) != 0) {
    SDL_GetDisplayBounds(displayIndex, &usable);
  }
  // The frame's decorations take their share of the usable area where the desktop says so.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  const int k = WindowScale(static_cast<int>((usable.w - left - right) * density),
                            static_cast<int>((usable.h - top - bottom) * density));
  const int w = static_cast<int>(kGraphicsWidth * k / density + 0.5);
  const int h = static_cast<int>(kGraphicsHeight * k / density + 0.5);
  SDL_SetWindowSize(window_, w, h);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex));
}

void AppWindow::Show() {
  if (window_ == nullptr || shown_) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  shown_ = true;
}

void AppWindow::ToggleFullscreen() {
  if (window_ == nullptr) return;
  fullscreen_ = !fullscreen_;
  if (HasWindowManager(window_)) {
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (fullscreen_) {
    // Nobody to ask for full screen: cover the display with the window itself.
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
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

double AppWindow::RefreshSeconds() const {
  SDL_DisplayMode mode{};
  const int index = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (SDL_GetCurrentDisplayMode(std::max(0, index), &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / 60.0;
}
