#pragma once

#include <string>

class BNetEndpoint;
class TransferHost;

// Sends the shared file announced as name to the peer on connection: the
// size as decimal text, then the data in blocks of 1024 bytes, between the
// server notices 220 and 221, with a "Quaver Upload" window. False, with the
// connection closed and nothing sent, when name is not a file the last share
// scan announced or it cannot be opened; otherwise true exactly when the whole
// file went out (the server notices are sent either way). Runs on a serving
// thread.
[[nodiscard]] bool SendAFile(TransferHost* host, BNetEndpoint* connection, const char* name);

// Receives a file the peer on connection pushes: answers with the offset "0"
// and stores size bytes in a new file of the download directory, named after
// the last component of name, with an "Upload From User" window. True when
// the whole size arrived and was written; false, with nothing sent when the
// file could not be created. Runs on a serving thread.
[[nodiscard]] bool UploadFromUser(TransferHost* host, BNetEndpoint* connection, const char* name,
                                  unsigned long size);
