// The program as a front-end starts it: its entry, and what a host keeps of a failed save; nothing
// else of its logic.
#pragma once

#include <string>

class Host;

// Runs the whole program on a fresh machine with this front-end and returns its exit status.
int RunProgram(Host& host);

// What KWO.APP holds when the form is saved now, byte for byte: for a host that keeps the answers
// of a save that failed (at any step, its creation too, before any byte reached the file).
std::string ApplicationFileBytes();
