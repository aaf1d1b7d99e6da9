#include "converter/lines_ahead.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cmdline/printer.h"
#include "converter/byte_storage.h"
#include "converter/lexer.h"
#include "converter/processors.h"

namespace Lexer {

bool InOrderLines::next(TextBuffer& text, std::int64_t& count) {
  return line_into(text, count, input_);
}

std::uint64_t InOrderLines::take_cleared_lines() { return Lexer::take_cleared_lines(input_); }

namespace {

// The most lines a worker lexes of one block. A block of ordinary lines has
// a few thousand; one of "\0" lines would have one for every two bytes, and
// such short lines cost the driver less to lex than to take from a worker,
// while their records would cost 48 bytes each.
constexpr std::size_t kMaxLinesAhead = 8192;

// One turn of a wait that spins: tells the processor so, where it can be told.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// What follows a block for a worker's stream, which reads the block itself
// where it lies: what lies beyond is unknown to the worker, which is not the
// end of the input.
class BeyondBlock : public ByteSource {
 public:
  struct Reached {};
  std::size_t read(char*, std::size_t) override { throw Reached{}; }
};

}  // namespace

class LinesAhead::Impl {
 public:
  Impl(ByteSource& source, Options options)
      : source_(source), options_(options), reader_(*this), stream_(reader_) {}
  ~Impl() { stop_workers(); }

  bool next(TextBuffer& text, std::int64_t& count);
  std::uint64_t take_cleared_lines();
  ReadyLines ready_lines();
  void took_ready_lines(std::size_t n);

 private:
  struct Block {
    std::uint64_t begin = 0;
    // The block's bytes: size of them in storage of `capacity`. Only its
    // reader writes them, before the block goes into blocks_ under the lock;
    // they never change after that.
    ByteStorage data;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool ahead = false;  // handed to a worker
    // Set by the driver when it drops the block; a worker then skips it.
    std::atomic<bool> dropped{false};
    // Written by the worker before `done` is set under the lock, read by the
    // driver after it saw `done` under the lock.
    bool done = false;
    std::vector<LexedLine> lines;
    std::string text;
    std::vector<std::string> warnings;
    // The driver's: whether it has seen `done`, and its place in `lines`
    // and `warnings`.
    bool taken = false;
    std::size_t next_line = 0;
    std::size_t next_warning = 0;

    std::uint64_t end() const { return begin + size; }
    std::string_view bytes() const { return std::string_view(data.get(), size); }
    // Makes room for `more` bytes past size.
    void reserve_more(std::size_t more) {
      if (capacity - size >= more) return;
      const std::size_t grown = std::max(2 * capacity, size + more);
      data.resize(grown);
      capacity = grown;
    }
    // Empties the block for reuse, keeping its storage.
    void clear() {
      begin = 0;
      size = 0;
      ahead = false;
      dropped = false;
      done = false;
      lines.clear();
      text.clear();
      warnings.clear();
      taken = false;
      next_line = 0;
      next_warning = 0;
    }
  };

  // The driver's stream reads the blocks in order, from `offset` on.
  class BlockReader : public ByteSource {
   public:
    explicit BlockReader(Impl& impl) : impl_(impl) {}
    std::size_t read(char* dst, std::size_t max) override { return impl_.read_at(dst, max); }
    std::uint64_t skip(std::uint64_t n) override { return impl_.skip_at(n); }

   private:
    Impl& impl_;
  };

  using Lock = std::unique_lock<std::mutex>;
  // Who reads, and what for: the driver's stream needs the bytes now; the
  // driver reads ahead; a worker reads ahead, to lex what it cuts itself.
  enum class Reader { kDriverNeeds, kDriverAhead, kWorker };

