#include "kits/support/String.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

size_t ClampLength(const char* text, int32 maxLength) {
    if (text == nullptr || maxLength <= 0)
        return 0;
    return strnlen(text, static_cast<size_t>(maxLength));
}

char LowerAscii(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

int32 ToOffset(size_t position) {
    return position == std::string::npos ? B_ERROR : static_cast<int32>(position);
}

} // namespace

BString::BString() = default;
BString::BString(const char* text) : data_(OrEmpty(text)) {}
BString::BString(const char* text, int32 maxLength)
    : data_(OrEmpty(text), ClampLength(text, maxLength)) {}
BString::BString(const BString& other) = default;
BString::BString(BString&& other) noexcept = default;
BString::~BString() = default;

BString& BString::operator=(const BString& other) = default;
BString& BString::operator=(BString&& other) noexcept = default;

BString& BString::operator=(const char* text) {
    return SetTo(text);
}

BString& BString::operator=(char c) {
    data_.assign(1, c);
    return *this;
}

char BString::ByteAt(int32 index) const {
    if (index < 0 || index >= Length())
        return 0;
    return data_[static_cast<size_t>(index)];
}

BString& BString::SetTo(const char* text) {
    data_.assign(OrEmpty(text));
    return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength) {
    data_.assign(OrEmpty(text), ClampLength(text, maxLength));
    return *this;
}

BString& BString::SetTo(const BString& other) {
    data_ = other.data_;
    return *this;
}

BString& BString::SetTo(char c, int32 count) {
    data_.assign(static_cast<size_t>(std::max<int32>(count, 0)), c);
    return *this;
}

BString& BString::SetToFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        data_.clear();
    } else {
        data_.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(data_.data(), data_.size(), format, args);
        data_.resize(static_cast<size_t>(needed));
    }
    va_end(args);
    return *this;
}

BString& BString::Append(const char* text) {
    data_.append(OrEmpty(text));
    return *this;
}

BString& BString::Append(const char* text, int32 length) {
    data_.append(OrEmpty(text), ClampLength(text, length));
    return *this;
}

BString& BString::Append(const BString& other) {
    data_.append(other.data_);
    return *this;
}

BString& BString::Append(const BString& other, int32 length) {
    data_.append(other.data_, 0, static_cast<size_t>(std::max<int32>(length, 0)));
    return *this;
}

BString& BString::Append(char c, int32 count) {
    data_.append(static_cast<size_t>(std::max<int32>(count, 0)), c);
    return *this;
}

BString& BString::Prepend(const char* text) {
    data_.insert(0, OrEmpty(text));
    return *this;
}

BString& BString::Prepend(const BString& other) {
    data_.insert(0, other.data_);
    return *this;
}

BString& BString::Insert(const char* text, int32 position) {
    if (position < 0 || position > Length())
        return *this;
    data_.insert(static_cast<size_t>(position), OrEmpty(text));
    return *this;
}

