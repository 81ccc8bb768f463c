#pragma once
// The kernel's small text files (sysfs attributes, /proc entries), read with
// plain system calls. The standard streams would read them as well, but the
// first stream a process makes builds the library's locale, which costs the
// program's start-up more than all of its reading does.

#include <string>
#include <string_view>
#include <vector>

namespace talmir::platform {

// The whole text of `path`; empty when it cannot be opened or read. Files
// that report no size, as those of /proc do, are read to their end.
std::string readTextFile(const std::string& path);

// `text` up to its first line end, without it.
std::string_view firstLineOf(std::string_view text);

// The lines of `text`, without their ends; a last line without an end
// counts, an empty text has none.
std::vector<std::string_view> linesOf(std::string_view text);

// The words of `line`: the runs of characters between blanks (spaces, tabs,
// line ends).
std::vector<std::string_view> wordsOf(std::string_view line);

}  // namespace talmir::platform
