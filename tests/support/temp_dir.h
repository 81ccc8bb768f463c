#pragma once
// A fresh folder for one test, removed with everything in it at the end,
// even where the test took its permissions away.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace talmir::testsupport {

class TempDir {
 public:
  // Under the system's temporary folder, named "talmir-<purpose>-XXXXXX".
  explicit TempDir(const std::string& purpose)
      : path_((std::filesystem::temp_directory_path() / ("talmir-" + purpose + "-XXXXXX")).string()) {
    if (::mkdtemp(path_.data()) == nullptr) throw std::runtime_error("mkdtemp");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace talmir::testsupport
