// A second, independent account of the form screen: start-up, the frame, the fields with their
// fades, the meter, the block cursor and the mirrored trail, worked out on a screen of its own and
// compared, pixel by pixel and palette entry by palette entry, with the replay runner's snapshots
// of the same scripted session. The model shares no code with the program: only the questionnaire
// table, the screen font and the words of the credit are taken from it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "form/questionnaire.h"
#include "platform/font.h"
#include "platform/services.h"
#include "tests/support/replay_support.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLastRow = 30;    // below the text area
constexpr int kBottomRow = 29;  // the text area's last row

struct ModelShot {
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb, 16> palette{};
};

// One poll of the scripted session as the model sees it: a key string ("" for an idle poll), or
// the mark where a snapshot is taken at the start of the next poll.
struct PollItem {
  bool snapshot = false;
  std::string keys;
};

Rgb Grey(int level) {
  const auto a = static_cast<std::uint8_t>(level);
  return {a, a, a};
}

// Byte-wise unsigned comparison, a proper prefix being the smaller.
bool Greater(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca > cb;
  }
  return a.size() > b.size();
}

class FormModel {
 public:
  // Runs the session: start-up with the role key taken from the first polls, then the editing
  // loop until the polls run out. Every snapshot mark records the screen as it then stands.
  void Run(int hour, int minute, int second, int hundredths, std::vector<PollItem> polls) {
    polls_ = std::move(polls);
    SeedFromClock(hour, minute, second, hundredths);
    TrailInit();
    const int role = ChooseRole();
    if (role == 0) return;
    EnterGraphicsMode();
    SetPaletteEntry(14, Grey(0));
    LoadQuestionnaire(role);
    DrawFrame();
    EditForm();
  }

  const std::vector<ModelShot>& shots() const { return shots_; }
  const ModelShot& screen() const { return screen_; }
  // Steps in which the point landed on a pixel that its own trail had lit at least 100 steps
  // earlier: the path crossing itself, not the point resting on one pixel while it is slow.
  long selfCrossings() const { return selfCrossings_; }

 private:
  // --- Random numbers ------------------------------------------------------------------------

