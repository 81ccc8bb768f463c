#pragma once
// The program's one window. It is built from its Designer description, binds
// every control to its handler and owns the worker from creation to close.
// The handlers themselves belong to generation control, the divisor editor
// and the pattern editor; the members of the same names here only deliver
// the window's events to them, so that an error escaping one is shown to the
// user and the program goes on.

#include <QWidget>
#include <memory>

#include "Main/form_windows.h"
#include "Main/worker_link.h"
#include "generator/gen_thread.h"
#include "generator/generation_control.h"
#include "settings/divisor_editor.h"
#include "settings/pattern_editor.h"
#include "ui_main_form.h"

class TMainForm final : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and its controls, then runs FormCreate.
  explicit TMainForm(QWidget* parent = nullptr);
  // Releases the worker as a close would, if the window was never closed.
  ~TMainForm() override;

  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The controls, for the tests and the start-up probe.
  const Ui::MainForm& controls() const { return ui_; }
  // True while the worker exists: from FormCreate to FormClose.
  bool workerRunning() const { return thread_ != nullptr; }

  void FormCreate();
  void FormClose();

  void Bit0Click();
  void Bit1Click();
  void Bit2Click();
  void Bit3Click();
  void Bit4Click();
  void Bit5Click();
  void Bit6Click();
  void Bit7Click();
  void BaudEditChange();
  void UpDown10000ChangingEx(bool* allowChange, int newValue, int direction);
  void UpDown1000ChangingEx(bool* allowChange, int newValue, int direction);
  void UpDown100ChangingEx(bool* allowChange, int newValue, int direction);
  void UpDown10ChangingEx(bool* allowChange, int newValue, int direction);
  void UpDown1ChangingEx(bool* allowChange, int newValue, int direction);
  void SingleGenBtnClick();
  void ContGenBtnClick();
  void SeriesGenBtnClick();
  void StopGenBtnClick();
  void GenPortChange();
  void DTRCheckBoxClick();
  void RTSCheckBoxClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetupLook();
  void SetupConnections();
  // The device behind the selected port, as the port list's tooltip.
  void ShowPortDevice();
  // Runs `handler`; an exception escaping it is shown in a box.
  template <typename Handler>
  void Deliver(Handler&& handler);
  void PostToMain(std::function<void()> call);

  Ui::MainForm ui_;
  FormWindows windows_;
  WorkerLink worker_;
  talmir::generator::GenerationControl generation_;
  talmir::settings::DivisorEditor divisor_;
  talmir::settings::PatternEditor pattern_;
  std::unique_ptr<talmir::generator::TGenThread> thread_;
  // Lines naming the devices that would not open at start-up, with why.
  QString refusedPorts_;
};
