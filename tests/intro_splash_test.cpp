// The intro: its built-in asset, the picture's colour-index plan, and the timed palette show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/kwoapp.h"
#include "intro/intro.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "tests/support/recording_host.h"

namespace {

using Palette = std::array<std::uint8_t, 768>;

// --- The tables, written out by hand ------------------------------------------------------------

constexpr std::array<int, 32> kRampMain = {63, 62, 60, 59, 58, 57, 56, 55, 54, 53, 52,
                                           51, 50, 49, 48, 47, 47, 44, 42, 40, 38, 36,
                                           34, 32, 30, 27, 25, 23, 21, 19, 17, 15};
// It holds only 15 values because the two weaker components reach 0 at k = 15; BaseEntry supplies
// that 0 itself and must not index past k = 14.
constexpr std::array<int, 15> kRampMinorStart = {31, 28, 25, 23, 21, 18, 16, 14,
                                                 12, 9,  8,  6,  4,  2,  1};

// Row r belongs to palette entry 224 + r. Rows 0 to 11 colour the title's faces (224 to 235) and
// rows 16 to 27 its dimmer edges (240 to 251), which is why an edge's index minus 16 names its
// face.
constexpr std::array<std::array<int, 3>, 32> kTargets = {{
    {0, 0, 63},  {0, 31, 63}, {0, 63, 63}, {0, 63, 31},  {0, 63, 0},  {31, 63, 0}, {63, 63, 0},
    {63, 31, 0}, {63, 0, 0},  {63, 0, 31}, {63, 0, 63},  {0, 0, 63},  {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 31},  {0, 15, 31},  {0, 31, 31}, {0, 31, 15}, {0, 31, 0},
    {15, 31, 0}, {31, 31, 0}, {31, 15, 0}, {31, 0, 0},   {31, 0, 15}, {31, 0, 31}, {15, 0, 31},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {63, 63, 63},
}};

// Grey levels of the moving band, lowest entry first. The first value, 32, is also the grey the
// name keeps once the band has moved on.
constexpr std::array<int, 12> kGlint = {32, 40, 48, 56, 63, 56, 48, 40, 32, 24, 16, 8};

// Widens a packed triple to ints, so comparisons have one type and failures print numbers. The
// entry counts from the pointer given: with a pointer to the title targets, entry 0 is palette
// entry 224.
std::array<int, 3> Entry(const std::uint8_t* palette, int entry) {
  return {palette[3 * entry], palette[3 * entry + 1], palette[3 * entry + 2]};
}

// The same view of the machine's live palette, so both sources can be held against one expected
// value.
std::array<int, 3> Entry(const std::array<Rgb, 256>& dac, int entry) {
  return {dac[entry].red, dac[entry].green, dac[entry].blue};
}

// The base palette: black, and for k = 0 to 31 the red, green and blue ramps.
std::array<int, 3> BaseEntry(int entry) {
  // This check must come first: it keeps k and the ramp number below within their tables.
  if (entry < 128 || entry > 223) return {0, 0, 0};
  // Entry 176, for example, gives k = 16 in ramp 1 (green): m = 47 and n = 0, so the colour is 0,
  // 47, 0.
  const int k = (entry - 128) % 32;
  const int m = kRampMain[k];
  const int n = k < 15 ? kRampMinorStart[k] : 0;
  switch ((entry - 128) / 32) {
    case 0:
      return {m, n, n};
    case 1:
      return {n, m, n};
    default:
      return {n, n, m};
  }
}

// The palette the role prompt finds on the screen.
std::array<int, 3> EndEntry(int entry) {
  // The three menu greys must be tested before the general rule for entries under 16, which would
  // make them black.
  if (entry == 7) return {42, 42, 42};
  if (entry == 8) return {21, 21, 21};
  if (entry == 15) return {63, 63, 63};
  if (entry < 16) return {0, 0, 0};
  // The name ends at 31, one below the 32 that the sweep leaves, because the fade loads carry
  // their own uniform grey.
  if (entry < 128) return {31, 31, 31};
  if (entry < 224) return BaseEntry(entry);
  std::array<int, 3> c = kTargets[entry - 224];
  // The fade's 63 loads start at level 0 and so end at 62; a target of 63 is never quite reached,
  // while 31 and 15 are.
  for (int& v : c) v = std::min(v, 62);
  return c;
}

// --- The asset --------------------------------------------------------------------------------

TEST(IntroAsset, TablesHoldTheirValues) {
  const auto data = SplashData();
  ASSERT_GT(data.size(), kPictureRleOffset);
  for (int e = 0; e < 256; ++e) {
    SCOPED_TRACE("base palette entry " + std::to_string(e));
    EXPECT_EQ(Entry(data.data() + kBasePaletteOffset, e), BaseEntry(e));
  }
  // Spot checks of the ramps as the table has them.
  EXPECT_EQ(Entry(data.data(), 128), (std::array<int, 3>{63, 31, 31}));
  // These literals don't pass through BaseEntry, so a mistake in its arithmetic can't hide here.
  EXPECT_EQ(Entry(data.data(), 160 + 16), (std::array<int, 3>{0, 47, 0}));
  EXPECT_EQ(Entry(data.data(), 192 + 31), (std::array<int, 3>{0, 0, 15}));
  for (int e = 0; e < 32; ++e) {
    SCOPED_TRACE("title target of entry " + std::to_string(224 + e));
    EXPECT_EQ(Entry(data.data() + kTitleTargetsOffset, e), kTargets[e]);
  }
  for (int e = 0; e < 12; ++e) {
    SCOPED_TRACE("glint band triple " + std::to_string(e));
    const int g = kGlint[e];
    EXPECT_EQ(Entry(data.data() + kGlintBandOffset, e), (std::array<int, 3>{g, g, g}));
  }
  for (int e = 0; e < 16; ++e) {
    SCOPED_TRACE("menu palette entry " + std::to_string(e));
    const int grey = e == 7 ? 42 : e == 8 ? 21 : e == 15 ? 63 : 0;
    EXPECT_EQ(Entry(data.data() + kMenuPaletteOffset, e), (std::array<int, 3>{grey, grey, grey}));
  }
}

// A run is 0xFF, a two-byte count and the value. The second empty run ends the input, so the
// decoder must consume it without writing a pixel or counting one: 1 + 3 + 1 gives 5.
TEST(IntroAsset, TokensDecodeLiteralsAndRunsAndAZeroRunWritesNothing) {
  // 5, a run of 0 nines, a run of 3 sevens, 6, a run of 0 nines at the very end.
  const std::vector<std::uint8_t> tokens = {5, 0xFF, 0, 0, 9, 0xFF, 3, 0, 7, 6, 0xFF, 0, 0, 9};
  std::array<std::uint8_t, 8> frame;
  frame.fill(0xAA);
  EXPECT_EQ(DecodePicture(tokens, frame), 5u);
  EXPECT_EQ(frame, (std::array<std::uint8_t, 8>{5, 7, 7, 7, 6, 0xAA, 0xAA, 0xAA}));

  // The count is little-endian: 0x0102 pixels of 4.
  std::vector<std::uint8_t> big(300, 0xAA);
  // Read the other way round, the count would be 0x0201 = 513, more than the 300 pixels of the
  // buffer, so a swapped byte order shows in the result.
  EXPECT_EQ(DecodePicture(std::vector<std::uint8_t>{0xFF, 0x02, 0x01, 4}, big), 258u);
  EXPECT_EQ(std::count(big.begin(), big.end(), 4), 258);
  EXPECT_EQ(big[258], 0xAA);
}

// The return value counts the pixels coded, not those written: 1 and 2, ten 3s and the 4 make 13,
// although only six fit. The last run has no value byte and adds nothing.
TEST(IntroAsset, TokensThatCodeTooMuchStopAtTheFrameEnd) {
  // More pixels than the frame holds, and a run token cut off after its count.
  std::array<std::uint8_t, 10> guarded;
  // Only the first six bytes are handed to the decoder; the other four must keep 0xAA, which shows
  // that nothing is written past the end.
  guarded.fill(0xAA);
  const std::vector<std::uint8_t> tokens = {1, 2, 0xFF, 10, 0, 3, 4, 0xFF, 9, 0};
  EXPECT_EQ(DecodePicture(tokens, std::span(guarded).first(6)), 13u);
  EXPECT_EQ(guarded, (std::array<std::uint8_t, 10>{1, 2, 3, 3, 3, 3, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(IntroAsset, PictureDecodesToExactlyOneFrameWithoutIndex255) {
  // The 100 spare pixels reveal a picture that codes more than 320 x 200 = 64000 pixels; in an
  // exact buffer the surplus would be cut off unseen.
  std::vector<std::uint8_t> frame(kPicturePixels + 100, 0xAA);
  EXPECT_EQ(DecodePicture(SplashData().subspan(kPictureRleOffset), frame), 64000u);
  EXPECT_EQ(std::count(frame.begin(), frame.begin() + 64000, 0xFF), 0);
  EXPECT_EQ(std::count(frame.begin() + 64000, frame.end(), 0xAA), 100);
  // The generator's encoder gives back the committed tokens: one coding for both sides.
  frame.resize(kPicturePixels);
  // Equal pixels alone would not prove equal tokens, since a run can also be coded as literals.
  // The comparison takes both ends, so a difference in length fails too.
  const std::vector<std::uint8_t> tokens = EncodePicture(frame);
  EXPECT_TRUE(std::equal(tokens.begin(), tokens.end(),
                         SplashData().begin() + static_cast<std::ptrdiff_t>(kPictureRleOffset),
                         SplashData().end()));
  // A pixel of value 255 can only travel as a run.
  EXPECT_EQ(EncodePicture(std::vector<std::uint8_t>{0xFF}),
            (std::vector<std::uint8_t>{0xFF, 1, 0, 0xFF}));
}

// --- The picture's colour-index plan ----------------------------------------------------------

std::vector<std::uint8_t> Picture() {
  // The filler 0xAA is 170, an index of the green logo, so a pixel left unwritten anywhere outside
  // that logo breaks the plan.
  std::vector<std::uint8_t> frame(kPicturePixels, 0xAA);
  UnpackPicture(frame.data());
  return frame;
}

// A rectangle of the screen and the nonzero indexes that may be drawn in it. Background 0 is not
// part of the predicate; the tests deal with it themselves.
struct Area {
  const char* what;
  int left, right, top, bottom;  // inclusive
  std::function<bool(int)> allows;
};

bool In(int v, int low, int high) {
  return v >= low && v <= high;
}

// The rectangles overlap: the title shares row 49 with the name's upper part, and the menu shares
// rows 118 to 132 with its middle part. A pixel there may follow either rule, so a check must try
// all areas instead of stopping at the first that contains it.
const std::vector<Area>& Plan() {
  static const std::vector<Area> plan = {
      {"red logo", 1, 56, 1, 68, [](int i) { return In(i, 128, 159); }},
      {"green logo", 2, 56, 70, 136, [](int i) { return In(i, 160, 191); }},
      {"blue logo", 4, 60, 137, 199, [](int i) { return In(i, 192, 223); }},
      {"name, upper part", 62, 319, 49, 61, [](int i) { return In(i, 18, 114); }},
      {"name, middle part", 62, 319, 118, 132, [](int i) { return In(i, 18, 114); }},
      {"name, lower part", 62, 319, 180, 194, [](int i) { return In(i, 18, 114); }},
      {"title", 182, 316, 2, 49, [](int i) { return In(i, 224, 235) || In(i, 240, 251); }},
      {"menu", 213, 311, 77, 163, [](int i) { return i == 15 || i == 7 || i == 8; }},
  };
  return plan;
}

TEST(IntroPicture, EveryPixelKeepsToTheIndexesOfItsArea) {
  const std::vector<std::uint8_t> picture = Picture();
  int failures = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int index = picture[y * 320 + x];
      // Background is allowed everywhere, including outside all the areas.
      if (index == 0) continue;
      bool allowed = false;
      for (const Area& a : Plan()) {
        if (In(x, a.left, a.right) && In(y, a.top, a.bottom) && a.allows(index)) allowed = true;
      }
      // The counter rises for each bad pixel, but only the first ten are reported one by one; the
      // check after the loops gives the total.
      if (!allowed && ++failures <= 10) {
        ADD_FAILURE() << "index " << index << " at column " << x << ", row " << y;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// The counterpart of the test before: a blank picture would satisfy that one, so here each area
// must hold more than 100 pixels of its own indexes.
TEST(IntroPicture, EveryAreaIsDrawnInItsOwnIndexes) {
  const std::vector<std::uint8_t> picture = Picture();
  for (const Area& a : Plan()) {
    SCOPED_TRACE(a.what);
    int drawn = 0;
    for (int y = a.top; y <= a.bottom; ++y) {
      for (int x = a.left; x <= a.right; ++x) drawn += a.allows(picture[y * 320 + x]) ? 1 : 0;
    }
    EXPECT_GT(drawn, 100);
  }
}

// Step 0 of a ramp is its lightest colour and step 31 its darkest, so red's rim is 128 + 31 = 159.
// The rule runs one way only: rim pixels must be darkest, but inner pixels may be dark as well.
TEST(IntroPicture, LogoLettersAreDarkAtTheRimAndLightInside) {
  const std::vector<std::uint8_t> picture = Picture();
  const std::array<int, 3> ramps = {128, 160, 192};
  for (const int base : ramps) {
    SCOPED_TRACE("ramp from " + std::to_string(base));
    std::array<int, 32> steps{};
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int index = picture[y * 320 + x];
        if (!In(index, base, base + 31)) continue;
        ++steps[index - base];
        // A pixel beside the background is on the rim: the darkest step.
        const bool rim = x == 0 || y == 0 || x == 319 || y == 199 ||
                         picture[y * 320 + x - 1] == 0 || picture[y * 320 + x + 1] == 0 ||
                         picture[(y - 1) * 320 + x] == 0 || picture[(y + 1) * 320 + x] == 0;
        // The screen-border tests stand first in the condition above, so no neighbour outside the
        // frame is read.
        if (rim) {
          EXPECT_EQ(index, base + 31) << "column " << x << ", row " << y;
        }
      }
    }
    // Shaded through the ramp, not in flat bands: the lightest step and most others are used.
    EXPECT_GT(steps[0], 0);
    // At least half of the ramp's 32 steps must occur.
    EXPECT_GE(std::count_if(steps.begin(), steps.end(), [](int n) { return n > 0; }), 16);
  }
}

// The glint walks upwards through the palette, so the name appears from left to right and part
// after part only if its indexes rise in that same order.
TEST(IntroPicture, NameIndexesRiseAlongEachPartAndFromPartToPart) {
  const std::vector<std::uint8_t> picture = Picture();
  const std::array<std::array<int, 2>, 3> bands = {{{49, 61}, {118, 132}, {180, 194}}};
  // One below the name's lowest index, 18, so the first part passes the same strict comparison as
  // the later ones.
  int previousHighest = 17;
  for (const auto& band : bands) {
    SCOPED_TRACE("rows " + std::to_string(band[0]) + " to " + std::to_string(band[1]));
    int firstColumn = 320;
    int lowest = 256;
    int highest = -1;
    std::array<int, 320> columnIndex;
    // -1 marks a column without a name pixel, such as a gap between letters.
    columnIndex.fill(-1);
    for (int y = band[0]; y <= band[1]; ++y) {
      for (int x = 62; x < 320; ++x) {
        const int index = picture[y * 320 + x];
        // Title pixels in row 49 and menu pixels in the middle rows lie inside these bands too;
        // they must not count as part of the name.
        if (!In(index, 18, 114)) continue;
        firstColumn = std::min(firstColumn, x);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
        // One index to a column, so the sweep lights a column at a time.
        if (columnIndex[x] >= 0) {
          EXPECT_EQ(columnIndex[x], index) << "column " << x;
        }
        columnIndex[x] = index;
      }
    }
    EXPECT_EQ(firstColumn, 62);
    int last = -1;
    // Neighbouring columns may share an index, since there are fewer indexes than columns, but a
    // later column may never have a lower one. Empty columns are skipped.
    for (const int index : columnIndex) {
      if (index < 0) continue;
      EXPECT_GE(index, last);
      last = index;
    }
    // Between parts the rise is strict: no index is shared, so one part is finished before the
    // next lights up.
    EXPECT_GT(lowest, previousHighest);
    previousHighest = highest;
    if (band[0] == 49) {
      EXPECT_EQ(lowest, 18);
    }
    if (band[0] == 180) {
      EXPECT_EQ(highest, 114);
    }
  }
}

TEST(IntroPicture, TitleEdgesRingFacesOfTheirHue) {
  const std::vector<std::uint8_t> picture = Picture();
  std::array<int, 12> faces{};
  for (int y = 2; y <= 49; ++y) {
    for (int x = 182; x <= 316; ++x) {
      const int index = picture[y * 320 + x];
      if (In(index, 224, 235)) ++faces[index - 224];
      if (!In(index, 240, 251)) continue;
      // Edge 243, for example, must touch face 227. The scanned rectangle lies inside the frame on
      // all sides, so the four neighbours always exist.
      const int face = index - 16;
      const bool touches = picture[y * 320 + x - 1] == face || picture[y * 320 + x + 1] == face ||
                           picture[(y - 1) * 320 + x] == face || picture[(y + 1) * 320 + x] == face;
      EXPECT_TRUE(touches) << "edge " << index << " at column " << x << ", row " << y;
    }
  }
  // The two lines' letters go round the whole wheel.
  for (int h = 0; h < 12; ++h) EXPECT_GT(faces[h], 0) << "face " << 224 + h;
}

TEST(IntroPicture, MenuHasWhiteFacesAndBothGreyEdges) {
  const std::vector<std::uint8_t> picture = Picture();
  std::array<int, 16> uses{};
  for (int y = 77; y <= 163; ++y) {
    for (int x = 213; x <= 311; ++x) {
      const int index = picture[y * 320 + x];
      // The name's middle part crosses this rectangle with indexes from 18 up; the bound leaves it
      // out and keeps the array access in range.
      if (index < 16) ++uses[index];
    }
  }
  EXPECT_GT(uses[15], uses[7]);
  EXPECT_GT(uses[7], 0);
  EXPECT_GT(uses[8], 0);
}

// --- The show ---------------------------------------------------------------------------------

struct StopAtPoll {};

// Ticks return at once; the palette loads, the ticks and the polls are recorded, and the run is
// stopped at the poll after pollsAllowed of them.
class IntroRecorder : public TestHost {
 public:
  // The state is copied before the throw, so it survives even a run that allows no polls. The poll
  // that stops the run is not added to the events.
  void BeforePoll() override {
    ++polls;
    if (polls == 1) {
      dacAtPrompt = TheMachine().dac;
      pictureAtPrompt.assign(TheMachine().picture.begin(), TheMachine().picture.end());
      modeAtPrompt = TheMachine().mode;
    }
    if (polls > pollsAllowed) throw StopAtPoll{};
    events.push_back("poll");
  }
  TimeOfDay ReadTimeOfDay() override { return {12, 0, 0, 0}; }
  void OnModeChange(const Machine&, DisplayMode mode) override {
    events.push_back(mode == DisplayMode::kPicture ? "mode picture" : "mode other");
  }
  // Each load leaves a line in the events, but only those of all 256 entries are kept whole; the
  // sweep's 12-entry and the menu's 16-entry loads are not.
  void OnDacBlock(int first, int count, const std::uint8_t* triples) override {
    events.push_back("dac " + std::to_string(first) + " " + std::to_string(count));
    if (first == 0 && count == 256) {
      Palette p;
      std::copy_n(triples, p.size(), p.begin());
      fullLoads.push_back(p);
    }
  }
  // Element n - 1 of dacAfterTick is the palette at tick n. A key is pushed after that copy, and
  // the default keyAtTick of -1 never matches because ticks count from 1.
  void OnTick() override {
    ++ticks;
    events.push_back("tick");
    dacAfterTick.push_back(TheMachine().dac);
    if (ticks == keyAtTick) PushKey(key);
  }
  void OnBeep() override { events.push_back("beep"); }
  void OnKeyDelivered(std::string_view keys) override {
    events.push_back("key " + std::string(keys));
  }

  // 0 stops the run at the first poll; 1 lets that poll take a key and stops at the second.
  int pollsAllowed = 0;
  int polls = 0;
  int ticks = 0;
  int keyAtTick = -1;
  std::string key;
  std::vector<std::string> events;
  std::vector<Palette> fullLoads;
  std::vector<std::array<Rgb, 256>> dacAfterTick;
  std::array<Rgb, 256> dacAtPrompt{};
  std::vector<std::uint8_t> pictureAtPrompt;
  DisplayMode modeAtPrompt = DisplayMode::kText;
};

// Runs the program until its first key poll, the role prompt.
void RunToPrompt(IntroRecorder& recorder) {
  // The exception is the expected way out: a program that returns by itself before the poll fails
  // the test. With pollsAllowed above 0 the run goes on that many polls further.
  EXPECT_THROW(RunProgram(recorder), StopAtPoll);
}

// The ticks add up as 40 for the logo, 100 for the sweep, 54 of hold, 63 for the fade and 36 of
// hold: 293. Comparing the whole list also rules out any extra load, beep or key.
TEST(IntroShow, LoadsAndTicksComeInTheirOrder) {
  IntroRecorder recorder;
  RunToPrompt(recorder);
  std::vector<std::string> expected = {"mode picture", "dac 0 256"};
  expected.insert(expected.end(), 40, "tick");
  // The band starts at entry 16 and moves up one entry per tick. The last load, at 115, covers 115
  // to 126, just past the name's end at 114.
  for (int s = 16; s <= 115; ++s) {
    expected.push_back("dac " + std::to_string(s) + " 12");
    expected.push_back("tick");
  }
  expected.insert(expected.end(), 54, "tick");
  for (int step = 0; step < 63; ++step) {
    expected.push_back("dac 0 256");
    expected.push_back("tick");
  }
  expected.insert(expected.end(), 36, "tick");
  // No tick follows the menu load, so the last palette copied at a tick is still the one without
  // the menu.
  expected.push_back("dac 0 16");
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(recorder.ticks, 293);
}

TEST(IntroShow, PromptFindsTheFinishedPictureAndItsEndPalette) {
  IntroRecorder recorder;
  RunToPrompt(recorder);
  EXPECT_EQ(recorder.modeAtPrompt, DisplayMode::kPicture);
  EXPECT_EQ(recorder.pictureAtPrompt, Picture());
  for (int e = 0; e < 256; ++e) {
    SCOPED_TRACE("entry " + std::to_string(e));
    EXPECT_EQ(Entry(recorder.dacAtPrompt, e), EndEntry(e));
  }
  // FinalIntroPalette must agree with what the show really leaves behind; a change to one needs
  // the same change in the other.
  const Palette final = FinalIntroPalette();
  for (int e = 0; e < 256; ++e) EXPECT_EQ(Entry(final.data(), e), EndEntry(e)) << "entry " << e;
}

// The whole picture is already in place at the first tick; the other parts stay hidden only
// because their palette entries are black.
TEST(IntroShow, AtFirstOnlyTheLogoShows) {
  IntroRecorder recorder;
  RunToPrompt(recorder);
  ASSERT_FALSE(recorder.dacAfterTick.empty());
  const auto& dac = recorder.dacAfterTick[0];
  const std::vector<std::uint8_t> picture = Picture();
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const int index = picture[i];
    const bool lit = !(dac[index] == Rgb{0, 0, 0});
    // Lit and logo index must go together both ways: a dark logo pixel fails as much as a visible
    // pixel of another part.
    if (lit != In(index, 128, 223)) {
      ADD_FAILURE() << "index " << index << " at pixel " << i << (lit ? " lit" : " dark");
      break;
    }
  }
  for (int e = 0; e < 256; ++e) EXPECT_EQ(Entry(dac, e), BaseEntry(e)) << "entry " << e;
}

TEST(IntroShow, GlintWritesTheNameOutAndLeavesItGrey) {
  IntroRecorder recorder;
  RunToPrompt(recorder);
  // The highest element read below is 140, the first tick after the sweep.
  ASSERT_GE(recorder.dacAfterTick.size(), 141u);
  // Tick 41 follows the first sweep step (s = 16): entries 16 to 27 hold the band.
  const auto& first = recorder.dacAfterTick[40];
  for (int e = 16; e < 28; ++e) {
    EXPECT_EQ(Entry(first, e),
              (std::array<int, 3>{kGlint[e - 16], kGlint[e - 16], kGlint[e - 16]}));
  }
  EXPECT_EQ(Entry(first, 28), (std::array<int, 3>{0, 0, 0}));
  // A name entry k on successive sweep steps: black, then 8 at s = k - 11, up by 8 to 63 at
  // s = k - 4, down to 32 at s = k, and 32 from then on.
  const int k = 60;
  std::vector<int> seen;
  // Elements 40 to 139 are the ticks after the loads s = 16 to 115, one for each sweep step.
  for (int step = 0; step < 100; ++step) seen.push_back(recorder.dacAfterTick[40 + step][k].red);
  std::vector<int> expected(100, 0);
  for (int s = 16; s <= 115; ++s) {
    // For k = 60: s = 48 gives i = 12, not reached yet; s = 49 gives 11 and level 8; s = 56 gives
    // 4 and the peak of 63; s = 61 gives -1, passed, so 32 stays.
    const int i = k - s;  // the band's triple that lands on k, when 0 to 11
    expected[s - 16] = i > 11 ? 0 : i >= 0 ? kGlint[i] : 32;
  }
  EXPECT_EQ(seen, expected);
  // After the sweep, in the hold: the name grey, the band's tail above it, title and menu black.
  const auto& after = recorder.dacAfterTick[140];
  // Each load starts one entry higher than the last, so the band's first value, 32, is what
  // remains on every entry it leaves.
  for (int e = 16; e <= 114; ++e) EXPECT_EQ(Entry(after, e), (std::array<int, 3>{32, 32, 32}));
  for (int e = 115; e <= 126; ++e) {
    EXPECT_EQ(Entry(after, e),
              (std::array<int, 3>{kGlint[e - 115], kGlint[e - 115], kGlint[e - 115]}));
  }
  for (int e = 224; e < 256; ++e) EXPECT_EQ(Entry(after, e), (std::array<int, 3>{0, 0, 0}));
  for (int e : {7, 8, 15}) EXPECT_EQ(Entry(after, e), (std::array<int, 3>{0, 0, 0}));
}

TEST(IntroShow, TitleFadesInOneStepPerLoad) {
  IntroRecorder recorder;
  RunToPrompt(recorder);
  // The first load of all 256 entries, then the 63 of the fade.
  ASSERT_EQ(recorder.fullLoads.size(), 64u);
  std::vector<int> blue224, green241, blue241;
  for (int n = 1; n <= 63; ++n) {
    // Element 0 is the load that opened the show, so the fade's loads are elements 1 to 63.
    const Palette& p = recorder.fullLoads[n];
    blue224.push_back(p[3 * 224 + 2]);
    green241.push_back(p[3 * 241 + 1]);
    blue241.push_back(p[3 * 241 + 2]);
    // Every fade load also carries the name's uniform grey, the band's values dropped.
    for (int e = 16; e < 128; ++e) ASSERT_EQ(Entry(p.data(), e), (std::array<int, 3>{31, 31, 31}));
  }
  std::vector<int> rising(63), to15(63), to31(63);
  for (int n = 1; n <= 63; ++n) {
    // Fade load n shows the smaller of n - 1 and the target: load 1 is still black and load 63
    // reaches 62. Entry 241, with target 0, 15, 31, stops at 15 in green from load 16 and at 31 in
    // blue from load 32.
    rising[n - 1] = n - 1;
    to15[n - 1] = std::min(n - 1, 15);
    to31[n - 1] = std::min(n - 1, 31);
  }
  EXPECT_EQ(blue224, rising);
  EXPECT_EQ(green241, to15);
  EXPECT_EQ(blue241, to31);
  EXPECT_EQ(Entry(recorder.fullLoads.back().data(), 224), (std::array<int, 3>{0, 0, 62}));
  // The shown title: only after the menu load do the role menu's entries light up.
  const auto& beforeMenu = recorder.dacAfterTick.back();
  for (int e : {7, 8, 15}) EXPECT_EQ(Entry(beforeMenu, e), (std::array<int, 3>{0, 0, 0}));
}

TEST(IntroShow, KeyTypedDuringTheIntroChoosesTheRoleAtOnce) {
  IntroRecorder recorder;
  recorder.pollsAllowed = 1;
  // Tick 150 falls in the hold after the sweep, which ends with tick 140.
  recorder.keyAtTick = 150;
  recorder.key = "2";
  RunToPrompt(recorder);
  // The intro itself polls nothing; the prompt's first poll finds the 2.
  const auto poll = std::find(recorder.events.begin(), recorder.events.end(), "poll");
  ASSERT_NE(poll, recorder.events.end());
  // All 293 ticks still come before the poll: a waiting key does not cut the intro short.
  EXPECT_EQ(std::count(recorder.events.begin(), poll, "tick"), 293);
  ASSERT_NE(poll + 1, recorder.events.end());
  // The key must come directly after the first poll, and the count of beeps below shows that it
  // was accepted without complaint.
  EXPECT_EQ(*(poll + 1), "key 2");
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "beep"), 0);
  EXPECT_EQ(Role, 2);
  EXPECT_EQ(roleName, "Supplier");
}

}  // namespace
