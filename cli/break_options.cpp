#include "cli/break_options.h"

#include <CLI/CLI.hpp>
#include <charconv>

namespace talmir::cli {
namespace {

using std::chrono::nanoseconds;

struct Unit {
  std::string_view suffix;
  double nanosecondsEach;
};

// "us" before "s", so that a time in microseconds is not read as seconds.
constexpr Unit kUnits[] = {{"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};

// Digits with one '.' or ',' at most, a digit on each side of it.
bool PlainDecimal(std::string_view text) {
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::size_t point = text.find_first_of(".,");
  return digits(text.substr(0, point)) && (point == std::string_view::npos || digits(text.substr(point + 1)));
}

}  // namespace

Read<nanoseconds> ReadBreakTime(std::string_view text) {
  std::string_view number = text;
  double scale = kUnits[1].nanosecondsEach;
  for (const Unit& unit : kUnits) {
    if (number.ends_with(unit.suffix)) {
      number.remove_suffix(unit.suffix.size());
      scale = unit.nanosecondsEach;
      break;
    }
  }
  std::string digits(number);
  if (const std::size_t comma = digits.find(','); comma != std::string::npos) digits[comma] = '.';
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed);
  const double length = value * scale;
  const bool read = PlainDecimal(number) && error == std::errc() && end == digits.data() + digits.size();
  if (!read || !(length >= 1) || length > static_cast<double>(nanoseconds(kLongestBreak).count()))
    return Read<nanoseconds>::Wrong(std::string(text) +
                                    " is no time above 0 and at most an hour (800us, 5, 2,5ms, 1.5s; bare: ms)");
  return Read<nanoseconds>::Ok(nanoseconds(static_cast<std::int64_t>(length + 0.5)));
}

CLI::Option* BreakTexts::Add(CLI::App& modes, CLI::App& send, CLI::Option* series) {
  const auto check = CLI::Validator([](std::string& text) { return ReadBreakTime(text).wrong; }, "");
  CLI::Option* hold =
      modes.add_option("--break", length, "Hold the line in break (low) for T: 5ms, 800us, 1,5s; bare: ms")
          ->type_name("T")
          ->check(check);
  send.add_option("--gap", gap, "With --break and --series: the idle time between breaks; default the break's")
      ->type_name("T")
      ->check(check)
      ->needs(hold)
      ->needs(series);
  return hold;
}

nanoseconds BreakTexts::Length() const { return *ReadBreakTime(length).value; }

nanoseconds BreakTexts::Gap() const { return gap.empty() ? Length() : *ReadBreakTime(gap).value; }

}  // namespace talmir::cli
