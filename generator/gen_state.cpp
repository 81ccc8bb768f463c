#include "generator/gen_state.h"

namespace talmir::generator {

std::atomic<std::int32_t> GenMode{gmIdle};
std::atomic<std::uint8_t> Pattern{kDefaultPattern};
std::atomic<std::uint32_t> OwnRate{0};

void ResetGenState() {
  GenMode = gmIdle;
  Pattern = kDefaultPattern;
  OwnRate = 0;
}

}  // namespace talmir::generator
