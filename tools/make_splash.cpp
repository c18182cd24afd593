// Draws the intro picture and writes the intro's asset: the base palette with the logo ramps,
// the title's fade targets, the glint band, the menu palette, then the picture as run-length
// tokens. The letters come from Debian's DejaVu and URW fonts through FreeType, thresholded to
// crisp pixels; everything is computed the same way on every run, so the asset is reproducible.
//   make_splash OUTPUT.bin [PREVIEW.ppm]
// The preview shows the picture in the palette the intro ends with.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "intro/splash_layout.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

using Picture = std::array<std::uint8_t, kWidth * kHeight>;

// Letter sizes in pixels (the em of the font) and the widening of strokes, in 1/64 pixel.
constexpr int kNameUpperSize = 17;  // 13 rows of capitals beside the K
constexpr int kNameLowerSize = 19;  // 15 rows beside the W and the O
constexpr int kNameBolder = 40;     // block capitals: the bold face made heavier still
constexpr int kTitleSize = 22;      // two lines of 24 rows with their rings
constexpr int kQuestionSize = 12;   // "What do you do?" in 99 columns
constexpr int kChoiceSize = 17;
constexpr int kLogoBolder = 22 * 64;  // at the 256-pixel size the logo outlines are taken at
// A background hole of fewer pixels (the eye of a small e) is left black rather than ringed.
constexpr int kSmallestRingedHole = 8;

// --- The palettes ------------------------------------------------------------------------------

// The logo ramps: a main component and two equal minor ones, light at k = 0, dark at k = 31.
constexpr std::array<std::uint8_t, 32> kRampMain = {63, 62, 60, 59, 58, 57, 56, 55, 54, 53, 52,
                                                    51, 50, 49, 48, 47, 47, 44, 42, 40, 38, 36,
                                                    34, 32, 30, 27, 25, 23, 21, 19, 17, 15};
constexpr std::array<std::uint8_t, 32> kRampMinor = {31, 28, 25, 23, 21, 18, 16, 14, 12, 9, 8,
                                                     6,  4,  2,  1,  0,  0,  0,  0,  0,  0, 0,
                                                     0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

// The title's colour wheel (entries 224 to 235) and the same hues at half strength (240 to 251).
constexpr std::array<std::array<std::uint8_t, 3>, 32> kTitleTargets = {{
    {0, 0, 63},  {0, 31, 63}, {0, 63, 63}, {0, 63, 31},  {0, 63, 0},  {31, 63, 0}, {63, 63, 0},
    {63, 31, 0}, {63, 0, 0},  {63, 0, 31}, {63, 0, 63},  {0, 0, 63},  {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 31},  {0, 15, 31},  {0, 31, 31}, {0, 31, 15}, {0, 31, 0},
    {15, 31, 0}, {31, 31, 0}, {31, 15, 0}, {31, 0, 0},   {31, 0, 15}, {31, 0, 31}, {15, 0, 31},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {63, 63, 63},
}};

constexpr std::array<std::uint8_t, 12> kGlintGreys = {32, 40, 48, 56, 63, 56,
                                                      48, 40, 32, 24, 16, 8};

std::vector<std::uint8_t> BasePalette() {
  std::vector<std::uint8_t> p(768, 0);
  for (int k = 0; k < 32; ++k) {
    const std::uint8_t m = kRampMain[k];
    const std::uint8_t n = kRampMinor[k];
    const std::array<std::array<std::uint8_t, 3>, 3> ramps = {{{m, n, n}, {n, m, n}, {n, n, m}}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) p[3 * (128 + 32 * r + k) + c] = ramps[r][c];
    }
  }
  return p;
}

std::vector<std::uint8_t> MenuPalette() {
  std::vector<std::uint8_t> p(48, 0);
  for (int c = 0; c < 3; ++c) {
    p[3 * 7 + c] = 42;
    p[3 * 8 + c] = 21;
    p[3 * 15 + c] = 63;
  }
  return p;
}

