// kwoapp-replay SCRIPT: runs the program from a script on a virtual display (see README).
#include <fstream>
#include <iostream>
#include <sstream>

#include "replay/replay.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kwoapp-replay SCRIPT\n";
    return kReplayBadScript;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kwoapp-replay: cannot read " << argv[1] << '\n';
    return kReplayBadScript;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return RunReplayScript(text.str(), std::cout, std::cerr);
}
