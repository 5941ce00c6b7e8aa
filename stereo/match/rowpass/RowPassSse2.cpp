// SSE2 row pass of the correlation core (SSE2 through SSSE3).
#include "match/rowpass/RowPass128Bit.h"

void matchBandRowPassSse2(const RowPassBand& band)
{
  runRowPass128Bit<false>(band);
}
