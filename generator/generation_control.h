#pragma once
// Generation control: the start check, the handlers of the four mode buttons,
// the change of port and the two line check boxes. Everything here runs on
// the main thread.

#include <chrono>
#include <cstdint>

#include "generator/generation_window.h"
#include "generator/worker_control.h"

namespace talmir::generator {

class GenerationControl {
 public:
  // Starts idle: GenMode is this object's to write.
  GenerationControl(GenerationWindow& window, WorkerControl& worker);

  // True when a start may go on: the selected port is open, at the window's
  // rate in force, with DTR and RTS as ticked. Shows the error box otherwise.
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
  // Devices came or went. An open port whose device has gone (unplugged,
  // its link removed) is dead even where its descriptor still works: a
  // running series or stream ends as PortFailed ends it, once, whoever sees
  // the death first; a port left open while idle is closed without a word.
  void PortDevicesChanged();

  // The end of a front end's session. Stop closes the port of every run, but
  // a single frame leaves its port open: it is closed here as Stop closes
  // one, once the frame has had its time on the line as a series' last
  // frame has (the window kept alive meanwhile). Nothing while a run goes on.
  void CloseLeftOpen();

  // How long a single frame may wait, beyond its own time on the line, for
  // its byte to leave the port before the start counts as failed. Tests
  // shorten it.
  void setSingleFrameLimit(std::chrono::milliseconds limit) { singleFrameLimit_ = limit; }
  static constexpr std::chrono::milliseconds kSingleFrameLimit{2000};

 private:
  // Stop's work. `purge` is false only where every frame has left the
  // transmitter already: a purge could then take back nothing of ours, only
  // what a pseudo-terminal's far end has not read yet.
  void EndGeneration(bool purge);
  // Ends the run on a dead port and tells the user why (`reason`, an errno).
  void EndDeadPort(int reason);
  enum class SingleFrame { Left, Stuck, Closing };
  // Polls the port, keeping the window alive, until the single frame's byte
  // has left the transmitter (Left); Stuck when the limit passed first or the
  // status could not be read, Closing when the window is being closed.
  SingleFrame WaitSingleFrameLeft();
  // DTR and RTS of the open port as the boxes are ticked.
  void ApplyLines();
  // Gives the start about to set its mode a new run and hands it to the worker.
  void BeginRun(std::int32_t mode, int seriesFrames);
  // The main thread's purge of the open port, if any, as every purge here is made.
  static void PurgeOutput();

  GenerationWindow& window_;
  WorkerControl& worker_;
  std::chrono::milliseconds singleFrameLimit_ = kSingleFrameLimit;
  // When the last single frame that left has had its time on the line.
  std::chrono::steady_clock::time_point frameSettled_{};
  std::uint64_t lastRun_ = 0;
  // The run of the series or stream now going; 0 when none is.
  std::uint64_t running_ = 0;
};

}  // namespace talmir::generator
