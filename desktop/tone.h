// The PC speaker's warning tone: a short square wave through SDL audio.
#pragma once

#include <SDL.h>

#include <atomic>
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

class Tone {
 public:
  static constexpr int kFrequency = kToneFrequency;
  static constexpr double kSeconds = kToneSeconds;
  static constexpr float kAmplitude = kToneAmplitude;

  // Opens the default audio device; without one the tone stays silent.
  Tone();
  ~Tone();
  Tone(const Tone&) = delete;
  Tone& operator=(const Tone&) = delete;

  // Starts the tone unless it is already sounding: beeps faster than the tone lasts do not pile
  // up into a drone. Never waits.
  void Beep();
  bool audible() const { return device_ != 0; }
  int sampleRate() const { return rate_; }

 private:
  static void Fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  int channels_ = 1;
  double phase_ = 0;  // in periods; kept across beeps so the wave never clicks mid-cycle
  std::atomic<int> remaining_{0};  // sample frames of the tone still to play
};
