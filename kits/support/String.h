#pragma once

#include <string>

#include "kits/support/SupportDefs.h"

// A growable byte string. String() never returns nullptr; a nullptr
// argument counts as the empty text. Offsets and lengths are in bytes.
class BString {
public:
    BString();
    BString(const char* text); // NOLINT: converting, as the Be API allows.
    BString(const char* text, int32 maxLength);
    BString(const BString& other);
    BString(BString&& other) noexcept;
    ~BString();

    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    BString& operator=(const char* text);
    BString& operator=(char c);

    const char* String() const { return data_.c_str(); }
    int32 Length() const { return static_cast<int32>(data_.size()); }
    bool IsEmpty() const { return data_.empty(); }
    char ByteAt(int32 index) const;
    char operator[](int32 index) const { return ByteAt(index); }

    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);
    BString& SetTo(const BString& other);
    BString& SetTo(char c, int32 count);
    BString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    BString& Append(const char* text);
    BString& Append(const char* text, int32 length);
    BString& Append(const BString& other);
    BString& Append(const BString& other, int32 length);
    BString& Append(char c, int32 count);
    BString& Prepend(const char* text);
    BString& Prepend(const BString& other);
    BString& Insert(const char* text, int32 position);

    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(const BString& other) { return Append(other); }
    BString& operator+=(char c) { return Append(c, 1); }

    BString& operator<<(const char* text) { return Append(text); }
    BString& operator<<(const BString& other) { return Append(other); }
    BString& operator<<(char c) { return Append(c, 1); }
    BString& operator<<(int value);
    BString& operator<<(unsigned int value);
    BString& operator<<(long value);
    BString& operator<<(unsigned long value);
    BString& operator<<(long long value);
    BString& operator<<(unsigned long long value);
    BString& operator<<(float value);
    BString& operator<<(double value);

    // Keeps the first newLength bytes.
    BString& Truncate(int32 newLength, bool lazy = true);
    BString& Remove(int32 from, int32 length);
    BString& RemoveFirst(const char* text);
    BString& RemoveAll(const char* text);
    BString& ReplaceFirst(const char* oldText, const char* newText);
    BString& ReplaceAll(const char* oldText, const char* newText, int32 fromOffset = 0);
    BString& ReplaceAll(char oldChar, char newChar, int32 fromOffset = 0);
    BString& ToLower();
    BString& ToUpper();

    BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;
    void CopyInto(char* into, int32 fromOffset, int32 length) const;

    // Byte offsets, or B_ERROR when not found.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindFirst(const BString& text, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(const char* text) const;
    int32 FindLast(const char* text, int32 beforeOffset) const;
    int32 FindLast(const BString& text) const;
    int32 FindLast(char c) const;
    int32 FindLast(char c, int32 beforeOffset) const;
    int32 IFindFirst(const char* text, int32 fromOffset = 0) const;
    int32 IFindFirst(const BString& text, int32 fromOffset = 0) const;
    int32 IFindLast(const char* text) const;

    // strcmp-style results; the I forms ignore ASCII case.
    int Compare(const char* text) const;
    int Compare(const BString& other) const;
    int Compare(const char* text, int32 length) const;
    int ICompare(const char* text) const;
    int ICompare(const BString& other) const;
    int ICompare(const char* text, int32 length) const;

    bool operator==(const BString& other) const { return data_ == other.data_; }
    bool operator!=(const BString& other) const { return data_ != other.data_; }
    bool operator<(const BString& other) const { return data_ < other.data_; }
    bool operator>(const BString& other) const { return data_ > other.data_; }
    bool operator<=(const BString& other) const { return data_ <= other.data_; }
    bool operator>=(const BString& other) const { return data_ >= other.data_; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator<(const char* text) const { return Compare(text) < 0; }

    // Direct access to the bytes: LockBuffer makes room for maxLength bytes
    // (plus the terminator) and returns them; UnlockBuffer sets the length
    // to `length`, or to strlen of the buffer when length is negative.
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);

private:
    std::string data_;
};

inline bool operator==(const char* text, const BString& string) {
    return string == text;
}
inline bool operator!=(const char* text, const BString& string) {
    return string != text;
}
