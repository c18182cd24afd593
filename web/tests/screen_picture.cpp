// kwo_screen_picture SCRIPT PICTURE.ppm: runs SCRIPT as kwoapp-replay does, in the current
// directory (so KWO.APP lands there too), then writes the screen the program left as the page
// must show it: an RGB picture (binary PPM) at the mode's resolution, the text mode as its 640x400
// cells in the standard palette, the other modes in their own palettes. Exits with the run's
// status. The web page's tests compare the canvas with it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/host.h"
#include "platform/text_screen.h"
#include "replay/replay.h"

namespace {

void PutColour(std::string& out, const Rgb& c) {
  out += static_cast<char>(Expand6To8(c.red));
  out += static_cast<char>(Expand6To8(c.green));
  out += static_cast<char>(Expand6To8(c.blue));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kwo_screen_picture SCRIPT PICTURE.ppm\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kwo_screen_picture: cannot read " << argv[1] << '\n';
    return 2;
  }
  std::ostringstream script;
  script << in.rdbuf();
  const int status = RunReplayScript(script.str(), std::cout, std::cerr);

  const Machine& m = TheMachine();
  const int width = ModeWidth(m.mode);
  const int height = ModeHeight(m.mode);
  std::string rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  if (m.mode == DisplayMode::kText) {
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(width) * height);
    DrawTextCells(m, {0, 0, width, height}, cells.data());
    for (const std::uint8_t a : cells) PutColour(rgb, StandardPalette()[a]);
  } else if (m.mode == DisplayMode::kGraphics) {
    for (const std::uint8_t a : m.pixels) PutColour(rgb, m.palette[a & 15]);
  } else {
    for (const std::uint8_t i : m.picture) PutColour(rgb, m.dac[i]);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "P6\n" << width << ' ' << height << "\n255\n" << rgb;
  out.flush();
  if (!out) {
    std::cerr << "kwo_screen_picture: cannot write " << argv[2] << '\n';
    return 2;
  }
  return status;
}
