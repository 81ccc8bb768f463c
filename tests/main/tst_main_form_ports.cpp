// The port list following the ports while the window runs on real ports:
// mapped links made and removed under it, a probe as the list opens while a
// port is open, and an open port whose device goes.

#include <QAbstractItemView>
#include <QTest>
#include <filesystem>
#include <optional>

#include "Main/main_form.h"
#include "Main/port_watch.h"
#include "generator/gen_state.h"
#include "generator/messages.h"
#include "serial/serial_port.h"
#include "tests/main/window_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/port_holder.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace fs = std::filesystem;
namespace gen = talmir::generator;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortHolder;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A folder of its own for the links that stand for adapters.
class LinkDir {
 public:
  std::string link(const std::string& name) const { return (dir_.path() / name).string(); }

 private:
  talmir::testsupport::TempDir dir_{"links"};
};

// COM3 stands for a pseudo-terminal; COM4 and COM5 for links, as
// /dev/serial/by-id has them, to two more. `linked` makes the COM5 link
// before the window starts.
struct PortsForm {
  explicit PortsForm(bool linked = false)
      : env(mapItem("COM3", com3.slavePath()) + ";" + mapItem("COM4", links.link("com4")) + ";" +
            mapItem("COM5", links.link("com5"))) {
    if (linked) plug("com5", com5);
    window.emplace();
    form = &window->form;
    form->show();
    exposed = QTest::qWaitForWindowExposed(form);
  }
  const Ui::MainForm& ui() const { return form->controls(); }
  void plug(const std::string& name, const PtyPair& pty) const {
    fs::create_symlink(pty.slavePath(), links.link(name));
  }
  void unplug(const std::string& name) const { fs::remove(links.link(name)); }
  QStringList listed() const {
    QStringList names;
    for (int i = 0; i < ui().GenPort->count(); ++i) names << ui().GenPort->itemText(i);
    return names;
  }

  PtyPair com3;
  PtyPair com4;
  PtyPair com5;
  LinkDir links;
  PortsEnv env;
  std::optional<ProgramWindow> window;
  TMainForm* form = nullptr;
  bool exposed = false;
};

}  // namespace

class MainFormPorts : public QObject {
  Q_OBJECT

 private slots:
  void listFollowsLinksThatComeAndGo();
  void openingTheListProbesBesideTheOpenPort_data();
  void openingTheListProbesBesideTheOpenPort();
  void openPortWhoseDeviceGoesEndsTheMode_data();
  void openPortWhoseDeviceGoesEndsTheMode();
  void idlePortWhoseLinkGoesClosesQuietly();
};

void MainFormPorts::listFollowsLinksThatComeAndGo() {
  PortsForm ports;
  QVERIFY(ports.exposed);
  QCOMPARE(ports.listed(), QStringList{"COM3"});
  // Each open of a real port raises DTR and RTS: a device event opens only
  // the device new to the run, a popup none.
  const int opens = ports.env.ports().deviceOpens();
  ports.plug("com5", ports.com5);
  QTRY_COMPARE(ports.listed(), (QStringList{"COM3", "COM5"}));
  QCOMPARE(ports.env.ports().deviceOpens(), opens + 1);
  ports.ui().GenPort->showPopup();
  QTRY_VERIFY(ports.ui().GenPort->view()->isVisible());
  ports.ui().GenPort->hidePopup();
  QCOMPARE(ports.env.ports().deviceOpens(), opens + 1);
  QCOMPARE(ports.ui().GenPort->currentText(), QStringLiteral("COM3"));
  QCOMPARE(ports.ui().GenPort->itemData(1, Qt::ToolTipRole).toString(),
           QString::fromStdString(ports.links.link("com5")));
  ports.ui().GenPort->setCurrentIndex(1);
  ports.plug("com4", ports.com4);
  QTRY_COMPARE(ports.listed(), (QStringList{"COM3", "COM4", "COM5"}));
  QCOMPARE(ports.ui().GenPort->currentText(), QStringLiteral("COM5"));
  QVERIFY(ports.ui().GenPort->toolTip().contains(QString::fromStdString(ports.links.link("com5"))));
  ports.unplug("com4");
  QTRY_COMPARE(ports.listed(), (QStringList{"COM3", "COM5"}));
  QCOMPARE(ports.ui().GenPort->currentText(), QStringLiteral("COM5"));
  // The selected port gone, the first entry is selected, as at start-up.
  ports.unplug("com5");
  QTRY_COMPARE(ports.listed(), QStringList{"COM3"});
  QCOMPARE(ports.ui().GenPort->currentText(), QStringLiteral("COM3"));
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
}

void MainFormPorts::openingTheListProbesBesideTheOpenPort_data() {
  QTest::addColumn<QString>("mode");
  QTest::newRow("Stream") << "ContGenBtn";
  QTest::newRow("AfterSingleFrame") << "SingleGenBtn";
}

