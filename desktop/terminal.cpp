/*
 * Standard output counts unless it is no tty or TERM is exactly "dumb"; unset TERM passes.
 */
#include "desktop/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool StdoutIsTerminal() {
  if (::isatty(STDOUT_FILENO) == 0) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}
