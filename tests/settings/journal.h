#pragma once
// One ordered record of what the editors did to the window, the worker and
// the ports, so that a test can check the order across all three.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_ports.h"

namespace talmir::settings::test {

class Journal {
 public:
  explicit Journal(testsupport::FakePorts& ports) : ports_(ports) {}

  // Appends `event` after every port call made so far.
  void note(std::string event);
  // Everything so far, port calls included ("purge COM3 4").
  std::vector<std::string> entries();
  // The entries that begin with one of `prefixes`, in order.
  std::vector<std::string> only(std::initializer_list<std::string_view> prefixes);
  // How many entries begin with `prefix`.
  int count(std::string_view prefix);
  void clear();

 private:
  void pullPortCalls();

  testsupport::FakePorts& ports_;
  std::size_t portCallsSeen_ = 0;
  std::vector<std::string> entries_;
};

}  // namespace talmir::settings::test
