// Prolific PL2303 USB UARTs behind the Linux pl2303 driver.
//
// Sources: the PL2303 data sheets' lists of supported rates (75 .. 6 Mbaud,
// the table below), which the driver hands the chip as they are
// (pl2303_encode_baud_rate, through pl2303_encode_baud_rate_direct); how the
// chip divides its clock for them is not published, so they are nominal;
// the divisor encodings the Linux driver
// documents (drivers/usb/serial/pl2303.c, pl2303_encode_baud_rate_divisor:
// 12 MHz * 32 / (mantissa * 4^exponent), 9-bit mantissa, exponent up to 7;
// pl2303_encode_baud_rate_divisor_alt for the TA and TB: 12 MHz * 32 /
// (mantissa * 2^exponent), 11-bit mantissa, exponent up to 15), which it uses
// for rates off the table, and its per-type maximum (pl2303_type_data),
// to which it clamps. The PL2303G series takes any rate itself (Prolific's
// driver notes: 1 .. 12 Mbaud) and does not say what it makes. Whether the
// legacy PL2303H honours the divisor encoding is not published either.

#include <algorithm>
#include <array>

#include "platform/rate_families.h"

namespace talmir::platform::rates {
namespace {

constexpr std::array<std::uint32_t, 25> kListedRates = {
    75,     150,    300,    600,    1200,   1800,    2400,    3600,    4800,
    7200,   9600,   14400,  19200,  28800,  38400,   57600,   115200,  230400,
    460800, 614400, 921600, 1228800, 2457600, 3000000, 6000000};

constexpr std::uint64_t kBaseline = 12'000'000ULL * 32;

std::uint32_t highestRate(Pl2303Model model) {
  switch (model) {
    case Pl2303Model::Legacy: return 1'228'800;
    case Pl2303Model::Hx: return 6'000'000;
    case Pl2303Model::Ta: return 6'000'000;
    case Pl2303Model::Hxd:
    case Pl2303Model::Tb:
    case Pl2303Model::G: return 12'000'000;
  }
  return 0;
}

// baseline / (mantissa * radix^exponent), the mantissa below `mantissaLimit`
// and the exponent at most `maxExponent`; a rate too slow for them is one the
// chip cannot make (the driver then trims the mantissa to another rate).
MadeRate fromMantissa(std::uint32_t requested, std::uint64_t mantissaLimit, unsigned radixBits,
                      unsigned maxExponent) {
  std::uint64_t mantissa = std::max<std::uint64_t>(kBaseline / requested, 1);
  unsigned exponent = 0;
  while (mantissa >= mantissaLimit) {
    if (exponent == maxExponent) return refused();
    mantissa >>= radixBits;
    ++exponent;
  }
  return made(static_cast<double>(kBaseline) /
              static_cast<double>(mantissa << (radixBits * exponent)));
}

}  // namespace

MadeRate pl2303(Pl2303Model model, std::uint32_t requested) {
  if (requested == 0 || requested > highestRate(model)) return refused();
  if (model == Pl2303Model::G) return unknown();
  if (std::find(kListedRates.begin(), kListedRates.end(), requested) != kListedRates.end()) {
    return nominal(requested);
  }
  switch (model) {
    case Pl2303Model::Hx:
    case Pl2303Model::Hxd:
      return fromMantissa(requested, 512, 2, 7);
    case Pl2303Model::Ta:
    case Pl2303Model::Tb:
      return fromMantissa(requested, 2048, 1, 15);
    case Pl2303Model::Legacy:
    case Pl2303Model::G:
      break;
  }
  return unknown();
}

// The listed rates, and baseline / (mantissa x radix^exponent) for every
// mantissa and exponent of the divisor encoding.
void pl2303Steps(Pl2303Model model, double rate, std::size_t perSide, std::vector<RateStep>& out) {
  if (model == Pl2303Model::G) return;  // it does not say what it makes
  for (const std::uint32_t listed : kListedRates) {
    if (listed <= highestRate(model)) out.push_back({static_cast<double>(listed), listed});
  }
  const auto encoding = [&](std::uint64_t mantissaLimit, unsigned radixBits, unsigned maxExponent) {
    for (unsigned exponent = 0; exponent <= maxExponent; ++exponent) {
      const double clock = static_cast<double>(kBaseline) / static_cast<double>(std::uint64_t{1} << (radixBits * exponent));
      reciprocalSteps(clock, 0, 1, mantissaLimit - 1, rate, perSide, out);
    }
  };
  switch (model) {
    case Pl2303Model::Hx:
    case Pl2303Model::Hxd: encoding(512, 2, 7); return;
    case Pl2303Model::Ta:
    case Pl2303Model::Tb: encoding(2048, 1, 15); return;
    case Pl2303Model::Legacy:
    case Pl2303Model::G: return;
  }
}

}  // namespace talmir::platform::rates
