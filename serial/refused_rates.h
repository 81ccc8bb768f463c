#pragma once
// The rates each port has refused in this session, as SetDivisor and
// SetOwnRate asked for them: what the frequency dialog, which cannot try a
// row before a run, tells the user of its rows.

#include <cstdint>
#include <string>

namespace talmir::serial {

// `divisor` for 115200 / divisor, else 0 and the rate of the chip's own in
// `ownRate`.
void NoteRefusedRate(const std::string& port, std::uint32_t divisor, std::uint32_t ownRate);
bool RateRefused(const std::string& port, std::uint32_t divisor, std::uint32_t ownRate);
// Forgets them all: a fresh session's state.
void ForgetRefusedRates();

}  // namespace talmir::serial
