// SideThread: a thread for a short job beside the caller's own work.
//
// A run of cpgen lasts a few milliseconds, and where a new thread first runs
// decides whether it helps at all: left to itself, the scheduler on some
// machines queues a new thread behind its creator or behind another new
// thread on one processor, for a whole scheduler tick (about 4 ms) before
// moving it. So a side thread is created already bound to one processor
// that is not the caller's (the k-th allowed one counting on from the
// caller's), and lets itself be moved anywhere it is allowed as soon as it
// runs. The binding is only a starting place: nothing stays pinned.
#pragma once

#include <pthread.h>
#include <sched.h>

namespace codepages {

/// One started thread, joined by join() or at the latest by the destructor.
class SideThread {
 public:
  SideThread() = default;
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;
  ~SideThread() { join(); }

  /// Whether the process may run on more than one processor, that is,
  /// whether a side thread can run beside the caller at all.
  static bool worthwhile();

  /// Starts job(arg) on a new thread placed as the file comment says, `k`
  /// counting from 0 for the caller's first side thread. Returns false when
  /// the system gives no thread (an address space or process limit): the
  /// caller then does the job itself. Call at most once.
  bool start(void (*job)(void*), void* arg, int k);

  /// Waits for the job to end; nothing when none was started or it was joined.
  void join();

 private:
  static void* begin(void* self);

  void (*job_)(void*) = nullptr;
  void* arg_ = nullptr;
  cpu_set_t allowed_{};  // Where the thread may go once it runs.
  pthread_t thread_{};
  bool running_ = false;
};

}  // namespace codepages
