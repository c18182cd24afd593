/*
 * Saves what the machine's screen shows at the moment of the call, with the display mode choosing
 * between an indexed PNG and a text file. Both writers open the target through the same helper,
 * fill it, then close it explicitly so that a late write error is still noticed. A failure at any
 * of these steps leaves as a ReplayOutputError naming the file.
 */
#include "replay/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host.h"
#include "platform/text_screen.h"
#include "png/png_file.h"

namespace {

// Opens a snapshot file, or throws the reason it cannot be written.
void OpenSnapshot(ReplayOutput& out, const std::string& file, const ReplayOutput* trace) {
  if (!out.Open(file, trace)) throw ReplayOutputError{"cannot write " + file + ": " + out.Error()};
}

void WriteScreenPng(const std::string& file, int width, int height, const std::uint8_t* pixels,
                    const Rgb* colours, int colourCount, const ReplayOutput* trace) {
  std::vector<PngColour> palette;
  // Entry i has to land at position i, since the pixels are indices into this palette; the
  // components are widened from 6 to 8 bits.
  for (int i = 0; i < colourCount; ++i) {
    palette.push_back(
        {Expand6To8(colours[i].red), Expand6To8(colours[i].green), Expand6To8(colours[i].blue)});
  }
  ReplayOutput out;
  OpenSnapshot(out, file, trace);
  // The stream owns a duplicate, so that the file's own handle is closed and checked as usual.
  const int fd = ::fcntl(out.Descriptor(), F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw ReplayOutputError{"cannot write " + file + ": " + std::strerror(error)};
  }
  std::string error;
  bool ok = WritePalettePng(stream, width, height, pixels, palette, error);
  // fclose() writes out what the stream still buffers, so it can fail after a successful encode.
  // It runs in either case, but its error is kept only when no earlier one exists.
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) throw ReplayOutputError{"cannot write " + file + ": " + error};
  if (!out.Close()) throw ReplayOutputError{"cannot write " + file + ": " + out.Error()};
}

void WriteTextSnapshot(const std::string& file, const ReplayOutput* trace) {
  ReplayOutput out;
  OpenSnapshot(out, file, trace);
  out.Write(TextScreenCells(TheMachine()));
  if (!out.Close()) throw ReplayOutputError{"cannot write " + file + ": " + out.Error()};
}

}  // namespace

void WriteSnapshot(const std::string& file, const ReplayOutput* trace) {
  const Machine& m = TheMachine();
  switch (m.mode) {
    case DisplayMode::kGraphics:
      // The colour count goes with the mode's table: 16 palette entries here, 256 DAC entries for
      // the picture.
      WriteScreenPng(file, kGraphicsWidth, kGraphicsHeight, m.pixels.data(), m.palette.data(), 16,
                     trace);
      break;
    case DisplayMode::kPicture:
      WriteScreenPng(file, kPictureWidth, kPictureHeight, m.picture.data(), m.dac.data(), 256,
                     trace);
      break;
    case DisplayMode::kText:
      WriteTextSnapshot(file, trace);
      break;
  }
}
