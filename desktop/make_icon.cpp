// Makes the program's icon from the intro picture: runs the program's start up to the role
// prompt without a display, takes the finished picture and writes it as a 256x256 PNG, shown at
// 4:3 like the monitor showed it, with transparent bars above and below.
//   make_icon OUTPUT.png
#include <png.h>

#include <array>
#include <cstdio>
#include <vector>

#include "app/kwoapp.h"
#include "platform/frontend.h"

namespace {

struct PictureTaken {};

// Runs the intro as fast as it can and stops the program at its first key poll.
class IconFrontend : public Frontend {
 public:
  ProgramTime Wait(const Machine& m, const DisplayChanges&, const WaitRequest& wait) override {
    if (!wait.poll) return wait.until;
    picture = m.picture;
    dac = m.dac;
    throw PictureTaken{};
  }
  TimeOfDay ReadTimeOfDay() override { return {}; }

  std::array<std::uint8_t, kPictureWidth * kPictureHeight> picture{};
  std::array<Rgb, 256> dac{};
};

constexpr int kSize = 256;
constexpr int kImageHeight = kSize * 3 / 4;  // 4:3
constexpr int kSamples = 4;                  // per axis and icon pixel, averaged

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.png\n");
    return 2;
  }
  IconFrontend frontend;
  try {
    RunProgram(frontend);
  } catch (const PictureTaken&) {
  }

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSize) * kSize * 4, 0);
  const int top = (kSize - kImageHeight) / 2;
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int px = (x * kSamples + sx) * kPictureWidth / (kSize * kSamples);
          const int py = (y * kSamples + sy) * kPictureHeight / (kImageHeight * kSamples);
          const Rgb c = frontend.dac[frontend.picture[py * kPictureWidth + px]];
          sum[0] += Expand6To8(c.red);
          sum[1] += Expand6To8(c.green);
          sum[2] += Expand6To8(c.blue);
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(top + y) * kSize + x) * 4];
      for (int i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(sum[i] / (kSamples * kSamples));
      out[3] = 255;
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, argv[1], 0, rgba.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1], image.message);
    return 1;
  }
  return 0;
}
