#include "tracker/RefFilter.h"

BRefFilter::~BRefFilter() = default;
