// The console's warning tone as the PC speaker sounds it, the same for every front-end that has
// sound: a square wave of this pitch and length.
#pragma once

inline constexpr int kToneFrequency = 896;   // the BIOS beep's divisor 1331 of the 1193182 Hz clock
inline constexpr double kToneSeconds = 0.2;  // about a fifth of a second
inline constexpr float kToneAmplitude = 0.2f;
