#pragma once
// The per-family rate models behind rate_model.h, each given the variant it
// models; rate_model.cpp tells the variant from a device's identity.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rate_model.h"

namespace talmir::platform::rates {

inline MadeRate made(double baud) { return {MadeRate::Kind::Made, baud}; }
// A rate the chip takes but whose making no published rule tells: `baud` is
// the rate the driver hands it.
inline MadeRate nominal(double baud) {
  MadeRate rate = made(baud);
  rate.nominal = true;
  return rate;
}
inline MadeRate refused() { return {MadeRate::Kind::Refused, 0}; }
inline MadeRate unknown() { return {}; }

// Each family's steps: the rates its divisors can make, for a search to ask
// the model about those near a rate and no others (rateSteps). Each appends
// to `out`, for every divisor structure it has, the `perSide` rates of it
// nearest below `rate` and the `perSide` nearest at or above it, or all of
// a short table; the rates a structure makes that the driver never picks
// may be among them, every rate the family's rule makes must be.

// clock / (n + offset) for the integers n from `lowest` to `highest`: the
// rates of one divisor.
void reciprocalSteps(double clock, double offset, std::uint64_t lowest, std::uint64_t highest, double rate,
                     std::size_t perSide, std::vector<RateStep>& out);

// 8250/16550 behind the Linux serial8250 driver, clocked at `uartClock`.
MadeRate uart8250(std::uint32_t uartClock, std::uint32_t requested);
MadeRate uart8250Latch(std::uint32_t uartClock, std::uint16_t latch);
void uart8250Steps(std::uint32_t uartClock, double rate, std::size_t perSide, std::vector<RateStep>& out);
// The latch the driver loads for `requested`: 0 for a rate it does not take
// (or whose divisor's low 16 bits are 0).
std::uint16_t uart8250Divisor(std::uint32_t uartClock, std::uint32_t requested);

enum class FtdiModel : std::uint8_t {
  Sio,  // FT8U100AX: a fixed set of rates
  Am,   // FT8U232AM: 3 MHz, sub-integer divisors 0, 1/8, 1/4, 1/2
  Bm,   // FT232B, FT2232C/D, FT232R, FT-X: 3 MHz, every eighth
  H,    // FT2232H, FT4232H, FT232H and their HP/HA kin: 12 MHz from 1200 baud up
};
MadeRate ftdi(FtdiModel, std::uint32_t requested);
void ftdiSteps(FtdiModel, double rate, std::size_t perSide, std::vector<RateStep>& out);

enum class Cp210xModel : std::uint8_t {
  Cp2101,   // asked for AN205 table rates up to 921600; its reloads are not published: nominal
  Cp2102,   // CP2102/CP2103: the AN205 table's reloads, up to 1 Mbaud
  Cp2104,   // 48 MHz divider on the driver's integer rate, up to 2 Mbaud
  Cp2102N,  // as the CP2104, up to 3 Mbaud
  Cp2108,   // asked for AN205 table rates below 1 Mbaud, up to 2 Mbaud; its divider is not published: nominal
};
MadeRate cp210x(Cp210xModel, std::uint32_t requested);
void cp210xSteps(Cp210xModel, double rate, std::size_t perSide, std::vector<RateStep>& out);

// CH340/CH341; `limitedPrescaler` for the devices whose driver finds them
// unable to run the faster base clock with a prescaler (it probes for it at
// attach and shows the result nowhere in sysfs). Every rate made carries the
// chip's least stop-bit time.
MadeRate ch34x(bool limitedPrescaler, std::uint32_t requested);
// The steps of both kinds of chip.
void ch34xSteps(double rate, std::size_t perSide, std::vector<RateStep>& out);

enum class Pl2303Model : std::uint8_t {
  Legacy,  // PL2303H: its table of rates
  Hx,      // PL2303HX: 12 MHz * 32 / (mantissa * 4^exponent), up to 6 Mbaud
  Hxd,     // PL2303HXD and kin: as HX, up to 12 Mbaud
  Ta,      // PL2303TA: 12 MHz * 32 / (mantissa * 2^exponent), up to 6 Mbaud
  Tb,      // PL2303TB: as TA, up to 12 Mbaud
  G,       // PL2303G series: takes the rate itself; how it divides is not published
};
MadeRate pl2303(Pl2303Model, std::uint32_t requested);
void pl2303Steps(Pl2303Model, double rate, std::size_t perSide, std::vector<RateStep>& out);

}  // namespace talmir::platform::rates
