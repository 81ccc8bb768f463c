// Silicon Labs CP210x USB UARTs behind the Linux cp210x driver.
//
// What the driver hands the chip (drivers/usb/serial/cp210x.c,
// cp210x_change_speed, cp210x_init_max_speed): the request clamped to
// 300 .. the part's maximum, then on the CP2104 and CP2102N the integer
// cp210x_get_actual_rate works out (divider = 48 MHz / (2 * prescale * rate)
// rounded to nearest, prescale 4 at 365 baud and below, else 1; the rate
// 48 MHz / (2 * prescale * divider) rounded down), on the others the AN205
// table rate below 1 Mbaud (cp210x_get_an205_rate) and the request itself
// from there. It reports what it handed over back in termios.
//
// What the chip makes of it:
// - CP2102/CP2103: Silicon Labs AN205 "CP210x Baud Rate Support". Table 1
//   maps each range of requests to one of the chip's UART rates; section 3
//   (Baud Rate Aliasing) gives the chip's baud-rate table behind it, a
//   reload value and a prescaler a row, the line carrying 24 MHz /
//   (prescaler * (65536 - reload)). The reloads below are the factory
//   table as read out of a CP2102 (cp210x-program, testdata/cp2102-orig.ini);
//   the CP2103 is taken to carry the same table. A row's count is the reload
//   the chip loads, not the count nearest the nominal rate: the 76800 row's
//   312 makes 76923.08 baud where the nearest count, 313, would make
//   76677.3.
// - CP2104 and CP2102N: their data sheets, "Baud Rate Generation",
//   Equations 1 and 2 (the same divider and rate as above, not rounded
//   down), applied to the integer the driver hands over: asked for 303 the
//   driver hands 302, and the chip makes 301.993.
// - CP2101 and CP2108: no published rule says how they divide their clock
//   for the rate handed over (the driver's own note calls the CP2108's
//   published equations doubtful), so that rate is nominal.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/rate_families.h"

namespace talmir::platform::rates {
namespace {

struct An205Row {
  std::uint32_t rate;
  std::uint32_t highestRequest;  // AN205 Table 1
  std::uint16_t reload;          // the factory baud-rate table
  std::uint8_t prescale;
};

// AN205 Table 1, from the slowest rate up; requests from one row's highest
// + 1 up to the next row's highest get the next row's rate.
constexpr std::array<An205Row, 29> kAn205 = {{
    {300, 300, 0xB1E0, 4},          {600, 600, 0x63C0, 1},          {1200, 1200, 0xB1E0, 1},
    {1800, 1800, 0xCBEB, 1},        {2400, 2400, 0xD8F0, 1},        {4000, 4000, 0xE890, 1},
    {4800, 4803, 0xEC78, 1},        {7200, 7207, 0xF2FB, 1},        {9600, 9612, 0xF63C, 1},
    {14400, 14428, 0xF97D, 1},      {16000, 16062, 0xFA24, 1},      {19200, 19250, 0xFB1E, 1},
    {28800, 28912, 0xFCBF, 1},      {38400, 38601, 0xFD8F, 1},      {51200, 51558, 0xFE2B, 1},
    {56000, 56280, 0xFE53, 1},      {57600, 58053, 0xFE5F, 1},      {64000, 64111, 0xFE89, 1},
    {76800, 77608, 0xFEC8, 1},      {115200, 117028, 0xFF30, 1},    {128000, 129347, 0xFF44, 1},
    {153600, 156868, 0xFF64, 1},    {230400, 237832, 0xFF98, 1},    {250000, 254234, 0xFFA0, 1},
    {256000, 273066, 0xFFA2, 1},    {460800, 491520, 0xFFCC, 1},    {500000, 567138, 0xFFD0, 1},
    {576000, 670254, 0xFFD6, 1},    {921600, 1053257, 0xFFE6, 1},
}};

const An205Row& an205Row(std::uint32_t requested) {
  for (const auto& row : kAn205) {
    if (requested <= row.highestRequest) return row;
  }
  return kAn205.back();
}

// What a CP2102/CP2103 row puts on the line.
double fromReload(const An205Row& row) {
  return 24'000'000.0 / (row.prescale * (65536.0 - row.reload));
}

// The CP2104/CP2102N data sheets' Equations 1 and 2.
double from48MHz(std::uint32_t rate) {
  const std::uint64_t prescale = rate <= 365 ? 4 : 1;
  const std::uint64_t step = 2 * prescale * rate;
  const std::uint64_t divider = (48'000'000ULL + step / 2) / step;
  return 48'000'000.0 / static_cast<double>(2 * prescale * divider);
}

// cp210x_get_actual_rate: the same equations in integers, rounded down.
std::uint32_t handedRate(std::uint32_t requested) {
  const std::uint32_t prescale = requested <= 365 ? 4 : 1;
  const std::uint32_t step = 2 * prescale * requested;
  const std::uint32_t divider = (48'000'000 + step / 2) / step;
  return 48'000'000 / (2 * prescale * divider);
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
      return nominal(an205Row(requested).rate);
    case Cp210xModel::Cp2102:
      return made(fromReload(an205Row(requested)));
    case Cp210xModel::Cp2104:
    case Cp210xModel::Cp2102N:
      return made(from48MHz(handedRate(requested)));
    case Cp210xModel::Cp2108:
      return nominal(requested < 1'000'000 ? an205Row(requested).rate : requested);
  }
  return unknown();
}

// The table's rows as the part makes each (asked for the row's own rate),
// the 48 MHz divider's quotients at either prescale, and the CP2108's
// integers from 1 Mbaud up.
void cp210xSteps(Cp210xModel model, double rate, std::size_t perSide, std::vector<RateStep>& out) {
  const bool table = model == Cp210xModel::Cp2101 || model == Cp210xModel::Cp2102 || model == Cp210xModel::Cp2108;
  if (table) {
    for (const An205Row& row : kAn205) {
      const MadeRate made = cp210x(model, row.rate);
      if (made.kind == MadeRate::Kind::Made) out.push_back({made.baud, row.rate});
    }
  }
  if (model == Cp210xModel::Cp2101 || model == Cp210xModel::Cp2102) return;
  // The CP2108 from 1 Mbaud up: the request itself, nominal, so each
  // integer is a rate of its own.
  if (model == Cp210xModel::Cp2108) {
    const double lowest = 1'000'000, highest = highestRate(model);
    const double split = std::clamp(std::ceil(rate), lowest, highest + 1);  // the first at or above `rate`
    const double reach = static_cast<double>(perSide);
    for (double r = std::max(lowest, split - reach); r < std::min(highest + 1, split + reach); ++r)
      out.push_back({r, static_cast<std::uint32_t>(r)});
    return;
  }
  reciprocalSteps(24'000'000, 0, 1, 24'000'000 / 300, rate, perSide, out);
  reciprocalSteps(6'000'000, 0, 1, 6'000'000 / 300, rate, perSide, out);
}

}  // namespace talmir::platform::rates
