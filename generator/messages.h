#pragma once
// The texts of the error boxes, all shown under kErrorCaption.

#include <string_view>

namespace talmir::generator {

inline constexpr std::string_view kErrorCaption = "Ошибка";
// The start's port could not be opened, or the port change's new one.
inline constexpr std::string_view kCantOpenPort = "Can`t open port";
// The port refused 115200 / divisor.
inline constexpr std::string_view kBadBaudRate = "Bad baud rate";
// The single frame did not leave the port within kSingleFrameLimit, or the
// port's status could not be read while waiting for it.
inline constexpr std::string_view kPortDoesNotSend = "Port does not send";
// Writes of a series or a stream failed although nothing stopped them: the
// port is gone (an unplugged adapter) or refuses output.
inline constexpr std::string_view kPortWriteFailed = "Port write failed";

}  // namespace talmir::generator
