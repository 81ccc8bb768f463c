#pragma once
// Generation control: the start check, the handlers of the four mode buttons,
// the change of port and the two line check boxes. Everything here runs on
// the main thread.

#include <cstdint>

#include "generator/generation_window.h"
#include "generator/worker_control.h"

namespace talmir::generator {

class GenerationControl {
 public:
  GenerationControl(GenerationWindow& window, WorkerControl& worker);

  // True when a start may go on: the selected port is open, at 115200 / the
  // divisor, with DTR and RTS as ticked. Shows the error box otherwise.
  bool PreparePort();

  void SingleGenBtnClick();
  void ContGenBtnClick();
  void SeriesGenBtnClick();
  // Ends a running series or stream: idle, output purged, port closed, Stop
  // pressed, settings unlocked. Does nothing when idle.
  void StopGenBtnClick();
  void GenPortChange();
  void DTRCheckBoxClick();
  void RTSCheckBoxClick();

  // The worker's end of series `run`, on the main thread: clicks Stop, unless
  // that run has already been stopped.
  void SeriesDone(std::uint64_t run);
  // The worker found the port of `run` dead (every write fails): stops
  // generation and tells the user, unless that run has already been stopped.
  void PortFailed(std::uint64_t run);
};

}  // namespace talmir::generator
