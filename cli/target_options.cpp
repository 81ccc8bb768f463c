#include "cli/target_options.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <sstream>
#include <string_view>

#include "solver/chip_catalogue.h"
#include "solver/target_text.h"

namespace talmir::cli {
namespace {

// Frequencies as --freq takes them. A ',' would read as the decimal point of
// the one beside it, so the list goes by ';'.
constexpr const char* kFrequencyExamples = "50; 38k; 38.5k or 38,5k; 1.5M";

// A CLI11 check from a reader of solver/target_text.h.
CLI::Validator Check(std::optional<double> (*read)(std::string_view), std::string what) {
  return CLI::Validator(
      [read, what](std::string& text) { return read(text) ? std::string() : text + " is no " + what; }, "");
}

}  // namespace

CLI::Option* TargetTexts::Add(CLI::App& command, bool required) {
  CLI::Option* freq =
      command
          .add_option("-f,--freq", frequency,
                      std::string("The pulse frequency, Hz: ") + kFrequencyExamples + " (k a thousand, M a million)")
          ->type_name("F")
          ->check(Check(solver::ReadFrequency,
                        std::string("frequency above 0 and at most 100M (") + kFrequencyExamples + ")"));
  if (required) freq->required();
  command.add_option("--duty", duty, "The share of each period the line is low, in percent; default 50")
      ->type_name("PERCENT")
      ->check(Check(solver::ReadDuty, "duty in percent above 0 and below 100"))
      ->needs(freq);
  command
      .add_option("--tolerance", tolerance, "How far off the frequency may be: 1 (percent), 0.2%, 500ppm; default 1%")
      ->type_name("T")
      ->check(Check(solver::ReadTolerance, "tolerance above 0 and at most 10 % (1, 0.2%, 500ppm)"))
      ->needs(freq);
  return freq;
}

solver::Target TargetTexts::Target() const {
  solver::Target target;
  target.frequency = *solver::ReadFrequency(frequency);
  if (!duty.empty()) target.duty = solver::ReadDuty(duty);
  if (!tolerance.empty()) target.tolerance = *solver::ReadTolerance(tolerance);
  return target;
}

std::string ChipHelp() {
  constexpr std::size_t kWidth = 96;
  // Lines broken between the names, never inside one.
  std::istringstream words("--chip takes " + solver::ChipNames() + ".");
  std::string text, line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      text += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return text + line + '\n';
}

}  // namespace talmir::cli
