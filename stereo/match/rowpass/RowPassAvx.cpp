// AVX row pass of the correlation core: the SSE4.1 pass in the three-operand
// encoding, which spares the register copies of the two-operand one.
#include "match/rowpass/RowPass128Bit.h"

void matchBandRowPassAvx(const RowPassBand& band)
{
  runRowPass128Bit<true>(band);
}
