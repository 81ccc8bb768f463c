#include "cli/break_options.h"

#include <CLI/CLI.hpp>
#include <optional>

#include "solver/target_text.h"

namespace talmir::cli {
namespace {

using std::chrono::nanoseconds;

struct Unit {
  std::string_view suffix;
  double nanosecondsEach;
};

// "us" before "s", so that a time in microseconds is not read as seconds.
constexpr Unit kUnits[] = {{"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};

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
  const std::optional<double> value = solver::ReadDecimal(number);
  const double length = value.value_or(0) * scale;
  if (!value || !(length >= 1) || length > static_cast<double>(nanoseconds(kLongestBreak).count()))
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
