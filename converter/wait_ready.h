// Waiting on a descriptor that the caller may have left non-blocking.
#pragma once

namespace Lexer {

/// Blocks until `fd` is ready for `events` (poll(2) flags such as POLLIN);
/// retries on EINTR and raises Razez::SysError when it cannot wait.
void wait_ready(int fd, short events);

}  // namespace Lexer
