// The window that shows the machine's screen: letterboxed at 4:3, sharp whole-factor enlargement
// smoothed down to the window's size. Only what changed is drawn and sent to the display, once a
// refresh at most, and nothing while the window is hidden or minimised.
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
  // Whether the frame is drawn into the window's own pixels (rather than by a renderer).
  bool usesWindowPixels() const;
  void Show();
  bool shown() const;
  // Shown and neither hidden nor minimised.
  bool visible() const;

  // Whether the window is visible and there are changes to show, or it needs drawing.
  bool NeedsPresent(const DisplayChanges& changes) const;
  // Converts the changes, draws them into the window and presents them; the whole window after
  // Invalidate. The changes are all those since the previous present.
  void Present(const Machine& m, const DisplayChanges& changes);
  // The window must be drawn again (resized, uncovered) or its textures were lost.
  void Invalidate();
  void ResetTextures();
  void ToggleFullscreen();
  void SetTitle(const std::string& title);
  // Something about the window changed (SDL's window events): the decorations drawn around it may
  // have to be shown anew.
  void WindowChanged();
  // Whether the window shows the text mode (true when there is no terminal to show it in).
  void SetTextInWindow(bool shown);
  // The display's refresh period, for pacing presentation.
  double RefreshSeconds() const;

 private:
  struct Window;
  std::unique_ptr<Window> state_;
};
