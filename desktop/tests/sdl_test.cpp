// The parts that meet SDL: physical keys, modifiers, and the tone heard through SDL's disk audio
// driver (the samples SDL would have played, written to a file).
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/sdl_keys.h"
#include "desktop/tone.h"

namespace {

TEST(SdlKeys, PhysicalKeysHaveTheirPcScanCodes) {
  struct Row {
    SDL_Scancode sdl;
    // 0 where the key has no code, as the application key in the last row.
    int scan;
    // Tells apart keys that share a code: 0x48 is Up when set and keypad 8 when not, 0x1C is
    // keypad Enter or Return, 0x38 right or left Alt.
    bool extended;
  };
  const Row rows[] = {
      {SDL_SCANCODE_A, 0x1E, false},        {SDL_SCANCODE_Q, 0x10, false},
      {SDL_SCANCODE_Z, 0x2C, false},        {SDL_SCANCODE_M, 0x32, false},
      {SDL_SCANCODE_P, 0x19, false},        {SDL_SCANCODE_L, 0x26, false},
      {SDL_SCANCODE_1, 0x02, false},        {SDL_SCANCODE_0, 0x0B, false},
      {SDL_SCANCODE_ESCAPE, 0x01, false},   {SDL_SCANCODE_BACKSPACE, 0x0E, false},
      {SDL_SCANCODE_TAB, 0x0F, false},      {SDL_SCANCODE_RETURN, 0x1C, false},
      {SDL_SCANCODE_F1, 0x3B, false},       {SDL_SCANCODE_F10, 0x44, false},
      {SDL_SCANCODE_F11, 0x57, false},      {SDL_SCANCODE_F12, 0x58, false},
      {SDL_SCANCODE_UP, 0x48, true},        {SDL_SCANCODE_DOWN, 0x50, true},
      {SDL_SCANCODE_HOME, 0x47, true},      {SDL_SCANCODE_PAGEDOWN, 0x51, true},
      {SDL_SCANCODE_DELETE, 0x53, true},    {SDL_SCANCODE_KP_8, 0x48, false},
      {SDL_SCANCODE_KP_0, 0x52, false},     {SDL_SCANCODE_KP_ENTER, 0x1C, true},
      {SDL_SCANCODE_LALT, 0x38, false},     {SDL_SCANCODE_RALT, 0x38, true},
      {SDL_SCANCODE_PAUSE, 0x45, true},     {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
      {SDL_SCANCODE_APPLICATION, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(SDL_GetScancodeName(r.sdl));
    const PcScan pc = PcScanOf(r.sdl);
    EXPECT_EQ(pc.scan, r.scan);
    EXPECT_EQ(pc.extended, r.extended);
  }
}

TEST(SdlKeys, AltGrIsNotAlt) {
  EXPECT_TRUE(ModifiersOf(KMOD_MODE).altGr);
  EXPECT_FALSE(ModifiersOf(KMOD_MODE).alt);
  EXPECT_TRUE(ModifiersOf(KMOD_RALT).alt);
  EXPECT_TRUE(ModifiersOf(KMOD_LCTRL).ctrl);
  EXPECT_TRUE(ModifiersOf(KMOD_RSHIFT).shift);
  EXPECT_TRUE(ModifiersOf(KMOD_NUM).numLock);
}

TEST(SdlKeys, TextTakesTheModifiersOfTheKeyThatTypedIt) {
  // Carries the modifiers from a key press to the text that follows it, since SDL's text event has
  // none of its own. The same variable must therefore go into each call, in the order of the
  // events.
  Uint16 lastMods = 0;
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_Q;
  down.key.keysym.sym = SDLK_a;  // AZERTY
  down.key.keysym.mod = KMOD_LALT;
  KeyEvent e;
  ASSERT_TRUE(KeyEventOf(down, lastMods, e));
  // The scan code follows the key's place, where a US keyboard has Q, while layoutLetter follows
  // the symbol the layout puts there.
  EXPECT_EQ(e.scan, 0x10);
  EXPECT_EQ(e.layoutLetter, 'a');
  EXPECT_TRUE(e.mods.alt);

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "a");
  ASSERT_TRUE(KeyEventOf(text, lastMods, e));
  EXPECT_EQ(e.kind, KeyEvent::Kind::kText);
  EXPECT_EQ(e.text, "a");
  EXPECT_TRUE(e.mods.alt);  // so Alt+A's text is not typed as an "a" as well

  SDL_Event other{};
  other.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(KeyEventOf(other, lastMods, e));
}

TEST(SdlKeys, OnlyAFreshPressOfAKeyThatIsNoModifierEndsTheWatch) {
  const auto event = [](Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat;
    return e;
  };
  // F10 is still down when the watch starts.
  std::array<Uint8, SDL_NUM_SCANCODES> held{};
  held[SDL_SCANCODE_F10] = 1;
  FreshKeyWatch watch;
  // The table has the form of SDL_GetKeyboardState's: one byte for each scancode, nonzero while
  // the key is down.
  watch.Start(held.data(), static_cast<int>(held.size()));
  struct Step {
    const char* what;
    SDL_Event event;
    bool ends;
  };
  // The steps run through one watch, so their order matters: F10's release in the third is what
  // lets the last one end the watch. A is not in the held table; only the repeat flag shows that
  // its press is not a fresh one.
  const Step steps[] = {
      {"F10 repeating while held", event(SDL_KEYDOWN, SDL_SCANCODE_F10, 1), false},
      {"F10 pressed again without a release seen", event(SDL_KEYDOWN, SDL_SCANCODE_F10), false},
      {"F10 released", event(SDL_KEYUP, SDL_SCANCODE_F10), false},
      {"Shift", event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), false},
      {"AltGr", event(SDL_KEYDOWN, SDL_SCANCODE_MODE), false},
      {"Caps Lock", event(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK), false},
      {"the logo key", event(SDL_KEYDOWN, SDL_SCANCODE_LGUI), false},
      {"a repeat of A, first pressed before the watch", event(SDL_KEYDOWN, SDL_SCANCODE_A, 1),
       false},
      {"A released", event(SDL_KEYUP, SDL_SCANCODE_A), false},
      {"F10 pressed afresh", event(SDL_KEYDOWN, SDL_SCANCODE_F10), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(watch.Ends(s.event), s.ends);
  }
  // Any other key, Shift held or not, and Esc and Enter as well.
  for (const SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}) {
    // With a length of 0 no key counts as held, and the watch starts anew for each key.
    watch.Start(held.data(), 0);
    EXPECT_TRUE(watch.Ends(event(SDL_KEYDOWN, key))) << SDL_GetScancodeName(key);
  }
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  EXPECT_FALSE(watch.Ends(text));
}

// The tone, played through the disk driver into a file of 32-bit float samples.
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's files.
    path_ = ::testing::TempDir() + "kwo_tone_" + std::to_string(::getpid()) + ".raw";
    // SDL chooses its driver while audio starts, so the variables are set before
    // SDL_InitSubSystem.
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::remove(path_.c_str());
  }
  std::vector<float> Samples() const {
    // The samples are read in the machine's own byte order. An incomplete one at the end fails the
    // read and is dropped.
    std::ifstream in(path_, std::ios::binary);
    std::vector<float> s;
    float v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) s.push_back(v);
    return s;
  }
  // Stretches of sound: [first, last] sample indexes, separated by silence of at least gap.
  static std::vector<std::pair<std::size_t, std::size_t>> Bursts(const std::vector<float>& s,
                                                                 std::size_t gap) {
    std::vector<std::pair<std::size_t, std::size_t>> bursts;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == 0) continue;
      // With a gap of 3, the samples 0 1 1 0 0 1 0 0 0 0 1 give [1, 5] and [10, 10]: 5 - 2 is not
      // above 3, 10 - 5 is.
      if (bursts.empty() || i - bursts.back().second > gap) {
        bursts.push_back({i, i});
      } else {
        bursts.back().second = i;
      }
    }
    return bursts;
  }
  std::string path_;
};

