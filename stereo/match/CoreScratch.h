// Work memory of the correlation core on one thread. A band call takes all
// its arrays from here; the memory stays with the thread between calls, so
// once a thread has matched a band of some size, later bands of that size or
// smaller allocate nothing.
#ifndef STELOX_MATCH_CORESCRATCH_H
#define STELOX_MATCH_CORESCRATCH_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

class CoreScratch {
public:
  // The calling thread's scratch; owned by the thread, ends with it. While a
  // Lend lives on the thread, the lent scratch instead.
  static CoreScratch& ofThisThread();

  // Lends a scratch to the calling thread for the band calls it makes while
  // the Lend lives. An owner that runs the same bands on whichever threads
  // are free keeps one scratch per band, so that a band of the size of its
  // last allocates nothing, whatever thread runs it. The scratch is used by
  // one thread at a time.
  class Lend {
  public:
    explicit Lend(CoreScratch& scratch);
    // Also joins the blocks of a call that needed several into one now, so
    // that the next call allocates nothing.
    ~Lend();
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

  private:
    CoreScratch& m_scratch;
    CoreScratch* m_previous;
  };

  // Starts a band call: everything handed out before is free again. When the
  // previous call needed more than one block, the blocks are replaced by one
  // that holds them all.
  void begin();

  // `count` objects of T, each set to `value`, 64-byte aligned; valid until
  // the next begin(). T must be trivially copyable.
  template <class T>
  T* take(size_t count, T value)
  {
    T* items = static_cast<T*>(takeBytes(count * sizeof(T)));
    std::fill(items, items + count, value);
    return items;
  }

private:
  struct FreeBlock {
    void operator()(unsigned char* block) const;
  };
  using Block = std::unique_ptr<unsigned char, FreeBlock>;

  void* takeBytes(size_t bytes);
  void addBlock(size_t bytes);

  std::vector<Block> m_blocks;
  std::vector<size_t> m_sizes;
  size_t m_used = 0;  // bytes handed out of the last block
};

#endif
