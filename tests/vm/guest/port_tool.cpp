// In the guest, what busybox has no applet for:
//   port_tool record DEVICE                   prints the driver's serial record
//   port_tool record DEVICE field=value ...   sets those fields of it
//   port_tool flush DEVICE                    discards its output (tcflush TCOFLUSH)
//   port_tool lines DEVICE                    prints the modem lines (TIOCMGET)
// so that a check can tell whether a program left the record as it found
// it, leave it in an unusual state first, and see what a flush sends; an
// FTDI adapter's driver asks the chip for its lines, which marks a moment
// in the trace.
// Fields: flags, custom_divisor, close_delay, closing_wait (numbers, 0x for hex).
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "port_tool: %s: %s\n", what, std::strerror(errno));
  return 1;
}

bool setField(serial_struct& s, const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = arg.substr(0, eq);
  const long value = std::strtol(arg.c_str() + eq + 1, nullptr, 0);
  if (name == "flags") s.flags = static_cast<int>(value);
  else if (name == "custom_divisor") s.custom_divisor = static_cast<int>(value);
  else if (name == "close_delay") s.close_delay = static_cast<unsigned short>(value);
  else if (name == "closing_wait") s.closing_wait = static_cast<unsigned short>(value);
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: port_tool record|flush|lines DEVICE [field=value ...]\n");
    return 2;
  }
  const std::string action = argv[1];
  const int fd = ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(argv[2]);
  if (action == "flush") return ::tcflush(fd, TCOFLUSH) == 0 ? 0 : fail("tcflush");
  if (action == "lines") {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return fail("TIOCMGET");
    std::printf("dtr=%d rts=%d\n", (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0);
    return 0;
  }
  if (action != "record") return 2;
  serial_struct s{};
  if (::ioctl(fd, TIOCGSERIAL, &s) != 0) return fail("TIOCGSERIAL");
  if (argc == 3) {
    std::printf("flags=0x%x custom_divisor=%d close_delay=%u closing_wait=%u baud_base=%d\n", s.flags,
                s.custom_divisor, s.close_delay, s.closing_wait, s.baud_base);
    return 0;
  }
  for (int i = 3; i < argc; ++i) {
    if (!setField(s, argv[i])) {
      std::fprintf(stderr, "port_tool: not a field: %s\n", argv[i]);
      return 2;
    }
  }
  if (::ioctl(fd, TIOCSSERIAL, &s) != 0) return fail("TIOCSSERIAL");
  ::close(fd);
  return 0;
}
