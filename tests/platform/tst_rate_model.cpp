#include <gtest/gtest.h>

#include <string>

#include "platform/rate_families.h"
#include "platform/rate_model.h"

using talmir::platform::DeviceIdentity;
using talmir::platform::MadeRate;
using Kind = talmir::platform::MadeRate::Kind;

namespace {

DeviceIdentity uart(const char* driver, std::uint32_t clock) {
  DeviceIdentity id;
  id.driver = driver;
  id.uartClock = clock;
  return id;
}

DeviceIdentity usb(const char* driver, std::uint16_t vendor, std::uint16_t product,
                   std::uint16_t release, std::string productName = {},
                   std::uint16_t usbVersion = 0x0200, std::uint8_t maxPacketSize0 = 64) {
  DeviceIdentity id;
  id.driver = driver;
  id.vendor = vendor;
  id.product = product;
  id.release = release;
  id.productName = std::move(productName);
  id.usbVersion = usbVersion;
  id.maxPacketSize0 = maxPacketSize0;
  return id;
}

const DeviceIdentity kPc = uart("serial8250", 1'843'200);
const DeviceIdentity kFt232r = usb("ftdi_sio", 0x0403, 0x6001, 0x0600);
const DeviceIdentity kFt8u232am = usb("ftdi_sio", 0x0403, 0x6001, 0x0200);
const DeviceIdentity kFt2232h = usb("ftdi_sio", 0x0403, 0x6010, 0x0700);
const DeviceIdentity kFtdiSio = usb("ftdi_sio", 0x0403, 0x8372, 0x0100);
const DeviceIdentity kCp2101 = usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2101 USB to UART Bridge Controller");
const DeviceIdentity kCp2102 = usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2102 USB to UART Bridge Controller");
const DeviceIdentity kCp2104 = usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2104 USB to UART Bridge Controller");
const DeviceIdentity kCp2102n = usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2102N USB to UART Bridge Controller");
const DeviceIdentity kCp2108 = usb("cp210x", 0x10C4, 0xEA71, 0x0100);
const DeviceIdentity kCh340 = usb("ch341-uart", 0x1A86, 0x7523, 0x0264, "USB Serial");
const DeviceIdentity kPl2303h = usb("pl2303", 0x067B, 0x2303, 0x0300, {}, 0x0110, 8);
const DeviceIdentity kPl2303hx = usb("pl2303", 0x067B, 0x2303, 0x0300, {}, 0x0110);
const DeviceIdentity kPl2303ta = usb("pl2303", 0x067B, 0x2303, 0x0300);
const DeviceIdentity kPl2303g = usb("pl2303", 0x067B, 0x23A3, 0x0100);
const DeviceIdentity kPnpUart = uart("serial", 1'843'200);
const DeviceIdentity kFastUart = uart("serial8250", 14'745'600);
const DeviceIdentity kClocklessUart = uart("serial8250", 0);
const DeviceIdentity kNdi = usb("ftdi_sio", 0x0403, 0xDA70, 0x0600);
const DeviceIdentity kCp2105 = usb("cp210x", 0x10C4, 0xEA70, 0x0100);
const DeviceIdentity kPseudoTerminal{};
const DeviceIdentity kCdcAcm = usb("cdc_acm", 0x2341, 0x0043, 0x0001);
const DeviceIdentity kDesignWare = uart("dw-apb-uart", 1'843'200);

struct RateCase {
  const char* name;
  const DeviceIdentity* device;
  std::uint32_t requested;
  Kind kind;
  double baud = 0;  // for Made
  bool nominal = false;  // Made, as the rate the chip is handed only
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RateMade : public testing::TestWithParam<RateCase> {};

TEST_P(RateMade, IsWhatTheChipPutsOnTheLine) {
  const RateCase& c = GetParam();
  const MadeRate made = talmir::platform::rateMade(*c.device, c.requested);
  ASSERT_EQ(made.kind, c.kind);
  if (c.kind == Kind::Made) {
    EXPECT_NEAR(made.baud, c.baud, c.baud * 1e-9);
    EXPECT_EQ(made.nominal, c.nominal);
  }
}

// 16550D data sheet, "Baud rates using 1.8432 MHz crystal" table: requested
// rate, divisor, error; the 8250 driver's nearest divisor and its 16-bit latch.
INSTANTIATE_TEST_SUITE_P(
    Uart8250, RateMade,
    testing::Values(
        RateCase{"Divisor1", &kPc, 115200, Kind::Made, 115200},
        RateCase{"Table50Divisor2304", &kPc, 50, Kind::Made, 50},
        RateCase{"Table110Divisor1047", &kPc, 110, Kind::Made, 115200.0 / 1047},
        RateCase{"Table9600Divisor12", &kPc, 9600, Kind::Made, 9600},
        RateCase{"Table56000Divisor2Off286", &kPc, 56000, Kind::Made, 57600},
        RateCase{"Quotient16457OfDivisor7", &kPc, 16457, Kind::Made, 115200.0 / 7},
        // Divisors 57601..65535 ask for 1 baud: divisor 115200 has 17 bits,
        // the latch keeps 115200 & 0xFFFF = 49664.
        RateCase{"Rate1TruncatedLatch", &kPc, 1, Kind::Made, 115200.0 / 49664},
        RateCase{"Rate2Divisor57600", &kPc, 2, Kind::Made, 2},
        // The driver takes up to (uartclk + 1 %) / 16 = 116352, divisor 1.
        RateCase{"HighestWithTolerance", &kPc, 116352, Kind::Made, 115200},
        RateCase{"AboveHighestFallsBack", &kPc, 116353, Kind::Refused},
        RateCase{"PnpGlueIsAn8250", &kPnpUart, 9600,
                 Kind::Made, 9600},
        // An 8x clock: base 921600, lowest rate 921600 / 65535 = 14; rate 14
        // needs divisor 65829, whose low 16 bits are 293.
        RateCase{"FastClockLowestTruncated", &kFastUart,
                 14, Kind::Made, 921600.0 / 293},
        RateCase{"FastClockBelowLowest", &kFastUart, 13,
                 Kind::Refused},
        RateCase{"NoClockNoModel", &kClocklessUart, 9600,
                 Kind::Unknown}),
    [](const auto& row) { return std::string(row.param.name); });

// AN232B-05, "Aliasing Using the Original Sub-Integer Divisors" (divisor and
// rate of the standard entries) and "Baud Rate Calculation" (3000000 /
// 53.625 = 55944; divisor 0 = 3 Mbaud, 1 = 2 Mbaud); the FT232R data sheet,
// section Baud Rates (n up to 2^14, nothing between 1 and 2; so 183 baud is
// out of reach); the FT8U232AM's sub-integers 0, 1/8, 1/4, 1/2.
INSTANTIATE_TEST_SUITE_P(
    Ftdi, RateMade,
    testing::Values(
        RateCase{"R300Divisor10000", &kFt232r, 300, Kind::Made, 300},
        RateCase{"R9600Divisor312_5", &kFt232r, 9600, Kind::Made, 9600},
        RateCase{"R19200Divisor156_25", &kFt232r, 19200, Kind::Made, 19200},
        RateCase{"R38400Divisor78_125", &kFt232r, 38400, Kind::Made, 38400},
        RateCase{"R57600Divisor52_125", &kFt232r, 57600, Kind::Made, 3e6 / 52.125},
        RateCase{"R115200Divisor26", &kFt232r, 115200, Kind::Made, 3e6 / 26},
        RateCase{"R230400Divisor13", &kFt232r, 230400, Kind::Made, 3e6 / 13},
        RateCase{"R460800Divisor6_5", &kFt232r, 460800, Kind::Made, 3e6 / 6.5},
        RateCase{"R921600Divisor3_25", &kFt232r, 921600, Kind::Made, 3e6 / 3.25},
        RateCase{"R14406Divisor208_25", &kFt232r, 14406, Kind::Made, 3e6 / 208.25},
        RateCase{"R55944Divisor53_625", &kFt232r, 55944, Kind::Made, 3e6 / 53.625},
        RateCase{"R3MbaudDivisor0", &kFt232r, 3'000'000, Kind::Made, 3e6},
        RateCase{"R2MbaudDivisor1", &kFt232r, 2'000'000, Kind::Made, 2e6},
        RateCase{"RNothingBetween1And2", &kFt232r, 2'500'000, Kind::Refused},
        RateCase{"RAbove3MbaudFallsBack", &kFt232r, 3'000'001, Kind::Refused},
        RateCase{"RSlowestIs184", &kFt232r, 184, Kind::Made, 24e6 / 130435},
        RateCase{"R183BeyondTheDivisor", &kFt232r, 183, Kind::Refused},
        RateCase{"NdiDevice19200Is1_2Mbaud",
                 &kNdi, 19200, Kind::Made,
                 1.2e6},
        // 29888 asks for 100 3/8: the AM makes 100 1/4, the R 100 3/8.
        RateCase{"AmThreeEighthsToQuarter", &kFt8u232am, 29888, Kind::Made, 3e6 / 100.25},
        RateCase{"RThreeEighthsKept", &kFt232r, 29888, Kind::Made, 3e6 / 100.375},
        RateCase{"AmSixEighthsToHalf", &kFt8u232am, 29777, Kind::Made, 3e6 / 100.5},
        RateCase{"AmSevenEighthsToNextWhole", &kFt8u232am, 29739, Kind::Made, 3e6 / 101},
        RateCase{"AmEighthKept", &kFt8u232am, 57600, Kind::Made, 3e6 / 52.125},
        RateCase{"AmNoOneAndAHalf", &kFt8u232am, 2'000'000, Kind::Refused},
        RateCase{"Am3MbaudDivisor0", &kFt8u232am, 3'000'000, Kind::Made, 3e6},
        // H series: 12 MHz base from 1200 baud up, 3 MHz below.
        RateCase{"H115200", &kFt2232h, 115200, Kind::Made, 12e6 / 104.125},
        RateCase{"H12Mbaud", &kFt2232h, 12'000'000, Kind::Made, 12e6},
        RateCase{"H8MbaudDivisor1_5", &kFt2232h, 8'000'000, Kind::Made, 8e6},
        RateCase{"H1200At12MHz", &kFt2232h, 1200, Kind::Made, 1200},
        RateCase{"H1199At3MHz", &kFt2232h, 1199, Kind::Made, 24e6 / 20017},
        RateCase{"HAbove12MbaudFallsBack", &kFt2232h, 12'000'001, Kind::Refused},
        RateCase{"HSlowestIs184", &kFt2232h, 183, Kind::Refused},
        RateCase{"SioTableRateNotPublished", &kFtdiSio, 9600, Kind::Unknown},
        RateCase{"SioOffTableFallsBack", &kFtdiSio, 14400, Kind::Refused}),
    [](const auto& row) { return std::string(row.param.name); });

// CP2102/CP2103: AN205 Table 1 (requested range -> the chip's row), the row
// made from its reload: 24 MHz / (prescale * (65536 - reload)), 0xFEC8 for
// 76800 (count 312), 0xF2FB for 7200 (3333), 0xB1E0 with prescale 4 for 300.
// CP2104/CP2102N: the driver's integer (cp210x_get_actual_rate, rounded down),
// then the data sheets' Equations 1 and 2 on it: 303 -> divider
// round(48e6 / 2424) = 19802 -> 48e6 / 158416 = 302.9997 -> 302 -> divider
// round(48e6 / 2416) = 19868 -> 48e6 / 158944 = 301.993; 366 -> divider
// 65574 -> 365.9999 -> 365 -> prescale 4, divider 16438 -> 365.008.
// CP2101/CP2108: the rate handed over, nominal. The driver's range per part.
INSTANTIATE_TEST_SUITE_P(
    Cp210x, RateMade,
    testing::Values(
        RateCase{"Cp2102TopOf4800Range", &kCp2102, 4803, Kind::Made, 24e6 / 5000},
        RateCase{"Cp2102BottomOf7200Range", &kCp2102, 4804, Kind::Made, 24e6 / 3333},
        RateCase{"Cp2102Divisor7Gets19200", &kCp2102, 16457, Kind::Made, 24e6 / 1250},
        RateCase{"Cp2102TopOf64000Range", &kCp2102, 64111, Kind::Made, 24e6 / 375},
        RateCase{"Cp2102BottomOf76800Range", &kCp2102, 64112, Kind::Made, 24e6 / 312},
        RateCase{"Cp2102Nominal76800", &kCp2102, 76800, Kind::Made, 24e6 / 312},
        RateCase{"Cp2102TopOf76800Range", &kCp2102, 77608, Kind::Made, 24e6 / 312},
        RateCase{"Cp2102BottomOf115200Range", &kCp2102, 77609, Kind::Made, 24e6 / 208},
        RateCase{"Cp2102TopOf115200Range", &kCp2102, 117028, Kind::Made, 24e6 / 208},
        RateCase{"Cp2102Row256000", &kCp2102, 256000, Kind::Made, 24e6 / 94},
        RateCase{"Cp2102Lowest300Prescale4", &kCp2102, 300, Kind::Made, 24e6 / (4 * 20000.0)},
        RateCase{"Cp2102Below300Clamped", &kCp2102, 299, Kind::Refused},
        RateCase{"Cp2102Rate1Clamped", &kCp2102, 1, Kind::Refused},
        RateCase{"Cp2102OneMbaudIs921600", &kCp2102, 1'000'000, Kind::Made, 24e6 / 26},
        RateCase{"Cp2102AboveOneMbaud", &kCp2102, 1'000'001, Kind::Refused},
        RateCase{"Cp2101HighestNominal", &kCp2101, 921600, Kind::Made, 921600, true},
        RateCase{"Cp2101TableRateNominal", &kCp2101, 76000, Kind::Made, 76800, true},
        RateCase{"Cp2101Above921600", &kCp2101, 921601, Kind::Refused},
        RateCase{"Cp2104Divider208", &kCp2104, 115200, Kind::Made, 48e6 / 416},
        RateCase{"Cp2104HandedOneLess", &kCp2104, 303, Kind::Made, 48e6 / (8 * 19868.0)},
        RateCase{"Cp2104Prescale4At365", &kCp2104, 365, Kind::Made, 48e6 / (8 * 16438.0)},
        RateCase{"Cp2104366HandedAs365", &kCp2104, 366, Kind::Made, 48e6 / (8 * 16438.0)},
        RateCase{"Cp2104Divisor7", &kCp2104, 16457, Kind::Made, 48e6 / (2 * 1458.0)},
        RateCase{"Cp2104Highest2Mbaud", &kCp2104, 2'000'000, Kind::Made, 2e6},
        RateCase{"Cp2104Above2Mbaud", &kCp2104, 2'000'001, Kind::Refused},
        RateCase{"Cp2102nHandedOneLess", &kCp2102n, 303, Kind::Made, 48e6 / (8 * 19868.0)},
        RateCase{"Cp2102nHighest3Mbaud", &kCp2102n, 3'000'000, Kind::Made, 3e6},
        RateCase{"Cp2108TableRateNominal", &kCp2108, 16457, Kind::Made, 19200, true},
        RateCase{"Cp2108AboveOneMbaudNominal", &kCp2108, 1'500'000, Kind::Made, 1'500'000, true},
        RateCase{"Cp2105NoModel", &kCp2105, 9600,
                 Kind::Unknown}),
    [](const auto& row) { return std::string(row.param.name); });

// The CH340 data sheet publishes no divisor rule; these follow the ch341
// driver's equation 48 MHz / (2^(12 - 3 ps - fact) * div) and its choice of
// ps, fact and div, on a device with the limited prescaler.
INSTANTIATE_TEST_SUITE_P(
    Ch34x, RateMade,
    testing::Values(
        RateCase{"R9600", &kCh340, 9600, Kind::Made, 48e6 / (64 * 78)},
        RateCase{"R115200", &kCh340, 115200, Kind::Made, 48e6 / (4 * 104)},
        RateCase{"Divisor7LimitedPrescaler", &kCh340, 16457, Kind::Made, 48e6 / (64 * 46)},
        RateCase{"Lowest46", &kCh340, 46, Kind::Made, 48e6 / (4096 * 255)},
        RateCase{"Below46Clamped", &kCh340, 45, Kind::Refused},
        RateCase{"Highest3Mbaud", &kCh340, 3'000'000, Kind::Made, 3e6},
        RateCase{"Above3MbaudClamped", &kCh340, 3'000'001, Kind::Refused}),
    [](const auto& row) { return std::string(row.param.name); });

// The PL2303 data sheets' supported rates, handed over as they are and
// nominal; off them the driver's divisor encodings (HX: 12 MHz * 32 /
// (m * 4^e), TA/TB: / (m * 2^e)).
INSTANTIATE_TEST_SUITE_P(
    Pl2303, RateMade,
    testing::Values(
        RateCase{"HxListedRateNominal", &kPl2303hx, 9600, Kind::Made, 9600, true},
        RateCase{"HxDivisor7", &kPl2303hx, 16457, Kind::Made, 384e6 / (364 * 64)},
        RateCase{"HxSlowest46", &kPl2303hx, 46, Kind::Made, 384e6 / (509 * 16384.0)},
        RateCase{"Hx45BeyondExponent", &kPl2303hx, 45, Kind::Refused},
        RateCase{"HxHighestListedNominal", &kPl2303hx, 6'000'000, Kind::Made, 6e6, true},
        RateCase{"HxAboveHighestClamped", &kPl2303hx, 6'000'001, Kind::Refused},
        RateCase{"TaDivisor7", &kPl2303ta, 16457, Kind::Made, 384e6 / (1458 * 16)},
        RateCase{"TaSlowest6", &kPl2303ta, 6, Kind::Made, 384e6 / (1953 * 32768.0)},
        RateCase{"Ta5BeyondExponent", &kPl2303ta, 5, Kind::Refused},
        RateCase{"LegacyListedRateNominal", &kPl2303h, 115200, Kind::Made, 115200, true},
        RateCase{"LegacyOffListNotPublished", &kPl2303h, 16457, Kind::Unknown},
        RateCase{"LegacyAboveHighestClamped", &kPl2303h, 1'228'801, Kind::Refused},
        RateCase{"GNotPublished", &kPl2303g, 9600, Kind::Unknown},
        RateCase{"GAboveHighestClamped", &kPl2303g, 12'000'001, Kind::Refused}),
    [](const auto& row) { return std::string(row.param.name); });

// No model: a pseudo-terminal, a USB modem, an 8250 driver with divisors of
// its own.
INSTANTIATE_TEST_SUITE_P(
    NoModel, RateMade,
    testing::Values(
        RateCase{"PseudoTerminal", &kPseudoTerminal, 9600, Kind::Unknown},
        RateCase{"CdcAcm", &kCdcAcm, 9600,
                 Kind::Unknown},
        RateCase{"DesignWareUart", &kDesignWare, 9600,
                 Kind::Unknown}),
    [](const auto& row) { return std::string(row.param.name); });

// Both kinds of CH340/CH341 by hand from ch341_get_divisor. 23040 baud
// (divisor 5): ps 2, div 48e6 / (32 * 23040) = 65; the limited kind halves
// to clock 64, div 32, and 33 is nearer: 22727.27; the other keeps 65:
// 23076.92. 361 baud: ps 0, div 64; the limited kind halves to 32 and keeps
// it (48e6 / 131072 = 366.21); the other takes 65 (360.58), 15625 ppm apart.
struct KindsCase {
  const char* name;
  std::uint32_t requested;
  double limited, other;  // other 0: both kinds make `limited`
};

void PrintTo(const KindsCase& c, std::ostream* os) { *os << c.name; }

class Ch34xKinds : public testing::TestWithParam<KindsCase> {};

TEST_P(Ch34xKinds, TheRateIsTheLimitedKindsWithTheOthersBeside) {
  const KindsCase& c = GetParam();
  const MadeRate made = talmir::platform::rateMade(kCh340, c.requested);
  ASSERT_EQ(made.kind, Kind::Made);
  EXPECT_NEAR(made.baud, c.limited, 1e-9 * c.limited);
  EXPECT_NEAR(made.otherBaud, c.other, 1e-9 * c.limited);
}

INSTANTIATE_TEST_SUITE_P(
    Ch34x, Ch34xKinds,
    testing::Values(KindsCase{"Divisor5", 23040, 48e6 / (64 * 33), 48e6 / (32 * 65)},
                    KindsCase{"R361", 361, 48e6 / (4096 * 32), 48e6 / (2048 * 65)},
                    KindsCase{"Divisor7", 16457, 48e6 / (64 * 46), 48e6 / (32 * 91)},
                    KindsCase{"Ps3NeverLimited", 57600, 48e6 / (4 * 208), 0},
                    KindsCase{"Highest3Mbaud", 3'000'000, 3e6, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The stop bit held 2 us: one bit-time up to 500 kbaud, then 2, 4 and 6 at
// 1, 2 and 3 Mbaud as the scope showed; other chips one at every rate.
TEST(StopBit, OnlyTheCh34xHoldsItLongerAbove500kbaud) {
  using talmir::platform::rateMade;
  using talmir::platform::stopBitTimes;
  const auto stop = [](const DeviceIdentity& id, std::uint32_t r) { return stopBitTimes(rateMade(id, r), r); };
  EXPECT_DOUBLE_EQ(stop(kCh340, 115200), 1);
  EXPECT_DOUBLE_EQ(stop(kCh340, 500'000), 1);
  EXPECT_DOUBLE_EQ(stop(kCh340, 1'000'000), 2);
  EXPECT_DOUBLE_EQ(stop(kCh340, 2'000'000), 4);
  EXPECT_DOUBLE_EQ(stop(kCh340, 3'000'000), 6);
  EXPECT_DOUBLE_EQ(stop(kFt232r, 3'000'000), 1);
  EXPECT_DOUBLE_EQ(stop(kCp2102n, 3'000'000), 1);
  EXPECT_DOUBLE_EQ(stop(kPl2303hx, 6'000'000), 1);
}

TEST(RateMadeCh34x, LimitedPrescalerIsCoarserWhereItHalvesTheClock) {
  using talmir::platform::rates::ch34x;
  EXPECT_NEAR(ch34x(false, 16457).baud, 48e6 / (32 * 91), 1e-6);
  EXPECT_NEAR(ch34x(true, 16457).baud, 48e6 / (64 * 46), 1e-6);
  EXPECT_NEAR(ch34x(false, 110).baud, 48e6 / (2048 * 213), 1e-9);
  EXPECT_NEAR(ch34x(true, 110).baud, 48e6 / (4096 * 107), 1e-9);
  // ps = 3 is never limited.
  EXPECT_EQ(ch34x(false, 57600).baud, ch34x(true, 57600).baud);
}

struct NameCase {
  const char* name;
  DeviceIdentity device;
  const char* family;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FamilyName : public testing::TestWithParam<NameCase> {};

TEST_P(FamilyName, TellsTheVariantAsFarAsSysfsAllows) {
  EXPECT_EQ(talmir::platform::familyName(GetParam().device), GetParam().family);
}

// bcdDevice per chip as the FTDI data sheets list their defaults; the CP210x
// parts by product id and default product string; the PL2303 types by
// device class, control endpoint, bcdUSB and bcdDevice.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyName,
    testing::Values(
        NameCase{"Pc", kPc, "16550 UART"},
        NameCase{"Sio", kFtdiSio, "FTDI SIO"},
        NameCase{"Am", kFt8u232am, "FTDI FT8U232AM"},
        NameCase{"B", usb("ftdi_sio", 0x0403, 0x6001, 0x0400), "FTDI FT232B"},
        NameCase{"Ft2232c", usb("ftdi_sio", 0x0403, 0x6010, 0x0500), "FTDI FT2232C"},
        NameCase{"R", kFt232r, "FTDI FT232R"},
        NameCase{"Ft2232h", kFt2232h, "FTDI FT2232H"},
        NameCase{"Ft4232h", usb("ftdi_sio", 0x0403, 0x6011, 0x0800), "FTDI FT4232H"},
        NameCase{"Ft232h", usb("ftdi_sio", 0x0403, 0x6014, 0x0900), "FTDI FT232H"},
        NameCase{"FtX", usb("ftdi_sio", 0x0403, 0x6015, 0x1000), "FTDI FT-X"},
        NameCase{"Ft232hp", usb("ftdi_sio", 0x0403, 0x6045, 0x3300), "FTDI FT232HP"},
        NameCase{"Cp2102n", kCp2102n, "Silicon Labs CP2102N"},
        NameCase{"Cp2102", kCp2102, "Silicon Labs CP2102"},
        NameCase{"Cp2103", usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2103 USB to UART Bridge"),
                 "Silicon Labs CP2103"},
        NameCase{"Cp210xOwnName", usb("cp210x", 0x10C4, 0xEA60, 0x0100, "Pump controller"),
                 "Silicon Labs CP210x (taken as CP2102)"},
        NameCase{"Cp2105", usb("cp210x", 0x10C4, 0xEA70, 0x0100), "Silicon Labs CP2105"},
        NameCase{"Ch340", kCh340, "WCH CH340/CH341"},
        NameCase{"Pl2303hSmallEndpoint", kPl2303h, "Prolific PL2303H (legacy)"},
        NameCase{"Pl2303hx", usb("pl2303", 0x067B, 0x2303, 0x0300, {}, 0x0110, 64),
                 "Prolific PL2303HX"},
        NameCase{"Pl2303hxd", usb("pl2303", 0x067B, 0x2303, 0x0400, {}, 0x0110),
                 "Prolific PL2303HXD"},
        NameCase{"Pl2303ta", kPl2303ta, "Prolific PL2303TA"},
        NameCase{"Pl2303tb", usb("pl2303", 0x067B, 0x2303, 0x0500), "Prolific PL2303TB"},
        NameCase{"Pl2303gtByProductId", usb("pl2303", 0x067B, 0x23C3, 0x0300), "Prolific PL2303G"},
        NameCase{"Pl2303gc", kPl2303g, "Prolific PL2303G"},
        NameCase{"Pl2303UnknownUsbVersion", usb("pl2303", 0x067B, 0x2303, 0x0300, {}, 0x0300), ""},
        NameCase{"NoClock8250", uart("serial8250", 0), ""},
        NameCase{"PseudoTerminal", DeviceIdentity{}, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FamilyName, LegacyPl2303ByDeviceClass) {
  DeviceIdentity id = kPl2303hx;
  id.deviceClass = 0x02;
  EXPECT_EQ(talmir::platform::familyName(id), "Prolific PL2303H (legacy)");
}

TEST(UartLatch, BaseAndLatchOfAn8250Only) {
  EXPECT_EQ(talmir::platform::uartBase(kPc), 115200);
  EXPECT_EQ(talmir::platform::uartBase(uart("serial8250", 14'745'600)), 921600);
  EXPECT_EQ(talmir::platform::uartBase(kFt232r), 0);

  const MadeRate slowest = talmir::platform::rateFromLatch(kPc, 65535);
  EXPECT_EQ(slowest.kind, Kind::Made);
  EXPECT_DOUBLE_EQ(slowest.baud, 115200.0 / 65535);
  EXPECT_EQ(talmir::platform::rateFromLatch(kPc, 0).kind, Kind::Refused);
  EXPECT_EQ(talmir::platform::rateFromLatch(kFt232r, 12).kind, Kind::Unknown);
}

}  // namespace
