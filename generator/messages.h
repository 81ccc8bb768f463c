#pragma once
// Error texts of generation control beyond the two start failures of
// generation_window.h; shown with kErrorCaption like those.

#include <string_view>

namespace talmir::generator {

// The single frame did not leave the port within kSingleFrameLimit, or the
// port's status could not be read while waiting for it.
inline constexpr std::string_view kPortDoesNotSend = "Port does not send";
// Writes of a series or a stream failed although nothing stopped them: the
// port is gone (an unplugged adapter) or refuses output.
inline constexpr std::string_view kPortWriteFailed = "Port write failed";

}  // namespace talmir::generator