// --- Letters -----------------------------------------------------------------------------------

// A rasterised piece of text: one label per pixel, 0 for none, i + 1 for the i-th letter that is
// not a space, so that each letter can take its own colour.
struct Ink {
  int width = 0;
  int height = 0;
  std::vector<int> labels;
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : labels[y * width + x];
  }
};

FT_Face OpenFace(FT_Library library, const char* path) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) {
    std::fprintf(stderr, "make_splash: cannot open font %s\n", path);
    std::exit(1);
  }
  return face;
}

// Crops an ink image to the bounding box of its set pixels.
Ink Crop(const Ink& in) {
  int left = in.width, top = in.height, right = -1, bottom = -1;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      if (in.at(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  Ink out;
  if (right < 0) return out;
  out.width = right - left + 1;
  out.height = bottom - top + 1;
  out.labels.assign(static_cast<std::size_t>(out.width * out.height), 0);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) out.labels[y * out.width + x] = in.at(left + x, top + y);
  }
  return out;
}

// Sets one line of text at a pixel size, with the font's hinting, in two levels: a pixel is ink
// where FreeType covers at least half of it. `tracking` adds pixels between letters.
Ink SetLine(FT_Face face, int pixelSize, std::string_view text, int tracking, int bolder = 0) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-(face->size->metrics.descender >> 6));
  Ink canvas;
  canvas.height = ascent + descent + 4;
  canvas.width = static_cast<int>(text.size()) * (pixelSize + tracking) + 8;
  canvas.labels.assign(static_cast<std::size_t>(canvas.width * canvas.height), 0);
  int pen = 2;
  int letter = 0;
  const int baseline = ascent + 2;
  for (const char ch : text) {
    if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_BITMAP) != 0) {
      std::fprintf(stderr, "make_splash: no glyph for '%c'\n", ch);
      std::exit(1);
    }
    const FT_GlyphSlot g = face->glyph;
    if (bolder != 0) FT_Outline_Embolden(&g->outline, bolder);
    FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL);
    const bool space = ch == ' ';
    if (!space) ++letter;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const std::uint8_t cover =
            g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
        if (cover < 128) continue;
        const int x = pen + g->bitmap_left + static_cast<int>(col);
        const int y = baseline - g->bitmap_top + static_cast<int>(row);
        if (x >= 0 && y >= 0 && x < canvas.width && y < canvas.height) {
          canvas.labels[y * canvas.width + x] = letter;
        }
      }
    }
    pen += static_cast<int>((g->advance.x + 32) >> 6) + (space ? 0 : tracking);
  }
  return Crop(canvas);
}

// One glyph stretched to fill a box of width x height pixels exactly.
Ink FitGlyph(FT_Library library, FT_Face face, char ch, int width, int height) {
  FT_Set_Pixel_Sizes(face, 0, 256);
  if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
      0) {
    std::fprintf(stderr, "make_splash: no outline for '%c'\n", ch);
    std::exit(1);
  }
  FT_Outline& outline = face->glyph->outline;
  FT_Outline_Embolden(&outline, kLogoBolder);
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
  // 26.6 coordinates scaled by 16.16 factors: the box becomes width x height pixels.
  FT_Matrix scale;
  const auto factor = [](long pixels, FT_Pos span) {
    return static_cast<FT_Fixed>((pixels * 64 * 65536 + span / 2) / span);
  };
  scale.xx = factor(width, box.xMax - box.xMin);
  scale.yy = factor(height, box.yMax - box.yMin);
  scale.xy = 0;
  scale.yx = 0;
  FT_Outline_Transform(&outline, &scale);

  std::vector<unsigned char> buffer(static_cast<std::size_t>(width * height), 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(height);
  bitmap.width = static_cast<unsigned>(width);
  bitmap.pitch = width;
  bitmap.buffer = buffer.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(library, &outline, &bitmap);

  Ink ink;
  ink.width = width;
  ink.height = height;
  ink.labels.assign(buffer.size(), 0);
  for (std::size_t i = 0; i < buffer.size(); ++i) ink.labels[i] = buffer[i] >= 128 ? 1 : 0;
  return ink;
}

