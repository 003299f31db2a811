#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kits/support/SupportDefs.h"

class BMessage;

// The system clipboard. Lock it, Clear it, add data to Data() (text as
// "text/plain" of B_MIME_TYPE), Commit, Unlock. A committed text also goes
// to the desktop's clipboard when a renderer has one. Any thread.
class BClipboard {
public:
    explicit BClipboard(const char* name);
    ~BClipboard();
    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;

    bool Lock();
    void Unlock();
    // With the clipboard locked.
    status_t Clear();
    status_t Commit();
    BMessage* Data() const { return data_.get(); }

    const char* Name() const { return name_.c_str(); }
    // The text last committed ("text/plain"), or an empty text.
    std::string CommittedText();

private:
    std::string name_;
    std::recursive_mutex lock_;
    std::unique_ptr<BMessage> data_;
    std::string committedText_;
};

// The application's clipboard.
extern BClipboard* be_clipboard;

namespace kits {

// Called, on the committing thread, with every text committed to
// be_clipboard; the Qt renderer hands it to the desktop. Null: none.
void SetClipboardSink(std::function<void(const std::string& text)> sink);

} // namespace kits
