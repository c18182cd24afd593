// The replay runner under Node.js writes real files. Emscripten's file system starts with a umask
// that leaves no permission bits at all; the runner takes the Node.js process's own instead, so
// KWO.APP gets the bits the native runner gives it.
#include <emscripten.h>
#include <sys/stat.h>

namespace {

const bool kUmaskTaken = [] {
  umask(static_cast<mode_t>(EM_ASM_INT({ return process.umask(); })));
  return true;
}();

}  // namespace
