// Internal to the platform layer: the program's end closes an output file left open.
#pragma once

// Closes (and abandons) an output file that is still open, without any report.
void CloseOutputFileSilently();
