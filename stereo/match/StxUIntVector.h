// Growable array of unsigned 32-bit values whose memory only ever grows, so a
// stream of frames of one size stops allocating after the first. New entries
// read 0; the memory comes zeroed from the system (calloc), so that a large
// table sized for the worst case takes memory pages only where entries are
// written.
#ifndef STELOX_MATCH_STXUINTVECTOR_H
#define STELOX_MATCH_STXUINTVECTOR_H

#include <memory>

class StxUIntVector {
public:
  StxUIntVector(unsigned capacity = 1000, unsigned step = 1000);
  virtual ~StxUIntVector();

  // Count 0; the memory stays.
  void clear() { m_count = 0; }
  // Makes room for n entries: the capacity grows by whole steps and at least
  // doubles, the entries are kept and the count does not change.
  void resize(unsigned n);

  unsigned count() const { return m_count; }
  void setCount(unsigned n) { m_count = n; }
  unsigned capacity() const { return m_capacity; }
  unsigned* data() { return m_data.get(); }
  const unsigned* data() const { return m_data.get(); }
  unsigned& operator[](unsigned i) { return m_data[i]; }
  unsigned operator[](unsigned i) const { return m_data[i]; }

private:
  struct Free {
    void operator()(unsigned* data) const;
  };
  static std::unique_ptr<unsigned[], Free> allocate(unsigned capacity);

  std::unique_ptr<unsigned[], Free> m_data;
  unsigned m_count = 0;
  unsigned m_capacity;
  unsigned m_step;
};

#endif
