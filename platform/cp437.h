// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The character that the screen font shows for a code (code 0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t code);
// The code page 437 code of a character, or -1 when the code page has none.
int UnicodeToCp437(char32_t c);
// Code page 437 bytes as UTF-8 text.
std::string Cp437ToUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 character at `at` and moves past it; false for malformed input.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& c);
