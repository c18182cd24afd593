// The intro's picture as the intro leaves it, a generated asset (tools/intro_picture.cpp writes
// it at build time from the intro's own asset): the icon is drawn from it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kIntroPictureWidth = 320;
inline constexpr int kIntroPictureHeight = 200;
inline constexpr std::size_t kIntroPicturePixels = kIntroPictureWidth * kIntroPictureHeight;

// kIntroPicturePixels palette indexes, row by row from the top left, then 256 colours of three
// 6-bit components.
extern const std::uint8_t kIntroPicture[];
extern const std::size_t kIntroPictureSize;
