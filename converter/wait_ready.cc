/*
 * Parks the calling thread in an untimed poll on one descriptor.
 */
#include "converter/wait_ready.h"

#include <poll.h>

#include <cerrno>

#include "cmdline/errors.h"

namespace Lexer {

void wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  // POLLERR or POLLHUP also ends the wait, even when not requested.
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) throw Razez::SysError::from_errno(errno);
  }
}

}  // namespace Lexer