  std::size_t read_at(char* dst, std::size_t max);
  std::uint64_t skip_at(std::uint64_t n);
  // Reads once from the source into filling_, with `lock` held except for
  // the read itself (reading_ keeps it to one reader at a time). Reading
  // ahead, it reads only what is ready. It cuts a block when enough is in, or
  // at once when the driver needs the bytes; returns the block a worker's
  // read cut for it to lex, if any. Never throws a read error: it is kept
  // for read_at. Running out of memory throws only for the driver's needs;
  // reading ahead, it leaves the reading to the driver's needs.
  std::shared_ptr<Block> read_once(Lock& lock, Reader reader);
  // Where a block of filling_ is cut: after its last line feed (at 0 when
  // it has none), with the bytes after it copied to the start of the next
  // filling block, or not yet.
  struct Cut {
    std::size_t at = 0;
    bool tail_copied = false;
  };
  Cut prepare_cut(const Block& filling, Block& next) const;
  std::shared_ptr<Block> cut_block(Cut cut, bool needed, Reader reader);
  std::shared_ptr<Block> add_block(std::shared_ptr<Block> block, bool can_lex_ahead,
                                   Reader reader);
  std::shared_ptr<Block> new_block();
  void finish_input();
  // The driver reads ahead where workers do not (at the start, in a long
  // line, after the input was not ready), two reads at a time.
  void read_ahead(Lock& lock);
  // Blocks held that are enough for every worker to have one waiting (never
  // more than the limit): reading ahead stops there.
  std::size_t wanted_blocks() const {
    return std::min<std::size_t>(options_.workers + 2, options_.max_blocks);
  }
  // Whether workers may read ahead now, or once the read in progress ends.
  bool workers_could_read() const;
  bool workers_may_read() const { return !reading_ && workers_could_read(); }
  // Wakes a sleeping worker when one could read ahead.
  void wake_a_reader();
  void drop_passed_blocks();
  Block* block_at(std::uint64_t offset);
  // The block a worker lexed that holds pos_, done, with its place at the
  // first of its lines that does not start before pos_; nullptr in a block
  // the driver lexes (in_order_end_ then marks its end).
  Block* ahead_block_at_pos();
  bool take_ahead_line(Block& block, TextBuffer& text, std::int64_t& count);
  bool lex_in_order(TextBuffer& text, std::int64_t& count);
  // Runs `lex` on the driver's stream from pos_ on, and moves pos_ past what
  // it consumed.
  template <typename Lex>
  auto on_stream(Lex&& lex) {
    // The stream has not seen the lines taken from workers: catch it up.
    stream_.skip(pos_ - stream_.position());
    auto result = lex(stream_);
    pos_ = stream_.position();
    return result;
  }

  void start_workers();
  void stop_workers();
  void work();
  // Lexes `block` with `input`, which then reads `beyond` past its end.
  static void lex_block(Block& block, BeyondBlock& beyond, InputStream& input, TextBuffer& text);
  // The most text a worker keeps for a block: four times its bytes (codes
  // such as "<" double them), and at least one line's worth of repeats.
  static std::size_t max_block_text(const Block& block) {
    return std::max<std::size_t>(4 * block.size, kMaxExpanded);
  }

  ByteSource& source_;
  Options options_;
  BlockReader reader_;
  InputStream stream_;          // the driver's own lexing, at pos_
  std::uint64_t pos_ = 0;       // where the next line starts
  std::uint64_t read_pos_ = 0;  // where the stream reads next, once caught up with pos_
  std::uint64_t in_order_end_ = 0;  // end of the block no worker lexes that holds pos_
  Block* ready_block_ = nullptr;     // the block of the last ready_lines()
  // The worker's block that holds pos_, done, and its end: the driver looks
  // at the blocks, under the lock, only once pos_ is past it.
  Block* at_block_ = nullptr;
  std::uint64_t at_block_end_ = 0;

  // Everything below is shared with the workers, under mutex_ (but for the
  // blocks' contents: see Block).

  std::deque<std::shared_ptr<Block>> blocks_;  // in input order, none empty
  std::uint64_t blocks_end_ = 0;               // end of the bytes read into blocks
  std::shared_ptr<Block> filling_;             // bytes read after the last cut
  std::shared_ptr<Block> next_filling_;        // filling_ after the next cut
  std::vector<std::shared_ptr<Block>> spare_;  // dropped blocks, for reuse
  bool input_ended_ = false;
  // The last block was cut without a line feed in four blocks' worth: the
  // driver is in a long line, lexed in order.
  bool in_long_line_ = false;
  std::exception_ptr read_error_;
  std::size_t blocks_cut_ = 0;

