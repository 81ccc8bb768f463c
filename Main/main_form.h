#pragma once
// The program's one window. It builds its controls from its Designer
// description and, once given the program's parts, binds every control to
// its handler there; it holds neither the worker nor the handlers.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Main/form_windows.h"
#include "Main/startup_ports.h"
#include "serial/port_listing.h"

namespace Ui {
class MainForm;
}
namespace talmir::serial {
struct RefusedPort;
}
class Program;
class PortWatch;
class BlockedClose;
class QTimer;

class TMainForm final : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and its controls; nothing is bound yet.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The window as the program's parts see it.
  FormWindows& windows() { return *windows_; }
  // Runs `call` on the main thread the next time it handles events; an error
  // escaping it is shown as any handler's is. Safe from any thread.
  void post(std::function<void()> call);
  // post, as a function to hand to the worker.
  std::function<void(std::function<void()>)> poster();
  // Binds every control's event to its handler in `program`, then runs
  // FormCreate, which lists `ports` (looked at now unless the caller did it
  // already). `program` must outlive the bindings' use: until the close.
  void attach(Program& program, StartupPorts ports = LookAtPorts());

  // A close the system asks for (a signal, the end of the session): the box
  // or dialog up gives way as if answered or cancelled, a single frame's
  // wait gives up, and the window closes as its close box closes it, once
  // the handler that was under way has returned.
  void closeForTheSystem();

  // The controls, for the tests and the start-up probe.
  const Ui::MainForm& controls() const { return *ui_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  void SetupFace();
  void SetupLook();
  void SetupConnections();
  // The device behind the selected port, as the port list's tooltip.
  void ShowPortDevice();
  // The port list as `list` says, with the devices that would not open in
  // its tooltip; the selected port stays selected while it is listed, else
  // the first entry is.
  void FillPortList(const talmir::serial::PortListing& list);
  // The ports probed again, the open one left alone, into the list.
  void RefreshPorts();
  // Devices came or went: an open port that went is dealt with, then the
  // list follows.
  void PortDevicesChanged();
  // Runs `handler`; an exception escaping it is shown in a box.
  void Deliver(const std::function<void()>& handler);

  std::unique_ptr<Ui::MainForm> ui_;
  std::unique_ptr<FormWindows> windows_;
  Program* program_ = nullptr;
  // The devices that would not open at the last probe, with why.
  std::vector<talmir::serial::UnavailablePort> unavailablePorts_;
  std::unique_ptr<PortWatch> portWatch_;
  // The start-up's look at the ports, until FormCreate lists it.
  talmir::serial::PortListing startupListing_;
  // A close that could not come at once: under a box, a dialog, a single
  // frame's wait, or while a handler was under way.
  enum class PendingClose { None, OnceAnswered, AtOnce };
  void PendClose(PendingClose how);
  // Closes the window if nothing stands in the way any longer; AtOnce first
  // sends away what stands there. Checked again shortly while it cannot.
  void TryPendingClose();
  // Closes the popup, or the topmost modal box or dialog, or ends a single
  // frame's wait; true when there was one.
  bool GiveWay();

  PendingClose pendingClose_ = PendingClose::None;
  QTimer* pendingCloseCheck_ = nullptr;
  // Handlers under way (Deliver within Deliver while a box shows).
  int delivering_ = 0;
  std::unique_ptr<BlockedClose> blockedClose_;
};
