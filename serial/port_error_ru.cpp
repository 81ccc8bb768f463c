// The reasons of port_error.h in Russian: the system's own messages follow
// the locale's catalogues, which a machine may lack, so the errnos a port
// gives are written here.
#include <cerrno>
#include <string>

#include "serial/port_error.h"
#include "serial/reason_words.h"

namespace talmir::serial {
namespace {

using platform::Holder;

std::string SystemText(int error) {
  switch (error) {
    case ENOENT: return "Нет такого файла или каталога";
    case EACCES: return "Отказано в доступе";
    case EPERM: return "Операция не позволена";
    case EBUSY: return "Устройство или ресурс занято";
    case ENOTTY: return "Не терминал";
    case ENODEV: return "Нет такого устройства";
    case ENXIO: return "Нет такого устройства или адреса";
    case EIO: return "Ошибка ввода-вывода";
    case ELOOP: return "Слишком много уровней символьных ссылок";
    case ENOTDIR: return "Не каталог";
    case EAGAIN: return "Ресурс временно недоступен";
    case EINVAL: return "Недопустимый аргумент";
    case ENOMEM: return "Недостаточно памяти";
    case EMFILE: return "Слишком много открытых файлов";
    default: return "Системная ошибка " + std::to_string(error);
  }
}

const char* HintFor(const platform::PortRefusal& why) {
  switch (why.holder) {
    case Holder::UnreadableLock: return "Удалите этот файл, если порт не занят ни одной программой.";
    case Holder::Changed: return "Попробуйте ещё раз.";
    case Holder::NotSerial: return nullptr;
    case Holder::LockFile:
    case Holder::Process:
    case Holder::None: break;
  }
  switch (why.error) {
    case EACCES:
    case EPERM:
      return "Последовательные порты принадлежат группе dialout: добавьте в неё своего пользователя"
             " (sudo usermod -aG dialout $USER) и войдите в систему заново.";
    case EBUSY:
      return "Порт открыт другой программой.";
    case ENODEV:
    case ENXIO:
    case EIO:
      return "Устройство пропало: возможно, адаптер отключён.";
    default:
      return nullptr;
  }
}

std::string HolderText(const platform::PortRefusal& why) {
  switch (why.holder) {
    case Holder::LockFile:
      return "заблокирован процессом " + std::to_string(why.pid) + " (" + why.path.substr(why.path.rfind('/') + 1) +
             ")";
    case Holder::UnreadableLock: return "занят тем, что Talmir не может прочесть (" + why.path + ")";
    case Holder::Process:
      return "открыт в процессе " + std::to_string(why.pid) + (why.process.empty() ? "" : " (" + why.process + ")");
    case Holder::NotSerial: return why.path + " не последовательный порт";
    case Holder::Changed: return why.path + " привёл к другому устройству, пока порт открывался";
    case Holder::None: break;
  }
  return {};
}

}  // namespace

std::string RussianReason(const platform::PortRefusal& why) {
  return ComposeReason(why, {SystemText, HolderText, HintFor});
}

}  // namespace talmir::serial
