#include "kits/tracker/RefFilter.h"

BRefFilter::~BRefFilter() = default;