  void SeedFromClock(int hour, int minute, int second, int hundredths) {
    const int centiseconds = ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
    const float t = static_cast<float>(centiseconds) / 100.0f;
    const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(t));
    const auto w = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFFu);
    random_ = (random_ & 255u) | (w << 8);
  }

  float RandomUnit() {
    random_ = (random_ * 16598013u + 12820163u) & 0xFFFFFFu;
    return static_cast<float>(random_) / 16777216.0f;
  }

  // --- Pixels and text -------------------------------------------------------------------------

  int GetPixel(int x, int y) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return -1;
    return screen_.pixels[static_cast<std::size_t>(y * kWidth + x)];
  }

  void SetPixel(int x, int y, int attribute) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    screen_.pixels[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(attribute);
  }

  void EnterGraphicsMode() {
    screen_.pixels.fill(0);
    screen_.palette = {{{0, 0, 0},
                        {0, 0, 42},
                        {0, 42, 0},
                        {0, 42, 42},
                        {42, 0, 0},
                        {42, 0, 42},
                        {42, 21, 0},
                        {42, 42, 42},
                        {21, 21, 21},
                        {21, 21, 63},
                        {21, 63, 21},
                        {21, 63, 63},
                        {63, 21, 21},
                        {63, 21, 63},
                        {63, 63, 21},
                        {63, 63, 63}}};
    foreground_ = 15;
    row_ = 1;
    column_ = 1;
  }

  void SetPaletteEntry(int attribute, Rgb colour) {
    screen_.palette[static_cast<std::size_t>(attribute)] = colour;
  }

  void ClearScreen() {
    screen_.pixels.fill(0);
    row_ = 1;
    column_ = 1;
  }

  void MoveCursor(int row, int column) {
    row_ = row;
    column_ = column;
  }

  int CursorColumn() const { return column_ > 80 ? 1 : column_; }

  void PaintCell(int row, int column, unsigned char c) {
    const int left = (column - 1) * 8;
    const int top = (row - 1) * 16;
    for (int y = 0; y < 16; ++y) {
      const unsigned bits = kScreenFont[c][y];
      for (int x = 0; x < 8; ++x) {
        const bool lit = (bits & (0x80u >> x)) != 0;
        SetPixel(left + x, top + y, lit ? foreground_ : 0);
      }
    }
  }

  void LineBreak() {
    column_ = 1;
    if (row_ == kLastRow) row_ = kBottomRow;
    if (row_ == kBottomRow) {
      // Rows 1 to 29 move up one text row; row 29 comes back empty, row 30 stays.
      std::memmove(screen_.pixels.data(), screen_.pixels.data() + 16 * kWidth,
                   static_cast<std::size_t>((kBottomRow - 1) * 16 * kWidth));
      std::memset(screen_.pixels.data() + (kBottomRow - 1) * 16 * kWidth, 0,
                  static_cast<std::size_t>(16 * kWidth));
    } else {
      ++row_;
    }
  }

  void PutText(std::string_view text) {
    if (80 - (column_ - 1) < static_cast<int>(text.size()) && column_ != 1) LineBreak();
    for (const char c : text) {
      PaintCell(row_, column_, static_cast<unsigned char>(c));
      ++column_;
    }
  }

  void PutLine(std::string_view text) {
    PutText(text);
    LineBreak();
  }

  // --- Keyboard --------------------------------------------------------------------------------

  // The next poll's key string; false once the session has no more polls (the runner stops
  // there, after taking any snapshot that stands next).
  bool PollKey(std::string& keys) {
    while (next_ < polls_.size() && polls_[next_].snapshot) {
      shots_.push_back(screen_);
      ++next_;
    }
    if (next_ >= polls_.size()) return false;
    keys = polls_[next_++].keys;
    return true;
  }

  // --- The trail -------------------------------------------------------------------------------

  void TrailInit() {
    posX_ = 320.0f;
    posY_ = 240.0f;
    velX_ = 0.0f;
    velY_ = 0.0f;
    accX_ = 0.02f;
    accY_ = 0.02f;
    slot_ = 1;
    historyX_.fill(0.0f);
    historyY_.fill(0.0f);
  }

  static int Nearest(float v) { return static_cast<int>(std::nearbyint(v)); }

  struct Image {
    int x, y, colour;
  };

  static std::array<Image, 4> Images(float x, float y) {
    const float mirroredX = 639.0f - x;
    const float mirroredY = 479.0f - y;
    return {{{Nearest(x), Nearest(y), 1},
             {Nearest(mirroredX), Nearest(y), 2},
             {Nearest(x), Nearest(mirroredY), 4},
             {Nearest(mirroredX), Nearest(mirroredY), 5}}};
  }

  void TrailStep() {
    posX_ = posX_ + velX_;
    posY_ = posY_ + velY_;
    if (RandomUnit() < 0.02f) accX_ = -accX_;
    if (RandomUnit() < 0.02f) accY_ = -accY_;
    if (posX_ > 614.0f) accX_ = -std::fabs(accX_);
    if (posX_ < 25.0f) accX_ = std::fabs(accX_);
    if (posY_ > 454.0f) accY_ = -std::fabs(accY_);
    if (posY_ < 25.0f) accY_ = std::fabs(accY_);
    velX_ = velX_ + accX_;
    if (std::fabs(velX_) > 1.0f) velX_ = velX_ > 0.0f ? 1.0f : -1.0f;
    velY_ = velY_ + accY_;
    if (std::fabs(velY_) > 1.0f) velY_ = velY_ > 0.0f ? 1.0f : -1.0f;

    for (const Image& image : Images(posX_, posY_)) {
      const int seen = GetPixel(image.x, image.y);
      if (seen == 0) {
        SetPixel(image.x, image.y, image.colour);
        if (image.colour == 1)
          litAt_[static_cast<std::size_t>(image.y * kWidth + image.x)] = steps_;
      } else if (image.colour == 1 && seen == 1 &&
                 steps_ - litAt_[static_cast<std::size_t>(image.y * kWidth + image.x)] >= 100) {
        ++selfCrossings_;
      }
    }
    const auto s = static_cast<std::size_t>(slot_);
    for (const Image& image : Images(historyX_[s], historyY_[s])) {
      if (GetPixel(image.x, image.y) == image.colour) SetPixel(image.x, image.y, 0);
    }
    historyX_[s] = posX_;
    historyY_[s] = posY_;
    slot_ = (slot_ + 1) % 1000;
    ++steps_;
  }

  // --- Start-up ----------------------------------------------------------------------------------

  int ChooseRole() {
    for (;;) {
      std::string keys;
      while (keys.empty()) {
        if (!PollKey(keys)) return 0;
      }
      if (keys == "\x1b") return 0;
      if (Greater(keys, "0") && Greater("4", keys)) return keys[0] - '0';
    }
  }

  struct Field {
    std::string label;
    int row = 0, column = 0, width = 0;
    std::string answer;
    bool seen = false;
  };

  void LoadQuestionnaire(int role) {
    static constexpr std::array<const char*, 3> kNames = {"Cracker", "Supplier", "Courier"};
    for (int i = 1; i <= 15; ++i) {
      const FieldDefinition& d =
          QuestionnaireData[static_cast<std::size_t>((role - 1) * 15 + i - 1)];
      fields_[static_cast<std::size_t>(i)] = {d.label, d.row, d.column, d.width, "", false};
    }
    roleName_ = kNames[static_cast<std::size_t>(role - 1)];
  }

  // --- The frame ---------------------------------------------------------------------------------

  void DrawFrame() {
    ClearScreen();
    foreground_ = 12;
    MoveCursor(2, 6);
    PutLine("Kwomara");
    MoveCursor(2, 53);
    PutText(roleName_);
    PutLine(" Application");
    MoveCursor(30, 6);
    PutText("Press <ESC> to Exit, F10 to Exit and Save");
    // The credit: lead-in, the name in six single characters and a piece with two gaps, and the
    // two characters that fill the gaps, placed from the cursor.
    MoveCursor(30, 53);
    foreground_ = 5;
    PutText("Coded by: ");
    foreground_ = 13;
    for (const char* single : {"F", "o", "r", "m", "C", "r"}) PutText(single);
    PutText("ew KW !");
    foreground_ = 5;
    MoveCursor(30, CursorColumn() - 5);
    PutText("/");
    MoveCursor(30, CursorColumn() + 2);
    PutLine("O");
    foreground_ = 9;
    const std::string caption = "Done \xB3O\xB3 Meter";
    for (int k = 1; k <= 15; ++k) {
      MoveCursor(k + 8, 77);
      PutLine(k <= 14 ? caption.substr(static_cast<std::size_t>(k - 1), 1) : std::string());
    }
  }

  // --- Fields and meter --------------------------------------------------------------------------

  void DrawCompletionMeter() {
    int count = 0;
    for (int k = 1; k <= 12; ++k) {
      if (!fields_[static_cast<std::size_t>(k)].answer.empty()) ++count;
    }
    foreground_ = 15;
    for (int r = 21; r >= 22 - count; --r) {
      MoveCursor(r, 79);
      PutLine("\xDB");
    }
    foreground_ = 8;
    if (count < 12) {
      for (int r = 21 - count; r >= 10; --r) {
        MoveCursor(r, 79);
        PutLine("\xB2");
      }
    }
  }

  void DrawField(int i) {
    Field& f = fields_[static_cast<std::size_t>(i)];
    const std::string_view label = f.label;
    if (!f.seen) {
      SetPaletteEntry(14, Grey(0));
      SetPaletteEntry(6, Grey(0));
      foreground_ = 14;
      MoveCursor(f.row, 1);
      PutText(label);
      MoveCursor(f.row, f.column);
      PutText("[");
      PutText(std::string(static_cast<std::size_t>(f.width), '\xFA'));
      PutText("]");
      f.seen = true;
      for (int a = 0; a <= 63; ++a) {
        SetPaletteEntry(14, Grey(a));
        TrailStep();
        TrailStep();
      }
      SetPaletteEntry(3, Grey(63));
      foreground_ = 15;
      MoveCursor(f.row, 1);
      PutText(label.substr(0, 1));
      foreground_ = 3;
      PutText(label.substr(1, 1));
      for (int a = 63; a >= 42; --a) {
        SetPaletteEntry(14, Grey(a));
        TrailStep();
        TrailStep();
        SetPaletteEntry(6, Grey(a));
        TrailStep();
        TrailStep();
      }
      for (int a = 42; a >= 21; --a) {
        SetPaletteEntry(14, Grey(a));
        TrailStep();
        TrailStep();
      }
    }
    foreground_ = 15;
    MoveCursor(f.row, 1);
    PutText(label.substr(0, 1));
    foreground_ = 7;
    PutText(label.substr(1, 1));
    foreground_ = 8;
    PutText(label.substr(2));
    MoveCursor(f.row, f.column);
    PutText("[");
    MoveCursor(f.row, f.column + f.width + 1);
    PutText("]");
    foreground_ = 15;
    MoveCursor(f.row, f.column + 1);
    PutText(f.answer);
    foreground_ = 8;
    PutText(std::string(static_cast<std::size_t>(f.width) - f.answer.size(), '\xFA'));
    DrawCompletionMeter();
  }

  // --- The editing loop --------------------------------------------------------------------------

  void EditForm() {
    int focus = 1;
    for (;;) {
      DrawField(focus);
      Field& f = fields_[static_cast<std::size_t>(focus)];
      foreground_ = 15;
      MoveCursor(f.row, f.column + static_cast<int>(f.answer.size()) + 1);
      PutText("\xDB");
      std::string keys;
      while (keys.empty()) {
        if (!PollKey(keys)) return;
        TrailStep();
      }
      if (keys == std::string_view("\0H", 2)) {
        DrawField(focus);
        if (focus > 1) --focus;
      } else if (keys == std::string_view("\0P", 2) || keys == "\r") {
        DrawField(focus);
        if (focus < 15) ++focus;
      } else if (keys == "\xCF" || keys == "\x1b") {
        return;  // the program leaves the form; the sessions here never get there
      } else if (Greater(keys, "\x1f")) {
        if (static_cast<int>(f.answer.size()) < f.width - 1) f.answer += keys;
      } else if (keys == "\b") {
        if (!f.answer.empty()) f.answer.pop_back();
      }
      // Anything else only beeps, which draws nothing.
    }
  }

  std::vector<PollItem> polls_;
  std::size_t next_ = 0;
  std::vector<ModelShot> shots_;

  ModelShot screen_;
  int row_ = 1, column_ = 1, foreground_ = 7;
  std::uint32_t random_ = 327680;

  float posX_ = 0, posY_ = 0, velX_ = 0, velY_ = 0, accX_ = 0, accY_ = 0;
  int slot_ = 0;
  std::array<float, 1000> historyX_{}, historyY_{};
  long selfCrossings_ = 0;
  long steps_ = 0;
  std::vector<long> litAt_ = std::vector<long>(kWidth * kHeight, 0);

  std::array<Field, 16> fields_{};
  std::string roleName_;
};

