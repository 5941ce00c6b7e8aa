// One band call of the correlation core after its set-up: what every pass
// over the rows shares. Internal to the core's files.
#ifndef STELOX_MATCH_CORRELATIONBAND_H
#define STELOX_MATCH_CORRELATIONBAND_H

#include "image/Image.h"
#include "match/rowfinisher/RowFinisher.h"

#include <cstdint>

// One call of the 4/8-slot plan: consecutive groups matched together, with
// the pixel count its widest offset allows.
struct PlannedCall {
  int firstSlot;
  int lanes;
  bool texture;  // group 0 of the texture layout
  int pixels;
};

// Geometry and settings of a band, fixed for all its rows. The arrays belong
// to the calling thread's scratch memory.
struct BandSetup {
  const Image<unsigned char>* a;
  const Image<unsigned char>* b;
  Image<unsigned short>* d;
  int m;                      // window side, at least 1
  int rows;                   // RA
  int ca, cb;                 // columns of A and B
  int n;                      // N
  int groups;                 // G
  int slots;                  // 4 G
  int count;                  // output pixels per row, CA - M + 1
  bool texture;               // texture layout
  int shift;                  // 1 in the texture layout: slot s looks at offset s - shift
  bool backForth;             // back-and-forth validation on
  bool unique;                // uniqueness validation on (finish.uniqueQ8, uniqueCode)
  const PlannedCall* plan;    // the 4/8-slot calls in slot order
  int calls;                  // entries of plan
  int coveredSlots;           // slots 0 .. coveredSlots-1 belong to a call
  const uint16_t* slotLimit;  // per slot (plus 32 spare), the pixels computed
  RowFinish finish;           // finisher settings; the passes set its work arrays
};

#endif
