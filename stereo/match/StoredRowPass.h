// Stored-row pass of the correlation core: the difference kernels add each
// image row into a score row of all slots of all pixels, then the searches
// read it. Runs at every level; its scalar form (DiffKernelSet::Scalar at
// level none) is the reference every other path is held to.
#ifndef STELOX_MATCH_STOREDROWPASS_H
#define STELOX_MATCH_STOREDROWPASS_H

#include "match/CorrelationBand.h"
#include "match/CorrelationCore.h"
#include "match/inversesearch/InverseSearch.h"
#include "match/mincorr/MinCorr.h"
#include "match/rowfinisher/RowFinisher.h"
#include "match/uniqueness/UniquenessCheck.h"

class CoreScratch;

// Matches the whole band with the given kernels; work memory from `scratch`.
void matchBandStoredRows(const BandSetup& band, DiffKernelSet kernels, CoreScratch& scratch);

// The searches and the finisher of the stored-row path at one level (their
// forms at or below it), chosen once per band.
struct StoredRowSearches {
  explicit StoredRowSearches(cpu_extension_t level);
  const MinCorrKernels& minCorr;
  const UniquenessKernels& uniqueness;
  const InverseSearchKernels& inverse;
  const RowFinisherKernels& finisher;
};

// Searches of the stored score row (minimum search, runner-up search when
// row.runnerUp is set, inverse search when row.inverse is set), then the
// finisher, in the plain or the texture layout.
void searchStoredRow(const RowFinish& row, const StoredRowSearches& searches, bool textureLayout);

#endif
