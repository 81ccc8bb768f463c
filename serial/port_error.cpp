#include "serial/port_error.h"

#include <cerrno>

#include "platform/port_api.h"

#include "serial/reason_words.h"

namespace talmir::serial {
namespace {

using platform::Holder;

ReasonFormat chosen = EnglishReason;

const char* HintFor(const platform::PortRefusal& why) {
  switch (why.holder) {
    case Holder::UnreadableLock: return "Remove that file if no program uses the port.";
    case Holder::Changed: return "Try again.";
    case Holder::NotSerial: return nullptr;
    case Holder::LockFile:
    case Holder::Process:
    case Holder::None: break;
  }
  switch (why.error) {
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

std::string SystemText(int error) { return platform::systemErrorText(error); }

std::string HolderText(const platform::PortRefusal& why) {
  switch (why.holder) {
    case Holder::LockFile:
      return "locked by pid " + std::to_string(why.pid) + " (" + why.path.substr(why.path.rfind('/') + 1) + ")";
    case Holder::UnreadableLock: return "held by something Talmir cannot read (" + why.path + ")";
    case Holder::Process:
      return "open in process " + std::to_string(why.pid) + (why.process.empty() ? "" : " (" + why.process + ")");
    case Holder::NotSerial: return why.path + " is not a serial port";
    case Holder::Changed: return why.path + " led to another device while it was opened";
    case Holder::None: break;
  }
  return {};
}

}  // namespace

std::string EnglishReason(const platform::PortRefusal& why) {
  return ComposeReason(why, {SystemText, HolderText, HintFor});
}

std::string ComposeReason(const platform::PortRefusal& why, const ReasonWords& words) {
  if (why.error == 0) return {};
  const bool alone = why.holder == Holder::NotSerial || why.holder == Holder::Changed;
  std::string text = alone ? words.holder(why) : words.system(why.error);
  if (!alone && why.holder != Holder::None) text += ": " + words.holder(why);
  if (const char* hint = words.hint(why)) text += std::string(".\n") + hint;
  return text;
}

void UseReasonFormat(ReasonFormat format) { chosen = format; }

std::string ReasonText(const platform::PortRefusal& why) { return chosen(why); }

std::string PortErrorText(int error) { return EnglishReason(platform::refusalOf(error)); }

}  // namespace talmir::serial
