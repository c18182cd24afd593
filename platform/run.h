// Running the program on the machine: for the program's entry (app/) and nothing else.
#pragma once

class Host;

// Runs program on a machine in its power-on state with this front-end, until EndProgram; returns
// the exit status.
int RunOnMachine(Host& host, void (*program)());