// The polls a session's lines stand for: "idle N" is N polls that find no key, "key NAME" and
// every character of "type TEXT" one poll each that delivers the key, "snapshot FILE" the mark.
std::vector<PollItem> PollsOf(std::string_view body) {
  std::vector<PollItem> polls;
  std::istringstream lines{std::string(body)};
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("idle ")) {
      polls.insert(polls.end(), std::stoul(line.substr(5)), PollItem{});
    } else if (line.starts_with("type ")) {
      for (const char c : line.substr(5)) polls.push_back({false, std::string(1, c)});
    } else if (line.starts_with("snapshot ")) {
      polls.push_back({true, ""});
    } else if (line.starts_with("key ")) {
      const std::string name = line.substr(4);
      std::string keys;
      if (name == "Up") keys = std::string("\0H", 2);
      if (name == "Down") keys = std::string("\0P", 2);
      if (name == "Left") keys = std::string("\0K", 2);
      if (name == "F1") keys = std::string("\0;", 2);
      if (name == "F11") keys = std::string("\0\x85", 2);
      if (name == "Enter") keys = "\r";
      if (name == "Backspace") keys = "\b";
      if (name == "Tab") keys = "\t";
      if (name == "Space") keys = " ";
      if (name.size() == 1) keys = name;
      if (name.starts_with("code:")) keys.assign(1, static_cast<char>(std::stoi(name.substr(5))));
      if (keys.empty()) ADD_FAILURE() << "the model has no key " << name;
      polls.push_back({false, keys});
    }
  }
  return polls;
}

