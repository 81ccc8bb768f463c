#pragma once
// The system's font configuration, read on a thread of its own while the
// application connects to the display. The window's first text needs it, and
// where the toolkit reads it through fontconfig, parsing its XML files is a
// third of the window's start-up work; begun first, that work is done beside
// the connection instead of after it. Where the toolkit has no such step,
// the object does nothing.

#include <thread>

class FontWarmUp {
 public:
  // Begins reading the configuration. Make it before the application.
  FontWarmUp();
  // Waits for the reading to end, which it has about done once the
  // application is made. Call it before anything that may fork: the toolkit
  // starts a session bus (a child process) at the first control's
  // accessibility event, and a child forked while the reader holds an
  // allocator's lock may hang on it before its exec.
  void wait();
  // Waits too, unless wait did.
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

 private:
  std::thread reader_;
};
