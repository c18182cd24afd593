#include "animation/trail.h"

TrailRecord TrailState;

// Placeholder until the trail is built.
void TrailInit() { TrailState = {}; }
void TrailStep() {}