  // Someone is in a read: filling_ and the source are theirs until it ends.
  bool reading_ = false;
  std::atomic<bool> reading_now_{false};  // reading_, for a worker that waits without the lock
  bool input_waits_ = false;      // a read ahead found nothing ready
  bool no_worker_reads_ = false;  // memory ran out reading ahead

  std::mutex mutex_;
  std::condition_variable work_ready_;
  // A block lexed, or a read ended.
  std::condition_variable work_done_;
  std::deque<std::shared_ptr<Block>> queue_;  // blocks the driver cut, to be lexed
  bool stopping_ = false;
  bool no_more_work_ = false;  // the input has ended: no block will be queued
  unsigned sleeping_ = 0;      // workers waiting for work_ready_
  std::vector<std::thread> workers_;
  bool workers_started_ = false;
};

LinesAhead::Options LinesAhead::default_options() {
  return Options{.block = std::size_t{1} << 17,
                 .workers = std::min(6u, usable_processors() - 1),
                 .max_blocks = 16};
}

LinesAhead::LinesAhead(ByteSource& source, Options options)
    : impl_(std::make_unique<Impl>(source, options)) {}

LinesAhead::~LinesAhead() = default;

bool LinesAhead::next(TextBuffer& text, std::int64_t& count) { return impl_->next(text, count); }

std::uint64_t LinesAhead::take_cleared_lines() { return impl_->take_cleared_lines(); }

ReadyLines LinesAhead::ready_lines() { return impl_->ready_lines(); }

void LinesAhead::took_ready_lines(std::size_t n) { impl_->took_ready_lines(n); }

bool LinesAhead::Impl::next(TextBuffer& text, std::int64_t& count) {
  // In a block that no worker lexes, the lines come one after the other
  // from the stream: no need to look at the blocks for each of them.
  if (pos_ < in_order_end_) return lex_in_order(text, count);
  if (Block* block = ahead_block_at_pos()) {
    if (take_ahead_line(*block, text, count)) return true;
  }
  return lex_in_order(text, count);
}

ReadyLines LinesAhead::Impl::ready_lines() {
  if (pos_ < in_order_end_) return {};
  Block* block = ahead_block_at_pos();
  if (block == nullptr) return {};
  const std::vector<LexedLine>& lines = block->lines;
  if (block->next_line == lines.size() || lines[block->next_line].start != pos_) return {};
  // A worker's lines follow one another, each starting where the last
  // ended, and their warnings' ends never go down: those without warnings
  // come first. The first with warnings goes by next(), which prints them.
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(block->next_line);
  const auto with_warnings =
      std::upper_bound(first, lines.end(), block->next_warning,
                       [](std::size_t w, const LexedLine& line) { return w < line.warnings_end; });
  ready_block_ = block;
  return ReadyLines{block->text, std::span<const LexedLine>(&*first, with_warnings - first)};
}

void LinesAhead::Impl::took_ready_lines(std::size_t n) {
  if (n == 0) return;
  Block& block = *ready_block_;
  block.next_line += n;
  pos_ = block.lines[block.next_line - 1].end;
}

LinesAhead::Impl::Block* LinesAhead::Impl::ahead_block_at_pos() {
  if (pos_ >= at_block_end_) {
    // Blocks go and come at block boundaries, not at every line.
    at_block_ = nullptr;
    Lock lock(mutex_);
    if (blocks_.empty() || blocks_.front()->end() <= pos_) {
      drop_passed_blocks();
      read_ahead(lock);
    }
    Block* block = block_at(pos_);
    if (block == nullptr) return nullptr;
    if (!block->ahead) {
      in_order_end_ = block->end();
      return nullptr;
    }
    work_done_.wait(lock, [&] { return block->done; });
    block->taken = true;
    at_block_ = block;
    at_block_end_ = block->end();
  }
  Block* block = at_block_;
  const std::vector<LexedLine>& lines = block->lines;
  while (block->next_line < lines.size() && lines[block->next_line].start < pos_) {
    block->next_warning = lines[block->next_line].warnings_end;
    ++block->next_line;
  }
  return block;
}

std::uint64_t LinesAhead::Impl::take_cleared_lines() {
  // Inside a block a worker lexed, its lines are the cheaper way on.
  if (pos_ >= in_order_end_) return 0;
  return on_stream([](InputStream& stream) { return Lexer::take_cleared_lines(stream); });
}

bool LinesAhead::Impl::lex_in_order(TextBuffer& text, std::int64_t& count) {
  return on_stream([&](InputStream& stream) { return line_into(text, count, stream); });
}

bool LinesAhead::Impl::take_ahead_line(Block& block, TextBuffer& text, std::int64_t& count) {
  std::vector<LexedLine>& lines = block.lines;
  if (block.next_line == lines.size() || lines[block.next_line].start != pos_) return false;
  const LexedLine& line = lines[block.next_line++];
  for (; block.next_warning < line.warnings_end; ++block.next_warning) {
    Razez::sysWarning(block.warnings[block.next_warning]);
  }
  text.clear();
  // The block's text past the line may be read (never used): short lines go
  // over in one fixed-size copy.
  text.append_prefix(std::string_view(block.text).substr(line.text_at), line.text_size);
  count = line.count;
  pos_ = line.end;
  return true;
}

LinesAhead::Impl::Block* LinesAhead::Impl::block_at(std::uint64_t offset) {
  for (const std::shared_ptr<Block>& block : blocks_) {
    if (block->begin > offset) return nullptr;
    if (offset < block->end()) return block.get();
  }
  return nullptr;
}

std::size_t LinesAhead::Impl::read_at(char* dst, std::size_t max) {
  Lock lock(mutex_);
  if (read_pos_ == blocks_end_ && in_long_line_ && !input_ended_ && !filling_ && !reading_) {
    // Inside a line longer than four blocks nothing is lexed ahead: the
    // stream reads from the source itself, in pieces as large as it asks
    // for, with no block to copy through. Blocks start again after it.
    reading_ = true;
    lock.unlock();
    std::size_t n = 0;
    try {
      n = source_.read(dst, max);
    } catch (...) {
      lock.lock();
      reading_ = false;
      throw;
    }
    lock.lock();
    reading_ = false;
    if (n == 0) finish_input();
    read_pos_ += n;
    blocks_end_ = read_pos_;
    return n;
  }
  bool waited = false;
  while (read_pos_ >= blocks_end_) {
    if (input_ended_) {
      if (read_error_) std::rethrow_exception(read_error_);
      return 0;
    }
    if (reading_) {
      work_done_.wait(lock);  // a worker's read may bring them
    } else if (filling_ && filling_->size > 0) {
      // Read ahead but not cut yet: handed over without reading (and
      // waiting for a writer) first.
      cut_block(Cut{}, true, Reader::kDriverNeeds);
    } else {
      read_once(lock, Reader::kDriverNeeds);
    }
    waited = true;
  }
  // While the driver lexes the bytes it waited for (the first block, say),
  // workers can lex what has come in after them.
  if (waited) read_ahead(lock);
  drop_passed_blocks();
  // A block's bytes never change once it is in blocks_, and only the driver
  // drops blocks: they are copied without the lock.
  const Block* block = block_at(read_pos_);
  lock.unlock();
  const std::size_t at = static_cast<std::size_t>(read_pos_ - block->begin);
  const std::size_t n = std::min(max, block->size - at);
  std::memcpy(dst, block->data.get() + at, n);
  read_pos_ += n;
  return n;
}

std::uint64_t LinesAhead::Impl::skip_at(std::uint64_t n) {
  // Only bytes already in blocks are skipped: they are the lines taken.
  Lock lock(mutex_);
  const std::uint64_t skipped = std::min(n, blocks_end_ - read_pos_);
  read_pos_ += skipped;
  return skipped;
}

std::shared_ptr<LinesAhead::Impl::Block> LinesAhead::Impl::read_once(Lock& lock, Reader reader) {
  if (input_ended_) return nullptr;
  if (!filling_) filling_ = new_block();
  // What follows a cut goes to a block taken now, so that the cut is made
  // without the lock, which the other workers wait for.
  if (!next_filling_) next_filling_ = new_block();
  Block& f = *filling_;
  Block& rest = *next_filling_;
  reading_ = true;
  reading_now_ = true;
  lock.unlock();
  std::optional<std::size_t> got;
  bool no_memory = false;
  std::exception_ptr error;
  Cut cut;
  try {
    f.reserve_more(options_.block);
    got = reader == Reader::kDriverNeeds
              ? source_.read(f.data.get() + f.size, options_.block)
              : source_.read_ready(f.data.get() + f.size, options_.block);
    if (got.value_or(0) > 0) {
      f.size += *got;
      // A full block is cut at its last line feed (see cut_block).
      if (f.size >= options_.block) cut = prepare_cut(f, rest);
    }
  } catch (const std::bad_alloc&) {
    no_memory = true;
  } catch (...) {
    // The error belongs after every byte read before it.
    error = std::current_exception();
  }
  lock.lock();
  reading_ = false;
  work_done_.notify_all();  // to a driver waiting for this read to end
  std::shared_ptr<Block> mine;
  if (no_memory) {
    reading_now_ = false;
    if (reader == Reader::kDriverNeeds) throw std::bad_alloc();
    no_worker_reads_ = true;
  } else if (!error && !got) {
    input_waits_ = true;
  } else if (got.value_or(0) == 0) {
    read_error_ = error;
    finish_input();
  } else {
    input_waits_ = false;
    const bool needed = reader == Reader::kDriverNeeds;
    if (needed || f.size >= options_.block) mine = cut_block(cut, needed, reader);
  }
  reading_now_ = false;
  // Workers that slept while the driver read, or while nothing was ready,
  // may read again.
  if (reader != Reader::kWorker) wake_a_reader();
  return mine;
}

LinesAhead::Impl::Cut LinesAhead::Impl::prepare_cut(const Block& f, Block& rest) const {
  const void* found = ::memrchr(f.data.get(), '\n', f.size);
  if (found == nullptr) return Cut{};
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - f.data.get()) + 1;
  rest.reserve_more(f.size - at + options_.block);
  std::memcpy(rest.data.get(), f.data.get() + at, f.size - at);
  return Cut{.at = at, .tail_copied = true};
}

