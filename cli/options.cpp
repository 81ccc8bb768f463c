#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/break_options.h"
#include "cli/target_options.h"
#include "solver/chip_catalogue.h"
#include "cli/values.h"
#include "generator/gen_state.h"
#include "platform/line_rate.h"

namespace talmir::cli {
namespace {

constexpr const char* kProgram = "talmir-cli";

constexpr const char* kAbout =
    "Turns a serial port into a pulse-pattern generator from the command line, as the Talmir window does:\n"
    "8N1 frames of one data byte at 115200 / divisor baud, sent once, as a series of frames or as an\n"
    "unbroken stream. Port names are COM1..COM16 or a device's path; TALMIR_PORTS, when set, maps\n"
    "the names to devices (TALMIR_PORTS='COM3=/dev/ttyUSB0'), otherwise the system's serial devices\n"
    "are numbered.";

constexpr const char* kSendFooter =
    "--port takes COM1..COM16; TALMIR_PORTS, when set, maps the names to devices\n"
    "(TALMIR_PORTS='COM3=/dev/ttyUSB0'), otherwise the system's serial devices are numbered.\n"
    "--port also takes a device's path (/dev/ttyUSB0, /dev/serial/by-id/...), whether or not\n"
    "TALMIR_PORTS is set; the device is checked as a COM name's is (a serial line, not in use).\n"
    "The frame: a start bit (low), data bits 0 to 7 (bit 0 first), a stop bit (high).\n"
    "--bits gives the data bits in the order they are sent and the window draws them: bit 0 on the\n"
    "left, so --bits 10000000 is --pattern 0x01 and --bits 10101010 is the default 0x55.\n"
    "Defaults, as the window starts: --divisor 1 (115200 baud), --pattern 0x55, --dtr off, --rts off.\n"
    "--baud takes a rate that no divisor gives (past 115200, or 75949 for 3000000 / 39.5) where the\n"
    "port's chip makes it within 0.5 % by its rate model: an FTDI, CP210x, CH34x or PL2303 adapter.\n"
    "A rate the chip does not make is refused (exit status 2) with the nearest one it does; a 16550\n"
    "and a device of unknown kind take 115200 / divisor only.\n"
    "--freq picks the rate and pattern that come nearest to a frequency on the port's line, as\n"
    "talmir-cli solve -p PORT lists them first, and says which it chose; a frequency that nothing\n"
    "the port takes reaches within --tolerance is refused (exit status 2) with the nearest. Where the\n"
    "port refuses the rate (\"Bad baud rate\", nothing sent), the next setting of the list at another\n"
    "rate is tried and named; with every one refused, the last refusal ends the run (exit status 1).\n"
    "--break T holds the line in break (TX low) for T, then lets it back to idle (mark); no frame goes\n"
    "before or after. T takes us, ms or s, a bare number is ms, '.' or ',' as the point (800us, 2,5ms).\n"
    "With --series N a train of N breaks, --gap T of idle line between (default: the break's length,\n"
    "a square train). The system paces each break by its own clock: talmir-cli sets the break, waits T\n"
    "on the steady clock and clears it; on a pseudo-terminal a break came 0.1 to 0.2 ms longer than T\n"
    "(median), at worst 1.1 ms, idle or with 2 busy processes (talmir_bench_break). Stop ends it at once.\n"
    "The port is opened for the run and closed at its end, as Stop does; the output it had not sent\n"
    "then is discarded. Ctrl-C (SIGINT), SIGTERM, SIGHUP (the terminal or ssh session goes), SIGPIPE\n"
    "and SIGQUIT during a series or a stream are Stop: the port gets its settings back, the lock goes.\n"
    "On a terminal, a series or a stream shows its progress on standard error: frames on the line out\n"
    "of the series, or the time of the stream, and the time left; --quiet leaves it out.\n"
    "\n"
    "Exit status: 0 sent; 1 the port would not open (\"Can`t open port\") or refused the rate\n"
    "(\"Bad baud rate\"); 2 a mistake on the command line; 3 the port stopped sending (\"Port write\n"
    "failed\", \"Port does not send\", \"Port does not send a break\"); 128 + the signal that ended the\n"
    "run (129 SIGHUP, 130 SIGINT, 131 SIGQUIT, 141 SIGPIPE, 143 SIGTERM). Errors go to standard error\n"
    "with the system's reason.\n"
    "\n"
    "Examples:\n"
    "  talmir-cli send --port COM3 --baud 9600 --series 100\n"
    "  talmir-cli send --port COM4 --baud 3000000 --stream --seconds 1\n"
    "  talmir-cli send --port COM1 --divisor 384 --bits 11110000 --stream --seconds 2.5\n"
    "  talmir-cli send --port COM2 --pattern 0x0F --dtr on --single\n"
    "  talmir-cli send --port COM3 --freq 1k --duty 20 --stream\n"
    "  talmir-cli send --port COM1 --break 5ms --series 10 --gap 20ms\n";

constexpr const char* kListFooter =
    "Prints each port that opens as its name and, after a tab, the device behind it (with the USB\n"
    "product name where there is one), then after tabs where there are ones its /dev/serial/by-id\n"
    "link and its USB vendor:product (0403:6001); then, under \"Not available:\", the devices that\n"
    "exist but would not open, with the system's reason. Probing a port changes none of its settings.\n";

constexpr const char* kReadoutFooter =
    "Prints the window's read-out for the divisor and pattern: the pulse frequency (low pulses a\n"
    "second with frames back to back) and the frame period, \"57600,000 Гц / 0,087 мс\" for the\n"
    "defaults. The decimal separator is the locale's (LC_NUMERIC, LC_ALL, LANG); --c-locale gives '.'.\n"
    "The units are English (Hz, ms) where the window would be English: under an English locale, or\n"
    "English first in LANGUAGE, or TALMIR_LANG=en; TALMIR_LANG=ru gives the Russian ones.\n";

constexpr const char* kSolveFooter =
    "Lists the settings that make the frequency, best first: clean waves (one pulse a period: 0x55,\n"
    "a period of 5 bits at a duty of 20, 40, 60 or 80 %, or of 10 bits at 10 to 90 %) before uneven\n"
    "ones, then by the error, then by the duty; at most ten, within --tolerance. The frequency is the\n"
    "read-out's, low pulses a second with frames back to back; \"line Hz\" is what the line carries\n"
    "at that rate through the device's rate model, the error is the line's. The duty is the share of\n"
    "the time the line is low (at an adapter's TX pin; on an RS-232 connector the positive voltage).\n"
    "-p plans for the device behind a port, --chip for a chip not plugged in; with neither, the line\n"
    "carries 115200 / divisor exactly. A rate marked \"own\" is one the chip makes besides\n"
    "115200 / divisor, which send --baud sets. A frequency that nothing reaches within\n"
    "--tolerance is refused (exit status 2) with the nearest setting.\n"
    "The line's figures are exact on the 16550, the FTDI chips, the CP2102, CP2103, CP2104 and\n"
    "CP2102N, and the PL2303 off its listed rates, from their published divisor rules. The CH340's\n"
    "are the limited-prescaler kind's; where the other kind misses --tolerance the row says what it\n"
    "makes, and above 500 kbaud the frame is longer: the chip holds the stop bit 2 us. Rows marked\n"
    "\"nominal\" give the rate the chip is handed, whose making is not published: the CP2101,\n"
    "the CP2108 and the PL2303's listed rates. The FT8U100AX, the legacy PL2303H off its list and\n"
    "the PL2303G do not tell what they make.\n";

// A CLI11 check from one of the readers in values.h.
// Its description stays empty: the option's type name says what it takes.
template <typename T, typename... Bounds>
CLI::Validator Rule(Read<T> (*read)(std::string_view, Bounds...), Bounds... bounds) {
  return CLI::Validator([read, bounds...](std::string& text) { return read(text, bounds...).wrong; }, "");
}

// The value of a text its Rule has passed.
template <typename T, typename... Bounds>
T Value(Read<T> (*read)(std::string_view, Bounds...), const std::string& text, Bounds... bounds) {
  return *read(text, bounds...).value;
}

// Decimal digits only, as the window's fields take them ("+5", "0x10" and
// " 5" are refused), the leading zeros dropped: CLI11 reads "010" as octal.
std::string DecimalDigits(std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return text + " is no decimal number";
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return {};
}

// A whole number from `low` to `high`, in decimal digits.
CLI::Option* Bounded(CLI::Option* option, int low, int high) {
  return option->transform(CLI::Validator(DecimalDigits, ""))->check(CLI::Range(low, high).description(""));
}

// The divisor (or baud) and pattern (or bits) options that send and readout share.
struct FrameTexts {
  std::optional<int> divisor;
  std::string baud, pattern, bits;

