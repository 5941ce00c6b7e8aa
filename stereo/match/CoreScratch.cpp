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

CoreScratch& CoreScratch::ofThisThread()
{
  thread_local CoreScratch scratch;
  return scratch;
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