std::shared_ptr<LinesAhead::Impl::Block> LinesAhead::Impl::cut_block(Cut cut, bool needed,
                                                                     Reader reader) {
  Block& f = *filling_;
  if (!cut.tail_copied) {
    if (!next_filling_) next_filling_ = new_block();
    cut = prepare_cut(f, *next_filling_);
  }
  if (cut.at == 0) {
    // A line longer than a block, or the driver needs these bytes now: hand
    // them over whole, for the driver to lex in order.
    if (needed || f.size >= 4 * options_.block) {
      in_long_line_ = !needed;
      add_block(std::move(filling_), false, reader);
    }
    return nullptr;
  }
  const bool was_in_long_line = in_long_line_;
  in_long_line_ = false;
  std::shared_ptr<Block> rest = std::move(next_filling_);
  rest->size = f.size - cut.at;
  f.size = cut.at;
  std::shared_ptr<Block> mine = add_block(std::move(filling_), true, reader);
  filling_ = std::move(rest);
  if (was_in_long_line) wake_a_reader();
  return mine;
}

void LinesAhead::Impl::finish_input() {
  input_ended_ = true;
  if (filling_ && filling_->size > 0) add_block(std::move(filling_), false, Reader::kDriverNeeds);
  filling_.reset();
  // Nothing more will be queued: workers go once the queue is empty, while
  // the driver takes the last lines, rather than be woken and waited for at
  // the end (a thread's wake and exit can take milliseconds).
  no_more_work_ = true;
  work_ready_.notify_all();
}

