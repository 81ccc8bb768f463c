#include "Main/display_check.h"

// A Windows session always has its desktop, and the toolkit opens the window
// on it.
DisplayCheck::DisplayCheck(int, char*[]) : withinReach_(true) {}

DisplayCheck::~DisplayCheck() = default;

void DisplayCheck::release() {}