  // `ownRates`: --baud takes a rate of the chip's own too.
  void Add(CLI::App& command, bool ownRates) {
    CLI::Option* divisorOption = Bounded(
        command.add_option("-d,--divisor", divisor, "The divisor, 1 to 65535: the rate is 115200 / divisor"), 1,
        static_cast<int>(platform::kDivisorMax))->type_name("N");
    command
        .add_option("-b,--baud", baud,
                    ownRates ? "The rate: one that 115200 / divisor gives exactly (9600: divisor 12), or one the "
                               "port's chip makes (3000000)"
                             : "The rate, one that 115200 / divisor gives exactly (9600: divisor 12)")
        ->type_name("BAUD")
        ->check(ownRates ? Rule(ReadSendBaud) : Rule(ReadBaud))
        ->excludes(divisorOption);
    CLI::Option* patternOption =
        command.add_option("--pattern", pattern, "The data byte, 0x00 to 0xFF or 0 to 255")
            ->type_name("BYTE")
            ->check(Rule(ReadPattern));
    command.add_option("--bits", bits, "The eight data bits, bit 0 (sent first) on the left: 10101010 is 0x55")
        ->type_name("BITS")
        ->check(Rule(ReadBits))
        ->excludes(patternOption);
  }
  int Divisor(int fallback) const {
    if (!baud.empty()) return Value(ReadBaud, baud);
    return divisor.value_or(fallback);
  }
  platform::PortRate Rate(platform::PortRate fallback) const {
    if (!baud.empty()) return Value(ReadSendBaud, baud);
    return divisor ? platform::PortRate::OfDivisor(*divisor) : fallback;
  }
  std::uint8_t Pattern(std::uint8_t fallback) const {
    if (!bits.empty()) return Value(ReadBits, bits);
    return pattern.empty() ? fallback : Value(ReadPattern, pattern);
  }
};

// One line, naming what is wrong.
int Refuse(std::ostream& err, std::string_view what) {
  err << kProgram << ": " << what << '\n';
  return kExitUsage;
}

// "--bogus is no option of talmir-cli send (...)" for the first argument no
// command took; empty when each found its place. CLI11 reports what is
// missing before what is left over ("send --bogus": only that --port is
// required), where the argument no command knows is the mistake to name.
std::string UnknownArgument(const CLI::App& app) {
  std::vector<const CLI::App*> commands{&app};
  for (const CLI::App* command : app.get_subcommands()) commands.push_back(command);
  for (const CLI::App* command : commands) {
    const std::vector<std::string> left = command->remaining();
    if (left.empty()) continue;
    const std::string name =
        command == &app ? std::string(kProgram) : std::string(kProgram) + " " + command->get_name();
    return left.front() + (left.front().starts_with('-') ? " is no option of " : " is no argument of ") + name +
           " (" + name + " --help lists them)";
  }
  return {};
}

}  // namespace

Parsed ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(kAbout, kProgram);
  // An option given twice is a mistake, not the last one winning.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.set_version_flag("-V,--version", std::string(kProgram) + " " + TALMIR_VERSION);
  app.require_subcommand(1, 1);
  app.footer("Run talmir-cli COMMAND --help for a command's options.\n");

