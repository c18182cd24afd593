// The presenter on SDL's dummy video driver, whose window pixels live in memory where the test
// can read them: what it draws into the window, at sizes that need smoothing and sizes that do
// not and across resizes between them, by either of its two ways of drawing; and that a hidden
// window is not drawn.
#include "desktop/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/frame.h"
#include "platform/services.h"
#include "tests/support/recording_host.h"

namespace {

// The one window there is.
SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 10000; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  }
  return nullptr;
}

class PresenterTest : public ::testing::Test {
 protected:
  PresenterTest() {
    SetCurrentHost(&host_);
    ResetMachine();
  }
  ~PresenterTest() override { SetCurrentHost(nullptr); }

  void Open(bool accelerated) {
    if (accelerated) setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    std::string error;
    ASSERT_TRUE(StartVideo("dummy", error)) << error;
    presenter_ = std::make_unique<Presenter>();
    ASSERT_TRUE(presenter_->Open(error)) << error;
    presenter_->Show();
    window_ = TheWindow();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    presenter_.reset();
    StopVideo();
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  }

  void Present() {
    SDL_PumpEvents();
    host_.handed.Add(TakeChanges());
    presenter_->Present(TheMachine(), host_.handed);
    host_.handed = {};
  }

  // Whether every pixel of the window shows the machine's screen as laid out for its size.
  ::testing::AssertionResult WindowShowsTheScreen() {
    ScreenImage frame;
    frame.Update(TheMachine(), DisplayChanges{});
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return ::testing::AssertionFailure() << "no window surface";
    FrameScaler scaler;
    scaler.SetLayout(frame.width(), frame.height(), s->w, s->h);
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(s->w) * s->h);
    scaler.DrawAll(frame.pixels(), expected.data(), s->w);
    for (int y = 0; y < s->h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          static_cast<const char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
      for (int x = 0; x < s->w; ++x) {
        const std::uint32_t want = expected[static_cast<std::size_t>(y) * s->w + x] & 0xFFFFFFu;
        if ((row[x] & 0xFFFFFFu) != want) {
          return ::testing::AssertionFailure()
                 << "window " << s->w << "x" << s->h << ", pixel (" << x << ", " << y << ") is "
                 << std::hex << row[x] << ", not " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Something on every part of the screen, then changes here and there.
  void DrawScreen() {
    EnterGraphicsMode();
    for (int row = 1; row <= 30; row += 3) {
      SetForeground(row % 15 + 1);
      MoveCursor(row, row);
      PutText("Kwomara \xB2\xDB");
    }
  }
  void ChangeScreen(int step) {
    for (int i = 0; i < 40; ++i)
      SetPixel((i * 97 + step * 13) % 640, (i * 31 + step * 7) % 480, i % 16);
    SetPaletteEntry(step % 15 + 1, {static_cast<std::uint8_t>(step * 5 % 64), 20, 40});
  }

  TestHost host_;
  std::unique_ptr<Presenter> presenter_;
  SDL_Window* window_ = nullptr;
};

// Sizes with whole factors (and bars) and sizes that need smoothing, one after the other.
const int kSizes[][2] = {{1280, 960}, {1001, 700},  {1300, 960},
                         {640, 480},  {1000, 1000}, {1280, 960}};

TEST_F(PresenterTest, DrawsOnlyTheChangesIntoTheWindowsPixelsAtEverySize) {
  Open(false);
  ASSERT_TRUE(presenter_->usesWindowPixels());
  DrawScreen();
  int step = 0;
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    SDL_SetWindowSize(window_, size[0], size[1]);
    Present();
    EXPECT_TRUE(WindowShowsTheScreen());
    for (int i = 0; i < 3; ++i) {
      ChangeScreen(++step);
      Present();
      EXPECT_TRUE(WindowShowsTheScreen()) << "after change " << step;
    }
  }
  // The text mode stays black without a terminal's stand-in; shown, it is drawn.
  EnterTextMode();
  PutLine("Exiting...");
  presenter_->SetTextInWindow(true);
  Present();
  EXPECT_TRUE(WindowShowsTheScreen());
}

TEST_F(PresenterTest, TheRendererDrawsTheSameAtWholeFactors) {
  // Asked for acceleration, the presenter leaves the window's pixels to a renderer.
  Open(true);
  ASSERT_FALSE(presenter_->usesWindowPixels());
  DrawScreen();
  int step = 0;
  for (const auto& size : {kSizes[0], kSizes[2], kSizes[3]}) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    SDL_SetWindowSize(window_, size[0], size[1]);
    presenter_->Invalidate();
    Present();
    EXPECT_TRUE(WindowShowsTheScreen());
    ChangeScreen(++step);
    Present();
    EXPECT_TRUE(WindowShowsTheScreen()) << "after change " << step;
  }
}

TEST_F(PresenterTest, AHiddenWindowAsksForNoPresent) {
  Open(false);
  DrawScreen();
  Present();
  DisplayChanges changed;
  changed.Mark({0, 0, 1, 1});
  EXPECT_TRUE(presenter_->NeedsPresent(changed));
  SDL_HideWindow(window_);
  EXPECT_FALSE(presenter_->visible());
  EXPECT_FALSE(presenter_->NeedsPresent(changed));
  SDL_ShowWindow(window_);
  EXPECT_TRUE(presenter_->NeedsPresent(changed));
}

}  // namespace
