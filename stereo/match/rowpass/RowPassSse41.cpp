// SSE4.1 row pass of the correlation core (SSE4.1 and SSE4.2).
#include "match/rowpass/RowPass128Bit.h"

void matchBandRowPassSse41(const RowPassBand& band)
{
  runRowPass128Bit<true>(band);
}
