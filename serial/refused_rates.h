#pragma once
// The rates each port has refused in this session, as SetRate asked for
// them: what the frequency dialog, which cannot try a row before a run,
// tells the user of its rows, and what send --freq tries no more.

#include <string>

#include "platform/port_rate.h"

namespace talmir::serial {

void NoteRefusedRate(const std::string& port, const platform::PortRate& rate);
bool RateRefused(const std::string& port, const platform::PortRate& rate);
// Forgets them all: a fresh session's state.
void ForgetRefusedRates();

}  // namespace talmir::serial
