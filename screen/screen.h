// The form screen: its fixed frame, the drawing of one field with its first-focus fade, and the
// completion meter.
#pragma once

// Clears the 640x480 screen and writes the title, the key help, the credit and the meter caption.
void DrawFrame();
// Draws field i (1 to 15); its first drawing reveals it through a palette fade.
void DrawField(int i);
// Counts the answered fields among 1 to 12 and draws the 12 meter cells at column 79.
void DrawCompletionMeter();
