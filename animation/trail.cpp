#include "animation/trail.h"

#include <cmath>

#include "platform/services.h"

TrailRecord TrailState;

namespace {

// The single nearest to 0.02: the chance of a random turn per axis and step, and the size of
// every acceleration.
constexpr float kTurnChance = 0.02f;
constexpr float kAcceleration = 0.02f;

// The soft walls, 25 pixels inside each edge.
constexpr float kLeftWall = 25.0f;
constexpr float kRightWall = 614.0f;
constexpr float kTopWall = 25.0f;
constexpr float kBottomWall = 454.0f;

constexpr float kMaxSpeed = 1.0f;

// Mirror lines: the last column and the last row.
constexpr float kLastColumn = 639.0f;
constexpr float kLastRow = 479.0f;

// The four images of a position, in the order they are drawn and erased.
constexpr int kImageCount = 4;
constexpr int kImageColour[kImageCount] = {1, 2, 4, 5};

// To the nearest pixel, ties to the even neighbour (the default rounding mode).
int ToPixel(float coordinate) {
  return static_cast<int>(std::nearbyint(coordinate));
}

struct Images {
  int x[kImageCount];
  int y[kImageCount];
};

Images ImagesOf(float x, float y) {
  const int px = ToPixel(x);
  const int py = ToPixel(y);
  const int mx = ToPixel(kLastColumn - x);
  const int my = ToPixel(kLastRow - y);
  return {{px, mx, px, mx}, {py, py, my, my}};
}

float Limited(float velocity) {
  if (std::fabs(velocity) > kMaxSpeed) return velocity > 0.0f ? kMaxSpeed : -kMaxSpeed;
  return velocity;
}

}  // namespace

void TrailInit() {
  TrailRecord& t = TrailState;
  t.posX = 320.0f;
  t.posY = 240.0f;
  t.velX = 0.0f;
  t.velY = 0.0f;
  t.accX = kAcceleration;
  t.accY = kAcceleration;
  t.ringSlot = 1;
  t.historyX.fill(0.0f);
  t.historyY.fill(0.0f);
}

void TrailStep() {
  TrailRecord& t = TrailState;

  // Move with the velocity the previous step left.
  t.posX = t.posX + t.velX;
  t.posY = t.posY + t.velY;

  // Random turns: both values are drawn in every step, x first.
  if (RandomUnit() < kTurnChance) t.accX = -t.accX;
  if (RandomUnit() < kTurnChance) t.accY = -t.accY;

  // Beyond a wall the acceleration points back inward, whatever the turn did.
  if (t.posX > kRightWall) t.accX = -std::fabs(t.accX);
  if (t.posX < kLeftWall) t.accX = std::fabs(t.accX);
  if (t.posY > kBottomWall) t.accY = -std::fabs(t.accY);
  if (t.posY < kTopWall) t.accY = std::fabs(t.accY);

  t.velX = Limited(t.velX + t.accX);
  t.velY = Limited(t.velY + t.accY);

  // The newest position, only on background pixels (off the screen reads -1).
  const Images lit = ImagesOf(t.posX, t.posY);
  for (int i = 0; i < kImageCount; ++i) {
    if (GetPixel(lit.x[i], lit.y[i]) == 0) SetPixel(lit.x[i], lit.y[i], kImageColour[i]);
  }

  // The oldest position, only where the pixel still shows that image's colour.
  const Images old = ImagesOf(t.historyX[t.ringSlot], t.historyY[t.ringSlot]);
  for (int i = 0; i < kImageCount; ++i) {
    if (GetPixel(old.x[i], old.y[i]) == kImageColour[i]) SetPixel(old.x[i], old.y[i], 0);
  }

  t.historyX[t.ringSlot] = t.posX;
  t.historyY[t.ringSlot] = t.posY;
  t.ringSlot = (t.ringSlot + 1) % kTrailLength;
}
