// Silicon Labs CP210x USB UARTs behind the Linux cp210x driver.
//
// Sources: Silicon Labs AN205 "CP210x Baud Rate Support" (Table 1: the range
// of requested rates each of the CP2101/2/3's UART rates serves; above
// 1053257 undefined), the CP2104 and CP2102N data sheets ("Baud Rate
// Generation", Equations 1 and 2: divider = 48 MHz / (2 * prescale *
// requested) rounded to nearest, actual = 48 MHz / (2 * prescale * divider),
// prescale 4 at 365 baud and below, else 1). The CP2101/2/3 make a table rate
// as 24 MHz / (prescale * count), the count a 16-bit reload (the formula
// cp210x-program and AN205's aliasing section work with); the count taken
// here is the nearest one. The driver (drivers/usb/serial/cp210x.c,
// cp210x_change_speed, cp210x_init_max_speed, cp210x_get_an205_rate,
// cp210x_get_actual_rate) clamps requests to 300 .. the part's maximum,
// asks the older parts (and the CP2108) for the AN205 table rate below
// 1 Mbaud, and reports the rate it set back in termios.

#include <array>

#include "platform/rate_families.h"

namespace talmir::platform::rates {
namespace {

struct An205Row {
  std::uint32_t rate;
  std::uint32_t highestRequest;
};

// AN205 Table 1, from the slowest rate up; requests from one row's highest
// + 1 up to the next row's highest get the next row's rate.
constexpr std::array<An205Row, 29> kAn205 = {{
    {300, 300},         {600, 600},         {1200, 1200},       {1800, 1800},
    {2400, 2400},       {4000, 4000},       {4800, 4803},       {7200, 7207},
    {9600, 9612},       {14400, 14428},     {16000, 16062},     {19200, 19250},
    {28800, 28912},     {38400, 38601},     {51200, 51558},     {56000, 56280},
    {57600, 58053},     {64000, 64111},     {76800, 77608},     {115200, 117028},
    {128000, 129347},   {153600, 156868},   {230400, 237832},   {250000, 254234},
    {256000, 273066},   {460800, 491520},   {500000, 567138},   {576000, 670254},
    {921600, 1053257},
}};

std::uint32_t an205Rate(std::uint32_t requested) {
  for (const auto& row : kAn205) {
    if (requested <= row.highestRequest) return row.rate;
  }
  return kAn205.back().rate;
}

// A CP2101/2/3 UART rate from the 24 MHz clock and the nearest 16-bit count.
double from24MHz(std::uint32_t rate) {
  const std::uint32_t prescale = 24'000'000 / rate > 0xFFFF ? 4 : 1;
  const std::uint32_t tick = 24'000'000 / prescale;
  const std::uint32_t count = (tick + rate / 2) / rate;
  return static_cast<double>(tick) / count;
}

// The later parts' 48 MHz divider.
double from48MHz(std::uint32_t requested) {
  const std::uint64_t prescale = requested <= 365 ? 4 : 1;
  const std::uint64_t step = 2 * prescale * requested;
  const std::uint64_t divider = (48'000'000ULL + step / 2) / step;
  return 48'000'000.0 / static_cast<double>(2 * prescale * divider);
}

std::uint32_t highestRate(Cp210xModel model) {
  switch (model) {
    case Cp210xModel::Cp2101: return 921'600;
    case Cp210xModel::Cp2102: return 1'000'000;
    case Cp210xModel::Cp2104: return 2'000'000;
    case Cp210xModel::Cp2102N: return 3'000'000;
    case Cp210xModel::Cp2108: return 2'000'000;
  }
  return 0;
}

}  // namespace

MadeRate cp210x(Cp210xModel model, std::uint32_t requested) {
  if (requested < 300 || requested > highestRate(model)) return refused();
  switch (model) {
    case Cp210xModel::Cp2101:
    case Cp210xModel::Cp2102:
      return made(from24MHz(an205Rate(requested)));
    case Cp210xModel::Cp2104:
    case Cp210xModel::Cp2102N:
      return made(from48MHz(requested));
    case Cp210xModel::Cp2108:
      return made(from48MHz(requested < 1'000'000 ? an205Rate(requested) : requested));
  }
  return unknown();
}

}  // namespace talmir::platform::rates

namespace talmir::platform::rates {

// The table's rows as the part makes each (asked for the row's own rate),
// and the 48 MHz divider's quotients at either prescale.
void cp210xSteps(Cp210xModel model, double rate, std::size_t perSide, std::vector<RateStep>& out) {
  const bool table = model == Cp210xModel::Cp2101 || model == Cp210xModel::Cp2102 || model == Cp210xModel::Cp2108;
  if (table) {
    for (const An205Row& row : kAn205) {
      const MadeRate made = cp210x(model, row.rate);
      if (made.kind == MadeRate::Kind::Made) out.push_back({made.baud, row.rate});
    }
  }
  if (model == Cp210xModel::Cp2101 || model == Cp210xModel::Cp2102) return;
  // 48 MHz / (2 x prescale x divider), from 300 baud up; on the CP2108 from
  // 1 Mbaud up only, at prescale 1.
  if (model == Cp210xModel::Cp2108) {
    reciprocalSteps(24'000'000, 0, 1, 24, rate, perSide, out);
    return;
  }
  reciprocalSteps(24'000'000, 0, 1, 24'000'000 / 300, rate, perSide, out);
  reciprocalSteps(6'000'000, 0, 1, 6'000'000 / 300, rate, perSide, out);
}

}  // namespace talmir::platform::rates
