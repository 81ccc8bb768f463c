// Linked into every test program: the worker rule is checked there, so a
// breach ends the test with the place named.

#include "platform/worker_rule.h"

namespace {

[[maybe_unused]] const bool checked = [] {
  talmir::platform::checkWorkerRule(true);
  return true;
}();

}  // namespace
