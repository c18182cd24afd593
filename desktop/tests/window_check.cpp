// Compares what an X window shows with what the scripted runner recorded, and works the window
// as a window manager's buttons do.
//   kwo_window_check WINDOW-ID SNAPSHOT.png
// The form: every pixel of a 640x480 palette snapshot whose attribute the trail can neither draw
// over nor erase must show its palette colour in the window, enlarged to 2x2 blocks.
//   kwo_window_check picture WINDOW-ID SNAPSHOT.png TRACE
// The title picture: a 320x200 snapshot in the colours the trace's first palette block gives, laid
// into the window at 4:3; every window pixel whose neighbourhood in the picture has one colour
// must show that colour.
//   kwo_window_check text WINDOW-ID SCREEN.txt RRGGBB
// The text mode: every cell of the window's 80x25 screen (at 4:3) must show the glyph of the
// character in the runner's text screen (its lines as printed, UTF-8), the ink in colour RRGGBB.
// Exit status 0 when all of them match, 1 with the first mismatch, 2 when it cannot compare.
//   kwo_window_check close WINDOW-ID
//   kwo_window_check maximise WINDOW-ID
// Asks the window to close, or the window manager to maximise it.
// In place of WINDOW-ID, a PNG file (a compositor's screenshot) is compared the same way.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/font.h"
#include "png/png_file.h"

namespace {

// Attributes the trail leaves alone: 0 is where it draws, 1, 2, 4 and 5 are what it draws and
// erases.
bool Stable(int attribute) {
  return attribute != 0 && attribute != 1 && attribute != 2 && attribute != 4 && attribute != 5;
}

// What the window shows, read once: from the X server, or from a screenshot.
struct Shot {
  Display* display = nullptr;
  XImage* image = nullptr;
  std::vector<std::uint8_t> rgb;
  int width = 0, height = 0;
  ~Shot() {
    if (image != nullptr) XDestroyImage(image);
    if (display != nullptr) XCloseDisplay(display);
  }
  unsigned long At(int x, int y) const {
    if (image != nullptr) return XGetPixel(image, x, y) & 0xFFFFFFul;
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return static_cast<unsigned long>(p[0]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[2];
  }
};

bool TakeFile(const std::string& path, Shot& shot) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    std::fprintf(stderr, "kwo_window_check: cannot read %s: %s\n", path.c_str(), png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  shot.width = static_cast<int>(png.width);
  shot.height = static_cast<int>(png.height);
  shot.rgb.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, shot.rgb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "kwo_window_check: cannot read %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}

bool Take(const std::string& what, Shot& shot) {
  if (what.size() > 4 && what.compare(what.size() - 4, 4, ".png") == 0) return TakeFile(what, shot);
  const Window window = std::strtoul(what.c_str(), nullptr, 0);
  shot.display = XOpenDisplay(nullptr);
  if (shot.display == nullptr) {
    std::fprintf(stderr, "kwo_window_check: no display\n");
    return false;
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(shot.display, window, &a) == 0) {
    std::fprintf(stderr, "kwo_window_check: no window %lu\n", window);
    return false;
  }
  shot.width = a.width;
  shot.height = a.height;
  shot.image = XGetImage(shot.display, window, 0, 0, static_cast<unsigned>(a.width),
                         static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (shot.image == nullptr) {
    std::fprintf(stderr, "kwo_window_check: cannot read the window\n");
    return false;
  }
  return true;
}

// The part of the window a 4:3 screen fills: as wide or as high as the window, centred.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};
Area FourToThree(int width, int height) {
  Area a{0, 0, width, height};
  if (width * 3 > height * 4) {
    a.w = (height * 4 + 1) / 3;
  } else {
    a.h = (width * 3 + 2) / 4;
  }
  a.x = (width - a.w) / 2;
  a.y = (height - a.h) / 2;
  return a;
}

unsigned long Rgb24(const PngColour& c) {
  return (static_cast<unsigned long>(c.red) << 16) | (static_cast<unsigned long>(c.green) << 8) |
         c.blue;
}

bool Near(unsigned long a, unsigned long b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// The trace's first palette block ("dac FIRST COUNT r g b ..." in 6-bit components) laid over the
// snapshot's palette: the colours the picture showed before any later palette change.
bool FirstPaletteBlock(const char* path, std::vector<PngColour>& palette) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("dac ", 0) != 0) continue;
    std::istringstream words(line.substr(4));
    int first = 0, count = 0;
    words >> first >> count;
    for (int i = first; i < first + count; ++i) {
      int r = 0, g = 0, b = 0;
      if (!(words >> r >> g >> b) || i < 0 || i >= static_cast<int>(palette.size())) return false;
      const auto expand = [](int c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); };
      palette[static_cast<std::size_t>(i)] = {expand(r), expand(g), expand(b)};
    }
    return true;
  }
  return false;
}

int Picture(const char* window, const char* snapshotPath, const char* tracePath) {
  PalettePng s;
  std::string error;
  if (!ReadPalettePng(snapshotPath, s, error) || s.width != 320 || s.height != 200) {
    std::fprintf(stderr, "kwo_window_check: %s is no 320x200 palette snapshot\n", snapshotPath);
    return 2;
  }
  if (!FirstPaletteBlock(tracePath, s.palette)) {
    std::fprintf(stderr, "kwo_window_check: no palette block in %s\n", tracePath);
    return 2;
  }
  Shot shot;
  if (!Take(window, shot)) return 2;
  const Area a = FourToThree(shot.width, shot.height);
  const auto colour = [&](int x, int y) {
    x = std::clamp(x, 0, s.width - 1);
    y = std::clamp(y, 0, s.height - 1);
    return Rgb24(s.palette[s.indexes[static_cast<std::size_t>(y) * s.width + x]]);
  };
  long compared = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      unsigned long want = 0;  // the bars beside the picture are black
      if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) {
        // The picture pixel under the window pixel's centre, and its neighbours, which smoothing
        // may have mixed in.
        const int px = static_cast<int>((x - a.x + 0.5) * s.width / a.w);
        const int py = static_cast<int>((y - a.y + 0.5) * s.height / a.h);
        want = colour(px, py);
        bool uniform = true;
        for (int dy = -1; dy <= 1 && uniform; ++dy) {
          for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = colour(px + dx, py + dy) == want;
        }
        if (!uniform) continue;
      }
      const unsigned long got = shot.At(x, y);
      if (!Near(got, want, 2)) {
        std::fprintf(stderr,
                     "kwo_window_check: window pixel (%d, %d) of %dx%d shows %06lx, not %06lx\n", x,
                     y, shot.width, shot.height, got, want);
        return 1;
      }
      ++compared;
    }
  }
  std::printf("%ld window pixels match the picture\n", compared);
  return compared > shot.width * shot.height / 2 ? 0 : 1;
}

