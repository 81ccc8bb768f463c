#include "platform/device_buffer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/rate_model.h"

namespace talmir::platform {
namespace {

constexpr std::uint32_t kUnknownBuffer = 4096;

// By the family names of rate_model.h. The 16550's FIFO; the FTDI chips'
// transmit buffers (FT8U232AM, FT232B and FT2232C 128 bytes, FT232R 256,
// FT-X 512, FT232H 1 KiB, FT4232H 2 KiB, FT2232H 4 KiB per channel).
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 9> kBuffers = {{
    {"16550 UART", 16},
    {"FTDI FT8U232AM", 128},
    {"FTDI FT232B", 128},
    {"FTDI FT2232C", 128},
    {"FTDI FT232R", 256},
    {"FTDI FT-X", 512},
    {"FTDI FT232H", 1024},
    {"FTDI FT4232H", 2048},
    {"FTDI FT2232H", 4096},
}};

}  // namespace

std::uint32_t transmitBufferBytes(const DeviceIdentity& device) {
  const std::string_view family = familyName(device);
  const auto known = std::find_if(kBuffers.begin(), kBuffers.end(),
                                  [family](const auto& entry) { return entry.first == family; });
  return known != kBuffers.end() ? known->second : kUnknownBuffer;
}

std::chrono::nanoseconds framesLineTime(std::uint32_t frames, double baud) {
  constexpr double kBitsPerFrame = 10;
  if (baud <= 0) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(frames * kBitsPerFrame * 1e9 / baud));
}

}  // namespace talmir::platform
