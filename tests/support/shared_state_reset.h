#pragma once
// Puts every process-wide table, setting and buffer back to its value at program
// start, so that one input of a fuzz target or one scenario starts from the same
// state as the last. The only place outside src/ that knows the full list.

void resetSharedState();
