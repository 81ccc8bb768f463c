#pragma once
// The wave a data pattern puts on the line when frames follow each other
// without a gap: a start bit (low), data bits 0 to 7 (bit 0 first) and a
// stop bit (high), ten bit cells over and over.
//
// The wave is clean when it is one pulse repeated at a fixed period: that
// period in bits then divides the ten-bit frame (2 bits: 0x55; 5 bits: one
// to four bits low; 10 bits: one to nine bits low). Every other pattern gives
// pulses of unequal lengths or spacing, "uneven", with the same count of
// pulses per frame as the read-out counts them.
//
// Some chips hold the stop bit longer than a bit-time at high rates (the
// CH34x's 2 us): the frame then lasts nine bit-times and that stop bit, a
// wave of one pulse a frame stays clean at the frame's period, and a period
// of 2 or 5 bits, which runs through the stop bit, no longer repeats.

#include <array>
#include <cstdint>

namespace talmir::solver {

struct WaveShape {
  std::uint8_t pattern = 0;
  int pulses = 0;      // low pulses a frame, as the read-out counts them: 1..5
  int lowBits = 0;     // bit cells a frame the line is low: 1..9
  int periodBits = 0;  // the clean wave's period in bits (2, 5 or 10); 0 when uneven
  double stopBits = 1;  // the stop bit's length in bit-times

  bool clean() const { return periodBits != 0; }
  // The frame's length in bit-times: 10 with a stop bit of one.
  double frameBits() const { return 9 + stopBits; }
  // The clean wave's period in bit-times: periodBits, or the frame's length
  // for one pulse a frame.
  double periodBitTimes() const { return periodBits == 10 ? frameBits() : periodBits; }
  // The share of the time the line is low (the pulses the read-out counts),
  // 0.1 to 0.9: for a clean wave that of each period, else of each frame.
  double duty() const { return lowBits / frameBits(); }
};

WaveShape ShapeOf(std::uint8_t pattern);
// The shape with the stop bit `stopBits` bit-times long (1 or more).
WaveShape WithStopBits(WaveShape shape, double stopBits);

// Every pattern's shape, indexed by the pattern.
const std::array<WaveShape, 256>& AllShapes();

}  // namespace talmir::solver
