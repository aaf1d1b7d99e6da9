#include "converter/page_warmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "converter/processors.h"

namespace Lexer {
namespace {

// A range is made ready this much at a time, so that a stop at exit waits
// for one piece at most.
constexpr std::size_t kPiece = std::size_t{2} << 20;

class Warmer {
 public:
  ~Warmer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void ask(std::uintptr_t begin, std::uintptr_t end) {
    std::lock_guard lock(mutex_);
    if (unavailable_ || stopping_) return;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        unavailable_ = true;  // no thread to spare: the pages come as written
        return;
      }
    }
    ranges_.push_back(Range{begin, end});
    changed_.notify_all();
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return unavailable_ || stopping_ || (ranges_.empty() && !busy_); });
  }

 private:
  struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !ranges_.empty(); });
      if (stopping_) return;
      Range range = ranges_.front();
      ranges_.pop_front();
      busy_ = true;
      lock.unlock();
      const bool supported = populate(range);
      lock.lock();
      busy_ = false;
      if (!supported) {
        unavailable_ = true;
        ranges_.clear();
      }
      changed_.notify_all();
      if (unavailable_) return;
    }
  }

  // False when the system cannot make pages ready on request.
  bool populate(Range range) {
#if defined(MADV_POPULATE_WRITE)
    for (std::uintptr_t at = range.begin; at < range.end; at += kPiece) {
      if (stopping_now()) return true;
      const std::size_t n = static_cast<std::size_t>(std::min(range.end - at, std::uintptr_t{kPiece}));
      // A range no longer mapped (its buffer moved or freed) fails, and is
      // dropped like one done.
      if (::madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
        return false;
      }
    }
    return true;
#else
    (void)range;
    return false;
#endif
  }

  bool stopping_now() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Range> ranges_;
  bool busy_ = false;
  bool stopping_ = false;
  bool unavailable_ = usable_processors() < 2;
  std::thread thread_;
};

Warmer& warmer() {
  static Warmer instance;
  return instance;
}

}  // namespace

void warm_pages(const char* begin, std::size_t size) {
  if (size < kWarmFrom) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (from + page - 1) / page * page;
  const std::uintptr_t last = (from + size) / page * page;
  if (first < last) warmer().ask(first, last);
}

void wait_for_warm_pages() { warmer().wait_idle(); }

}  // namespace Lexer
