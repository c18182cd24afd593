// The window that shows the machine's screen: letterboxed at 4:3, sharp whole-factor enlargement
// smoothed down to the window's size, presented with vsync only when something changed.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

// Starts SDL's video (with the named driver, or SDL's choice for nullptr); false with the reason.
bool StartVideo(const char* driver, std::string& error);
void StopVideo();

class Presenter {
 public:
  Presenter();
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Creates the window, hidden, at the size ChooseWindowSize gives for the usable desktop (in
  // real pixels). False, with the reason, when there is no display to open it on.
  bool Open(std::string& error);
  bool open() const;
  void Show();
  bool shown() const;

  // Whether there are changes to show, or the window itself needs drawing.
  bool NeedsPresent(const DisplayChanges& changes) const;
  // Converts and uploads the changes, draws and presents.
  void Present(const Machine& m, const DisplayChanges& changes);
  // The window must be drawn again (resized, uncovered) or its textures were lost.
  void Invalidate();
  void ResetTextures();
  void ToggleFullscreen();
  void SetTitle(const std::string& title);
  // Whether the window shows the text mode (true when there is no terminal to show it in).
  void SetTextInWindow(bool shown);
  // The display's refresh period, for pacing presentation.
  double RefreshSeconds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
