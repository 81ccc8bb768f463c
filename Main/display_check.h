#pragma once
// Whether the window has a display to open on, decided before the toolkit
// starts: without one the toolkit aborts, with a core dump and advice that
// fits no user of this program. It needs no toolkit, so that tools/run.sh can
// ask before it builds the window, and it opens no port and writes no file.

// True when a platform is named (a non-empty QT_QPA_PLATFORM, or -platform
// among the arguments: the toolkit then takes what it is told, and fails as
// it would), or when the X display of DISPLAY or the Wayland compositor of
// WAYLAND_DISPLAY (wayland-0 in a Wayland session) accepts a connection,
// found as the toolkit's own libraries find them. False otherwise, also for
// a DISPLAY they could not parse. The connection is closed at once; a remote
// X display is reached over TCP as the toolkit would reach it, and as slowly.
bool DisplayWithinReach(int argc, char* argv[]);
