#include "Main/display_check.h"

// A Windows session always has its desktop, and the toolkit opens the window
// on it.
bool DisplayWithinReach(int, char*[]) { return true; }
