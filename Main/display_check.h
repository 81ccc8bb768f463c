#pragma once
// Whether the window has a display to open on, decided before the toolkit
// starts: without one the toolkit aborts, with a core dump and advice that
// fits no user of this program. It needs no toolkit, so that tools/run.sh can
// ask before it builds the window, and it opens no port and writes no file.

class DisplayCheck {
 public:
  // Looks for the display. One is within reach when a platform is named (a
  // non-empty QT_QPA_PLATFORM, or -platform among the arguments: the toolkit
  // then takes what it is told, and fails as it would), or when the X
  // display of -display or DISPLAY, or the Wayland compositor of
  // WAYLAND_DISPLAY (wayland-0 in a Wayland session), accepts a connection,
  // found as the toolkit's own libraries find them. None is for a DISPLAY
  // they could not parse either. A remote X display is reached over TCP as
  // the toolkit would reach it, and as slowly.
  DisplayCheck(int argc, char* argv[]);
  // Closes the connection that found the display, unless release did.
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  bool withinReach() const { return withinReach_; }
  // Closes the connection that found the display. Call it once the toolkit
  // has its own: an X server whose last client leaves resets itself, and
  // the toolkit's connection would wait for the reset (60 ms under Xvfb).
  void release();

 private:
  bool withinReach_ = false;
  int connection_ = -1;  // the socket that reached the display, or -1
};