BString& BString::operator<<(int value) {
    return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(unsigned int value) {
    return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(long value) {
    return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(unsigned long value) {
    return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(long long value) {
    return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(unsigned long long value) {
    return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(float value) {
    return *this << static_cast<double>(value);
}

BString& BString::operator<<(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return Append(buffer);
}

BString& BString::Truncate(int32 newLength, bool /*lazy*/) {
    if (newLength < 0)
        newLength = 0;
    if (newLength < Length())
        data_.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length) {
    if (from < 0 || length <= 0 || from >= Length())
        return *this;
    data_.erase(static_cast<size_t>(from), static_cast<size_t>(length));
    return *this;
}

BString& BString::RemoveFirst(const char* text) {
    return ReplaceFirst(text, "");
}

BString& BString::RemoveAll(const char* text) {
    return ReplaceAll(text, "");
}

BString& BString::ReplaceFirst(const char* oldText, const char* newText) {
    if (oldText == nullptr || *oldText == '\0')
        return *this;
    const size_t at = data_.find(oldText);
    if (at != std::string::npos)
        data_.replace(at, std::strlen(oldText), OrEmpty(newText));
    return *this;
}

BString& BString::ReplaceAll(const char* oldText, const char* newText, int32 fromOffset) {
    if (oldText == nullptr || *oldText == '\0' || fromOffset < 0)
        return *this;
    const size_t oldLength = std::strlen(oldText);
    const std::string replacement = OrEmpty(newText);
    size_t at = data_.find(oldText, static_cast<size_t>(fromOffset));
    while (at != std::string::npos) {
        data_.replace(at, oldLength, replacement);
        at = data_.find(oldText, at + replacement.size());
    }
    return *this;
}

BString& BString::ReplaceAll(char oldChar, char newChar, int32 fromOffset) {
    for (size_t i = static_cast<size_t>(std::max<int32>(fromOffset, 0)); i < data_.size(); ++i) {
        if (data_[i] == oldChar)
            data_[i] = newChar;
    }
    return *this;
}

BString& BString::ToLower() {
    for (char& c : data_)
        c = LowerAscii(c);
    return *this;
}

BString& BString::ToUpper() {
    for (char& c : data_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const {
    if (&into == this)
        return into;
    if (fromOffset < 0 || fromOffset > Length() || length < 0) {
        into.data_.clear();
        return into;
    }
    into.data_ = data_.substr(static_cast<size_t>(fromOffset), static_cast<size_t>(length));
    return into;
}

void BString::CopyInto(char* into, int32 fromOffset, int32 length) const {
    if (into == nullptr || fromOffset < 0 || fromOffset > Length() || length < 0)
        return;
    const size_t count =
        std::min(static_cast<size_t>(length), data_.size() - static_cast<size_t>(fromOffset));
    std::memcpy(into, data_.data() + fromOffset, count);
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const {
    if (text == nullptr || fromOffset < 0 || fromOffset > Length())
        return B_ERROR;
    return ToOffset(data_.find(text, static_cast<size_t>(fromOffset)));
}

int32 BString::FindFirst(const BString& text, int32 fromOffset) const {
    return FindFirst(text.String(), fromOffset);
}

int32 BString::FindFirst(char c, int32 fromOffset) const {
    if (fromOffset < 0 || fromOffset > Length())
        return B_ERROR;
    return ToOffset(data_.find(c, static_cast<size_t>(fromOffset)));
}

int32 BString::FindLast(const char* text) const {
    if (text == nullptr)
        return B_ERROR;
    return ToOffset(data_.rfind(text));
}

int32 BString::FindLast(const char* text, int32 beforeOffset) const {
    if (text == nullptr || beforeOffset < 0)
        return B_ERROR;
    const size_t length = std::strlen(text);
    if (static_cast<size_t>(beforeOffset) < length)
        return B_ERROR;
    return ToOffset(data_.rfind(text, static_cast<size_t>(beforeOffset) - length));
}

int32 BString::FindLast(const BString& text) const {
    return FindLast(text.String());
}

int32 BString::FindLast(char c) const {
    return ToOffset(data_.rfind(c));
}

int32 BString::FindLast(char c, int32 beforeOffset) const {
    if (beforeOffset <= 0)
        return B_ERROR;
    return ToOffset(data_.rfind(c, static_cast<size_t>(beforeOffset) - 1));
}

int32 BString::IFindFirst(const char* text, int32 fromOffset) const {
    if (text == nullptr || fromOffset < 0 || fromOffset > Length())
        return B_ERROR;
    return ToOffset(Lowered(data_).find(Lowered(text), static_cast<size_t>(fromOffset)));
}

int32 BString::IFindFirst(const BString& text, int32 fromOffset) const {
    return IFindFirst(text.String(), fromOffset);
}

int32 BString::IFindLast(const char* text) const {
    if (text == nullptr)
        return B_ERROR;
    return ToOffset(Lowered(data_).rfind(Lowered(text)));
}

int BString::Compare(const char* text) const {
    return std::strcmp(String(), OrEmpty(text));
}

int BString::Compare(const BString& other) const {
    return std::strcmp(String(), other.String());
}

int BString::Compare(const char* text, int32 length) const {
    if (length <= 0)
        return 0;
    return std::strncmp(String(), OrEmpty(text), static_cast<size_t>(length));
}

int BString::ICompare(const char* text) const {
    return strcasecmp(String(), OrEmpty(text));
}

int BString::ICompare(const BString& other) const {
    return strcasecmp(String(), other.String());
}

int BString::ICompare(const char* text, int32 length) const {
    if (length <= 0)
        return 0;
    return strncasecmp(String(), OrEmpty(text), static_cast<size_t>(length));
}

char* BString::LockBuffer(int32 maxLength) {
    if (maxLength > Length())
        data_.resize(static_cast<size_t>(maxLength));
    return data_.data();
}

BString& BString::UnlockBuffer(int32 length) {
    if (length < 0)
        length = static_cast<int32>(strnlen(data_.data(), data_.size()));
    data_.resize(std::min(static_cast<size_t>(length), data_.size()));
    return *this;
}