  CLI::App* list = app.add_subcommand("list", "List the ports and the devices that would not open");
  list->footer(kListFooter);

  CLI::App* send = app.add_subcommand("send", "Send one frame, a series or a stream");
  SendCommand sending;
  FrameTexts sendFrame;
  std::string secondsText, dtrText = "off", rtsText = "off";
  send->add_option("-p,--port", sending.port, "The port, COM1 to COM16, or a device's path")->required()
      ->type_name("PORT")
      ->check(Rule(ReadPortName));
  sendFrame.Add(*send, true);
  send->add_option("--dtr", dtrText, "Raise (on) or drop (off) DTR for the run; default off")
      ->type_name("on|off")
      ->check(Rule(ReadOnOff));
  send->add_option("--rts", rtsText, "Raise (on) or drop (off) RTS for the run; default off")
      ->type_name("on|off")
      ->check(Rule(ReadOnOff));
  // Flags take no multi-option default of their own.
  CLI::App* modes = send->add_option_group("Mode", "What to send");
  modes->add_flag("--single")->description("Send one frame")->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  CLI::Option* series =
      Bounded(modes->add_option("--series", sending.series, "Send a series of N frames (with --break: N breaks), 1 to 9999"), 1,
              generator::kMaxSeries)
          ->type_name("N");
  CLI::Option* stream = modes->add_flag("--stream")
                            ->description("Send an unbroken stream until a signal, or --seconds")
                            ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // A train of breaks is --break with --series; any other two are one too many.
  modes->require_option(1, 2);
  CLI::Option* single = modes->get_option("--single");
  single->excludes(series)->excludes(stream);
  series->excludes(stream);
  BreakTexts breaks;
  CLI::Option* hold = breaks.Add(*modes, *send, series);
  hold->excludes(single)->excludes(stream);
  send->add_option("--seconds", secondsText, "End the stream after S seconds (0.5, 10)")
      ->type_name("S")
      ->check(Rule(ReadSeconds))
      ->needs(stream);
  send->add_flag("-q,--quiet", sending.quiet, "Show no progress");
  TargetTexts sendTarget;
  CLI::Option* sendFreq = sendTarget.Add(*send, false);
  for (const char* frame : {"--divisor", "--baud", "--pattern", "--bits"}) {
    sendFreq->excludes(frame);
    hold->excludes(send->get_option(frame));
  }
  hold->excludes(sendFreq);
  send->footer(kSendFooter);

