#include "platform/rate_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/rate_families.h"

namespace talmir::platform {
namespace {

using rates::Cp210xModel;
using rates::FtdiModel;
using rates::Pl2303Model;

using Steps = void (*)(const DeviceIdentity&, double, std::size_t, std::vector<RateStep>&);

// A device's family: its name, how it makes a rate and the rates its
// divisors can make (rates::reciprocalSteps and kin).
struct Family {
  std::string_view name;
  MadeRate (*rate)(const DeviceIdentity&, std::uint32_t);
  Steps steps = [](const DeviceIdentity&, double, std::size_t, std::vector<RateStep>&) {};
};

constexpr Family kNone{{}, [](const DeviceIdentity&, std::uint32_t) { return rates::unknown(); }};

template <FtdiModel model>
MadeRate ftdiRate(const DeviceIdentity& id, std::uint32_t requested) {
  // ftdi_sio runs these NDI devices at 1.2 Mbaud when asked for 19200.
  constexpr std::uint16_t kFtdiVendor = 0x0403;
  const bool ndi = id.vendor == kFtdiVendor && id.product >= 0xDA70 && id.product <= 0xDA74;
  if (model == FtdiModel::Bm && ndi && requested == 19200) requested = 1'200'000;
  return rates::ftdi(model, requested);
}

// A family of one model of a driver: its rule and its steps, which take the
// model and nothing of the device's identity.
template <FtdiModel model>
constexpr Family ftdiOf(std::string_view name) {
  return {name, ftdiRate<model>, [](const DeviceIdentity&, double rate, std::size_t perSide, std::vector<RateStep>& out) {
            rates::ftdiSteps(model, rate, perSide, out);
          }};
}

template <Cp210xModel model>
constexpr Family cp210xOf(std::string_view name) {
  return {name, [](const DeviceIdentity&, std::uint32_t requested) { return rates::cp210x(model, requested); },
          [](const DeviceIdentity&, double rate, std::size_t perSide, std::vector<RateStep>& out) {
            rates::cp210xSteps(model, rate, perSide, out);
          }};
}

template <Pl2303Model model>
constexpr Family pl2303Of(std::string_view name) {
  return {name, [](const DeviceIdentity&, std::uint32_t requested) { return rates::pl2303(model, requested); },
          [](const DeviceIdentity&, double rate, std::size_t perSide, std::vector<RateStep>& out) {
            rates::pl2303Steps(model, rate, perSide, out);
          }};
}

// The chip type from bcdDevice, as FTDI's data sheets give each chip's
// default (0x0200 AM, 0x0400 B, 0x0500 FT2232C/D, 0x0600 R, 0x0700 FT2232H,
// 0x0800 FT4232H, 0x0900 FT232H, 0x1000 FT-X, 0x2800.. the HP/HA parts), with
// the ranges ftdi_sio uses in between. A B-type chip without a serial number
// reports 0x0200 and is taken for an AM here (the driver tells them apart by
// probing): the AM's coarser divisors are the conservative guess.
Family ftdiFamily(std::uint16_t release) {
  constexpr Family kSio = ftdiOf<FtdiModel::Sio>("FTDI SIO");
  constexpr Family kAm = ftdiOf<FtdiModel::Am>("FTDI FT8U232AM");
  constexpr auto bm = ftdiOf<FtdiModel::Bm>;
  constexpr auto h = ftdiOf<FtdiModel::H>;
  switch (release) {
    case 0x0700: return h("FTDI FT2232H");
    case 0x0800: return h("FTDI FT4232H");
    case 0x2800: return h("FTDI FT2233HP");
    case 0x2900: return h("FTDI FT4233HP");
    case 0x3000: return h("FTDI FT2232HP");
    case 0x3100: return h("FTDI FT4232HP");
    case 0x3200: return h("FTDI FT233HP");
    case 0x3300: return h("FTDI FT232HP");
    case 0x3600: return h("FTDI FT4232HA");
    default: break;
  }
  if (release < 0x0200) return kSio;
  if (release < 0x0400) return kAm;
  if (release < 0x0500) return bm("FTDI FT232B");
  if (release < 0x0600) return bm("FTDI FT2232C");
  if (release < 0x0900) return bm("FTDI FT232R");
  if (release < 0x1000) return h("FTDI FT232H");
  return bm("FTDI FT-X");
}

// The driver reads the part number from the chip; sysfs shows only the USB
// ids and the product string. 0xEA70 and 0xEA71 are the CP2105 and CP2108;
// behind 0xEA60 (and the many vendors' own ids) the default product string
// names the part, and a customised one leaves the CP2102 model, whose table
// is the coarsest. The CP2105's two interfaces make rates differently and
// sysfs does not say here which one the tty is: no model.
Family cp210xFamily(const DeviceIdentity& id) {
  constexpr std::uint16_t kSiliconLabs = 0x10C4;
  if (id.vendor == kSiliconLabs && id.product == 0xEA70) return {"Silicon Labs CP2105", kNone.rate};
  if (id.vendor == kSiliconLabs && id.product == 0xEA71) {
    return cp210xOf<Cp210xModel::Cp2108>("Silicon Labs CP2108");
  }
  const auto names = [&id](std::string_view part) {
    return id.productName.find(part) != std::string::npos;
  };
  if (names("CP2102N")) return cp210xOf<Cp210xModel::Cp2102N>("Silicon Labs CP2102N");
  if (names("CP2104")) return cp210xOf<Cp210xModel::Cp2104>("Silicon Labs CP2104");
  if (names("CP2101")) return cp210xOf<Cp210xModel::Cp2101>("Silicon Labs CP2101");
  if (names("CP2103")) return cp210xOf<Cp210xModel::Cp2102>("Silicon Labs CP2103");
  if (names("CP2102")) return cp210xOf<Cp210xModel::Cp2102>("Silicon Labs CP2102");
  return cp210xOf<Cp210xModel::Cp2102>("Silicon Labs CP210x (taken as CP2102)");
}

// The type as the driver tells it (pl2303_detect_type): the legacy H by its
// device class or a control endpoint other than 64 bytes; then bcdUSB and
// bcdDevice. Where the driver probes to tell a TA or TB from a G-series chip
// of the same bcdDevice, the G series' own product ids (0x23A3..0x23F3 under
// Prolific's vendor id) decide here.
Family pl2303Family(const DeviceIdentity& id) {
  if (id.deviceClass == 0x02 || id.maxPacketSize0 != 0x40) {
    return pl2303Of<Pl2303Model::Legacy>("Prolific PL2303H (legacy)");
  }
  constexpr Family kG = pl2303Of<Pl2303Model::G>("Prolific PL2303G");
  switch (id.usbVersion) {
    case 0x0101:
    case 0x0110:
      return id.release == 0x0400 ? pl2303Of<Pl2303Model::Hxd>("Prolific PL2303HXD")
                                  : pl2303Of<Pl2303Model::Hx>("Prolific PL2303HX");
    case 0x0200: {
      constexpr std::array<std::uint16_t, 6> kGProducts = {0x23A3, 0x23B3, 0x23C3,
                                                           0x23D3, 0x23E3, 0x23F3};
      const bool gProduct =
          id.vendor == 0x067B &&
          std::find(kGProducts.begin(), kGProducts.end(), id.product) != kGProducts.end();
      if (id.release == 0x0300 && !gProduct) return pl2303Of<Pl2303Model::Ta>("Prolific PL2303TA");
      if (id.release == 0x0500 && !gProduct) return pl2303Of<Pl2303Model::Tb>("Prolific PL2303TB");
      constexpr std::array<std::uint16_t, 14> kGReleases = {
          0x0100, 0x0105, 0x0300, 0x0305, 0x0400, 0x0405, 0x0500,
          0x0505, 0x0600, 0x0605, 0x0700, 0x0705, 0x0905, 0x1005};
      if (std::find(kGReleases.begin(), kGReleases.end(), id.release) != kGReleases.end()) return kG;
      return kNone;
    }
    default:
      return kNone;  // the driver does not take such a device
  }
}

bool isUart8250(const DeviceIdentity& id) {
  // "serial" is the 8250's PNP and PCI glue; other 8250-based drivers have
  // divisors of their own (fractional ones among them) and no model here.
  return id.uartClock != 0 && (id.driver == "serial8250" || id.driver == "serial");
}

Family familyOf(const DeviceIdentity& id) {
  if (isUart8250(id)) {
    return {"16550 UART",
            [](const DeviceIdentity& d, std::uint32_t r) { return rates::uart8250(d.uartClock, r); },
            [](const DeviceIdentity& d, double rate, std::size_t perSide, std::vector<RateStep>& out) {
              rates::uart8250Steps(d.uartClock, rate, perSide, out);
            }};
  }
  if (id.driver == "ftdi_sio") return ftdiFamily(id.release);
  if (id.driver == "cp210x") return cp210xFamily(id);
  if (id.driver == "ch341-uart") {
    // Whether the chip has the limited prescaler the driver probes for
    // (ch341_detect_quirks: a failed read of the break register) is not in
    // sysfs: the rate is the limited kind's, whose divisors are the coarser,
    // with what the other kind makes beside it. The steps are both kinds'.
    return {"WCH CH340/CH341",
            [](const DeviceIdentity&, std::uint32_t r) {
              MadeRate rate = rates::ch34x(true, r);
              const MadeRate other = rates::ch34x(false, r);
              if (rate.kind == MadeRate::Kind::Made && other.baud != rate.baud) rate.otherBaud = other.baud;
              return rate;
            },
            [](const DeviceIdentity&, double rate, std::size_t perSide, std::vector<RateStep>& out) {
              rates::ch34xSteps(rate, perSide, out);
            }};
  }
  if (id.driver == "pl2303") return pl2303Family(id);
  return kNone;
}

// The family's steps nearest `rate`, each rate once, at most `perSide` a side.
std::vector<RateStep> StepsOf(const DeviceIdentity& id, Steps familySteps, double rate, std::size_t perSide) {
  std::vector<RateStep> steps;
  familySteps(id, rate, perSide, steps);
  // Each rate once, with the request that makes it where one came with it.
  std::sort(steps.begin(), steps.end(), [](const RateStep& a, const RateStep& b) {
    return a.rate != b.rate ? a.rate < b.rate : a.request > b.request;
  });
  steps.erase(std::unique(steps.begin(), steps.end(), [](const RateStep& a, const RateStep& b) { return a.rate == b.rate; }),
              steps.end());
  // The nearest `perSide` on either side of `rate`.
  const auto split = std::lower_bound(steps.begin(), steps.end(), rate,
                                      [](const RateStep& step, double r) { return step.rate < r; });
  const auto first = split - std::min<std::ptrdiff_t>(split - steps.begin(), static_cast<std::ptrdiff_t>(perSide));
  const auto last = split + std::min<std::ptrdiff_t>(steps.end() - split, static_cast<std::ptrdiff_t>(perSide));
  return {first, last};
}

}  // namespace

double stopBitTimes(const MadeRate& made, double baud) {
  return std::max(1.0, made.minStopSeconds * baud);
}

std::string_view familyName(const DeviceIdentity& id) { return familyOf(id).name; }

MadeRate rateMade(const DeviceIdentity& id, std::uint32_t requested) {
  return familyOf(id).rate(id, requested);
}

std::vector<RateStep> rateSteps(const DeviceIdentity& id, double rate, std::size_t perSide) {
  return StepsOf(id, familyOf(id).steps, rate, perSide);
}

RateModel::RateModel(DeviceIdentity identity) : identity_(std::move(identity)) {
  const Family family = familyOf(identity_);
  family_ = family.name;
  rate_ = family.rate;
  steps_ = family.steps;
}

std::vector<RateStep> RateModel::steps(double rate, std::size_t perSide) const {
  return StepsOf(identity_, steps_, rate, perSide);
}

namespace rates {

void reciprocalSteps(double clock, double offset, std::uint64_t lowest, std::uint64_t highest, double rate,
                     std::size_t perSide, std::vector<RateStep>& out) {
  if (lowest > highest || perSide == 0) return;
  // clock / (n + offset) >= rate for n up to `split`. One more each side
  // than asked: the quotient's rounding may put the one at `split` on
  // either side.
  const double n = rate > 0 ? clock / rate - offset : static_cast<double>(highest);
  const double at = std::clamp(std::floor(n), static_cast<double>(lowest) - 1, static_cast<double>(highest));
  const auto split = static_cast<std::int64_t>(at);
  const auto reach = static_cast<std::int64_t>(perSide);
  const auto low = std::max<std::int64_t>(static_cast<std::int64_t>(lowest), split - reach);
  const auto high = std::min<std::int64_t>(static_cast<std::int64_t>(highest), split + reach + 1);
  for (std::int64_t k = low; k <= high; ++k) out.push_back({clock / (static_cast<double>(k) + offset), 0});
}

}  // namespace rates

double uartBase(const DeviceIdentity& id) { return isUart8250(id) ? id.uartClock / 16.0 : 0; }

MadeRate rateFromLatch(const DeviceIdentity& id, std::uint16_t latch) {
  return isUart8250(id) ? rates::uart8250Latch(id.uartClock, latch) : rates::unknown();
}

}  // namespace talmir::platform
