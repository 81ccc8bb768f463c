#include "cli/output_watch.h"

#include <cerrno>
#include <cstring>

namespace talmir::cli {

OutputWatch::OutputWatch(std::ostream& stream) : stream_(stream), buffer_(stream.rdbuf(this)) {}

OutputWatch::~OutputWatch() { stream_.rdbuf(buffer_); }

std::optional<std::string> OutputWatch::Failure() {
  stream_.flush();
  if (!failed_) return std::nullopt;
  return reason_ != 0 ? std::string(std::strerror(reason_)) : std::string();
}

int OutputWatch::overflow(int c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  errno = 0;
  const int put = buffer_->sputc(traits_type::to_char_type(c));
  Note(!traits_type::eq_int_type(put, traits_type::eof()));
  return put;
}

std::streamsize OutputWatch::xsputn(const char* text, std::streamsize size) {
  errno = 0;
  const std::streamsize put = buffer_->sputn(text, size);
  Note(put == size);
  return put;
}

int OutputWatch::sync() {
  errno = 0;
  const int synced = buffer_->pubsync();
  Note(synced == 0);
  return synced;
}

void OutputWatch::Note(bool written) {
  if (written || failed_) return;
  failed_ = true;
  reason_ = errno;
}

}  // namespace talmir::cli
