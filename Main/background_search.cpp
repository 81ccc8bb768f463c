#include "Main/background_search.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

using talmir::platform::LineRate;
using talmir::platform::MadeRate;
using talmir::solver::LineRates;

// Thrown out of the solver when the search has been typed over or the
// dialog is going: the rest of the search is wasted.
struct Abandoned {};

// The line as one search sees it: each look first asks whether the search
// is still wanted.
class AbandonableRates final : public LineRates {
 public:
  AbandonableRates(const LineRates& line, const std::atomic<std::uint64_t>& asked, std::uint64_t ticket,
                   std::stop_token stop)
      : line_(line), asked_(asked), ticket_(ticket), stop_(std::move(stop)) {}

  LineRate atDivisor(std::uint32_t divisor) const override {
    Check();
    return line_.atDivisor(divisor);
  }
  MadeRate atOwnRate(std::uint32_t rate) const override {
    Check();
    return line_.atOwnRate(rate);
  }
  std::vector<talmir::platform::RateStep> steps(double rate, std::size_t perSide) const override {
    Check();
    return line_.steps(rate, perSide);
  }
  std::string device() const override {
    Check();
    return line_.device();
  }

 private:
  void Check() const {
    if (stop_.stop_requested() || asked_.load(std::memory_order_relaxed) != ticket_) throw Abandoned{};
  }

  const LineRates& line_;
  const std::atomic<std::uint64_t>& asked_;
  const std::uint64_t ticket_;
  const std::stop_token stop_;
};

}  // namespace

BackgroundSearch::BackgroundSearch(const LineRates& line, Found found, QObject* parent)
    : QObject(parent), line_(line), found_(std::move(found)), thread_([this](std::stop_token stop) { Run(stop); }) {}

BackgroundSearch::~BackgroundSearch() {
  thread_.request_stop();
  thread_.join();
}

void BackgroundSearch::Search(std::string frequency, std::string duty) {
  {
    const std::lock_guard lock(mutex_);
    frequency_ = std::move(frequency);
    duty_ = std::move(duty);
    asked_.store(asked_.load() + 1);
  }
  wake_.notify_one();
}

void BackgroundSearch::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A wait ended by the stop says whether texts came too: the stop wins.
    if (!wake_.wait(lock, stop, [&] { return asked_.load() != taken_; }) || stop.stop_requested()) return;
    taken_ = asked_.load();
    const std::uint64_t ticket = taken_;
    const std::string frequency = frequency_;
    const std::string duty = duty_;
    lock.unlock();
    try {
      const AbandonableRates line(line_, asked_, ticket, stop);
      talmir::solver::FrequencySearch search(line);
      search.Search(frequency, duty);
      Rows rows{search.state(), search.rows()};
      // Queued to this object: dropped unread if it is gone by then, and it
      // cannot be, while this thread runs.
      QMetaObject::invokeMethod(
          this, [this, ticket, rows = std::move(rows)] { Deliver(ticket, rows); }, Qt::QueuedConnection);
    } catch (const Abandoned&) {
    }
    lock.lock();
  }
}

void BackgroundSearch::Deliver(std::uint64_t ticket, const Rows& rows) {
  // Texts typed since: their own rows are on the way.
  if (ticket != asked_.load()) return;
  found_(rows);
}
