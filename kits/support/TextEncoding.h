#pragma once

#include <string>
#include <string_view>

// Texts from the server and from peers are bytes. Most are UTF-8; older
// peers send names and messages in Windows-1252. The program keeps the bytes
// as they came (every request names a file or a user with them) and shows
// them through ShownForm.

// True when text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view text);

// text read as Windows-1252, in UTF-8. The five bytes the code page leaves
// unassigned (0x81, 0x8d, 0x8f, 0x90, 0x9d) become the control characters of
// the same number, so that every byte has a form and no two bytes share one.
std::string Windows1252ToUtf8(std::string_view text);

// What the user sees of bytes from the network, always valid UTF-8: the
// text itself when it is valid UTF-8, else its Windows-1252 reading.
std::string ShownForm(std::string_view text);
