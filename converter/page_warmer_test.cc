#include "converter/page_warmer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "converter/processors.h"

namespace Lexer {
namespace {

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Fresh anonymous memory of `size` bytes, none of it touched, in pages of
// the base size (a huge page would make a page ready together with its
// neighbours).
class Mapping {
 public:
  explicit Mapping(std::size_t size) : size_(size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#if defined(MADV_NOHUGEPAGE)
    if (data_ != nullptr) ::madvise(data_, size_, MADV_NOHUGEPAGE);
#endif
  }
  ~Mapping() { unmap(); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  void unmap() {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
  }
  // How many of its pages are in memory.
  std::size_t resident_pages() const {
    std::vector<unsigned char> in(size_ / kPage);
    if (::mincore(data_, size_, in.data()) != 0) return 0;
    std::size_t n = 0;
    for (unsigned char page : in) n += page & 1;
    return n;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_;
};

// Whether this system makes pages ready on request at all, and the warmer
// may use a processor of its own; where not, warm_pages does nothing.
bool pages_can_be_warmed() {
  if (usable_processors() < 2) return false;
#if defined(MADV_POPULATE_WRITE)
  Mapping probe(kPage);
  return ::madvise(probe.data(), kPage, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

// The owner writes into the buffer while its pages are being made ready, as
// a read into a grown window does: every byte written stays, every other
// byte reads as zero, and the pages end up in memory.
TEST(PageWarmer, PagesMadeReadyKeepWhatIsWrittenMeanwhile) {
  Mapping buffer(16 * kWarmFrom);
  ASSERT_NE(buffer.data(), nullptr);
  const std::size_t pages = buffer.size() / kPage;
  // Some pages written before the request, some while it is served.
  for (std::size_t page = 0; page < pages; page += 7) buffer.data()[page * kPage + 1] = 'a';
  warm_pages(buffer.data(), buffer.size());
  for (std::size_t page = 3; page < pages; page += 5) buffer.data()[page * kPage + 2] = 'b';
  wait_for_warm_pages();

  for (std::size_t page = 0; page < pages; ++page) {
    const char* p = buffer.data() + page * kPage;
    ASSERT_EQ(p[0], 0) << "page " << page;
    ASSERT_EQ(p[1], page % 7 == 0 ? 'a' : 0) << "page " << page;
    ASSERT_EQ(p[2], page >= 3 && (page - 3) % 5 == 0 ? 'b' : 0) << "page " << page;
  }
  if (pages_can_be_warmed()) {
    EXPECT_EQ(buffer.resident_pages(), pages);
  }
}

// Ranges too small to be worth it are left alone; a range that is partly
// pages gets only its whole pages.
TEST(PageWarmer, OnlyLargeRangesAndWholePages) {
  Mapping buffer(4 * kWarmFrom);
  ASSERT_NE(buffer.data(), nullptr);
  warm_pages(buffer.data(), kWarmFrom - 1);
  wait_for_warm_pages();
  EXPECT_EQ(buffer.resident_pages(), 0u);

  warm_pages(buffer.data() + 1, 2 * kWarmFrom);
  wait_for_warm_pages();
  if (!pages_can_be_warmed()) GTEST_SKIP() << "pages are not made ready on this system";
  std::vector<unsigned char> in(buffer.size() / kPage);
  ASSERT_EQ(::mincore(buffer.data(), buffer.size(), in.data()), 0);
  const std::size_t last = 2 * kWarmFrom / kPage;  // the page that holds the range's end
  EXPECT_FALSE(in[0] & 1) << "the first page is only partly in the range";
  EXPECT_TRUE(in[1] & 1);
  EXPECT_TRUE(in[last - 1] & 1);
  EXPECT_FALSE(in[last] & 1) << "the last page is only partly in the range";
}

// A buffer freed (or moved by a later growth) before its request is served:
// the request does no harm, and later ones are served as before.
TEST(PageWarmer, RangesThatOutliveTheirBufferAreHarmless) {
  {
    Mapping gone(2 * kWarmFrom);
    ASSERT_NE(gone.data(), nullptr);
    char* const at = gone.data();
    gone.unmap();
    warm_pages(at, 2 * kWarmFrom);
    wait_for_warm_pages();
  }
  Mapping buffer(2 * kWarmFrom);
  ASSERT_NE(buffer.data(), nullptr);
  warm_pages(buffer.data(), buffer.size());
  wait_for_warm_pages();
  if (pages_can_be_warmed()) {
    EXPECT_EQ(buffer.resident_pages(), buffer.size() / kPage);
  }
}

}  // namespace
}  // namespace Lexer
