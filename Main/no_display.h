#pragma once
// What a user with no display is told in place of the window.

#include <string>

// Two lines, each ending in a newline: there is no display to open the
// window on, and the ways on, a desktop session (or ssh -X) or talmir-cli,
// which needs none. In English or in Russian.
std::string NoDisplayAdvice(bool english);
