#pragma once
// Standard output's writes, watched: one that the system refuses (a closed
// descriptor, a full disk) is kept with its reason, however the command went
// on after it, so that the program can end with it. Commands flush their
// own output, and a later flush would find nothing left to fail on.

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace talmir::cli {

class OutputWatch final : public std::streambuf {
 public:
  // Stands between `stream` and its buffer until destroyed.
  explicit OutputWatch(std::ostream& stream);
  ~OutputWatch() override;
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  // Flushes the stream; nothing when all that was written got through, else
  // the system's reason for the first write that did not ("No space left on
  // device"), empty where it gave none.
  std::optional<std::string> Failure();

 private:
  int overflow(int c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;
  // Keeps errno as the reason when `written` is false and nothing failed before.
  void Note(bool written);

  std::ostream& stream_;
  std::streambuf* const buffer_;
  bool failed_ = false;
  int reason_ = 0;
};

}  // namespace talmir::cli
