#include "codepages/side_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace codepages {
namespace {

struct Job {
  std::atomic<bool> done{false};
  std::thread::id ran_on;
  static void run(void* self) {
    auto& job = *static_cast<Job*>(self);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    job.ran_on = std::this_thread::get_id();
    job.done = true;
  }
};

// join() waits for the job, which ran on another thread; any k will do,
// however many processors there are, and join() again is harmless.
TEST(SideThread, RunsTheJobOnAnotherThreadAndJoinWaitsForIt) {
  for (const int k : {0, 1, 7, 1000}) {
    SCOPED_TRACE(k);
    Job job;
    SideThread thread;
    ASSERT_TRUE(thread.start(&Job::run, &job, k));
    thread.join();
    EXPECT_TRUE(job.done);
    EXPECT_NE(job.ran_on, std::this_thread::get_id());
    thread.join();
  }
}

TEST(SideThread, TheDestructorJoins) {
  Job job;
  {
    SideThread thread;
    ASSERT_TRUE(thread.start(&Job::run, &job, 0));
  }
  EXPECT_TRUE(job.done);
}

// The starting place binds the thread only until it runs: the job may go
// wherever the process may.
TEST(SideThread, TheJobIsNotLeftBoundToOneProcessor) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  cpu_set_t job_set;
  SideThread thread;
  ASSERT_TRUE(thread.start(
      [](void* out) { sched_getaffinity(0, sizeof(cpu_set_t), static_cast<cpu_set_t*>(out)); },
      &job_set, 0));
  thread.join();
  EXPECT_TRUE(CPU_EQUAL(&job_set, &process));
}

}  // namespace
}  // namespace codepages
