#pragma once
// An environment variable as it was, put back when the object goes.

#include <optional>
#include <string>

namespace talmir::testsupport {

class ScopedVariable {
 public:
  explicit ScopedVariable(std::string name);
  // Sets it again, or unsets it, as it was at the start.
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> former_;
};

}  // namespace talmir::testsupport
