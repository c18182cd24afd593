// The layout of the intro's asset, for the program that shows it, the generator that draws it and
// the tests: four palette tables at fixed offsets, then the picture as run-length tokens (a byte
// 0x00 to 0xFE is one pixel of that value; 0xFF, a 16-bit little-endian count n and a value v are
// n pixels of v). Also the palette the intro's show leaves on the screen, worked out from them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t kBasePaletteOffset = 0;  // 256 triples, entries 0 to 255
inline constexpr std::size_t kBasePaletteEntries = 256;
inline constexpr std::size_t kTitleTargetsOffset = kBasePaletteOffset + 3 * kBasePaletteEntries;
inline constexpr std::size_t kTitleEntries = 32;  // targets for entries 224 to 255
inline constexpr int kFirstTitleEntry = 224;
inline constexpr std::size_t kGlintBandOffset = kTitleTargetsOffset + 3 * kTitleEntries;
inline constexpr std::size_t kGlintEntries = 12;  // the band swept over the name
inline constexpr std::size_t kMenuPaletteOffset = kGlintBandOffset + 3 * kGlintEntries;
inline constexpr std::size_t kMenuEntries = 16;  // entries 0 to 15 under the role menu
inline constexpr std::size_t kPictureRleOffset = kMenuPaletteOffset + 3 * kMenuEntries;
inline constexpr std::size_t kPicturePixels = 320 * 200;
static_assert(kTitleTargetsOffset == 768 && kGlintBandOffset == 864 && kMenuPaletteOffset == 900 &&
              kPictureRleOffset == 948);

// The name's entries, one grey once the glint has passed, and the title fade's steps.
inline constexpr int kFirstNameEntry = 16;
inline constexpr int kLastNameEntry = 127;
inline constexpr std::uint8_t kNameGrey = 31;
inline constexpr int kTitleFadeSteps = 63;

inline constexpr std::uint8_t kRunToken = 0xFF;

// The asset from its parts, each table at its offset.
inline std::vector<std::uint8_t> AssembleSplash(std::span<const std::uint8_t> base,
                                                std::span<const std::uint8_t> titleTargets,
                                                std::span<const std::uint8_t> glintBand,
                                                std::span<const std::uint8_t> menu,
                                                std::span<const std::uint8_t> pictureTokens) {
  std::vector<std::uint8_t> asset(kPictureRleOffset + pictureTokens.size(), 0);
  const auto place = [&asset](std::size_t offset, std::span<const std::uint8_t> part,
                              std::size_t size) {
    std::copy_n(part.begin(), std::min(part.size(), size), asset.begin() + offset);
  };
  place(kBasePaletteOffset, base, 3 * kBasePaletteEntries);
  place(kTitleTargetsOffset, titleTargets, 3 * kTitleEntries);
  place(kGlintBandOffset, glintBand, 3 * kGlintEntries);
  place(kMenuPaletteOffset, menu, 3 * kMenuEntries);
  place(kPictureRleOffset, pictureTokens, pictureTokens.size());
  return asset;
}

// Run-length tokens for a picture: literals for single pixels, runs where they save bytes.
inline std::vector<std::uint8_t> EncodePicture(std::span<const std::uint8_t> picture) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < picture.size()) {
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == picture[i] && run < 65535) ++run;
    if (run > 4 || picture[i] == kRunToken) {
      out.push_back(kRunToken);
      out.push_back(static_cast<std::uint8_t>(run & 0xFF));
      out.push_back(static_cast<std::uint8_t>(run >> 8));
      out.push_back(picture[i]);
    } else {
      out.insert(out.end(), run, picture[i]);
    }
    i += run;
  }
  return out;
}

// Decodes run-length tokens into frame, writing no further than its end; returns the number of
// pixels the tokens code (a run of count 0 codes none).
inline std::size_t DecodePicture(std::span<const std::uint8_t> tokens,
                                 std::span<std::uint8_t> frame) {
  std::size_t produced = 0;
  std::size_t at = 0;
  while (at < tokens.size()) {
    std::size_t count = 1;
    std::uint8_t value = tokens[at];
    if (value == kRunToken) {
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

// The palette the show leaves on the screen: the base palette with the name in its grey, the
// title one fade step short of its targets (each step is shown before the raise that follows
// it), and the menu's entries.
inline std::array<std::uint8_t, 768> FinalSplashPalette(std::span<const std::uint8_t> asset) {
  std::array<std::uint8_t, 768> palette{};
  std::copy_n(asset.begin() + kBasePaletteOffset, palette.size(), palette.begin());
  std::fill(palette.begin() + 3 * kFirstNameEntry, palette.begin() + 3 * (kLastNameEntry + 1),
            kNameGrey);
  for (std::size_t c = 0; c < 3 * kTitleEntries; ++c) {
    palette[3 * kFirstTitleEntry + c] =
        std::min<std::uint8_t>(asset[kTitleTargetsOffset + c], kTitleFadeSteps - 1);
  }
  std::copy_n(asset.begin() + kMenuPaletteOffset, 3 * kMenuEntries, palette.begin());
  return palette;
}
