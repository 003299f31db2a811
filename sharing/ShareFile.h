#pragma once

#include "kits/storage/Entry.h"

class Napster;

// Announces one shared file to the index server under name, the path the
// share shows. A file that cannot be opened, or whose announcement cannot
// travel (a name holding a double quote, a text over 2,048 bytes), is not
// announced. Any thread.
void ShareFile(Napster& server, const entry_ref& file, const char* name);
