#pragma once

#include <string>
#include <vector>

#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"
#include "windows/common/SearchColumns.h"

class BStringView;
class BView;
class MP3;
class ResultList;

// The parts a window of results is made of, below its controls. Each runs
// with the window locked.

// The line that tells the selected row's name and size, right-aligned in
// frame, growing with the window's width; added to parent.
BStringView* AddSelectionLine(BView* parent, BRect frame);

// The result list from top to the bottom of parent, its whole width; a
// double click on a row sends invocation and a change of the selection
// sends selectionChanged. Added to parent.
ResultList* AddResultList(BView* parent, float top, uint32 invocation, uint32 selectionChanged,
                          const ColumnLayout* layout = &kSearchLayout);

// Puts the name of every row (one a line, as ShownForm reads it) on the
// clipboard as plain text; nothing when rows is empty.
void CopyNames(const std::vector<MP3*>& rows, std::string MP3::*name);
