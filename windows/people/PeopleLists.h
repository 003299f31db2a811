#pragma once

#include "kits/support/SupportDefs.h"

class BListView;
class BView;

// The lists of the people windows. Each runs with the window locked.

// A single-selection list under a row of controls: from y 45 to the bottom
// of parent, scrolled both ways, and added to parent. A double click (or
// Enter) on a row sends invocation.
BListView* AddListUnderControls(BView* parent, const char* name, const char* scrollName,
                                uint32 invocation);

// Removes and deletes every row of list.
void DeleteRows(BListView* list);
