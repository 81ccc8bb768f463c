#include "platform/by_id_link.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace talmir::platform {

namespace fs = std::filesystem;

std::string byIdLink(const std::string& path, const std::string& byIdDir) {
  std::error_code ec;
  const fs::path device = fs::canonical(path, ec);
  if (ec) return {};
  std::vector<std::string> links;
  for (const fs::directory_entry& entry : fs::directory_iterator(byIdDir, ec)) {
    std::error_code unresolved;
    if (entry.is_symlink(unresolved) && fs::canonical(entry.path(), unresolved) == device && !unresolved)
      links.push_back(entry.path().string());
  }
  if (links.empty()) return {};
  return *std::min_element(links.begin(), links.end());
}

}  // namespace talmir::platform
