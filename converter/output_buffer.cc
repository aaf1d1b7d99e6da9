#include "converter/output_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cmdline/errors.h"
#include "common/platform.h"

namespace Convert {

OutputBuffer::OutputBuffer(int fd, std::size_t capacity)
    : fd_(fd),
      buffer_(new char[std::max<std::size_t>(capacity, 1)]),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

OutputBuffer::OutputBuffer(std::string* sink, std::size_t capacity)
    : OutputBuffer([sink](std::string_view bytes) { sink->append(bytes); }, capacity) {}

OutputBuffer::OutputBuffer(std::function<void(std::string_view)> sink, std::size_t capacity)
    : sink_(std::move(sink)),
      buffer_(new char[std::max<std::size_t>(capacity, 1)]),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

void OutputBuffer::write_slowly(std::string_view bytes) {
  // The buffer is filled and written out, as whenever it fills.
  const std::size_t fill = capacity_ - used_;
  std::memcpy(buffer_.get() + used_, bytes.data(), fill);
  used_ = capacity_;
  bytes.remove_prefix(fill);
  flush();
  // Then the bytes that would fill it again and again (a long line's text)
  // go out from where they lie, in one write: the same bytes leave at the
  // same points as through the buffer, without the copy. The last buffer's
  // worth is kept, even a full one, as it would have been.
  const std::size_t direct = (bytes.size() - 1) / capacity_ * capacity_;
  write_out(bytes.data(), direct);
  bytes.remove_prefix(direct);
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void OutputBuffer::flush() {
  std::size_t pending = used_;
  used_ = 0;  // dropped even when the write fails: they are lost either way
  write_out(buffer_.get(), pending);
}

void OutputBuffer::write_out(const char* data, std::size_t size) {
  if (sink_) {
    sink_(std::string_view(data, size));
    return;
  }
  while (size > 0) {
    const Platform::Transfer t = Platform::write_some(fd_, data, size);
    if (t.error != 0) throw Razez::SysError::from_errno(t.error);
    data += t.bytes;
    size -= t.bytes;
  }
}

}  // namespace Convert
