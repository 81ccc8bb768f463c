#pragma once
// The frequency dialog's searches, on a thread of their own: the window's
// thread only hands the texts over as they are typed and takes the rows
// back, so that a line whose looks are slow never holds it. The latest
// texts win: a search for texts typed over since is abandoned at its next
// look at the line, and rows of texts that are no longer the latest are
// never delivered.
//
// The thread reaches the line (LineRates) and nothing of the window's.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "solver/frequency_search.h"

class BackgroundSearch final : public QObject {
 public:
  struct Rows {
    talmir::solver::FrequencySearch::State state = talmir::solver::FrequencySearch::State::NoFrequency;
    std::vector<talmir::solver::Candidate> rows;
  };
  using Found = std::function<void(const Rows&)>;

  // `line` must outlive this, and take calls from another thread. `found`
  // runs on this object's thread, with the rows of the latest texts.
  BackgroundSearch(const talmir::solver::LineRates& line, Found found, QObject* parent = nullptr);
  // Abandons the search under way and waits for it: one look at the line.
  ~BackgroundSearch() override;

  // Searches for these texts in place of any asked before.
  void Search(std::string frequency, std::string duty);

 private:
  void Run(std::stop_token stop);
  void Deliver(std::uint64_t ticket, const Rows& rows);

  const talmir::solver::LineRates& line_;
  Found found_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  // Under mutex_: the texts asked for last, and their ticket.
  std::string frequency_;
  std::string duty_;
  std::uint64_t taken_ = 0;  // the ticket the thread took last
  // Written on this object's thread; the thread reads it to see a search
  // it runs typed over.
  std::atomic<std::uint64_t> asked_{0};
  // Last: it starts once the rest is in place, and is joined first.
  std::jthread thread_;
};
