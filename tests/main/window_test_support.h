#pragma once
// Helpers for the window's tests: a clean program state around each window,
// the in-memory port layer, and a watcher that answers the modal boxes the
// window shows while a test drives it.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "Main/main_form.h"
#include "Main/program.h"
#include "tests/support/fake_ports.h"
#include "tests/support/program_state.h"
#include "ui_main_form.h"

class UpDown;
class QToolButton;

// Starts every test from the program's first state and leaves it so: idle,
// pattern 0x55, no port open, the POSIX port layer in place.
using CleanProgramState = talmir::testsupport::ProgramState;

// The in-memory ports, installed for the lifetime of this object.
struct FakePortsInstalled {
  talmir::testsupport::FakePorts ports;
  talmir::testsupport::ProgramState state{&ports};
};

// The window as main makes it: built, given the program's parts, bound.
// The parts go first, as in main.
struct ProgramWindow {
  ProgramWindow();
  TMainForm form;
  Program program;
};

// A shown window over the in-memory ports, COM3 (as `com3` says) and COM5
// present, the calls of its start forgotten.
struct ShownForm : FakePortsInstalled {
  explicit ShownForm(const talmir::testsupport::FakePorts::Device& com3 = {});
  const Ui::MainForm& ui() const { return form->controls(); }
  std::unique_ptr<ProgramWindow> window;
  TMainForm* form = nullptr;
  bool exposed = false;
};

// What a modal box showed when the watcher closed it.
struct SeenBox {
  QString caption;
  QString text;
  QString detail;  // the reason beneath the text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttonCount = 0;
  bool applicationModal = false;
  bool windowBlocked = false;  // a click on the probe button changed nothing while it showed
};

// Closes every message box that opens while it lives, with its first button,
// and records what each showed. While a box shows, it clicks `probe`, a
// checkable button of the main window, to see whether the window takes input.
class BoxWatcher final : public QObject {
 public:
  explicit BoxWatcher(QAbstractButton* probe);
  const std::vector<SeenBox>& boxes() const { return boxes_; }

 private:
  void look();

  QAbstractButton* probe_;
  QTimer timer_;
  std::vector<SeenBox> boxes_;
};

// The arrow of a spinner, for clicks as the user makes them.
QToolButton* ArrowOf(UpDown* spinner, Qt::ArrowType arrow);

// The glyph a cell shows, as an image to compare.
QImage CellPicture(const CellImage* cell);