TEST_F(DiskAudio, ABeepIsAFifthOfASecondOfSquareWaveAndBeepsDoNotPileUp) {
  // Declared outside the block because the tone must be destroyed, and its output finished, before
  // the file is read.
  int rate = 0;
  {
    Tone tone;
    EXPECT_FALSE(tone.audible());
    tone.Open();
    ASSERT_TRUE(tone.WaitOpened(5000));
    ASSERT_TRUE(tone.audible());
    rate = tone.sampleRate();
    tone.Beep();
    // 50 ms is well inside the 200 ms tone. The 450 ms after the next beeps reach about 500 ms,
    // leaving some 300 ms of silence before the second tone.
    SDL_Delay(50);
    tone.Beep();  // while the first sounds: no longer tone
    tone.Beep();
    SDL_Delay(450);
    tone.Beep();  // after it ended: a second tone
    // Long enough for the second tone to end before the tone object goes.
    SDL_Delay(400);
  }
  const std::vector<float> s = Samples();
  // rate / 50 samples are 20 ms, far less than the pause between the two tones.
  const auto bursts = Bursts(s, static_cast<std::size_t>(rate / 50));
  ASSERT_EQ(bursts.size(), 2u);
  for (const auto& [first, last] : bursts) {
    const double seconds = static_cast<double>(last - first + 1) / rate;
    EXPECT_NEAR(seconds, 0.2, 0.002);
    // A square wave: only two levels, and 896 periods a second.
    int changes = 0;
    for (std::size_t i = first; i <= last; ++i) {
      // Bursts lets short silences pass inside a stretch; this comparison does not, as a zero
      // sample fails it.
      EXPECT_EQ(std::fabs(s[i]), Tone::kAmplitude);
      if (i > first && (s[i] > 0) != (s[i - 1] > 0)) ++changes;
    }
    // Two changes of sign make one period: 0.2 s at 896 Hz is about 179 periods, or some 358
    // changes.
    EXPECT_NEAR(changes / 2.0 / seconds, 896.0, 10.0);
  }
}