// The runner's text screen: its lines as code page 437 codes, 25 rows of 80 (blanks filled in).
bool ReadScreen(const char* path, std::array<std::array<std::uint8_t, 80>, 25>& screen) {
  for (auto& row : screen) row.fill(' ');
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    if (row >= 25) return false;
    std::size_t at = 0;
    int column = 0;
    char32_t c = 0;
    while (at < line.size()) {
      if (!DecodeUtf8(line, at, c) || column >= 80) return false;
      const int code = UnicodeToCp437(c);
      if (code < 0) return false;
      screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)] =
          static_cast<std::uint8_t>(code);
    }
    ++row;
  }
  return true;
}

int Text(const char* window, const char* screenPath, const char* inkText) {
  std::array<std::array<std::uint8_t, 80>, 25> screen{};
  if (!ReadScreen(screenPath, screen)) {
    std::fprintf(stderr, "kwo_window_check: %s is no text screen of 25 rows of 80\n", screenPath);
    return 2;
  }
  const unsigned long ink = std::strtoul(inkText, nullptr, 16);
  Shot shot;
  if (!Take(window, shot)) return 2;
  const Area a = FourToThree(shot.width, shot.height);
  long inkPixels = 0, inkExact = 0;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // The cell's 8x16 pixels, each read at its centre in the window and taken as ink where it
      // lies nearer the ink colour than black.
      std::array<std::uint8_t, 16> seen{};
      for (int gy = 0; gy < 16; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
          const int x = a.x + static_cast<int>((column * 8 + gx + 0.5) * a.w / 640);
          const int y = a.y + static_cast<int>((row * 16 + gy + 0.5) * a.h / 400);
          const unsigned long got = shot.At(x, y);
          int toInk = 0, toBlack = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            const int c = static_cast<int>((got >> shift) & 0xFF);
            toInk += std::abs(c - static_cast<int>((ink >> shift) & 0xFF));
            toBlack += c;
          }
          if (toInk < toBlack) {
            seen[static_cast<std::size_t>(gy)] |= static_cast<std::uint8_t>(0x80 >> gx);
            ++inkPixels;
            if (Near(got, ink, 2)) ++inkExact;
          }
        }
      }
      const std::uint8_t want =
          screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      if (std::equal(seen.begin(), seen.end(), kScreenFont[want])) continue;
      // Which glyph it does show, for the report: the nearest one.
      int best = 0, bestDistance = 1 << 30;
      for (int code = 0; code < 256; ++code) {
        int distance = 0;
        for (int gy = 0; gy < 16; ++gy) {
          distance +=
              __builtin_popcount(seen[static_cast<std::size_t>(gy)] ^ kScreenFont[code][gy]);
        }
        if (distance < bestDistance) {
          bestDistance = distance;
          best = code;
        }
      }
      std::fprintf(stderr,
                   "kwo_window_check: row %d, column %d shows code %d (%d pixels off), not %d\n",
                   row + 1, column + 1, best, bestDistance, want);
      return 1;
    }
  }
  // Smoothing may soften a few edges; the ink itself is the colour asked for.
  if (inkPixels == 0 || inkExact * 10 < inkPixels * 9) {
    std::fprintf(stderr, "kwo_window_check: only %ld of %ld ink pixels show %06lx\n", inkExact,
                 inkPixels, ink);
    return 1;
  }
  std::printf("80x25 cells match, %ld ink pixels\n", inkPixels);
  return 0;
}

