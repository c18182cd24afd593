#include "intro/intro.h"

#include <algorithm>

#include "intro/splash_asset.h"
#include "platform/services.h"

namespace {

// The show's phases in waits for the 18.2 Hz timer tick: 40 + 100 + 54 + 63 + 36 = 293 in all,
// about 16 seconds on any machine.
constexpr int kHoldOnLogo = 40;
constexpr int kFirstGlintEntry = 16;
constexpr int kLastGlintStart = 115;
constexpr int kGlintWidth = 12;
constexpr int kHoldAfterGlint = 54;
constexpr int kFadeSteps = 63;
constexpr int kHoldBeforeMenu = 36;

// The name's entries in the working palette: uniform grey once the glint has passed.
constexpr int kFirstNameEntry = 16;
constexpr int kLastNameEntry = 127;
constexpr std::uint8_t kNameGrey = 31;
// The title's entries, which fade towards their targets.
constexpr int kFirstTitleEntry = 224;
constexpr int kTitleComponents = 32 * 3;

const std::uint8_t* Table(std::size_t offset) {
  return SplashData().data() + offset;
}

}  // namespace

std::span<const std::uint8_t> SplashData() {
  return {kSplashAsset, kSplashAssetSize};
}

std::size_t DecodePicture(std::span<const std::uint8_t> tokens, std::span<std::uint8_t> frame) {
  std::size_t produced = 0;
  std::size_t at = 0;
  while (at < tokens.size()) {
    std::size_t count = 1;
    std::uint8_t value = tokens[at];
    if (value == 0xFF) {
      // A run token cut short at the end of the stream codes nothing.
      if (tokens.size() - at < 4) break;
      count = static_cast<std::size_t>(tokens[at + 1] | tokens[at + 2] << 8);
      value = tokens[at + 3];
      at += 4;
    } else {
      at += 1;
    }
    if (produced < frame.size()) {
      const std::size_t room = std::min(count, frame.size() - produced);
      std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(produced), room, value);
    }
    produced += count;
  }
  return produced;
}

void UnpackPicture(std::uint8_t* frame) {
  DecodePicture(SplashData().subspan(kPictureRleOffset), {frame, kPicturePixels});
}

std::array<std::uint8_t, 768> FinalIntroPalette() {
  std::array<std::uint8_t, 768> palette;
  std::copy_n(Table(kBasePaletteOffset), palette.size(), palette.begin());
  std::fill(palette.begin() + 3 * kFirstNameEntry, palette.begin() + 3 * (kLastNameEntry + 1),
            kNameGrey);
  // The fade is shown before each raise, so the screen keeps the values before the last one.
  const std::uint8_t* targets = Table(kTitleTargetsOffset);
  for (int c = 0; c < kTitleComponents; ++c) {
    palette[3 * kFirstTitleEntry + c] = std::min<std::uint8_t>(targets[c], kFadeSteps - 1);
  }
  std::copy_n(Table(kMenuPaletteOffset), 48, palette.begin());
  return palette;
}

void ShowIntro() {
  EnterPictureMode();
  UnpackPicture(PictureFrame());

  // Only the logo's ramps are lit at first: every other entry of the base palette is black.
  std::array<std::uint8_t, 768> working;
  std::copy_n(Table(kBasePaletteOffset), working.size(), working.begin());
  SetDacBlock(0, 256, working.data());
  for (int i = 0; i < kHoldOnLogo; ++i) WaitTick();

  // The glint band passes over the name's entries on the screen only; entries it has left
  // keep its first grey.
  for (int s = kFirstGlintEntry; s <= kLastGlintStart; ++s) {
    SetDacBlock(s, kGlintWidth, Table(kGlintBandOffset));
    WaitTick();
  }
  for (int i = 0; i < kHoldAfterGlint; ++i) WaitTick();

  std::fill(working.begin() + 3 * kFirstNameEntry, working.begin() + 3 * (kLastNameEntry + 1),
            kNameGrey);
  // The title fades in: each step shows the working palette, then raises by one every title
  // component that differs from its target (every target lies at or above its start).
  const std::uint8_t* targets = Table(kTitleTargetsOffset);
  for (int step = 0; step < kFadeSteps; ++step) {
    SetDacBlock(0, 256, working.data());
    for (int c = 0; c < kTitleComponents; ++c) {
      std::uint8_t& component = working[3 * kFirstTitleEntry + c];
      if (component != targets[c]) ++component;
    }
    WaitTick();
  }
  for (int i = 0; i < kHoldBeforeMenu; ++i) WaitTick();

  SetDacBlock(0, 16, Table(kMenuPaletteOffset));
}
