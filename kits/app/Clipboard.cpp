#include "kits/app/Clipboard.h"

#include "kits/app/Message.h"
#include "kits/support/TypeConstants.h"

namespace {

std::mutex sSinkMutex;
std::function<void(const std::string&)> sSink;

} // namespace

BClipboard::BClipboard(const char* name)
    : name_(name != nullptr ? name : ""), data_(std::make_unique<BMessage>()) {}

BClipboard::~BClipboard() = default;

bool BClipboard::Lock() {
    lock_.lock();
    return true;
}

void BClipboard::Unlock() {
    lock_.unlock();
}

status_t BClipboard::Clear() {
    data_->MakeEmpty();
    return B_OK;
}

status_t BClipboard::Commit() {
    const void* bytes = nullptr;
    ssize_t length = 0;
    std::string text;
    if (data_->FindData("text/plain", B_MIME_TYPE, &bytes, &length) == B_OK && length > 0)
        text.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
    committedText_ = text;
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> hold(sSinkMutex);
        sink = sSink;
    }
    if (sink)
        sink(text);
    return B_OK;
}

std::string BClipboard::CommittedText() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return committedText_;
}

void kits::SetClipboardSink(std::function<void(const std::string& text)> sink) {
    std::lock_guard<std::mutex> hold(sSinkMutex);
    sSink = std::move(sink);
}

namespace {
BClipboard sSystemClipboard("system");
} // namespace

BClipboard* be_clipboard = &sSystemClipboard;
