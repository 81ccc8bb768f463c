// FTDI USB UARTs behind the Linux ftdi_sio driver.
//
// Sources: FTDI AN232B-05 "Configuring FT232R, FT2232 and FT232B Baud Rates"
// (section 3, Baud Rate Calculation: baud = 3000000 / (n + x), n a 14-bit
// integer, x an eighth; divisor 0 gives 3 Mbaud and 1 gives 2 Mbaud, nothing
// else between 1 and 2), the FT232R data sheet (section 2, Baud Rates: "baud
// rate divisors with values between 1 and 2 are not possible"), the
// FT8U232AM data sheet (sub-integer divisors 0, 0.125, 0.25, 0.5 only) and
// FTDI AN_120 "Aliasing VCP Baud Rates" (the H series: 12 MHz base, every
// eighth, 12 Mbaud and 8 Mbaud for divisors 1 and 1.5). How the driver rounds
// and which base it picks: drivers/usb/serial/ftdi_sio.c, get_ftdi_divisor
// and ftdi_*_baud_base_to_divisor (nearest eighth; the AM's eighths cut to
// its four; the H series at 12 MHz from 1200 to 12 Mbaud, at 3 MHz below;
// rates above a chip's maximum fall back to 9600, as do the SIO's rates
// outside its table).

#include <algorithm>
#include <array>

#include "platform/rate_families.h"

namespace talmir::platform::rates {
namespace {

constexpr double kEighthsOf3MHz = 24'000'000;    // 3 MHz with the divisor in eighths
constexpr double kEighthsOf12MHz = 96'000'000;   // 12 MHz with the divisor in eighths

// The SIO's rates; the chip's own figure for them is not published.
constexpr std::array<std::uint32_t, 10> kSioRates = {300,   600,   1200,  2400,  4800,
                                                     9600,  19200, 38400, 57600, 115200};

// The divisor the driver asks a 3 MHz chip for, in eighths, rounded to nearest.
std::uint32_t eighthsAt3MHz(std::uint32_t requested) {
  return static_cast<std::uint32_t>((48'000'000ULL + requested) / (2ULL * requested));
}

// The AM keeps 0, 1/8, 1/4 and 1/2 of the eighths: 7/8 rounds up to the next
// whole, 3/8 down to 1/4, 5/8 and 6/8 down to 1/2.
std::uint32_t amEighths(std::uint32_t eighths) {
  if ((eighths & 7) == 7) ++eighths;
  const std::uint32_t part = eighths & 7;
  const std::uint32_t kept = part == 0 ? 0 : part == 1 ? 1 : part < 4 ? 2 : 4;
  return (eighths & ~7U) | kept;
}

// The line rate from a divisor in eighths. The integer part has 14 bits: a
// larger one means a rate below the chip's slowest (the driver's divisor
// then spills into bits the chip reads as something else). Between 1 and 2
// only 1.5 exists (and not on the AM).
MadeRate fromEighths(std::uint32_t eighths, double eighthsClock, bool oneAndAHalf) {
  const std::uint32_t whole = eighths >> 3;
  const std::uint32_t part = eighths & 7;
  if (whole > 0x3FFF) return refused();
  if (whole == 1 && part != 0 && !(part == 4 && oneAndAHalf)) return refused();
  return made(eighthsClock / eighths);
}

}  // namespace

MadeRate ftdi(FtdiModel model, std::uint32_t requested) {
  if (requested == 0) return refused();
  switch (model) {
    case FtdiModel::Sio:
      return std::find(kSioRates.begin(), kSioRates.end(), requested) != kSioRates.end()
                 ? unknown()
                 : refused();
    case FtdiModel::Am:
      if (requested > 3'000'000) return refused();
      return fromEighths(amEighths(eighthsAt3MHz(requested)), kEighthsOf3MHz, false);
    case FtdiModel::Bm:
      if (requested > 3'000'000) return refused();
      return fromEighths(eighthsAt3MHz(requested), kEighthsOf3MHz, true);
    case FtdiModel::H:
      if (requested > 12'000'000) return refused();
      if (requested < 1200) return fromEighths(eighthsAt3MHz(requested), kEighthsOf3MHz, true);
      return fromEighths(
          static_cast<std::uint32_t>((960'000'000ULL + 5ULL * requested) / (10ULL * requested)),
          kEighthsOf12MHz, true);
  }
  return unknown();
}

namespace {

// Every divisor of 14 bits and eighths from 2 up at `eighthsClock`, and the
// two below 2: 1 (the clock itself) and, but on the AM, 1.5.
void eighthsSteps(double eighthsClock, bool everyEighth, double rate, std::size_t perSide,
                  std::vector<RateStep>& out) {
  constexpr std::uint64_t kLargestWhole = 0x3FFF;
  const double clock = eighthsClock / 8;
  out.push_back({clock, 0});
  if (everyEighth) {
    out.push_back({clock / 1.5, 0});
    reciprocalSteps(eighthsClock, 0, 16, kLargestWhole * 8 + 7, rate, perSide, out);
    return;
  }
  for (const double part : {0.0, 0.125, 0.25, 0.5}) reciprocalSteps(clock, part, 2, kLargestWhole, rate, perSide, out);
}

}  // namespace

void ftdiSteps(FtdiModel model, double rate, std::size_t perSide, std::vector<RateStep>& out) {
  switch (model) {
    case FtdiModel::Sio: return;  // its rates are not published
    case FtdiModel::Am: eighthsSteps(kEighthsOf3MHz, false, rate, perSide, out); return;
    case FtdiModel::Bm: eighthsSteps(kEighthsOf3MHz, true, rate, perSide, out); return;
    case FtdiModel::H:
      // 12 MHz from 1200 baud up, 3 MHz below.
      eighthsSteps(kEighthsOf12MHz, true, rate, perSide, out);
      eighthsSteps(kEighthsOf3MHz, true, rate, perSide, out);
      return;
  }
}

}  // namespace talmir::platform::rates