std::shared_ptr<LinesAhead::Impl::Block> LinesAhead::Impl::new_block() {
  if (spare_.empty()) return std::make_shared<Block>();
  std::shared_ptr<Block> block = std::move(spare_.back());
  spare_.pop_back();
  block->clear();
  return block;
}

std::shared_ptr<LinesAhead::Impl::Block> LinesAhead::Impl::add_block(std::shared_ptr<Block> block,
                                                                     bool can_lex_ahead,
                                                                     Reader reader) {
  block->begin = blocks_end_;
  blocks_end_ = block->end();
  std::shared_ptr<Block> mine;
  // The first block goes to the driver: an input of one block never starts
  // a thread.
  if (can_lex_ahead && blocks_cut_++ > 0 && options_.workers > 0) {
    if (!workers_started_) start_workers();
    if (!workers_.empty()) {
      block->ahead = true;
      if (reader == Reader::kWorker) {
        mine = block;
      } else {
        queue_.push_back(block);
        work_ready_.notify_one();
      }
    }
  }
  blocks_.push_back(std::move(block));
  return mine;
}

bool LinesAhead::Impl::workers_could_read() const {
  return !input_ended_ && !in_long_line_ && !input_waits_ && !no_worker_reads_ && !stopping_ &&
         blocks_.size() < wanted_blocks();
}

