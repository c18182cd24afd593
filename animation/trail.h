// The mirrored point trail that runs behind the form's text while the program waits.
#pragma once

#include <array>

inline constexpr int kTrailLength = 1000;

struct TrailRecord {
  float posX, posY;
  float velX, velY;
  float accX, accY;
  int ringSlot;
  std::array<float, kTrailLength> historyX, historyY;
};

extern TrailRecord TrailState;

// The start state: at rest in the centre, accelerating right and down, ring slot 1.
void TrailInit();
// One step: move, turn, keep off the walls, accelerate, draw the newest and erase the oldest.
void TrailStep();
