// Compares what an X window shows with a screen snapshot of the scripted runner (an 8-bit palette
// PNG of 640x480): every pixel whose attribute the trail can neither draw over nor erase must show
// its palette colour in the window, enlarged to whole 2x2 blocks at twice the size.
//   kwo_window_check WINDOW-ID SNAPSHOT.png
// Exit status 0 when all of them match, 1 with the first mismatch, 2 when it cannot compare.
//   kwo_window_check close WINDOW-ID
// Asks the window to close, as a window manager's close button does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

struct Snapshot {
  int width = 0, height = 0;
  std::vector<unsigned char> index;
  std::vector<png_color> palette;
};

bool ReadSnapshot(const char* path, Snapshot& s) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  s.width = static_cast<int>(png_get_image_width(png, info));
  s.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8 || png_get_PLTE(png, info, &plte, &count) == 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  s.palette.assign(plte, plte + count);
  s.index.resize(static_cast<std::size_t>(s.width) * s.height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(s.height));
  for (int y = 0; y < s.height; ++y) rows[y] = &s.index[static_cast<std::size_t>(y) * s.width];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// Attributes the trail leaves alone: 0 is where it draws, 1, 2, 4 and 5 are what it draws and
// erases.
bool Stable(int attribute) {
  return attribute != 0 && attribute != 1 && attribute != 2 && attribute != 4 && attribute != 5;
}

int Close(Window window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XCloseDisplay(display);
  return 0;
}

// Asks the window manager to maximise the window, as its maximise button does.
int Maximise(Window window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // add
  e.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "close") {
    return Close(std::strtoul(argv[2], nullptr, 0));
  }
  if (argc == 3 && std::string_view(argv[1]) == "maximise") {
    return Maximise(std::strtoul(argv[2], nullptr, 0));
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: kwo_window_check WINDOW-ID SNAPSHOT.png | close WINDOW-ID\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Snapshot s;
  if (!ReadSnapshot(argv[2], s) || s.width != 640 || s.height != 480) {
    std::fprintf(stderr, "kwo_window_check: %s is no 640x480 palette snapshot\n", argv[2]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kwo_window_check: no display\n");
    return 2;
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(display, window, &a) == 0 || a.width != 2 * s.width ||
      a.height != 2 * s.height) {
    std::fprintf(stderr, "kwo_window_check: the window is %dx%d, not %dx%d\n", a.width, a.height,
                 2 * s.width, 2 * s.height);
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "kwo_window_check: cannot read the window\n");
    return 2;
  }
  long compared = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const int attribute = s.index[static_cast<std::size_t>(y) * s.width + x];
      if (!Stable(attribute)) continue;
      const png_color c = s.palette[attribute];
      const unsigned long want = (static_cast<unsigned long>(c.red) << 16) |
                                 (static_cast<unsigned long>(c.green) << 8) | c.blue;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const unsigned long got = XGetPixel(image, 2 * x + dx, 2 * y + dy) & 0xFFFFFFul;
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
  XDestroyImage(image);
  XCloseDisplay(display);
  std::printf("%ld screen pixels match\n", compared);
  return compared > 0 ? 0 : 1;
}
