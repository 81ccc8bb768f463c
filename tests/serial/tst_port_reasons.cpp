// The reasons a port would not open, in both languages, and the ports the
// user mapped to paths that do not exist.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "serial/port_error.h"
#include "serial/port_listing.h"
#include "tests/support/case_name.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

using namespace talmir;
using platform::Holder;
using platform::PortRefusal;
using talmir::testsupport::CaseName;

namespace {

using talmir::testsupport::PrintTo;

struct ReasonCase {
  const char* name;
  PortRefusal why;
  const char* english;
  const char* russian;
};

class Reason : public testing::TestWithParam<ReasonCase> {};

TEST_P(Reason, ReadsTheSameInEachLanguage) {
  EXPECT_EQ(serial::EnglishReason(GetParam().why), GetParam().english);
  EXPECT_EQ(serial::RussianReason(GetParam().why), GetParam().russian);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, Reason,
    testing::Values(
        ReasonCase{"None", {}, "", ""},
        ReasonCase{"Busy", platform::refusalOf(EBUSY), "Device or resource busy.\nAnother program has the port open.",
                   "Устройство или ресурс занято.\nПорт открыт другой программой."},
        ReasonCase{"Missing", platform::refusalOf(ENOENT), "No such file or directory",
                   "Нет такого файла или каталога"},
        ReasonCase{"LockFile",
                   {EBUSY, Holder::LockFile, 1234, {}, "/run/lock/LCK..ttyUSB0"},
                   "Device or resource busy: locked by pid 1234 (LCK..ttyUSB0).\nAnother program has the port open.",
                   "Устройство или ресурс занято: заблокирован процессом 1234 (LCK..ttyUSB0).\n"
                   "Порт открыт другой программой."},
        ReasonCase{"UnreadableLock",
                   {EBUSY, Holder::UnreadableLock, 0, {}, "/run/lock/LCK..ttyUSB0"},
                   "Device or resource busy: held by something Talmir cannot read (/run/lock/LCK..ttyUSB0).\n"
                   "Remove that file if no program uses the port.",
                   "Устройство или ресурс занято: занят тем, что Talmir не может прочесть (/run/lock/LCK..ttyUSB0).\n"
                   "Удалите этот файл, если порт не занят ни одной программой."},
        ReasonCase{"Process",
                   {EBUSY, Holder::Process, 4321, "minicom", {}},
                   "Device or resource busy: open in process 4321 (minicom).\nAnother program has the port open.",
                   "Устройство или ресурс занято: открыт в процессе 4321 (minicom).\nПорт открыт другой программой."},
        ReasonCase{"NotSerial", {ENOTTY, Holder::NotSerial, 0, {}, "/dev/tty"}, "/dev/tty is not a serial port",
                   "/dev/tty не последовательный порт"}),
    CaseName());

TEST(PortErrorText, IsTheEnglishReasonOfTheErrno) {
  EXPECT_EQ(serial::PortErrorText(EACCES), serial::EnglishReason(platform::refusalOf(EACCES)));
}

// A typo in TALMIR_PORTS shows in the list of what is not available; a
// name not mapped at all does not.
TEST(Listing, NamesAMappedPathThatDoesNotExist) {
  testsupport::PtyPair pty;
  testsupport::TempDir dir("reasons");
  const std::string typo = (dir.path() / "usb-Adapter-if00-prot0").string();
  testsupport::PortsEnv env(testsupport::mapItem("COM3", pty.slavePath()) + ";" + testsupport::mapItem("COM5", typo));
  const serial::PortListing list = serial::ListPorts();
  ASSERT_EQ(list.ports.size(), 1u);
  EXPECT_EQ(list.ports[0].name, "COM3");
  ASSERT_EQ(list.unavailable.size(), 1u);
  EXPECT_EQ(serial::UnavailableText(list.unavailable[0]), "COM5 (" + typo + "): No such file or directory");
}

}  // namespace