// Stops the generator when a piece of the picture would leave the area the intro reserves for it:
// the palette show relies on every index staying in its place.
void CheckArea(const char* what, int left, int top, int width, int height, int areaLeft,
               int areaTop, int areaRight, int areaBottom) {
  if (left < areaLeft || top < areaTop || left + width - 1 > areaRight ||
      top + height - 1 > areaBottom) {
    std::fprintf(stderr, "make_splash: %s leaves columns %d to %d, rows %d to %d\n", what, areaLeft,
                 areaRight, areaTop, areaBottom);
    std::exit(1);
  }
}

// --- Drawing -----------------------------------------------------------------------------------

// A logo capital: each pixel's ramp step by its distance to the nearest pixel outside the
// letter, the rim at the darkest step 31, the heart of each stroke at the lightest step 0.
void DrawLogoLetter(Picture& picture, const Ink& ink, int left, int top, int rampBase) {
  std::vector<float> distance(ink.labels.size(), 0.0f);
  float deepest = 0.0f;
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      if (ink.at(x, y) == 0) continue;
      int nearest = 1 << 30;
      for (int v = -1; v <= ink.height; ++v) {
        for (int u = -1; u <= ink.width; ++u) {
          if (ink.at(u, v) != 0) continue;
          nearest = std::min(nearest, (u - x) * (u - x) + (v - y) * (v - y));
        }
      }
      const float d = std::sqrt(static_cast<float>(nearest));
      distance[y * ink.width + x] = d;
      deepest = std::max(deepest, d);
    }
  }
  // The steps fall off quickly from the rim and flatten towards the middle, where the lightest
  // step covers a broad core of each stroke rather than a single line: a rounded, lit surface.
  const float full = 1.0f + 0.85f * (deepest - 1.0f);
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      if (ink.at(x, y) == 0) continue;
      const float depth = std::min(1.0f, (distance[y * ink.width + x] - 1.0f) / (full - 1.0f));
      const int k =
          std::clamp(static_cast<int>(std::lround(31.0f * std::pow(1.0f - depth, 1.8f))), 0, 31);
      picture[(top + y) * kWidth + left + x] = static_cast<std::uint8_t>(rampBase + k);
    }
  }
}

// The rest of the name, in three parts: the glint index climbs from 18 to 114 column by column
// through the parts, so the sweep writes them out left to right, one after the other.
void DrawNameParts(Picture& picture, const std::array<Ink, 3>& parts,
                   const std::array<int, 3>& tops) {
  const int total = parts[0].width + parts[1].width + parts[2].width;
  int before = 0;
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < parts[p].height; ++y) {
      for (int x = 0; x < parts[p].width; ++x) {
        if (parts[p].at(x, y) == 0) continue;
        // 95 steps over the columns of all three parts, and one more at each new part, so
        // that a part starts above the index the part before it ended on.
        const int index = 18 + p + (before + x) * 94 / (total - 1);
        picture[(tops[p] + y) * kWidth + 62 + x] = static_cast<std::uint8_t>(index);
      }
    }
    before += parts[p].width;
  }
}

// The sizes of the background's connected pieces around an ink image (with a margin of one
// pixel on every side), so that small counters can be told from the open background.
std::vector<int> HoleSizes(const Ink& ink) {
  const int w = ink.width + 2;
  const int h = ink.height + 2;
  std::vector<int> piece(static_cast<std::size_t>(w * h), -1);
  std::vector<int> sizes;
  for (int start = 0; start < w * h; ++start) {
    if (piece[start] >= 0 || ink.at(start % w - 1, start / w - 1) != 0) continue;
    const int id = static_cast<int>(sizes.size());
    sizes.push_back(0);
    std::vector<int> stack = {start};
    piece[start] = id;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      ++sizes[id];
      const int x = at % w;
      const int y = at / w;
      constexpr std::array<std::array<int, 2>, 4> kSides = {{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}};
      for (const auto& side : kSides) {
        const int u = x + side[0];
        const int v = y + side[1];
        if (u < 0 || v < 0 || u >= w || v >= h) continue;
        if (piece[v * w + u] >= 0 || ink.at(u - 1, v - 1) != 0) continue;
        piece[v * w + u] = id;
        stack.push_back(v * w + u);
      }
    }
  }
  std::vector<int> result(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) result[i] = piece[i] < 0 ? 0 : sizes[piece[i]];
  return result;
}

