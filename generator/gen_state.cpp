#include "generator/gen_state.h"

namespace talmir::generator {

std::atomic<std::int32_t> GenMode{gmIdle};
std::atomic<std::uint8_t> Pattern{kDefaultPattern};

void ResetGenState() {
  GenMode = gmIdle;
  Pattern = kDefaultPattern;
}

}  // namespace talmir::generator
