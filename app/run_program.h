// The program as a front-end starts it: its entry and nothing of its logic.
#pragma once

class Host;

// Runs the whole program on a fresh machine with this front-end and returns its exit status.
int RunProgram(Host& host);
