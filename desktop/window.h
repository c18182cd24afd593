// The program's window: created hidden at the largest size that fits the usable desktop, shown
// with the intro, full screen and back with Alt+Enter, the display's refresh rate.
#pragma once

#include <string>

struct SDL_Window;

// The window's name, and what the finished program's title begins with.
inline constexpr const char* kWindowTitle = "Kwomara Application Generator";

class AppWindow {
 public:
  AppWindow() = default;
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Creates the window, hidden. False, with the reason, when there is no display to open it on.
  bool Open(std::string& error);
  // Sizes the window to the usable desktop, `density` real pixels to a window unit, and gives it
  // its minimum size.
  void FitToDesktop(double density);
  void Show();
  bool shown() const { return shown_; }
  void ToggleFullscreen();
  void SetTitle(const std::string& title);
  // The display's refresh period, for pacing presentation.
  double RefreshSeconds() const;
  SDL_Window* sdl() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  bool fullscreen_ = false;
  bool shown_ = false;
  // What going back from full screen restores: maximised or not, and where the window was.
  bool maximised_ = false;
  int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
};