void LinesAhead::Impl::wake_a_reader() {
  if (sleeping_ > 0 && workers_may_read()) work_ready_.notify_one();
}

void LinesAhead::Impl::read_ahead(Lock& lock) {
  if (options_.workers == 0 || (workers_started_ && workers_.empty())) return;
  // Once started, workers read ahead themselves, but for the cases they
  // leave to the driver.
  if (workers_started_ && !in_long_line_ && !input_waits_ && !no_worker_reads_) return;
  // Only while reading would not wait for the writer. Two reads at a time:
  // the driver goes back to its lines in between, so at the start it does
  // not read a whole row of blocks before lexing the first.
  try {
    for (int reads = 0; reads < 2 && !input_ended_ && !reading_ && blocks_.size() < wanted_blocks();
         ++reads) {
      read_once(lock, Reader::kDriverAhead);
      if (input_waits_) break;
    }
  } catch (const std::bad_alloc&) {
    // Reading ahead is optional; the driver meets the shortage in order.
  }
}

void LinesAhead::Impl::drop_passed_blocks() {
  // The stream skips to pos_ before it reads again, so it needs no byte
  // before that either.
  const std::uint64_t stream_needs = std::max(read_pos_, pos_);
  const std::size_t held = blocks_.size();
  while (!blocks_.empty()) {
    Block& front = *blocks_.front();
    const bool passed = front.end() <= pos_;
    // Too many held (the driver's stream reads far ahead): drop the oldest
    // the stream has read; the driver lexes those lines itself.
    const bool crowded = blocks_.size() > options_.max_blocks && front.end() <= stream_needs;
    if (!passed && !crowded) break;
    front.dropped = true;
    if (&front == at_block_) {
      at_block_ = nullptr;
      at_block_end_ = 0;
    }
    // A block no worker will touch again is kept for reuse, storage and
    // all: no allocation, and no memory handed back and taken again, per
    // block. A worker is done with it once `done` is seen under the lock.
    const bool reusable = !front.ahead || front.taken || front.done;
    std::shared_ptr<Block> gone = std::move(blocks_.front());
    blocks_.pop_front();
    if (reusable && spare_.size() < options_.max_blocks) spare_.push_back(std::move(gone));
  }
  // Workers that stopped reading ahead at wanted_blocks() sleep. They are
  // woken once two blocks are free, not at every block the driver drops (a
  // wake costs the waker tens of microseconds on some systems); each reader
  // then wakes the next.
  if (blocks_.size() < held && blocks_.size() + 2 <= wanted_blocks()) wake_a_reader();
}

