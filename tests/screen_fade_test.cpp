// The first-focus fade: its palette writes in order, the trail steps that pace them, and a
// second drawing of the same field that fades nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation/trail.h"
#include "app/kwoapp.h"
#include "form/questionnaire.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "screen/screen.h"
#include "tests/support/recording_host.h"
#include "tests/support/replay_support.h"

namespace {

std::string PaletteLine(int attribute, int level) {
  const std::string a = std::to_string(level);
  return "palette " + std::to_string(attribute) + " " + a + " " + a + " " + a;
}

// The 133 palette writes of one fade, in their order.
std::vector<std::string> FadeLines() {
  std::vector<std::string> lines = {PaletteLine(14, 0), PaletteLine(6, 0)};
  for (int a = 0; a <= 63; ++a) lines.push_back(PaletteLine(14, a));
  lines.push_back(PaletteLine(3, 63));
  for (int a = 63; a >= 42; --a) {
    lines.push_back(PaletteLine(14, a));
    lines.push_back(PaletteLine(6, a));
  }
  for (int a = 42; a >= 21; --a) lines.push_back(PaletteLine(14, a));
  return lines;
}

TEST(FirstFocusFade, TraceShowsOneFadePerFirstFocusOnly) {
  // Field 1 fades in; Down draws it again (no fade) and fades field 2 in; Up draws field 2 again
  // and the loop draws field 1 again: neither fades.
  const auto dir = FreshTestDir("fade-trace");
  const ReplayOutcome run =
      RunReplay("trace t.txt\nkey 1\nkey Down\nkey Up\nsnapshot s.png\nkey Esc\n", dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> trace = ReadLines(dir / "t.txt");
  const auto graphics = std::find(trace.begin(), trace.end(), "mode graphics");
  ASSERT_NE(graphics, trace.end());

  const std::vector<std::string> fade = FadeLines();
  ASSERT_EQ(fade.size(), 133u);
  std::vector<std::string> expected = {"mode graphics", PaletteLine(14, 0)};
  expected.insert(expected.end(), fade.begin(), fade.end());
  expected.push_back("key 0 80");
  expected.insert(expected.end(), fade.begin(), fade.end());
  expected.insert(expected.end(), {"key 0 72", "key 27", "mode text", "end 0"});
  EXPECT_EQ(std::vector<std::string>(graphics, trace.end()), expected);

  const IndexedImage image = ReadSnapshot(dir / "s.png");
  ASSERT_EQ(image.palette.size(), 16u);
  EXPECT_EQ(image.palette[14], (Rgb{21, 21, 21}));
  EXPECT_EQ(image.palette[6], (Rgb{42, 42, 42}));
  EXPECT_EQ(image.palette[3], (Rgb{63, 63, 63}));
  // Nothing on the screen is left in the fade's attributes.
  for (const std::uint8_t p : image.pixels) ASSERT_TRUE(p != 14 && p != 6 && p != 3) << int{p};
}

// Records, at every palette write, how far the trail has gone, whether the field is marked seen
// and which attributes its row holds.
class FadeWatcher : public RecordingHost {
 public:
  struct Moment {
    int attribute;
    int ringSlot;
    int seen;
    int row14, row3, row15;  // pixels of the field's row in attributes 14, 3 and 15
  };
  void OnPaletteEntry(int attribute, Rgb) override {
    Moment m{attribute, TrailState.ringSlot, FieldTable[field].seen, 0, 0, 0};
    const int top = (FieldTable[field].row - 1) * 16;
    for (int y = top; y < top + 16; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int p = GetPixel(x, y);
        m.row14 += p == 14;
        m.row3 += p == 3;
        m.row15 += p == 15;
      }
    }
    moments.push_back(m);
  }
  int field = 1;
  std::vector<Moment> moments;
};

TEST(FirstFocusFade, TwoTrailStepsFollowEveryChangeAndTheSeenFlagComesFirst) {
  FadeWatcher watcher;
  SetCurrentHost(&watcher);
  struct Restore {
    ~Restore() { SetCurrentHost(nullptr); }
  } restore;
  ResetMachine();
  ResetProgramState();
  EnterGraphicsMode();
  LoadQuestionnaire(1);
  watcher.field = 3;
  DrawField(3);

  const auto& m = watcher.moments;
  ASSERT_EQ(m.size(), 133u);
  // The blackouts come before anything is drawn and before the flag is set.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m[i].ringSlot, 1) << i;
    EXPECT_EQ(m[i].seen, 0) << i;
    EXPECT_EQ(m[i].row14, 0) << i;
  }
  // From then on every change but the one of attribute 3 is followed by two steps.
  int slot = 1;
  for (std::size_t i = 2; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i].ringSlot, slot);
    EXPECT_EQ(m[i].seen, 1);
    if (m[i].attribute != 3) slot += 2;
  }
  EXPECT_EQ(TrailState.ringSlot, 261);  // 260 steps
  // Stage 1 shows the whole field in 14; then the first two letters go to 15 and 3.
  EXPECT_GT(m[2].row14, 0);
  EXPECT_EQ(m[2].row15, 0);
  EXPECT_EQ(m[66].attribute, 3);
  EXPECT_EQ(m[66].row3, 0);
  EXPECT_GT(m[67].row3, 0);
  EXPECT_GT(m[67].row15, 0);
  EXPECT_EQ(m[67].row14, m[2].row14 - m[67].row3 - m[67].row15);
  // After the plain drawing nothing on the row is in 14 or 3 (counted as at a palette write).
  watcher.moments.clear();
  watcher.OnPaletteEntry(0, {});
  EXPECT_EQ(watcher.moments[0].row14, 0);
  EXPECT_EQ(watcher.moments[0].row3, 0);
  EXPECT_EQ(FieldTable[3].seen, 1);

  // A second drawing: no palette write, no step, the same picture.
  watcher.moments.clear();
  const auto before = TheMachine().pixels;
  const std::uint32_t random = TheMachine().randomState;
  DrawField(3);
  EXPECT_TRUE(watcher.moments.empty());
  EXPECT_EQ(TrailState.ringSlot, 261);
  EXPECT_EQ(TheMachine().randomState, random);
  EXPECT_TRUE(TheMachine().pixels == before);
  EXPECT_EQ(TheMachine().cursorRow, 11);
  EXPECT_EQ(TheMachine().cursorColumn, 1);
  EXPECT_EQ(TheMachine().foreground, 8);
}

}  // namespace
