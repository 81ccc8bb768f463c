#include "tests/support/user_path.h"

#include <thread>

#include "settings/setting_apply.h"

namespace talmir::gentest {

// The window as the two editors see it: the divisor field is the rig's, the
// read-out and the cells show nothing.
class UserPath::Editors final : public settings::DivisorWindow, public settings::PatternWindow {
 public:
  explicit Editors(RecordingWindow& window) : window_(window) {}

  std::string divisorText() const override { return window_.divisor; }
  void setDivisorText(const std::string& text) override { window_.divisor = text; }
  void setReadout(const std::string&) override {}
  void setLineNote(const line::LineNote&) override {}
  void setOwnRateInForce(std::uint32_t ownRate) override { window_.ownRate = ownRate; }
  std::uint32_t ownRateInForce() const override { return window_.ownRate; }
  std::string portName() const override { return window_.portName(); }
  std::string decimalSeparator() const override { return "."; }
  void pressStopButton() override { window_.pressModeButton(generator::gmIdle); }
  void showError(std::string_view text, std::string_view caption, std::string_view detail) override {
    // The divisor editor's one error: the port refused the rate.
    window_.showError(generator::ErrorKind::PortRefused, text, caption, detail);
  }
  void SetCellGlyph(int, int) override {
    if (drawTime.count() > 0) std::this_thread::sleep_for(drawTime);
  }

  std::chrono::microseconds drawTime{0};

 private:
  RecordingWindow& window_;
};

UserPath::UserPath(platform::PortApi* ports)
    : GeneratorRig(ports),
      editors_(std::make_unique<Editors>(window)),
      divisor_(std::make_unique<settings::DivisorEditor>(*editors_, *control, *worker)),
      pattern_(std::make_unique<settings::PatternEditor>(*editors_, *divisor_, *worker)) {}

UserPath::~UserPath() {
  // The editors go before the worker they hold on to.
  Shut();
}

void UserPath::SetDivisor(const std::string& divisor) {
  window.divisor = divisor;
  divisor_->BaudEditChange();
}

void UserPath::setCellDrawTime(std::chrono::microseconds time) { editors_->drawTime = time; }

void UserPath::ApplySetting(std::uint8_t pattern, const platform::PortRate& rate) {
  settings::ApplySetting(pattern, rate, *divisor_, *pattern_, *worker);
}

}  // namespace talmir::gentest
