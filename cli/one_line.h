#pragma once

#include <string>
#include <string_view>

namespace talmir::cli {

// `text` on one line: its line breaks become spaces, for a message a script
// reads line by line.
std::string OneLine(std::string_view text);

}  // namespace talmir::cli
