#pragma once
// The open ports of a port layer and the lifetime of each call on them, the
// same on every system; the system's own entry (its descriptor, its
// settings as found) is the `Entry` it keeps here.
//
// Each open port stands behind a Handle from a counter that never repeats.
// A call first takes the entry (failing at once when the handle is closed or
// unknown) and holds it until it returns. Close marks the entry closing,
// ends the calls still running and waits until none holds it; only then
// does the layer give the device back. So one thread may write or wait on a
// port while another purges or closes it.
//
// An abort is counted: a call remembers the count when it starts and has
// ended once the count has moved, so an abort ends exactly the calls that
// were running when it came, and never one that starts later. A call's stop
// token ends that call alone.
//
// The table's lock also guards the fields of an entry that the calls on it
// share; the system wakes its waiting calls through the two hooks it gives,
// and a wait on changed() sees every abort and every stop.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "platform/port_api.h"

namespace talmir::platform {

template <typename Entry>
class PortTable {
  struct Slot {
    std::unique_ptr<Entry> entry;
    int inFlight = 0;
    bool closing = false;
    std::uint64_t aborts = 0;  // purges with kPurgeTxAbort, and the close
  };

 public:
  // Wakes the calls that wait on `entry`.
  using Wake = void (*)(Entry& entry);

  // `onAbort` ends the system's waits on an entry when an abort or the close
  // comes; `onStop`, when given, wakes them for a call whose stop was asked.
  explicit PortTable(Wake onAbort, Wake onStop = nullptr) : onAbort_(onAbort), onStop_(onStop) {}
  PortTable(const PortTable&) = delete;
  PortTable& operator=(const PortTable&) = delete;

  // Holds an entry for the duration of one call; empty for a closed or
  // unknown handle.
  class Call {
   public:
    // The blocking calls pass their stop token; each asks ended() before it
    // first waits, so a stop requested before the call ends it at once.
    Call(PortTable& table, Handle h, std::stop_token stop = {}) : table_(table), stop_(std::move(stop)) {
      {
        const std::lock_guard lock(table_.mutex_);
        const auto it = table_.slots_.find(h);
        if (it == table_.slots_.end() || it->second.closing) return;
        slot_ = &it->second;
        ++slot_->inFlight;
        since_ = slot_->aborts;
      }
      // Outside the lock: a stop asked already wakes the call here and now.
      if (stop_.stop_possible()) wakeOnStop_.emplace(stop_, Waker{&table_, slot_->entry.get()});
    }
    ~Call() {
      if (slot_ == nullptr) return;
      // Before the entry is let go: close may free it as soon as none holds it.
      wakeOnStop_.reset();
      const std::lock_guard lock(table_.mutex_);
      if (--slot_->inFlight == 0) table_.changed_.notify_all();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    explicit operator bool() const { return slot_ != nullptr; }
    Entry& entry() const { return *slot_->entry; }
    const std::stop_token& stop() const { return stop_; }
    bool stopped() const { return stop_.stop_requested(); }
    // The call's stop was asked, or an abort came since it began.
    bool ended() const {
      if (stopped()) return true;
      const std::lock_guard lock(table_.mutex_);
      return aborted();
    }
    // An abort came since the call began; with the table's lock held.
    bool aborted() const { return slot_->aborts != since_; }
    // Ends every call running on the entry now, this one too.
    void abortCalls() const {
      const std::lock_guard lock(table_.mutex_);
      table_.abort(*slot_);
    }

   private:
    struct Waker {
      PortTable* table;
      Entry* entry;
      void operator()() const noexcept { table->stopped(*entry); }
    };
    PortTable& table_;
    std::stop_token stop_;
    Slot* slot_ = nullptr;
    std::uint64_t since_ = 0;
    std::optional<std::stop_callback<Waker>> wakeOnStop_;
  };

  // Takes in a port that was just opened; its handle.
  Handle add(std::unique_ptr<Entry> entry) {
    const std::lock_guard lock(mutex_);
    const Handle h = nextHandle_++;
    slots_.emplace(h, Slot{std::move(entry)});
    return h;
  }

  // Marks the entry closing, ends its calls and waits until none holds it:
  // then it is the caller's, to give the device back. Nothing for a closed
  // or unknown handle, or one that another close has begun to close.
  std::unique_ptr<Entry> close(Handle h) {
    std::unique_lock lock(mutex_);
    const auto it = slots_.find(h);
    if (it == slots_.end() || it->second.closing) return nullptr;
    Slot& slot = it->second;
    slot.closing = true;
    abort(slot);
    changed_.wait(lock, [&slot] { return slot.inFlight == 0; });
    std::unique_ptr<Entry> entry = std::move(slot.entry);
    slots_.erase(it);
    return entry;
  }

  // The handles open now.
  std::vector<Handle> handles() const {
    const std::lock_guard lock(mutex_);
    std::vector<Handle> open;
    for (const auto& [h, slot] : slots_) open.push_back(h);
    return open;
  }

  // The calls running on `h` now; 0 for a closed handle.
  int callsInProgress(Handle h) const {
    const std::lock_guard lock(mutex_);
    const auto it = slots_.find(h);
    return it == slots_.end() ? 0 : it->second.inFlight;
  }

  std::mutex& mutex() const { return mutex_; }
  // Notified, under the lock, on every abort and every stop of a call.
  std::condition_variable& changed() const { return changed_; }

 private:
  void abort(Slot& slot) {
    ++slot.aborts;
    onAbort_(*slot.entry);
    changed_.notify_all();
  }
  void stopped(Entry& entry) {
    if (onStop_ != nullptr) onStop_(entry);
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  }

  Wake onAbort_;
  Wake onStop_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<Handle, Slot> slots_;
  Handle nextHandle_ = 1;
};

}  // namespace talmir::platform
