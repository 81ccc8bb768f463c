#include "tests/support/recording_worker.h"

#include <algorithm>
#include <string>

namespace talmir::testsupport {

void RecordingWorker::Suspend() {
  ++suspends_;
  maxHeld_ = std::max(maxHeld_, held());
  ports_.note("suspend");
}

void RecordingWorker::Resume() {
  ++resumes_;
  ports_.note("resume");
}

void RecordingWorker::BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) {
  runs_.emplace_back(run, seriesFrames);
  ports_.note("run " + std::to_string(run) + " mode " + std::to_string(mode) + " " +
              std::to_string(seriesFrames));
}

void RecordingWorker::EndRun() { ports_.note("end run"); }

void RecordingWorker::PatternChanged() { ports_.note("pattern changed"); }

}  // namespace talmir::testsupport
