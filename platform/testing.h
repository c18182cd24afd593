// Hooks for tests, benchmarks and fuzz targets that drive the services one at a time, without
// running the whole program: the front-end of the run, the power-on state, the machine itself,
// the end that EndProgram throws (ProgramEnd, with its status), and the platform's whole state
// to start runs from (PlatformState).
#pragma once

#include "platform/private/state.h"
