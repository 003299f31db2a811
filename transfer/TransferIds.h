#pragma once

#include "kits/support/SupportDefs.h"

// Any thread: an id that no other transfer of this run has had (from 1 up),
// for the TransferEvents of one download or upload.
uint64 NextTransferId();
