// The intro: the 320x200 picture with the group's logo and the role menu, and its palette show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Shows the picture and runs its timed palette effects (about 16 seconds); returns with the
// finished picture and its role menu on the screen.
void ShowIntro();

// The intro's data, built into the program: four palette tables, then the picture as run-length
// tokens (a byte 0x00 to 0xFE is one pixel of that value; 0xFF, a 16-bit little-endian count n
// and a value v are n pixels of v).
inline constexpr std::size_t kBasePaletteOffset = 0;     // 256 triples, entries 0 to 255
inline constexpr std::size_t kTitleTargetsOffset = 768;  // 32 triples for entries 224 to 255
inline constexpr std::size_t kGlintBandOffset = 864;     // 12 triples swept over the name
inline constexpr std::size_t kMenuPaletteOffset = 900;   // 16 triples for entries 0 to 15
inline constexpr std::size_t kPictureRleOffset = 948;
inline constexpr std::size_t kPicturePixels = 320 * 200;
std::span<const std::uint8_t> SplashData();

// Decodes run-length tokens into frame, writing no further than its end; returns the number of
// pixels the tokens code (a run of count 0 codes none).
std::size_t DecodePicture(std::span<const std::uint8_t> tokens, std::span<std::uint8_t> frame);
// The intro's picture into a 64,000-byte frame, row by row from the top left.
void UnpackPicture(std::uint8_t* frame);
// The palette the intro leaves on the screen, 256 triples of 6-bit components.
std::array<std::uint8_t, 768> FinalIntroPalette();
