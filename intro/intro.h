// The intro: the 320x200 picture with the group's logo and the role menu, and its palette show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "intro/splash_layout.h"

// Shows the picture and runs its timed palette effects (about 16 seconds); returns with the
// finished picture and its role menu on the screen.
void ShowIntro();

// The intro's data, built into the program (its layout in splash_layout.h).
std::span<const std::uint8_t> SplashData();

// The intro's picture into a 64,000-byte frame, row by row from the top left.
void UnpackPicture(std::uint8_t* frame);
// The palette the intro leaves on the screen, 256 triples of 6-bit components.
std::array<std::uint8_t, 768> FinalIntroPalette();
