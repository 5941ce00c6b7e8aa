#include "match/StxUIntVector.h"

#include <algorithm>
#include <cstdlib>
#include <new>

void StxUIntVector::Free::operator()(unsigned* data) const
{
  std::free(data);
}

std::unique_ptr<unsigned[], StxUIntVector::Free> StxUIntVector::allocate(unsigned capacity)
{
  void* data = std::calloc(std::max(capacity, 1u), sizeof(unsigned));
  if (data == nullptr)
    throw std::bad_alloc();
  return std::unique_ptr<unsigned[], Free>(static_cast<unsigned*>(data));
}

StxUIntVector::StxUIntVector(unsigned capacity, unsigned step)
    : m_data(allocate(capacity)), m_capacity(capacity), m_step(std::max(step, 1u))
{}

StxUIntVector::~StxUIntVector() = default;

void StxUIntVector::resize(unsigned n)
{
  if (n <= m_capacity)
    return;
  // At least double, so that a table filled entry by entry is copied a
  // logarithmic number of times and a stream of frames stops growing early.
  const unsigned steps = (n - m_capacity + m_step - 1) / m_step;
  const unsigned capacity = std::max(m_capacity + m_step * steps, 2 * m_capacity);
  std::unique_ptr<unsigned[], Free> grown = allocate(capacity);
  std::copy(m_data.get(), m_data.get() + m_capacity, grown.get());
  m_data = std::move(grown);
  m_capacity = capacity;
}
