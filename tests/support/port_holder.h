#pragma once
// A device held open by "another program", so the port layer must refuse
// it, as long as the object lives.

#include <string>

namespace talmir::testsupport {

class PortHolder {
 public:
  enum class Kind {
    OtherDescription,      // a second open file description in this process, with the flock
    ExclusiveDescription,  // one in this process with TIOCEXCL set, no flock
    ChildProcess,          // a child process that opened it and took the flock
    PlainChild,            // a child process that merely opened it, as `cat` would
  };
  // Opens `path` as `kind` says; throws std::runtime_error when that fails.
  // A child keeps no other descriptor of this process, so it holds nothing
  // but `path`.
  PortHolder(const std::string& path, Kind kind);
  // Lets go of the device (and ends the child).
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  // The process that holds the device: the child, or this process itself.
  int pid() const;
  // The kind's name, for the names of test rows.
  static std::string Name(Kind kind);

 private:
  Kind kind_;
  int fd_ = -1;       // the descriptions in this process
  int pid_ = -1;      // the children
  int release_ = -1;  // closing this pipe end lets the child go
};

}  // namespace talmir::testsupport