// A title line: each letter's face in its own hue of the wheel, ringed by the same hue at half
// strength. A counter too small to hold a ring and still show black stays black.
// `firstHue` is the wheel position of the line's first letter.
void DrawTitleLine(Picture& picture, const Ink& ink, int left, int top, int firstHue) {
  const std::vector<int> holes = HoleSizes(ink);
  for (int y = -1; y <= ink.height; ++y) {
    for (int x = -1; x <= ink.width; ++x) {
      const int label = ink.at(x, y);
      int hue = -1;
      bool edge = false;
      if (label != 0) {
        hue = (firstHue + label - 1) % 12;
      } else if (holes[(y + 1) * (ink.width + 2) + x + 1] >= kSmallestRingedHole) {
        // A ring pixel touches a letter on a side and takes that letter's hue (the left one
        // where two letters meet).
        constexpr std::array<std::array<int, 2>, 4> kSides = {{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}};
        for (const auto& side : kSides) {
          const int n = ink.at(x + side[0], y + side[1]);
          if (n != 0 && hue < 0) hue = (firstHue + n - 1) % 12;
        }
        edge = true;
      }
      if (hue < 0) continue;
      picture[(top + y) * kWidth + left + x] =
          static_cast<std::uint8_t>(224 + hue + (edge ? 16 : 0));
    }
  }
}

// A menu line: white faces, lit from the top left: the rim above and left of the strokes in the
// light grey, below and right of them in the dark grey.
void DrawMenuLine(Picture& picture, const Ink& ink, int left, int top) {
  for (int y = -1; y <= ink.height; ++y) {
    for (int x = -1; x <= ink.width; ++x) {
      std::uint8_t value = 0;
      if (ink.at(x, y) != 0) {
        value = 15;
      } else if (ink.at(x - 1, y - 1) != 0 || ink.at(x - 1, y) != 0 || ink.at(x, y - 1) != 0) {
        value = 8;
      } else if (ink.at(x + 1, y + 1) != 0 || ink.at(x + 1, y) != 0 || ink.at(x, y + 1) != 0) {
        value = 7;
      }
      if (value != 0) picture[(top + y) * kWidth + left + x] = value;
    }
  }
}

