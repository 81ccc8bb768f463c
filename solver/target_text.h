#pragma once
// The texts a user gives the solver, read as the command line and the window
// both take them: a decimal number with '.' or ',' as its separator
// ("38.5", "38,5"), spaces around it and its unit ignored.

#include <optional>
#include <string>
#include <string_view>

namespace talmir::solver {

// Digits with at most one '.' or ',' among them and a digit on each side of
// it, nothing else, not even a space: "38.5", "38,5", "5".
std::optional<double> ReadDecimal(std::string_view text);

// The highest frequency asked for: above what any chip's line makes.
inline constexpr double kMaxFrequency = 100e6;

// A frequency in hertz above 0 and at most kMaxFrequency: "50", "38k",
// "38,5k", "1.5M", "77.5 kHz", "1 MHz"; k (or K) is a thousand, M a million.
std::optional<double> ReadFrequency(std::string_view text);
// A duty in percent above 0 and below 100 ("50", "33,3 %"), as a share.
std::optional<double> ReadDuty(std::string_view text);
// A tolerance above 0 and at most the solver's most: in percent ("1",
// "0.2%") or in millionths ("500ppm"); as a share.
std::optional<double> ReadTolerance(std::string_view text);

// `value` fixed-point with `decimals` decimals and `separator` for the point.
std::string FixedText(double value, int decimals, std::string_view separator = ".");
// "+665.7", "-0.2", "0.0": millionths with their sign, one decimal.
std::string PpmText(double ppm, std::string_view separator = ".");

}  // namespace talmir::solver
