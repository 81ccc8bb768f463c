#include "cli/one_line.h"

#include <algorithm>

namespace talmir::cli {

std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

}  // namespace talmir::cli
