// A watchdog for tests: a slip at the end of the window, or in a run, may
// make a walk loop forever, and the test program then ends naming the case
// that did not finish, rather than hanging with no word.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace Lexer {

/// Aborts the test program, naming the case at hand, when a case has not
/// finished within kLimit of its start. One guard serves a whole table:
/// each case names itself with start() as it begins.
class HangGuard {
 public:
  static constexpr std::chrono::seconds kLimit{60};

  /// A guard with no case at hand, or with `what` begun.
  explicit HangGuard(std::string what = "") {
    if (what.empty()) {
      finish();
    } else {
      start(std::move(what));
    }
    watch_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      // It looks once a second, so that a case begins with no call to it.
      while (!done_cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
        if (std::chrono::steady_clock::now() >= deadline_) {
          std::fprintf(stderr, "the walk does not end: %s\n", what_.c_str());
          std::abort();
        }
      }
    });
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    watch_.join();
  }

  /// The case `what` begins: it has kLimit from now.
  void start(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = std::move(what);
    deadline_ = std::chrono::steady_clock::now() + kLimit;
  }
  /// The case at hand has ended; the guard waits for the next.
  void finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = std::chrono::steady_clock::time_point::max();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  std::string what_;
  std::chrono::steady_clock::time_point deadline_;
  bool done_ = false;
  std::thread watch_;
};

/// The guard that the tables of a test program share.
inline HangGuard& hang_guard() {
  static HangGuard guard;
  return guard;
}

}  // namespace Lexer
