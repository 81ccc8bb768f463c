#include "Main/display_check.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Each function that connects returns the connected socket, or -1.
int Connect(int family, const sockaddr* address, socklen_t length) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, address, length) == 0) return fd;
  ::close(fd);
  return -1;
}

// `path` starting with '\0' names an abstract socket, whose name is every
// byte of it.
int ConnectUnix(std::string_view path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  return Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size()));
}

// As the X client library does: the abstract socket first, then the file.
int ConnectX(const std::string& path) {
  const int abstract = ConnectUnix(std::string(1, '\0') + path);
  return abstract >= 0 ? abstract : ConnectUnix(path);
}

int ConnectTcp(std::string host, int family, int port) {
  // An IPv6 address in brackets, "[::1]:0".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* candidate = found; candidate != nullptr && fd < 0; candidate = candidate->ai_next) {
    fd = Connect(candidate->ai_family, candidate->ai_addr, candidate->ai_addrlen);
  }
  ::freeaddrinfo(found);
  return fd;
}

bool Digits(std::string_view text) {
  if (text.empty() || text.size() > 6) return false;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0;
}

// "/tmp/launch-x/org.x:0" where the system hands out the socket's path: the
// path itself, or without a ".screen" that follows it.
int ConnectXPath(std::string path) {
  if (!Exists(path)) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || !Digits(path.substr(dot + 1))) return -1;
    path.resize(dot);
    if (!Exists(path)) return -1;
  }
  return ConnectX(path);
}

// [protocol/][host]:display[.screen]: a host (other than "unix") is reached
// over TCP, port 6000 + display; none, over the display's local socket.
int ConnectXDisplay(std::string_view name) {
  if (name.empty()) return -1;
  if (name.front() == '/') {
    if (const int fd = ConnectXPath(std::string(name)); fd >= 0) return fd;
  }
  std::string_view protocol;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    protocol = name.substr(0, slash);
    name.remove_prefix(slash + 1);
  }
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return -1;
  const std::string_view host = name.substr(0, colon);
  std::string_view number = name.substr(colon + 1);
  if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) {
    if (!Digits(number.substr(dot + 1))) return -1;
    number = number.substr(0, dot);
  }
  if (!Digits(number)) return -1;
  // "host::0" is DECnet, which the client library does not speak.
  if (!host.empty() && host.back() == ':') return -1;
  const int display = std::stoi(std::string(number));
  if (protocol != "unix" && !host.empty() && host != "unix") {
    const int family = protocol.empty() || protocol == "tcp" ? AF_UNSPEC
                       : protocol == "inet"                  ? AF_INET
                       : protocol == "inet6"                 ? AF_INET6
                                                             : AF_UNIX;
    return family != AF_UNIX ? ConnectTcp(std::string(host), family, 6000 + display) : -1;
  }
  return protocol.empty() || protocol == "unix" ? ConnectX("/tmp/.X11-unix/X" + std::to_string(display)) : -1;
}

// The compositor's socket: WAYLAND_DISPLAY's path, or its name (wayland-0
// unless given) in XDG_RUNTIME_DIR. The toolkit tries Wayland only when it
// is named or the session is a Wayland one.
int ConnectWayland() {
  std::string_view name = Variable("WAYLAND_DISPLAY");
  if (name.empty()) {
    if (Variable("XDG_SESSION_TYPE") != "wayland") return -1;
    name = "wayland-0";
  }
  if (name.front() == '/') return ConnectUnix(name);
  const std::string_view runtime = Variable("XDG_RUNTIME_DIR");
  return runtime.empty() ? -1 : ConnectUnix(std::string(runtime) + '/' + std::string(name));
}

// The value after the toolkit's option `option` ("-platform", or with two
// dashes), or null.
const char* ToolkitOption(int argc, char* argv[], std::string_view option) {
  for (int i = 1; i + 1 < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.starts_with("--")) argument.remove_prefix(1);
    if (argument == option) return argv[i + 1];
  }
  return nullptr;
}

}  // namespace

DisplayCheck::DisplayCheck(int argc, char* argv[]) {
  if (!Variable("QT_QPA_PLATFORM").empty() || ToolkitOption(argc, argv, "-platform") != nullptr) {
    withinReach_ = true;
    return;
  }
  const char* display = ToolkitOption(argc, argv, "-display");
  connection_ = ConnectXDisplay(display != nullptr ? display : Variable("DISPLAY"));
  if (connection_ < 0) connection_ = ConnectWayland();
  withinReach_ = connection_ >= 0;
}

DisplayCheck::~DisplayCheck() { release(); }

void DisplayCheck::release() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
}
