// The PC's key strings, as PollKey delivers them: one character for a character key, code 0 and
// the scan code for an extended key. The one spelling of them for the program, the front-ends,
// the scripts and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pollkey {

// Character keys.
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;
inline constexpr char kEnter = 13;
inline constexpr char kEsc = 27;

// Scan codes of the extended keys (the second byte of their strings).
inline constexpr std::uint8_t kShiftTabScan = 15;
inline constexpr std::uint8_t kF1Scan = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kF10Scan = 68;
inline constexpr std::uint8_t kHomeScan = 71;
inline constexpr std::uint8_t kUpScan = 72;
inline constexpr std::uint8_t kPgUpScan = 73;
inline constexpr std::uint8_t kLeftScan = 75;
inline constexpr std::uint8_t kRightScan = 77;
inline constexpr std::uint8_t kEndScan = 79;
inline constexpr std::uint8_t kDownScan = 80;
inline constexpr std::uint8_t kPgDnScan = 81;
inline constexpr std::uint8_t kInsScan = 82;
inline constexpr std::uint8_t kDelScan = 83;
inline constexpr std::uint8_t kShiftF1Scan = 84;  // Shift, Ctrl and Alt+F1 to F10: ten each
inline constexpr std::uint8_t kCtrlF1Scan = 94;
inline constexpr std::uint8_t kAltF1Scan = 104;
inline constexpr std::uint8_t kCtrlLeftScan = 115;
inline constexpr std::uint8_t kCtrlRightScan = 116;
inline constexpr std::uint8_t kAlt1Scan = 120;  // Alt+1 to Alt+0 of the digit row: 120 to 129
inline constexpr std::uint8_t kF11Scan = 133;
inline constexpr std::uint8_t kF12Scan = 134;
inline constexpr std::uint8_t kShiftF11Scan = 135;  // Shift, Ctrl and Alt+F11 and F12: two each
inline constexpr std::uint8_t kCtrlF11Scan = 137;
inline constexpr std::uint8_t kAltF11Scan = 139;

// The string of an extended key.
inline std::string ExtendedKey(std::uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

inline constexpr std::string_view kUp{"\0H", 2};
inline constexpr std::string_view kDown{"\0P", 2};

// F1 to F10, whose strings MapFunctionKey can replace.
constexpr bool IsFunctionKeyScan(int scan) {
  return scan >= kF1Scan && scan <= kF10Scan;
}

// The keys with names, as scripts and tests name them.
struct NamedKey {
  std::string_view name;
  char code;          // the character, or 0 for an extended key
  std::uint8_t scan;  // the extended key's scan code
};

inline constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"Space", ' ', 0},        {"Enter", kEnter, 0},
    {"Esc", kEsc, 0},         {"Backspace", kBackspace, 0},
    {"Tab", kTab, 0},         {"Up", 0, kUpScan},
    {"Down", 0, kDownScan},   {"Left", 0, kLeftScan},
    {"Right", 0, kRightScan}, {"Home", 0, kHomeScan},
    {"End", 0, kEndScan},     {"PgUp", 0, kPgUpScan},
    {"PgDn", 0, kPgDnScan},   {"Ins", 0, kInsScan},
    {"Del", 0, kDelScan},     {"F1", 0, kF1Scan},
    {"F2", 0, kF1Scan + 1},   {"F3", 0, kF1Scan + 2},
    {"F4", 0, kF1Scan + 3},   {"F5", 0, kF1Scan + 4},
    {"F6", 0, kF1Scan + 5},   {"F7", 0, kF1Scan + 6},
    {"F8", 0, kF1Scan + 7},   {"F9", 0, kF1Scan + 8},
    {"F10", 0, kF10Scan},     {"F11", 0, kF11Scan},
    {"F12", 0, kF12Scan},
}};

}  // namespace pollkey
