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
constexpr int kGlintWidth = static_cast<int>(kGlintEntries);
constexpr int kHoldAfterGlint = 54;
constexpr int kFadeSteps = kTitleFadeSteps;
constexpr int kHoldBeforeMenu = 36;

constexpr int kTitleComponents = static_cast<int>(3 * kTitleEntries);

const std::uint8_t* Table(std::size_t offset) {
  return SplashData().data() + offset;
}

}  // namespace

std::span<const std::uint8_t> SplashData() {
  return {kSplashAsset, kSplashAssetSize};
}

void UnpackPicture(std::uint8_t* frame) {
  DecodePicture(SplashData().subspan(kPictureRleOffset), {frame, kPicturePixels});
}

std::array<std::uint8_t, 768> FinalIntroPalette() {
  return FinalSplashPalette(SplashData());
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