// Sends a client message about the window, to the window itself or to the root window where the
// window manager listens; fill sets its data, given the display to name atoms with.
template <typename Fill>
int SendClientMessage(Window window, bool toWindowManager, const char* type, Fill fill) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, type, False);
  e.xclient.format = 32;
  fill(display, e.xclient.data.l);
  if (toWindowManager) {
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XSendEvent(display, window, False, NoEventMask, &e);
  }
  XCloseDisplay(display);
  return 0;
}

long AtomOf(Display* display, const char* name) {
  return static_cast<long>(XInternAtom(display, name, False));
}

int Close(Window window) {
  return SendClientMessage(window, false, "WM_PROTOCOLS", [](Display* display, long* data) {
    data[0] = AtomOf(display, "WM_DELETE_WINDOW");
    data[1] = CurrentTime;
  });
}

// Asks the window manager to maximise the window, as its maximise button does.
int Maximise(Window window) {
  return SendClientMessage(window, true, "_NET_WM_STATE", [](Display* display, long* data) {
    data[0] = 1;  // add
    data[1] = AtomOf(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    data[2] = AtomOf(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    data[3] = 1;  // from an application
  });
}

int Form(const char* window, const char* snapshotPath) {
  PalettePng s;
  std::string error;
  if (!ReadPalettePng(snapshotPath, s, error) || s.width != 640 || s.height != 480) {
    std::fprintf(stderr, "kwo_window_check: %s is no 640x480 palette snapshot\n", snapshotPath);
    return 2;
  }
  Shot shot;
  if (!Take(window, shot)) return 2;
  if (shot.width != 2 * s.width || shot.height != 2 * s.height) {
    std::fprintf(stderr, "kwo_window_check: the window is %dx%d, not %dx%d\n", shot.width,
                 shot.height, 2 * s.width, 2 * s.height);
    return 1;
  }
  long compared = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const int attribute = s.indexes[static_cast<std::size_t>(y) * s.width + x];
      if (!Stable(attribute)) continue;
      const unsigned long want = Rgb24(s.palette[static_cast<std::size_t>(attribute)]);
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const unsigned long got = shot.At(2 * x + dx, 2 * y + dy);
          if (got != want) {
            std::fprintf(stderr,
                         "kwo_window_check: screen pixel (%d, %d), attribute %d: window pixel "
                         "(%d, %d) shows %06lx, not %06lx\n",
                         x, y, attribute, 2 * x + dx, 2 * y + dy, got, want);
            return 1;
          }
        }
      }
      ++compared;
    }
  }
  std::printf("%ld screen pixels match\n", compared);
  return compared > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "close") {
    return Close(std::strtoul(argv[2], nullptr, 0));
  }
  if (argc == 3 && std::string_view(argv[1]) == "maximise") {
    return Maximise(std::strtoul(argv[2], nullptr, 0));
  }
  if (argc == 5 && std::string_view(argv[1]) == "picture") {
    return Picture(argv[2], argv[3], argv[4]);
  }
  if (argc == 5 && std::string_view(argv[1]) == "text") {
    return Text(argv[2], argv[3], argv[4]);
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: kwo_window_check WINDOW-ID SNAPSHOT.png | picture WINDOW-ID SNAPSHOT.png "
                 "TRACE | text WINDOW-ID SCREEN.txt RRGGBB | close WINDOW-ID | maximise "
                 "WINDOW-ID\n");
    return 2;
  }
  return Form(argv[1], argv[2]);
}
