// Random event sequences (seeded, so every failure replays) against a model
// of the generation states: after each event the mode, the button shown
// pressed, the settings panel and the open port must be what the model says,
// and the rules that hold in every state must hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "control_fixture.h"
#include "generator/gen_state.h"
#include "serial/serial_port.h"

namespace talmir::gentest {
namespace {

using generator::gmContinuous;
using generator::gmIdle;
using generator::gmSeries;
using generator::gmSingle;
using generator::GenMode;

// COM3 takes every rate, COM5 none above 9600, COM4 is held by another
// program now and then, COM9 does not exist.
const char* const kPortNames[] = {"COM3", "COM4", "COM5", "COM9"};

struct Model {
  std::int32_t mode = gmIdle;
  std::int32_t pressed = gmIdle;
  bool panel = true;
  std::string open;  // the port open, empty for none
  std::uint64_t run = 0;
  std::uint64_t staleRun = 0;  // a run that has ended
};

class RandomEvents : public ControlTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  RandomEvents() {
    ports.addPort("COM4");
    control.setSingleFrameLimit(std::chrono::milliseconds(1));
  }

  bool Opens(const std::string& name) const {
    return name == "COM3" || name == "COM5" || (name == "COM4" && !comHeld);
  }
  bool TakesRate(const std::string& name) const { return name != "COM5" || window.divisor == "00012"; }

  // A start of `mode` that passed the series check, in the model.
  void ModelStart(std::int32_t mode) {
    if (model.mode != gmIdle) {
      model.pressed = model.mode;
      return;
    }
    if (!Opens(window.port)) {
      model.open.clear();
      model.pressed = gmIdle;
      return;
    }
    model.open = window.port;
    if (!TakesRate(window.port)) {
      model.pressed = gmIdle;
      return;
    }
    if (mode == gmSingle) return;  // idle again, port open, Single pressed
    model.mode = mode;
    model.panel = mode != gmSeries;
    model.run = worker.runs().back().first;
  }

  void ModelStop() {
    if (model.mode == gmIdle) return;
    model.staleRun = model.run;
    model.mode = gmIdle;
    model.open.clear();
    model.pressed = gmIdle;
    model.panel = true;
  }

  // Makes one random event happen, in the window and in the model; returns
  // its number, for the trace of a failure.
  int Step(std::mt19937& random) {
    const int event = std::uniform_int_distribution<int>(0, 11)(random);
    switch (event) {
      case 0: case 1: {
        const std::int32_t button = std::uniform_int_distribution<std::int32_t>(gmSingle, gmContinuous)(random);
        window.userClick(button);
        model.pressed = button;
        if (button == gmSingle) control.SingleGenBtnClick();
        if (button == gmContinuous) control.ContGenBtnClick();
        if (button == gmSeries) control.SeriesGenBtnClick();
        if (button == gmSeries && window.series == "0") {
          // The refused length leaves the running mode's button down.
          model.pressed = model.mode;
        } else {
          ModelStart(button);
        }
        break;
      }
      case 2:
        window.userClick(gmIdle);
        model.pressed = gmIdle;
        control.StopGenBtnClick();
        ModelStop();
        break;
      case 3: {
        // The port list is locked while the panel is.
        if (!model.panel) break;
        window.port = kPortNames[std::uniform_int_distribution<int>(0, 3)(random)];
        const bool wasOpen = !model.open.empty();
        control.GenPortChange();
        if (!wasOpen) break;
        if (Opens(window.port) && TakesRate(window.port)) {
          model.open = window.port;
        } else {
          model.open = Opens(window.port) ? window.port : "";
          model.pressed = gmIdle;
          ModelStop();
        }
        break;
      }
      case 4: window.dtr = !window.dtr; control.DTRCheckBoxClick(); break;
      case 5: window.rts = !window.rts; control.RTSCheckBoxClick(); break;
      case 6: {
        // The worker's end of the running series, or a late one.
        const bool late = std::bernoulli_distribution(0.5)(random);
        const std::uint64_t run = late ? model.staleRun : model.run;
        control.SeriesDone(run);
        if (!late && run != 0 && model.mode != gmIdle) ModelStop();
        break;
      }
      case 7: {
        const bool late = std::bernoulli_distribution(0.5)(random);
        const std::uint64_t run = late ? model.staleRun : model.run;
        control.PortFailed(run);
        if (!late && run != 0 && model.mode != gmIdle) ModelStop();
        break;
      }
      case 8:
        if (model.panel) window.series = std::bernoulli_distribution(0.3)(random) ? "0" : "3";
        break;
      case 9:
        if (model.panel) window.divisor = std::bernoulli_distribution(0.5)(random) ? "00012" : "00001";
        break;
      case 10:
        comHeld = !comHeld;
        ports.holdElsewhere("COM4", comHeld);
        break;
      default:
        if (model.panel) window.port = kPortNames[std::uniform_int_distribution<int>(0, 3)(random)];
        break;
    }
    return event;
  }

  void ExpectModel(int step, int event) {
    SCOPED_TRACE("step " + std::to_string(step) + ", event " + std::to_string(event) + ", port " +
                 window.port);
    ASSERT_EQ(GenMode.load(), model.mode);
    ASSERT_EQ(window.pressed, model.pressed);
    ASSERT_EQ(window.panelEnabled, model.panel);
    ASSERT_EQ(worker.held(), 0);
    if (model.open.empty()) {
      ASSERT_EQ(serial::PortHandle.load(), platform::kNoHandle);
      ASSERT_EQ(ports.openCount(), 0);
    } else {
      ASSERT_TRUE(ports.isOpen(model.open));
      ASSERT_EQ(ports.openCount(), 1);
    }
    // The rules of every state.
    ASSERT_EQ(window.panelEnabled, GenMode.load() != gmSeries);
    if (GenMode.load() != gmIdle) {
      ASSERT_NE(serial::PortHandle.load(), platform::kNoHandle);
    }
    // A call with no port open never reaches the layer.
    for (const std::string& call : ports.calls()) ASSERT_EQ(call.find("<closed>"), std::string::npos) << call;
  }

  Model model;
  bool comHeld = false;
};

TEST_P(RandomEvents, FollowStateTable) {
  std::mt19937 random(GetParam());
  for (int step = 0; step < 400; ++step) {
    const int event = Step(random);
    ExpectModel(step, event);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEvents, ::testing::Range(1u, 13u));

}  // namespace
}  // namespace talmir::gentest
