// How many processors this process may run on.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace Lexer {

/// The processors in this process's affinity mask (what the system reports
/// for the machine if the mask cannot be read); at least 1.
inline unsigned usable_processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace Lexer
