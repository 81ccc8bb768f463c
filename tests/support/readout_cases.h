#pragma once
// The timing read-out's cases, as the window shows them: the settings' own
// test and the command line's test read the same table.

namespace talmir::testsupport {

struct ReadoutCase {
  const char* name;
  int divisor;
  int pulses;
  const char* separator;
  const char* text;
};

inline constexpr ReadoutCase kReadoutCases[] = {
    {"StartUp", 1, 5, ".", "57600.000 Гц / 0.087 мс"},
    {"StartUpComma", 1, 5, ",", "57600,000 Гц / 0,087 мс"},
    {"Divisor12", 12, 5, ".", "4800.000 Гц / 1.042 мс"},
    {"Divisor7", 7, 5, ".", "8228.571 Гц / 0.608 мс"},
    {"Divisor1000Pulses2", 1000, 2, ".", "23.040 Гц / 86.806 мс"},
    {"Divisor65535Pulses1", 65535, 1, ".", "0.176 Гц / 5688.802 мс"},
    {"PeriodHalfDivisor18", 18, 1, ".", "640.000 Гц / 1.563 мс"},
    {"FrequencyHalfDivisor4096", 4096, 1, ".", "2.813 Гц / 355.556 мс"},
    {"Toggled54AtDivisor1", 1, 4, ".", "46080.000 Гц / 0.087 мс"},
    {"LongSeparator", 2, 1, "::", "5760::000 Гц / 0::174 мс"},
};

}  // namespace talmir::testsupport
