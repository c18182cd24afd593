#include "desktop/tone.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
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

struct Tone::Shared {
  std::mutex mutex;
  std::condition_variable opened;
  bool started = false;
  bool finished = false;   // the opening has ended, with a device or without
  bool abandoned = false;  // the tone is gone; the opening closes what it opens
  // An SDL thread, whose end frees what SDL keeps for it (its error message).
  SDL_Thread* opener = nullptr;
  // Set once, before the device is published; read by Beep and the callback only after it.
  int rate = 0;
  int channels = 1;
  std::atomic<SDL_AudioDeviceID> device{0};
  double phase = 0;  // in periods; kept across beeps so the wave never clicks mid-cycle
  std::atomic<int> remaining{0};  // sample frames of the tone still to play

  static void Fill(void* self, Uint8* stream, int length);
  static void OpenDevice(const std::shared_ptr<Shared>& shared);
  // The thread's start: `data` is a std::shared_ptr<Shared> of its own, which it deletes.
  static int Opener(void* data);
};

void Tone::Shared::OpenDevice(const std::shared_ptr<Shared>& s) {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &Shared::Fill;
    want.userdata = s.get();
    device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  s->finished = true;
  if (s->abandoned) {
    // Nobody is left to beep; the callback must be done with the shared state before it goes.
    if (device != 0) SDL_CloseAudioDevice(device);
    return;
  }
  if (device != 0) {
    s->rate = have.freq;
    s->channels = std::max<int>(1, have.channels);
    SDL_PauseAudioDevice(device, 0);
    s->device.store(device, std::memory_order_release);
  }
  s->opened.notify_all();
}

int Tone::Shared::Opener(void* data) {
  const std::unique_ptr<std::shared_ptr<Shared>> shared(
      static_cast<std::shared_ptr<Shared>*>(data));
  OpenDevice(*shared);
  return 0;
}

Tone::Tone() : shared_(std::make_shared<Shared>()) {}

void Tone::Open() {
  Shared& s = *shared_;
  if (s.started) return;
  s.started = true;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    // A driver the user named is tried as named; otherwise SDL's own order, less the drivers that
    // cannot work here, each of which would print its failure.
    if (SDL_GetHint(SDL_HINT_AUDIODRIVER) == nullptr) {
      std::vector<std::string> order;
      for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) order.emplace_back(SDL_GetAudioDriver(i));
      const std::string drivers = AudioDriversToTry(order, ThisAudioPlace());
      if (drivers.empty()) {
        s.finished = true;
        return;
      }
      SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
    }
  }
  // Named in the sound server's mixer after what it plays (the program's name is SDL's app name).
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kToneStreamName);
  // The opening thread reads SDL's hints; none are set on this thread from here on.
  auto* handoff = new std::shared_ptr<Shared>(shared_);
  s.opener = SDL_CreateThread(&Shared::Opener, "kwoapp-audio", handoff);
  if (s.opener == nullptr) {
    delete handoff;
    s.finished = true;
  }
}

Tone::~Tone() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.opener == nullptr) return;
  if (!s.finished) {
    // A sound server that never answered must not keep the program from ending.
    s.abandoned = true;
    SDL_DetachThread(s.opener);
    return;
  }
  lock.unlock();
  SDL_WaitThread(s.opener, nullptr);
  if (const SDL_AudioDeviceID device = s.device.load(); device != 0) SDL_CloseAudioDevice(device);
}

bool Tone::audible() const {
  return shared_->device.load(std::memory_order_acquire) != 0;
}

int Tone::sampleRate() const {
  return audible() ? shared_->rate : 0;
}

bool Tone::WaitOpened(int ms) {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.opened.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.finished; });
}

void Tone::Beep() {
  Shared& s = *shared_;
  if (s.device.load(std::memory_order_acquire) == 0) return;
  int idle = 0;
  s.remaining.compare_exchange_strong(idle, static_cast<int>(s.rate * kSeconds));
}

void Tone::Shared::Fill(void* self, Uint8* stream, int length) {
  auto* tone = static_cast<Shared*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = length / static_cast<int>(sizeof(float)) / tone->channels;
  const double step = static_cast<double>(kFrequency) / tone->rate;
  // A beep that comes in while this buffer is filled starts with the next one.
  const int sounding = std::min(frames, tone->remaining.load());
  for (int f = 0; f < frames; ++f) {
    float v = 0;
    if (f < sounding) {
      v = tone->phase < 0.5 ? kAmplitude : -kAmplitude;
      tone->phase += step;
      if (tone->phase >= 1.0) tone->phase -= 1.0;
    }
    for (int c = 0; c < tone->channels; ++c) *out++ = v;
  }
  tone->remaining.fetch_sub(sounding);
}
