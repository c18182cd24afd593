// The PC speaker's warning tone: a short square wave through SDL audio.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

// What decides which of SDL's audio drivers can find a device here.
struct AudioPlace {
  bool soundCard = false;       // the kernel knows a sound card, which ALSA can open
  bool pipewireServer = false;  // a PipeWire server's socket is there to connect to
  bool sndioDevice = false;     // AUDIODEVICE names an sndio device, perhaps on another machine
};
// The machine's own.
AudioPlace ThisAudioPlace();
// SDL's audio drivers, in SDL's order (SDL_GetAudioDriver), that are worth trying here, for SDL's
// driver hint: those that cannot work are left out, since they say so on standard error (ALSA, and
// sndio, which falls back on ALSA, without a card; PipeWire without a server, when its
// configuration is not installed), and so are
// the stand-ins SDL only uses when named (a file, nothing). Empty: no driver can sound here.
std::string AudioDriversToTry(const std::vector<std::string>& sdlOrder, const AudioPlace& place);

#include "kit/tone.h"

// The name the tone's stream has in a sound server's mixer.
inline constexpr const char* kToneStreamName = "Warning tone";

class Tone {
 public:
  static constexpr int kFrequency = kToneFrequency;
  static constexpr double kSeconds = kToneSeconds;
  static constexpr float kAmplitude = kToneAmplitude;

  Tone();
  // Closes the device; an opening still under way (a sound server that does not answer) is left
  // to itself, and closes what it opens when it ends.
  ~Tone();
  Tone(const Tone&) = delete;
  Tone& operator=(const Tone&) = delete;

  // Starts opening the default audio device on a thread of its own, so that a sound server that
  // never answers cannot hold up the window; the tone stays silent until the device is open, and
  // for good without one. SDL's hints are read and set here, before the thread starts.
  void Open();
  // Starts the tone unless it is already sounding: beeps faster than the tone lasts do not pile
  // up into a drone. Never waits.
  void Beep();
  bool audible() const;
  int sampleRate() const;
  // Waits up to `ms` milliseconds for the opening to end, whether or not it found a device; false
  // while it is still under way.
  bool WaitOpened(int ms);

 private:
  // What the opening thread and SDL's audio callback share with the tone; it lives as long as the
  // longest of them.
  struct Shared;
  std::shared_ptr<Shared> shared_;
};
