// Stored-row pass of the correlation core: the difference kernels add each
// image row into a score row of all slots of all pixels, then the searches
// read it. Runs at every level; its scalar form (DiffKernelSet::Scalar at
// level none) is the reference every other path is held to.
#ifndef STELOX_MATCH_STOREDROWPASS_H
#define STELOX_MATCH_STOREDROWPASS_H

#include "match/CorrelationBand.h"
#include "match/CorrelationCore.h"

class CoreScratch;

// Matches the whole band with the given kernels; work memory from `scratch`.
void matchBandStoredRows(const BandSetup& band, DiffKernelSet kernels, CoreScratch& scratch);

// Searches of the stored score row (minimum search, inverse search when
// row.inverse is set), then finishRow: plain and texture layout.
void cam2h_subpix_interp(const RowFinish& row);
void cam2h_subpix_val_interp(const RowFinish& row);

#endif
