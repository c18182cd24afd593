// The intro: the 320x200 picture with the group's logo and the role menu, and its palette show.
#pragma once

// Shows the picture and runs its timed palette effects (about 16 seconds); returns with the
// finished picture and its role menu on the screen.
void ShowIntro();
