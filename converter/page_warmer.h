// Pages of a large buffer made ready before they are first written, on a
// thread of their own.
//
// A buffer that grows to hold a long line (the input window, the line's
// text) takes a new page for every 4 KiB written into it, and on some
// systems each first touch costs microseconds: for a line of a hundred
// megabytes, most of its time. So when such a buffer grows, a background
// thread asks the system for the pages of the part just added
// (MADV_POPULATE_WRITE) while the owner goes on; the owner's writes then find
// them in place.
//
// Providing pages never changes what a page holds. A request that comes
// late (the owner wrote there first) or that outlives its buffer (freed, or
// moved by a later growth) costs at most some memory early, never data:
// ranges are taken as they are, and the owner never waits for them. Where
// the system lacks the request, or the process may run on one processor
// only, nothing is done. The thread starts with the first request and is
// stopped and joined at exit, between two pieces of its current range.
#pragma once

#include <cstddef>

namespace Lexer {

/// Ranges smaller than this are not worth a request: buffers of ordinary
/// lines never ask.
inline constexpr std::size_t kWarmFrom = std::size_t{4} << 20;
/// The most a growing buffer asks for past the bytes it holds: pages made
/// ready are memory taken before it is written, and a buffer that doubles
/// may never write much of its new half.
inline constexpr std::size_t kWarmAhead = std::size_t{32} << 20;

/// Asks for the pages of [begin, begin + size) to be made ready soon (the
/// whole pages inside it). Returns at once.
void warm_pages(const char* begin, std::size_t size);

/// Waits until every range asked for so far is done with (tests).
void wait_for_warm_pages();

}  // namespace Lexer
