#pragma once

class BBox;
class BWindow;

// The borderless box that covers the whole of a program window and holds
// its controls, added to window; keyboard navigation jumps between its
// groups. Here, in the lowest layer whose windows have one. Window locked.
BBox* AddCoveringView(BWindow* window);