Picture DrawPicture() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_splash: FreeType does not start\n");
    std::exit(1);
  }
  FT_Face logoFace = OpenFace(library, KWO_LOGO_FONT);
  FT_Face nameFace = OpenFace(library, KWO_NAME_FONT);
  FT_Face titleFace = OpenFace(library, KWO_TITLE_FONT);
  FT_Face menuFace = OpenFace(library, KWO_MENU_FONT);

  Picture picture{};

  // The abbreviation down the left edge, one capital to each third of the screen.
  const Ink k = FitGlyph(library, logoFace, 'K', 56, 68);
  const Ink w = FitGlyph(library, logoFace, 'W', 55, 67);
  const Ink o = FitGlyph(library, logoFace, 'O', 57, 63);
  DrawLogoLetter(picture, k, 1, 1, 128);
  DrawLogoLetter(picture, w, 2, 70, 160);
  DrawLogoLetter(picture, o, 4, 137, 192);

  // Beside them the rest of the name: K-WOMARA W-ORLDWIDE O-RGANIZATION, each part standing on
  // the last row of its band.
  const std::array<Ink, 3> parts = {
      SetLine(nameFace, kNameUpperSize, "WOMARA", 1, kNameBolder),
      SetLine(nameFace, kNameLowerSize, "ORLDWIDE", 1, kNameBolder),
      SetLine(nameFace, kNameLowerSize, "RGANIZATION", 1, kNameBolder)};
  const std::array<int, 3> tops = {61 - parts[0].height + 1, 132 - parts[1].height + 1,
                                   194 - parts[2].height + 1};
  CheckArea("name part 1", 62, tops[0], parts[0].width, parts[0].height, 62, 49, 181, 61);
  CheckArea("name part 2", 62, tops[1], parts[1].width, parts[1].height, 62, 118, 212, 132);
  CheckArea("name part 3", 62, tops[2], parts[2].width, parts[2].height, 62, 180, 319, 194);
  DrawNameParts(picture, parts, tops);

  // The title at the top right, the two lines right-aligned.
  const Ink line1 = SetLine(titleFace, kTitleSize, "application", 1);
  const Ink line2 = SetLine(titleFace, kTitleSize, "generator", 1);
  const int right = 315;
  const std::array<int, 2> titleTops = {3, 49 - line2.height};
  CheckArea("title line 1", right - line1.width, titleTops[0] - 1, line1.width + 2,
            line1.height + 2, 182, 2, 316, 49);
  CheckArea("title line 2", right - line2.width, titleTops[1] - 1, line2.width + 2,
            line2.height + 2, 182, 2, 316, 49);
  DrawTitleLine(picture, line1, right + 1 - line1.width, titleTops[0], 0);
  DrawTitleLine(picture, line2, right + 1 - line2.width, titleTops[1], 11);

  // The role menu: the question, and the three choices indented below it.
  const Ink question = SetLine(menuFace, kQuestionSize, "What do you do?", 1);
  CheckArea("menu question", 213, 80 - 1, question.width + 2, question.height + 2, 213, 77, 311,
            163);
  DrawMenuLine(picture, question, 214, 80);
  const std::array<const char*, 3> choices = {"1. Crack", "2. Supply", "3. Courier"};
  for (int i = 0; i < 3; ++i) {
    const Ink choice = SetLine(menuFace, kChoiceSize, choices[i], 1);
    const int top = 104 + 20 * i;
    CheckArea(choices[i], 225, top - 1, choice.width + 2, choice.height + 2, 213, 77, 311, 163);
    DrawMenuLine(picture, choice, 226, top);
  }

  FT_Done_Face(menuFace);
  FT_Done_Face(titleFace);
  FT_Done_Face(nameFace);
  FT_Done_Face(logoFace);
  FT_Done_FreeType(library);
  return picture;
}

// --- The asset ---------------------------------------------------------------------------------

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_splash OUTPUT.bin [PREVIEW.ppm]\n");
    return 2;
  }
  const Picture picture = DrawPicture();

  std::vector<std::uint8_t> targets;
  for (const auto& target : kTitleTargets)
    targets.insert(targets.end(), target.begin(), target.end());
  std::vector<std::uint8_t> glint;
  for (const std::uint8_t grey : kGlintGreys) glint.insert(glint.end(), 3, grey);
  const std::vector<std::uint8_t> asset =
      AssembleSplash(BasePalette(), targets, glint, MenuPalette(), EncodePicture(picture));
  if (!WriteFile(argv[1], asset)) {
    std::fprintf(stderr, "make_splash: cannot write %s\n", argv[1]);
    return 1;
  }

  if (argc == 3) {
    const std::array<std::uint8_t, 768> palette = FinalSplashPalette(asset);
    std::string ppm = "P6\n320 200\n255\n";
    for (const std::uint8_t index : picture) {
      for (int c = 0; c < 3; ++c) {
        const auto v = palette[3 * index + c];
        ppm.push_back(static_cast<char>((v << 2) | (v >> 4)));
      }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << ppm;
    if (!out) {
      std::fprintf(stderr, "make_splash: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
