// Writes the page's table of physical keys (KeyboardEvent.code to the PC scan code, 0x100 set for
// an extended key) from the table the desktop uses, kit/pc_scan_codes.h.
//   scan_codes_js OUTPUT.js
#include <cstdio>
#include <fstream>

#include "kit/pc_scan_codes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_codes_js OUTPUT.js\n");
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Generated from kit/pc_scan_codes.h by scan_codes_js; do not edit.\n"
      << "// KeyboardEvent.code: the PC scan code (set 1), 0x100 set for an extended key.\n"
      << "var kwoScanCodes = {\n";
  for (const physkey::PhysicalKey& k : physkey::kPhysicalKeys) {
    out << "  " << k.code << ": " << (k.scan | (k.extended ? 0x100 : 0)) << ",\n";
  }
  out << "};\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "scan_codes_js: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
