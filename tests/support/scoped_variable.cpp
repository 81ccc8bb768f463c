#include "tests/support/scoped_variable.h"

#include <cstdlib>

namespace talmir::testsupport {

ScopedVariable::ScopedVariable(std::string name) : name_(std::move(name)) {
  if (const char* value = std::getenv(name_.c_str())) former_ = value;
}

ScopedVariable::~ScopedVariable() {
  if (former_) {
    ::setenv(name_.c_str(), former_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace talmir::testsupport
