#include "desktop/tone.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Whether the kernel knows a sound card. Without one, ALSA can only fail, and it fails loudly on
// standard error; a sound server can still play through the network or a virtual sink.
bool HasSoundCard() {
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  return std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether the socket a PipeWire client connects to is there: the remote's name (PIPEWIRE_REMOTE,
// else pipewire-0) in the first runtime folder set of those libpipewire looks in.
bool HasPipewireServer() {
  std::string socket = Env("PIPEWIRE_REMOTE") != nullptr ? Env("PIPEWIRE_REMOTE") : "pipewire-0";
  if (socket.front() != '/') {
    const char* dir = nullptr;
    for (const char* name : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
      if ((dir = Env(name)) != nullptr) break;
    }
    if (dir == nullptr) return false;
    socket = std::string(dir) + "/" + socket;
  }
  struct stat st {};
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

AudioPlace ThisAudioPlace() {
  return {HasSoundCard(), HasPipewireServer(), Env("AUDIODEVICE") != nullptr};
}

std::string AudioDriversToTry(const std::vector<std::string>& sdlOrder, const AudioPlace& place) {
  std::string list;
  for (const std::string& driver : sdlOrder) {
    if (driver == "disk" || driver == "dummy") continue;
    if (driver == "alsa" && !place.soundCard) continue;
    if (driver == "sndio" && !place.soundCard && !place.sndioDevice) continue;
    if (driver == "pipewire" && !place.pipewireServer) continue;
    if (!list.empty()) list += ',';
    list += driver;
  }
  return list;
}

Tone::Tone() {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    // A driver the user named is tried as named; otherwise SDL's own order, less the drivers that
    // cannot work here, each of which would print its failure.
    if (SDL_GetHint(SDL_HINT_AUDIODRIVER) == nullptr) {
      std::vector<std::string> order;
      for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) order.emplace_back(SDL_GetAudioDriver(i));
      const std::string drivers = AudioDriversToTry(order, ThisAudioPlace());
      if (drivers.empty()) return;
      SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &Tone::Fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) return;
  rate_ = have.freq;
  channels_ = std::max<int>(1, have.channels);
  SDL_PauseAudioDevice(device_, 0);
}

Tone::~Tone() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void Tone::Beep() {
  if (device_ == 0) return;
  int idle = 0;
  remaining_.compare_exchange_strong(idle, static_cast<int>(rate_ * kSeconds));
}

void Tone::Fill(void* self, Uint8* stream, int length) {
  auto* tone = static_cast<Tone*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = length / static_cast<int>(sizeof(float)) / tone->channels_;
  const double step = static_cast<double>(kFrequency) / tone->rate_;
  // A beep that comes in while this buffer is filled starts with the next one.
  const int sounding = std::min(frames, tone->remaining_.load());
  for (int f = 0; f < frames; ++f) {
    float v = 0;
    if (f < sounding) {
      v = tone->phase_ < 0.5 ? kAmplitude : -kAmplitude;
      tone->phase_ += step;
      if (tone->phase_ >= 1.0) tone->phase_ -= 1.0;
    }
    for (int c = 0; c < tone->channels_; ++c) *out++ = v;
  }
  tone->remaining_.fetch_sub(sounding);
}
