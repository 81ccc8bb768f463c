#pragma once
// Other programs keeping every core busy at normal priority, for as long as
// the object lives.

#include <vector>

namespace talmir::bench {

class BusyLoad {
 public:
  // `processes` children, each spinning on its own.
  explicit BusyLoad(int processes);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::vector<int> children_;
};

}  // namespace talmir::bench
