// A bare SDL program: one window, one 640x480 streaming texture scaled to the window, a frame
// uploaded and presented at a fixed rate with vsync, nothing else. The yardstick that kwoapp's
// processor use is measured against.
//   kwo_bare_presenter [SECONDS [FPS [WIDTH HEIGHT]]]
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const double fps = argc > 2 ? std::atof(argv[2]) : 60.0;
  const int width = argc > 4 ? std::atoi(argv[3]) : 1280;
  const int height = argc > 4 ? std::atoi(argv[4]) : 960;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kwo_bare_presenter: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("bare presenter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                       height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    std::fprintf(stderr, "kwo_bare_presenter: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  std::vector<std::uint32_t> frame(640 * 480, 0xFF000000u);

  using Clock = std::chrono::steady_clock;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto next = start;
  long frames = 0;
  for (bool running = true; running && Clock::now() < end;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) running = false;
    }
    // A point moves, so every frame differs from the one before.
    frame[(frames * 7) % frame.size()] ^= 0x00FFFFFFu;
    SDL_UpdateTexture(texture, nullptr, frame.data(), 640 * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    ++frames;
    next += period;
    const auto now = Clock::now();
    if (next > now) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
      if (SDL_WaitEventTimeout(&e, static_cast<int>(ms)) && e.type == SDL_QUIT) running = false;
    }
  }
  std::printf("%ld frames in %.2f s\n", frames,
              std::chrono::duration<double>(Clock::now() - start).count());
  SDL_Quit();
  return 0;
}
