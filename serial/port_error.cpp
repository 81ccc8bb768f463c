#include "serial/port_error.h"

#include <cerrno>

#include "platform/port_api.h"

namespace talmir::serial {
namespace {

const char* HintFor(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "Serial devices belong to the group dialout: add your user to it"
             " (sudo usermod -aG dialout $USER) and log in again.";
    case EBUSY:
      return "Another program has the port open.";
    case ENODEV:
    case ENXIO:
    case EIO:
      return "The device is gone; an adapter may have been unplugged.";
    default:
      return nullptr;
  }
}

}  // namespace

std::string PortErrorText(int error) {
  if (error == 0) return {};
  std::string text = platform::systemErrorText(error);
  if (const char* hint = HintFor(error)) text += std::string(".\n") + hint;
  return text;
}

}  // namespace talmir::serial
