// The form as start-up hands it to its key loop, for the tests and benchmarks that begin there.
#pragma once

class Host;

// A machine in its power-on state with this front-end, the program's state fresh, and start-up's
// steps after the role prompt done for the role: the clock's seeding, the trail's start, the
// graphics mode with attribute 14 black, the questionnaire, the frame, F10 mapped to the save
// character. EditForm takes it from here. With allSeen, every field counts as shown already, so
// that no first-focus fade takes the polls' time.
void EnterFormKeyWait(Host& host, int role, bool allSeen = false);
