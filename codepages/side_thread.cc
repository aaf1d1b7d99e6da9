#include "codepages/side_thread.h"

namespace codepages {

namespace {

// The k-th processor in `allowed` after `own` (wrapping round), skipping own;
// -1 when there is none.
int processor_after(const cpu_set_t& allowed, int own, int k) {
  const int others = CPU_COUNT(&allowed) - (own >= 0 && CPU_ISSET(own, &allowed) ? 1 : 0);
  if (others <= 0) return -1;
  k %= others;
  for (int step = 1; step <= CPU_SETSIZE; ++step) {
    const int cpu = (own + step) % CPU_SETSIZE;
    if (cpu == own || !CPU_ISSET(cpu, &allowed)) continue;
    if (k-- == 0) return cpu;
  }
  return -1;
}

}  // namespace

bool SideThread::worthwhile() {
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

bool SideThread::start(void (*job)(void*), void* arg, int k) {
  job_ = job;
  arg_ = arg;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool placed = false;
  if (sched_getaffinity(0, sizeof allowed_, &allowed_) == 0) {
    if (const int cpu = processor_after(allowed_, sched_getcpu(), k); cpu >= 0) {
      cpu_set_t first;
      CPU_ZERO(&first);
      CPU_SET(cpu, &first);
      placed = pthread_attr_setaffinity_np(&attr, sizeof first, &first) == 0;
    }
  }
  running_ = pthread_create(&thread_, &attr, &SideThread::begin, this) == 0;
  pthread_attr_destroy(&attr);
  // A processor taken away in the meantime makes the placed start fail:
  // then the thread starts wherever the system puts it.
  if (!running_ && placed) running_ = pthread_create(&thread_, nullptr, &SideThread::begin, this) == 0;
  return running_;
}

void* SideThread::begin(void* self) {
  auto& t = *static_cast<SideThread*>(self);
  if (CPU_COUNT(&t.allowed_) > 0) sched_setaffinity(0, sizeof t.allowed_, &t.allowed_);
  t.job_(t.arg_);
  return nullptr;
}

void SideThread::join() {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
}

}  // namespace codepages