void LinesAhead::Impl::start_workers() {
  workers_started_ = true;
  for (unsigned i = 0; i < options_.workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // as many as the system grants; none means lexing in order
    }
  }
}

void LinesAhead::Impl::stop_workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void LinesAhead::Impl::work() {
  // Each worker's stream and line buffer live as long as it does.
  BeyondBlock beyond;
  InputStream input(beyond);
  TextBuffer text;
  bool waited_for_read = false;
  Lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // Blocks the driver cut come first; then the worker reads ahead a block
    // of its own, which saves the driver the read and the wake.
    std::shared_ptr<Block> block;
    bool wake = false;
    if (!queue_.empty()) {
      block = std::move(queue_.front());
      queue_.pop_front();
    } else if (workers_may_read()) {
      try {
        block = read_once(lock, Reader::kWorker);
      } catch (const std::bad_alloc&) {
        no_worker_reads_ = true;  // the driver reads what it needs
      }
      if (!block) continue;
      // Another worker reads the next block while this one lexes (woken
      // once the lock is let go).
      wake = sleeping_ > 0 && workers_may_read();
    } else if (no_more_work_) {
      return;
    } else if (reading_ && workers_could_read() && !waited_for_read) {
      // Another worker is reading, for tens of microseconds: wait for its
      // end rather than sleep and be woken, which costs as much again. Once:
      // a read that goes on (the driver's, waiting for input) is slept on.
      waited_for_read = true;
      lock.unlock();
      for (int i = 0; i < 4000 && reading_now_.load(std::memory_order_relaxed); ++i) {
        pause_briefly();
      }
      // The reader lets the lock go soon after: taking it while it is held
      // would sleep, and cost the reader a wake.
      for (int i = 0; i < 1000 && !lock.try_lock(); ++i) pause_briefly();
      if (!lock.owns_lock()) lock.lock();
      continue;
    } else {
      // Everything above was seen under the lock held since: nothing told
      // to the workers in between is missed.
      ++sleeping_;
      work_ready_.wait(lock);
      --sleeping_;
      waited_for_read = false;
      continue;
    }
    waited_for_read = false;
    lock.unlock();
    if (wake) work_ready_.notify_one();
    if (!block->dropped) lex_block(*block, beyond, input, text);
    lock.lock();
    block->done = true;
    work_done_.notify_all();
  }
}

void LinesAhead::Impl::lex_block(Block& block, BeyondBlock& beyond, InputStream& input,
                                 TextBuffer& text) {
  std::vector<std::string>& warnings = block.warnings;
  try {
    // Room for all a block may keep, once per block object: growing by
    // doubling would copy into fresh pages each time. Pages reserved are
    // not touched until they are written.
    block.text.reserve(max_block_text(block));
    block.lines.reserve(kMaxLinesAhead);
    input.reset(block.bytes(), beyond);
    std::int64_t count = 0;
    WarningCapture capture(warnings);
    while (!block.dropped) {
      const std::uint64_t start = input.position();
      if (!line_into(text, count, input)) break;
      // Kept flat, repeats could make a block's text any size: past a few
      // times the block's own, its lines are left to the driver, which keeps
      // repeats as counts.
      if (!text.is_flat() && text.size() > kMaxExpanded) break;
      if (block.text.size() + text.size() > max_block_text(block)) break;
      if (block.lines.size() == kMaxLinesAhead) break;
      const std::size_t text_at = block.text.size();
      text.for_each_chunk([&](std::string_view chunk) { block.text.append(chunk); });
      block.lines.push_back(LexedLine{block.begin + start, block.begin + input.position(), count,
                                      text_at, block.text.size() - text_at, warnings.size()});
    }
  } catch (...) {
    // The block's end, a lexing failure, memory: the driver lexes from here on.
    // Warnings of the line given up lie past every kept line's, so they are
    // never printed from here; the driver prints its own when it lexes it.
  }
}

}  // namespace Lexer