// Every pixel and every palette entry; the first difference is named with its place and both
// values, and the count of differing pixels tells a slip from a lost step.
::testing::AssertionResult SameScreen(const ModelShot& model, const IndexedImage& program) {
  if (program.width != kWidth || program.height != kHeight || program.palette.size() != 16) {
    return ::testing::AssertionFailure()
           << "the snapshot is " << program.width << "x" << program.height << " with "
           << program.palette.size() << " palette entries, not the 640x480 form screen";
  }
  long differing = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (model.pixels[static_cast<std::size_t>(y * kWidth + x)] != program.at(x, y)) {
        if (differing++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
  }
  if (differing > 0) {
    return ::testing::AssertionFailure()
           << differing << " pixels differ; the first at (x " << firstX << ", y " << firstY
           << "), text row " << firstY / 16 + 1 << " column " << firstX / 8 + 1 << ": model "
           << int{model.pixels[static_cast<std::size_t>(firstY * kWidth + firstX)]} << ", program "
           << program.at(firstX, firstY);
  }
  for (std::size_t i = 0; i < 16; ++i) {
    const Rgb m = model.palette[i];
    const Rgb p = program.palette[i];
    if (!(m == p)) {
      return ::testing::AssertionFailure()
             << "palette entry " << i << ": model (" << int{m.red} << ", " << int{m.green} << ", "
             << int{m.blue} << "), program (" << int{p.red} << ", " << int{p.green} << ", "
             << int{p.blue} << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

struct Session {
  const char* name;
  int hour, minute, second, hundredths;
  int role;
  const char* body;  // what follows the role key
  bool longRun;      // must show the trail crossing itself and eating into the credit
};

// A field row's worth of moves: every fade of a questionnaire, answers at their limits, keys
// that beep or do nothing, and the meter rising and falling.
constexpr const char* kCrackerEdits =
    "type Zed the Fox\n"
    "key Enter\n"
    "type Ann\n"
    "key Down\n"
    "idle 300\n"
    "key Down\n"
    "type 42x\n"
    "key Backspace\n"
    "type 7\n"
    "snapshot age.png\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "key Enter\n"
    "type 555-0199\n"
    "key Left\n"
    "key Tab\n"
    "key F1\n"
    "key F11\n"
    "key code:1\n"
    "key Enter\n"
    "key Backspace\n"
    "key code:127\n"
    "key code:200\n"
    "key Space\n"
    "snapshot odd-keys.png\n"
    "key Enter\n"
    "type 12\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "type more of it\n"
    "key Enter\n"
    "key Enter\n"
    "type x\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Down\n"
    "key Enter\n"
    "type The end.\n"
    "idle 2000\n";

constexpr const char* kSupplierEdits =
    "type a\n"
    "key Enter\n"
    "type b\n"
    "key Enter\n"
    "type c\n"
    "key Enter\n"
    "type d\n"
    "key Enter\n"
    "type e\n"
    "snapshot five.png\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "key Down\n"
    "type first comment line\n"
    "key Down\n"
    "type second\n"
    "key Down\n"
    "type third\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Backspace\n"
    "key Backspace\n"
    "idle 700\n";

constexpr const char* kCourierEdits =
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "key Enter\n"
    "type only comments\n"
    "key Enter\n"
    "type here\n"
    "key Enter\n"
    "type too\n"
    "snapshot comments.png\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "key Up\n"
    "type h\n"
    "key Down\n"
    "type r\n"
    "key Down\n"
    "type a\n"
    "key Down\n"
    "type 99\n"
    "key Down\n"
    "type 5\n"
    "key Down\n"
    "type 9\n"
    "key Down\n"
    "type daily\n"
    "key Down\n"
    "type yesno\n"
    "key Down\n"
    "type 1\n"
    "key Down\n"
    "type v\n"
    "key Down\n"
    "type b\n"
    "key Down\n"
    "type n\n"
    "idle 1500\n";

const Session kSessions[] = {
    {"CrackerIdle0Midnight", 0, 0, 0, 0, 1, "idle 0\n", false},
    {"SupplierIdle1", 12, 34, 56, 78, 2, "idle 1\n", false},
    {"CourierIdle999", 23, 59, 59, 99, 3, "idle 999\n", false},
    {"CrackerIdle1000", 12, 34, 56, 78, 1, "idle 1000\n", false},
    {"SupplierIdle1001Midnight", 0, 0, 0, 0, 2, "idle 1001\n", false},
    {"CourierIdle5000", 12, 34, 56, 78, 3, "idle 5000\n", false},
    {"CrackerIdle30000", 23, 59, 59, 99, 1, "idle 30000\n", false},
    {"CrackerEditsEveryField", 12, 34, 56, 78, 1, kCrackerEdits, false},
    {"SupplierMeterUpAndDown", 0, 0, 0, 0, 2, kSupplierEdits, false},
    {"CourierCommentsThenFullMeter", 23, 59, 59, 99, 3, kCourierEdits, false},
    {"SupplierLong50000", 12, 34, 56, 78, 2, "type KWO\nidle 50000\n", true},
};

// Names the row in failure messages instead of dumping its bytes.
void PrintTo(const Session& s, std::ostream* out) {
  *out << s.name;
}

class ScreenModel : public ::testing::TestWithParam<Session> {};

TEST_P(ScreenModel, SnapshotsMatchTheModelPixelForPixel) {
  const Session& s = GetParam();
  char clock[32];
  std::snprintf(clock, sizeof clock, "clock %02d:%02d:%02d.%02d\n", s.hour, s.minute, s.second,
                s.hundredths);
  const std::string body = std::string(s.body) + "snapshot final.png\n";
  const std::string script = clock + std::string("key ") + std::to_string(s.role) + "\n" + body;

  const std::filesystem::path dir = FreshTestDir(std::string("screen-model-") + s.name);
  const ReplayOutcome outcome = RunReplay(script, dir);
  ASSERT_EQ(outcome.status, 3) << "the session should stop with the script, still in the form: "
                               << outcome.errors;

  std::vector<PollItem> polls = PollsOf(body);
  polls.insert(polls.begin(), PollItem{false, std::to_string(s.role)});
  FormModel model;
  model.Run(s.hour, s.minute, s.second, s.hundredths, std::move(polls));

  std::vector<std::string> files;
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("snapshot ")) files.push_back(line.substr(9));
  }
  ASSERT_EQ(model.shots().size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_TRUE(SameScreen(model.shots()[i], ReadSnapshot(dir / files[i])));
  }

  if (s.longRun) {
    // The session must reach what it is here for: the point lands on its own older trail, and
    // the both-ways image clears glyph pixels of the credit's attribute-5 characters.
    EXPECT_GT(model.selfCrossings(), 0);
    long erased = 0;
    for (const int column : {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 71, 74}) {
      const char* credit = "Coded by: ";
      const unsigned char c = column <= 62   ? static_cast<unsigned char>(credit[column - 53])
                              : column == 71 ? '/'
                                             : 'O';
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool glyph = (kScreenFont[c][y] & (0x80u >> x)) != 0;
          const std::size_t at =
              static_cast<std::size_t>((464 + y) * kWidth + (column - 1) * 8 + x);
          if (glyph && model.screen().pixels[at] == 0) ++erased;
        }
      }
    }
    EXPECT_GT(erased, 0) << "the trail never ate into the credit";
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScreenModel, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
