// The window's own pixels on Wayland, where SDL gives a window none and only a renderer could draw
// into it, the whole window at every refresh: shared-memory buffers attached to the window's
// surface, of which only the changed rectangles are drawn and sent to the compositor.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

// Whether libdecor, which SDL draws a Wayland window's decorations with where the compositor does
// not, has a plugin to draw them: without one it says so on standard error and draws nothing.
// True where libdecor is not installed, as there is nothing to keep from it.
bool LibdecorHasPlugin();

// The height of the title bar libdecor's plugin puts above the window, where the compositor draws
// no decorations of its own; 0 on other systems.
int WaylandTitleBarHeight(SDL_Window* window);

class WaylandPixels {
 public:
  WaylandPixels();
  ~WaylandPixels();
  WaylandPixels(const WaylandPixels&) = delete;
  WaylandPixels& operator=(const WaylandPixels&) = delete;

  // False where the window is no Wayland window or the compositor shares no memory.
  bool Open(SDL_Window* window);
  // The buffer to draw the next frame into, at the window's size in pixels, 32-bit 0x..RRGGBB,
  // already showing everything sent so far; null when there is none to be had just now.
  SDL_Surface* Begin();
  // Sends these rectangles of the buffer Begin gave to the compositor; all of it for none.
  void Send(const std::vector<SDL_Rect>& rects);
  // Commits the window's surface, which carries libdecor's decorations, after they were drawn anew
  // (a new title, the focus come or gone) while nothing else is sent. Nothing while the window
  // waits for a frame at a new size, which the next Send commits.
  void CommitWindow();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
