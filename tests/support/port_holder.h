#pragma once
// A device held open and locked by "another program", so the port layer must
// refuse it, as long as the object lives.

#include <string>

namespace talmir::testsupport {

class PortHolder {
 public:
  enum class Kind {
    OtherDescription,  // a second open file description in this process
    ChildProcess,      // a child process that opened it; make it while no
                       // port is open here, as the child inherits descriptors
  };
  // Opens `path` and takes the exclusive lock the port layer takes; throws
  // std::runtime_error when that fails.
  PortHolder(const std::string& path, Kind kind);
  // Lets go of the device (and ends the child).
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  // The kind's name, for the names of test rows.
  static std::string Name(Kind kind) {
    return kind == Kind::OtherDescription ? "OtherDescription" : "ChildProcess";
  }

 private:
  int fd_ = -1;       // OtherDescription
  int pid_ = -1;      // ChildProcess
  int release_ = -1;  // closing this pipe end lets the child go
};

}  // namespace talmir::testsupport
