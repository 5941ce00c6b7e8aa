#include "match/CoreScratch.h"

#include <cstdlib>
#include <new>
#include <numeric>

namespace {

constexpr size_t kAlignment = 64;

size_t roundUp(size_t bytes)
{
  return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

void CoreScratch::FreeBlock::operator()(unsigned char* block) const
{
  std::free(block);
}

namespace {

// The scratch lent to this thread, or null.
thread_local CoreScratch* t_lent = nullptr;

}  // namespace

CoreScratch& CoreScratch::ofThisThread()
{
  if (t_lent != nullptr)
    return *t_lent;
  // Made on the thread's first call without a lent scratch; its registration
  // for the thread's end allocates.
  thread_local CoreScratch scratch;
  return scratch;
}

CoreScratch::Lend::Lend(CoreScratch& scratch) : m_scratch(scratch), m_previous(t_lent)
{
  t_lent = &scratch;
}

CoreScratch::Lend::~Lend()
{
  t_lent = m_previous;
  try {
    m_scratch.begin();
  } catch (const std::bad_alloc&) {
    // The scratch is left empty; its next call allocates again.
  }
}

void CoreScratch::begin()
{
  m_used = 0;
  if (m_blocks.size() <= 1)
    return;
  const size_t total = std::accumulate(m_sizes.begin(), m_sizes.end(), size_t{0});
  m_blocks.clear();
  m_sizes.clear();
  addBlock(total);
}

void CoreScratch::addBlock(size_t bytes)
{
  void* block = std::aligned_alloc(kAlignment, roundUp(bytes));
  if (block == nullptr)
    throw std::bad_alloc();
  m_blocks.emplace_back(static_cast<unsigned char*>(block));
  m_sizes.push_back(roundUp(bytes));
  m_used = 0;
}

void* CoreScratch::takeBytes(size_t bytes)
{
  const size_t needed = roundUp(std::max<size_t>(bytes, 1));
  if (m_blocks.empty() || m_sizes.back() - m_used < needed)
    addBlock(std::max(needed, m_blocks.empty() ? size_t{1} << 20 : 2 * m_sizes.back()));
  unsigned char* start = m_blocks.back().get() + m_used;
  m_used += needed;
  return start;
}