// A port another program let go makes no event in any folder: only the
// probe as the list opens finds it. The open port is not probed meanwhile.
void MainFormPorts::openingTheListProbesBesideTheOpenPort() {
  QFETCH(QString, mode);
  const bool stream = mode == u"ContGenBtn";
  // COM5 comes as a link to a port another program has open.
  PtyPair held;
  std::optional<PortHolder> holder(std::in_place, held.slavePath(), PortHolder::Kind::PlainChild);
  std::optional<PortsForm> ports(std::in_place);
  QVERIFY(ports->exposed);
  ports->plug("com5", held);
  // Named with its reason once the watch has seen it; a missing link is named too.
  QTRY_VERIFY(ports->ui().GenPort->toolTip().contains(
      QString::fromStdString("COM5 (" + ports->links.link("com5") + "): Device or resource busy")));
  QCOMPARE(ports->listed(), QStringList{"COM3"});

  QTest::mouseClick(ports->form->findChild<QAbstractButton*>(mode), Qt::LeftButton);
  QCOMPARE(ports->com3.readMaster(stream ? 64 : 1), Bytes(stream ? 64 : 1, 0x55));
  const talmir::platform::Handle open = talmir::serial::PortHandle.load();
  QVERIFY(open != talmir::platform::kNoHandle);
  holder.reset();

  PortList* list = ports->ui().GenPort;
  QTest::mouseClick(list, Qt::LeftButton);
  QTRY_VERIFY(list->view()->isVisible());
  QCOMPARE(ports->listed(), (QStringList{"COM3", "COM5"}));
  QCOMPARE(list->currentText(), QStringLiteral("COM3"));
  QVERIFY(!list->toolTip().contains(QStringLiteral("COM5 (")));
  // The open port as it was: the same handle, still exclusive, still sending.
  QCOMPARE(talmir::serial::PortHandle.load(), open);
  QVERIFY(ports->com3.slaveExclusive());
  if (stream) QCOMPARE(ports->com3.readMaster(256), Bytes(256, 0x55));
  list->hidePopup();
  QCOMPARE(gen::GenMode.load(), stream ? gen::gmContinuous : gen::gmIdle);
  if (stream) QCOMPARE(ports->com3.readMaster(256), Bytes(256, 0x55));
  QTest::mouseClick(ports->ui().StopGenBtn, Qt::LeftButton);
}

void MainFormPorts::openPortWhoseDeviceGoesEndsTheMode_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<bool>("farEndCloses");
  QTest::newRow("StreamLinkRemoved") << "ContGenBtn" << false;
  QTest::newRow("SeriesLinkRemoved") << "SeriesGenBtn" << false;
  QTest::newRow("StreamFarEndClosed") << "ContGenBtn" << true;
  QTest::newRow("SeriesFarEndClosed") << "SeriesGenBtn" << true;
}

// Whoever sees it first, the worker's failing writes or the watch, the
// mode ends as a dead port does: stopped, one box, the port closed.
void MainFormPorts::openPortWhoseDeviceGoesEndsTheMode() {
  QFETCH(QString, mode);
  QFETCH(bool, farEndCloses);
  PortsForm ports(true);
  QVERIFY(ports.exposed);
  BoxWatcher boxes(ports.ui().RTSCheckBox);
  QCOMPARE(ports.listed(), (QStringList{"COM3", "COM5"}));
  ports.ui().GenPort->setCurrentIndex(1);
  // A long series at 9600 baud: still sending when the device goes.
  ports.ui().BaudEdit->setPositionsText("00012");
  ports.ui().SeriesEdit->setText(QStringLiteral("9999"));
  QTest::mouseClick(ports.form->findChild<QAbstractButton*>(mode), Qt::LeftButton);
  QCOMPARE(ports.com5.readMaster(16), Bytes(16, 0x55));
  if (farEndCloses) {
    ports.com5.hangUp();
  } else {
    ports.unplug("com5");
  }
  QTRY_VERIFY(ports.ui().StopGenBtn->isChecked());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
  QVERIFY(ports.ui().ToolPanel->isEnabled());
  QTRY_COMPARE(ports.listed(), QStringList{"COM3"});
  // Long enough for the slower of the two to have come too.
  QTest::qWait(2 * PortWatch::kSettleMs);
  QCOMPARE(boxes.boxes().size(), std::size_t{1});
  QCOMPARE(boxes.boxes().front().text, QString::fromUtf8(gen::kPortWriteFailed.data(), static_cast<qsizetype>(gen::kPortWriteFailed.size())));
}

void MainFormPorts::idlePortWhoseLinkGoesClosesQuietly() {
  PortsForm ports(true);
  QVERIFY(ports.exposed);
  BoxWatcher boxes(ports.ui().RTSCheckBox);
  ports.ui().GenPort->setCurrentIndex(1);
  QTest::mouseClick(ports.ui().SingleGenBtn, Qt::LeftButton);
  QCOMPARE(ports.com5.readMaster(1), Bytes{0x55});
  QVERIFY(talmir::serial::PortHandle.load() != talmir::platform::kNoHandle);
  ports.unplug("com5");
  QTRY_COMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
  QTRY_COMPARE(ports.listed(), QStringList{"COM3"});
  QVERIFY(ports.ui().SingleGenBtn->isChecked());
  QTest::qWait(2 * PortWatch::kSettleMs);
  QVERIFY(boxes.boxes().empty());
}

QTEST_MAIN(MainFormPorts)
#include "tst_main_form_ports.moc"