TEST(AudioDrivers, SdlsOrderLessWhatCannotWorkHere) {
  const std::vector<std::string> sdl = {"pulseaudio", "alsa", "sndio", "pipewire",
                                        "dsp",        "disk", "dummy"};
  struct Case {
    AudioPlace place;
    const char* drivers;
  };
  // alsa needs a sound card, pipewire its server, and sndio a card or its own device; pulseaudio
  // and dsp stay in each row. disk and dummy are left out throughout.
  const Case cases[] = {
      {{true, true, false}, "pulseaudio,alsa,sndio,pipewire,dsp"},
      {{true, false, false}, "pulseaudio,alsa,sndio,dsp"},
      {{false, true, false}, "pulseaudio,pipewire,dsp"},
      {{false, false, false}, "pulseaudio,dsp"},
      {{false, false, true}, "pulseaudio,sndio,dsp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AudioDriversToTry(sdl, c.place), c.drivers)
        << "card " << c.place.soundCard << ", PipeWire " << c.place.pipewireServer << ", sndio "
        << c.place.sndioDevice;
  }
  // SDL's order is kept, whatever it is; nothing left is nothing to try.
  EXPECT_EQ(AudioDriversToTry({"pipewire", "alsa", "pulseaudio"}, {true, true, false}),
            "pipewire,alsa,pulseaudio");
  EXPECT_EQ(AudioDriversToTry({"alsa", "pipewire", "dummy"}, {}), "");
}

TEST(AudioDrivers, APipewireServerIsItsSocketInTheRuntimeFolder) {
  const std::string dir = ::testing::TempDir() + "kwo_runtime_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string path = dir + "/pipewire-0";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtime != nullptr ? runtime : "";
  ::unsetenv("PIPEWIRE_REMOTE");
  ::unsetenv("PIPEWIRE_RUNTIME_DIR");
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  EXPECT_FALSE(ThisAudioPlace().pipewireServer);
  // A plain file of that name is no server.
  std::ofstream(path).put('x');
  EXPECT_FALSE(ThisAudioPlace().pipewireServer);
  // bind refuses a path that already exists, so the plain file has to go first.
  std::remove(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that a zero from the cleared address still ends the path.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The socket is bound but does not listen, so a connection would be refused: the answer has to
  // come from the kind of file alone.
  EXPECT_TRUE(ThisAudioPlace().pipewireServer);
  // PIPEWIRE_RUNTIME_DIR comes first, and PIPEWIRE_REMOTE names another socket.
  ::setenv("PIPEWIRE_RUNTIME_DIR", "/nonexistent", 1);
  // XDG_RUNTIME_DIR still leads to the socket, so this shows that it is no fallback once the other
  // variable is set.
  EXPECT_FALSE(ThisAudioPlace().pipewireServer);
  ::setenv("PIPEWIRE_REMOTE", path.c_str(), 1);
  // The full path is used as it stands, although the runtime folder still does not exist.
  EXPECT_TRUE(ThisAudioPlace().pipewireServer);
  ::unsetenv("PIPEWIRE_REMOTE");
  ::unsetenv("PIPEWIRE_RUNTIME_DIR");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(ThisAudioPlace().pipewireServer);
  if (runtime != nullptr) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ::close(fd);
  // Closing a socket leaves its file behind, and rmdir needs an empty folder.
  std::remove(path.c_str());
  ::rmdir(dir.c_str());
}

TEST(SilentTone, WithoutAnAudioDeviceBeepsDoNothingAndDoNotWait) {
  SDL_setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Tone tone;
  tone.Open();
  // The wait must succeed even though opening failed: it tells that the attempt is over, and
  // audible() how it ended.
  ASSERT_TRUE(tone.WaitOpened(5000));
  EXPECT_FALSE(tone.audible());
  const Uint64 start = SDL_GetTicks64();
  for (int i = 0; i < 100; ++i) tone.Beep();
  // Even 1 ms of waiting in each beep would add up to 100 ms.
  EXPECT_LT(SDL_GetTicks64() - start, 5u);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
