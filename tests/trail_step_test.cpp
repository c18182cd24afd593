// The mirrored trail, step by step: every value and every pixel is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include "animation/trail.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "tests/support/recording_host.h"

namespace {

// The single nearest to 0.02, written out exactly.
constexpr double kStep = 0.0199999995529651641845703125;

// Generator states chosen by their next values, state' = (state * 16598013 + 12820163) mod 2^24:
constexpr std::uint32_t kNoTurns = 0;           // draws 12820163 then 6000250: no turn
constexpr std::uint32_t kTurnX = 13497921;      // draws 0 then 12820163: x turns
constexpr std::uint32_t kTurnY = 10234582;      // draws 13497921 then 0: y turns
constexpr std::uint32_t kJustBelow = 14311769;  // draws 335544 (below 0.02) then 11870875
constexpr std::uint32_t kJustAbove = 14914222;  // draws 335545 (not below 0.02) then 11691672

struct Pixel {
  int x, y, colour;
  friend bool operator<(const Pixel& a, const Pixel& b) {
    return std::tie(a.x, a.y, a.colour) < std::tie(b.x, b.y, b.colour);
  }
  friend bool operator==(const Pixel&, const Pixel&) = default;
  friend void PrintTo(const Pixel& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")=" << p.colour;
  }
};

// The non-zero pixels, ordered by column, then row.

std::vector<Pixel> LitPixels() {
  std::vector<Pixel> lit;
  for (int y = 0; y < kGraphicsHeight; ++y) {
    for (int x = 0; x < kGraphicsWidth; ++x) {
      if (const int c = GetPixel(x, y); c != 0) lit.push_back({x, y, c});
    }
  }
  std::sort(lit.begin(), lit.end());
  return lit;
}

class TrailTest : public ::testing::Test, public MachineTest {
 protected:
  TrailTest() {
    EnterGraphicsMode();
    TrailInit();
    MachineState().randomState = kNoTurns;
  }
  // Puts the point at (x, y) at rest, so that the next move leaves it there.
  static void PlaceAt(float x, float y) {
    TrailState.posX = x;
    TrailState.posY = y;
    TrailState.velX = 0.0f;
    TrailState.velY = 0.0f;
  }
  // The pixels lit by one step from (x, y) at rest on an empty screen, with no random turn.
  static std::vector<Pixel> LitAfterOneStepFrom(float x, float y) {
    EnterGraphicsMode();
    TrailInit();
    MachineState().randomState = kNoTurns;
    PlaceAt(x, y);
    TrailStep();
    return LitPixels();
  }
  static void SetOldest(float x, float y) {
    TrailState.historyX[TrailState.ringSlot] = x;
    TrailState.historyY[TrailState.ringSlot] = y;
  }
};

TEST_F(TrailTest, FirstStepAfterInitLightsTheCentreFourWays) {
  TrailStep();
  const std::vector<Pixel> expected = {{319, 239, 5}, {319, 240, 2}, {320, 239, 4}, {320, 240, 1}};
  EXPECT_EQ(LitPixels(), expected);
  EXPECT_EQ(TrailState.posX, 320.0f);
  EXPECT_EQ(TrailState.posY, 240.0f);
  EXPECT_EQ(static_cast<double>(TrailState.velX), kStep);
  EXPECT_EQ(static_cast<double>(TrailState.velY), kStep);
  EXPECT_EQ(static_cast<double>(TrailState.accX), kStep);
  EXPECT_EQ(static_cast<double>(TrailState.accY), kStep);
  EXPECT_EQ(TrailState.historyX[1], 320.0f);
  EXPECT_EQ(TrailState.historyY[1], 240.0f);
  EXPECT_EQ(TrailState.historyX[2], 0.0f);
  EXPECT_EQ(TrailState.ringSlot, 2);
  // Two draws: 12820163, then 6000250.
  EXPECT_EQ(TheMachine().randomState, 6000250u);
}

TEST_F(TrailTest, InitDrawsNothingAndDrawsNoRandomNumber) {
  MachineState().randomState = 1234;
  TrailInit();
  EXPECT_TRUE(LitPixels().empty());
  EXPECT_EQ(TheMachine().randomState, 1234u);
  EXPECT_EQ(TrailState.ringSlot, 1);
  EXPECT_EQ(TrailState.historyX[999], 0.0f);
  EXPECT_EQ(TrailState.historyY[0], 0.0f);
}

TEST_F(TrailTest, RandomTurnsBelowTheSingleNearestToTwoHundredths) {
  struct Case {
    const char* name;
    std::uint32_t state;
    double accX, accY;
  };
  const Case cases[] = {
      {"first value 0", kTurnX, -kStep, kStep},
      {"second value 0", kTurnY, kStep, -kStep},
      {"335544 / 2^24 turns", kJustBelow, -kStep, kStep},
      {"335545 / 2^24 does not", kJustAbove, kStep, kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrailInit();
    MachineState().randomState = c.state;
    TrailStep();
    EXPECT_EQ(static_cast<double>(TrailState.accX), c.accX);
    EXPECT_EQ(static_cast<double>(TrailState.accY), c.accY);
    // From rest the velocity is the acceleration.
    EXPECT_EQ(static_cast<double>(TrailState.velX), c.accX);
    EXPECT_EQ(static_cast<double>(TrailState.velY), c.accY);
  }
}

TEST_F(TrailTest, SoftWallsActOnlyStrictlyBeyondTheirLine) {
  struct Case {
    const char* name;
    std::uint32_t state;
    float x, y;         // where the point stands after the move
    float accX, accY;   // before the step
    double endX, endY;  // accelerations after it
  };
  const float a = 0.02f;
  const Case cases[] = {
      {"on 614", kNoTurns, 614.0f, 240.0f, a, a, kStep, kStep},
      {"beyond 614", kNoTurns, 614.5f, 240.0f, a, a, -kStep, kStep},
      {"on 25 (x)", kNoTurns, 25.0f, 240.0f, -a, a, -kStep, kStep},
      {"beyond 25 (x)", kNoTurns, 24.5f, 240.0f, -a, a, kStep, kStep},
      {"on 454", kNoTurns, 320.0f, 454.0f, a, a, kStep, kStep},
      {"beyond 454", kNoTurns, 320.0f, 454.5f, a, a, kStep, -kStep},
      {"on 25 (y)", kNoTurns, 320.0f, 25.0f, a, -a, kStep, -kStep},
      {"beyond 25 (y)", kNoTurns, 320.0f, 24.5f, a, -a, kStep, kStep},
      {"already inward stays", kNoTurns, 630.0f, 470.0f, -a, -a, -kStep, -kStep},
      // The random turn would point outward; the wall has the last word.
      {"wall beats turn (x)", kTurnX, 620.0f, 240.0f, -a, a, -kStep, kStep},
      {"wall beats turn (y)", kTurnY, 320.0f, 10.0f, a, a, kStep, kStep},
      {"turn away from a wall", kTurnX, 10.0f, 240.0f, a, a, kStep, kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrailInit();
    MachineState().randomState = c.state;
    PlaceAt(c.x, c.y);
    TrailState.accX = c.accX;
    TrailState.accY = c.accY;
    TrailStep();
    EXPECT_EQ(static_cast<double>(TrailState.accX), c.endX);
    EXPECT_EQ(static_cast<double>(TrailState.accY), c.endY);
  }
}

TEST_F(TrailTest, WallsTestThePositionAfterTheMove) {
  // 613.5 + 1 is beyond the wall although the point started inside it.
  TrailState.posX = 613.5f;
  TrailState.velX = 1.0f;
  TrailStep();
  EXPECT_EQ(TrailState.posX, 614.5f);
  EXPECT_EQ(static_cast<double>(TrailState.accX), -kStep);
  // 1 - 0.0199999995529651641845703125, rounded to the nearest single.
  EXPECT_EQ(static_cast<double>(TrailState.velX), 0.980000019073486328125);
}

TEST_F(TrailTest, SpeedIsClampedToExactlyOne) {
  struct Case {
    float vel, acc;
    float expected;
  };
  const Case cases[] = {
      {1.0f, 0.02f, 1.0f},     // 1.02 becomes 1
      {-1.0f, -0.02f, -1.0f},  // -1.02 becomes -1
      {0.99f, 0.02f, 1.0f},    // 1.01 becomes 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vel);
    TrailInit();
    MachineState().randomState = kNoTurns;
    TrailState.velX = c.vel;
    TrailState.accX = c.acc;
    TrailState.velY = c.vel;
    TrailState.accY = c.acc;
    TrailStep();
    EXPECT_EQ(TrailState.velX, c.expected);
    EXPECT_EQ(TrailState.velY, c.expected);
  }
}

TEST_F(TrailTest, CoordinatesRoundToNearestWithTiesToEven) {
  struct Case {
    float x, y;
    std::vector<Pixel> lit;  // sorted by column, row
  };
  const Case cases[] = {
      // 320.5 lights 320; its mirror 318.5 lights 318. Rows 100.5 and 378.5 go to 100 and 378.
      {320.5f, 100.5f, {{318, 100, 2}, {318, 378, 5}, {320, 100, 1}, {320, 378, 4}}},
      // 321.5 goes up to 322, its mirror 317.5 up to 318.
      {321.5f, 101.5f, {{318, 102, 2}, {318, 378, 5}, {322, 102, 1}, {322, 378, 4}}},
      // Not a tie: to the nearest.
      {100.4f, 200.6f, {{100, 201, 1}, {100, 278, 4}, {539, 201, 2}, {539, 278, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(LitAfterOneStepFrom(c.x, c.y), c.lit);
  }
}

TEST_F(TrailTest, OverlappingImagesNearTheCentreLines) {
  // 319.5 and its mirror 319.5 both go to 320; 239.5 and 239.5 both go to 240: all four images
  // fall on one pixel, and the point, drawn first, takes it.
  PlaceAt(319.5f, 239.5f);
  TrailStep();
  EXPECT_EQ(LitPixels(), (std::vector<Pixel>{{320, 240, 1}}));

  // The point and its left-right image share a pixel; the top-bottom images share another.
  EnterGraphicsMode();
  TrailInit();
  MachineState().randomState = kNoTurns;
  PlaceAt(319.5f, 100.0f);
  TrailStep();
  EXPECT_EQ(LitPixels(), (std::vector<Pixel>{{320, 100, 1}, {320, 379, 4}}));
}

TEST_F(TrailTest, RemovalOfOverlappingImagesClearsAnyOfTheirColours) {
  // The oldest position has all four images on (320, 240); whichever of their colours the pixel
  // shows, one test clears it and the later ones find 0. Any other colour stays.
  struct Case {
    int shown, after;
  };
  const Case cases[] = {{1, 0}, {2, 0}, {4, 0}, {5, 0}, {3, 3}, {13, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EnterGraphicsMode();
    TrailInit();
    MachineState().randomState = kNoTurns;
    PlaceAt(100.0f, 100.0f);
    SetOldest(319.5f, 239.5f);
    SetPixel(320, 240, c.shown);
    TrailStep();
    EXPECT_EQ(GetPixel(320, 240), c.after);
  }
}

TEST_F(TrailTest, DrawsOnlyOnBackgroundAndErasesOnlyItsOwnColour) {
  // The newest position's images land on pixels of text: nothing changes there.
  PlaceAt(100.0f, 100.0f);
  SetPixel(100, 100, 15);
  SetPixel(539, 100, 1);
  TrailStep();
  EXPECT_EQ(GetPixel(100, 100), 15);
  EXPECT_EQ(GetPixel(539, 100), 1);
  EXPECT_EQ(GetPixel(100, 379), 4);
  EXPECT_EQ(GetPixel(539, 379), 5);

  // The oldest position's images: each pixel is cleared only if it shows that image's colour.
  EnterGraphicsMode();
  TrailInit();
  MachineState().randomState = kNoTurns;
  PlaceAt(300.0f, 300.0f);
  SetOldest(10.0f, 20.0f);
  SetPixel(10, 20, 1);    // the point's colour: cleared
  SetPixel(629, 20, 1);   // the point's colour, but the left-right image wants 2: kept
  SetPixel(10, 459, 5);   // the top-bottom image wants 4: kept
  SetPixel(629, 459, 5);  // the both-ways colour: cleared, as in the credit's magenta text
  TrailStep();
  EXPECT_EQ(GetPixel(10, 20), 0);
  EXPECT_EQ(GetPixel(629, 20), 1);
  EXPECT_EQ(GetPixel(10, 459), 5);
  EXPECT_EQ(GetPixel(629, 459), 0);
}

TEST_F(TrailTest, CornersAreTestedDuringTheFirstThousandStepsOnly) {
  const Pixel corners[] = {{0, 0, 1}, {639, 0, 2}, {0, 479, 4}, {639, 479, 5}};
  const auto setCorners = [&](bool rightColours) {
    const int wrong[] = {2, 1, 5, 4};
    for (int i = 0; i < 4; ++i) {
      SetPixel(corners[i].x, corners[i].y, rightColours ? corners[i].colour : wrong[i]);
    }
  };
  // Step 1 erases the images of slot 1, which holds (0, 0) like every unwritten slot.
  setCorners(false);
  TrailStep();
  for (int i = 0; i < 4; ++i) EXPECT_NE(GetPixel(corners[i].x, corners[i].y), 0) << i;
  for (int step = 2; step < 1000; ++step) TrailStep();
  EXPECT_EQ(TrailState.ringSlot, 0);
  // Step 1000 uses slot 0, still (0, 0).
  setCorners(true);
  TrailStep();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetPixel(corners[i].x, corners[i].y), 0) << i;

  // Step 1001 removes step 1's position (320, 240) and leaves the corners alone.
  EXPECT_EQ(TrailState.ringSlot, 1);
  EXPECT_EQ(TrailState.historyX[1], 320.0f);
  EXPECT_EQ(TrailState.historyY[1], 240.0f);
  ASSERT_EQ(GetPixel(320, 240), 1);
  setCorners(true);
  TrailStep();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetPixel(corners[i].x, corners[i].y), corners[i].colour);
  EXPECT_EQ(GetPixel(320, 240), 0);
}

TEST_F(TrailTest, ImagesOffTheScreenAreNeitherDrawnNorErased) {
  struct Case {
    const char* name;
    float x, y;
    std::vector<Pixel> lit;
  };
  const Case cases[] = {
      // 639.5 rounds to 640, off the screen; its mirror -0.5 rounds to 0.
      {"column 640", 639.5f, 100.0f, {{0, 100, 2}, {0, 379, 5}}},
      {"column -0.5 to 0", -0.5f, 100.0f, {{0, 100, 1}, {0, 379, 4}}},
      // -0.6 rounds to -1 and its mirror 639.6 to 640: nothing at all.
      {"column -1", -0.6f, 100.0f, {}},
      {"row 480", 100.0f, 479.5f, {{100, 0, 4}, {539, 0, 5}}},
      {"row -1", 100.0f, -0.6f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LitAfterOneStepFrom(c.x, c.y), c.lit);
  }

  // The oldest position at (639.5, 100): the edge pixels in the off-screen images' colours stay,
  // the on-screen images are erased as usual.
  EnterGraphicsMode();
  TrailInit();
  MachineState().randomState = kNoTurns;
  PlaceAt(300.0f, 200.0f);
  SetOldest(639.5f, 100.0f);
  SetPixel(639, 100, 1);
  SetPixel(639, 379, 4);
  SetPixel(0, 100, 2);
  SetPixel(0, 379, 5);
  TrailStep();
  EXPECT_EQ(GetPixel(639, 100), 1);
  EXPECT_EQ(GetPixel(639, 379), 4);
  EXPECT_EQ(GetPixel(0, 100), 0);
  EXPECT_EQ(GetPixel(0, 379), 0);
}

TEST_F(TrailTest, ALongRunKeepsOnlyTheLastThousandPositionsLit) {
  MachineState().randomState = 0x123456;
  constexpr int kSteps = 25000;
  for (int step = 1; step <= kSteps; ++step) {
    TrailStep();
    ASSERT_LE(std::fabs(TrailState.velX), 1.0f) << step;
    ASSERT_LE(std::fabs(TrailState.velY), 1.0f) << step;
    ASSERT_EQ(static_cast<double>(std::fabs(TrailState.accX)), kStep) << step;
    ASSERT_EQ(static_cast<double>(std::fabs(TrailState.accY)), kStep) << step;
    // Half a pixel off the screen at most.
    ASSERT_GT(TrailState.posX, -0.50002f) << step;
    ASSERT_LE(TrailState.posX, 639.5f) << step;
    ASSERT_GT(TrailState.posY, -0.50002f) << step;
    ASSERT_LE(TrailState.posY, 479.5f) << step;
  }
  EXPECT_EQ(TrailState.ringSlot, (1 + kSteps) % 1000);
  // Every lit pixel is an image, in its colour, of one of the remembered positions.
  std::set<Pixel> images;
  for (int slot = 0; slot < 1000; ++slot) {
    const float x = TrailState.historyX[slot];
    const float y = TrailState.historyY[slot];
    const int px = static_cast<int>(std::nearbyint(x));
    const int py = static_cast<int>(std::nearbyint(y));
    const int mx = static_cast<int>(std::nearbyint(639.0f - x));
    const int my = static_cast<int>(std::nearbyint(479.0f - y));
    images.insert({px, py, 1});
    images.insert({mx, py, 2});
    images.insert({px, my, 4});
    images.insert({mx, my, 5});
  }
  const std::vector<Pixel> lit = LitPixels();
  EXPECT_GT(lit.size(), 1000u);
  for (const Pixel& p : lit) {
    EXPECT_TRUE(images.count(p)) << "(" << p.x << "," << p.y << ")=" << p.colour;
  }
}

}  // namespace