  CLI::App* readout = app.add_subcommand("readout", "Print the pulse frequency and frame period");
  ReadoutCommand reading;
  FrameTexts readoutFrame;
  readoutFrame.Add(*readout, false);
  readout->add_flag("--c-locale", reading.cLocale, "Use '.' as the decimal separator, whatever the locale");
  readout->footer(kReadoutFooter);

  CLI::App* solve = app.add_subcommand("solve", "List the settings that make a frequency");
  SolveCommand solving;
  TargetTexts solveTarget;
  solveTarget.Add(*solve, true);
  CLI::Option* solvePort = solve->add_option("-p,--port", solving.port, "Plan for the device behind the port")
                               ->type_name("PORT")
                               ->check(Rule(ReadPortName));
  solve->add_option("--chip", solving.chip, "Plan for a chip not plugged in: 16550, ft232r, cp2102, ...")
      ->type_name("CHIP")
      ->check(CLI::Validator(
          [](std::string& text) { return solver::FindChip(text) ? std::string() : text + " is no chip talmir-cli knows"; },
          ""))
      ->excludes(solvePort);
  solve->footer(std::string(kSolveFooter) + ChipHelp());

  // CLI11 would only say that a command is missing.
  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && first[0] != '-' && first != list->get_name() && first != send->get_name() &&
      first != readout->get_name() && first != solve->get_name())
    return {std::nullopt, Refuse(err, first + " is no command (list, send, readout, solve)")};
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e, out, err);
      return {std::nullopt, kExitSent};
    }
    if (const std::string unknown = UnknownArgument(app); !unknown.empty())
      return {std::nullopt, Refuse(err, unknown)};
    return {std::nullopt, Refuse(err, e.what())};
  }

  if (list->parsed()) return {ListCommand{}, kExitSent};
  if (solve->parsed()) {
    solving.target = solveTarget.Target();
    return {solving, kExitSent};
  }
  if (readout->parsed()) {
    reading.divisor = readoutFrame.Divisor(reading.divisor);
    reading.pattern = readoutFrame.Pattern(reading.pattern);
    return {reading, kExitSent};
  }

  // --single is the default mode.
  if (series->count() == 1) sending.mode = SendCommand::Mode::Series;
  if (stream->count() == 1) sending.mode = SendCommand::Mode::Stream;
  sending.rate = sendFrame.Rate(sending.rate);
  // Checked against one frame where the rate is known, by RunSend: with
  // --freq only the solver's choice gives it.
  if (!secondsText.empty()) sending.time = Value(ReadSeconds, secondsText);
  sending.pattern = sendFrame.Pattern(sending.pattern);
  if (sendFreq->count() == 1) sending.target = sendTarget.Target();
  if (hold->count() == 1) {
    sending.breakLength = breaks.Length();
    sending.gap = breaks.Gap();
  }
  sending.dtr = Value(ReadOnOff, dtrText);
  sending.rts = Value(ReadOnOff, rtsText);
  return {sending, kExitSent};
}

}  // namespace talmir::cli
