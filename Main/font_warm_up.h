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
  // Waits for the reading to end, which it has long done by the time the
  // window is up.
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

 private:
  std::thread reader_;
};
