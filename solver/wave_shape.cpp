#include "solver/wave_shape.h"

#include "line/pulse_count.h"

namespace talmir::solver {

WaveShape ShapeOf(std::uint8_t pattern) {
  WaveShape shape;
  shape.pattern = pattern;
  shape.pulses = line::PulseCount(pattern);
  // The frame's cells: the start bit, the data bits, the stop bit.
  const unsigned cells = (static_cast<unsigned>(pattern) << 1) | 0x200u;
  for (int k = 0; k < 10; ++k) shape.lowBits += ((cells >> k) & 1u) == 0 ? 1 : 0;
  // One pulse a period: the frame repeats itself after 10 / pulses cells.
  if (10 % shape.pulses == 0) {
    const int period = 10 / shape.pulses;
    const unsigned rotated = ((cells >> period) | (cells << (10 - period))) & 0x3FFu;
    if (rotated == cells) shape.periodBits = period;
  }
  return shape;
}

WaveShape WithStopBits(WaveShape shape, double stopBits) {
  shape.stopBits = stopBits;
  // A period shorter than the frame takes in the stop bit once a frame.
  if (stopBits > 1 && shape.periodBits != 10) shape.periodBits = 0;
  return shape;
}

const std::array<WaveShape, 256>& AllShapes() {
  static const std::array<WaveShape, 256> shapes = [] {
    std::array<WaveShape, 256> all{};
    for (unsigned p = 0; p < 256; ++p) all[p] = ShapeOf(static_cast<std::uint8_t>(p));
    return all;
  }();
  return shapes;
}

}  // namespace talmir::solver
