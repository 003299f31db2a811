#include "kits/app/Message.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/storage/Entry.h"
#include "kits/support/String.h"

namespace {

// Every plain item is its bytes; strings keep their terminating zero so
// FindString can point into them. Items live in a deque, which never moves
// its elements when it grows, so those pointers stay valid as items are
// added.
using Bytes = std::vector<char>;
using Item = std::variant<Bytes, entry_ref, BMessenger, BMessage>;

template <typename T>
constexpr bool kIsObjectItem =
    std::is_same_v<T, entry_ref> || std::is_same_v<T, BMessenger> || std::is_same_v<T, BMessage>;

struct Field {
    std::string name;
    type_code type;
    std::deque<Item> items;
};

void PrintCode(uint32 code) {
    char text[5];
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
        text[i] = (c >= 32 && c < 127) ? c : '.';
    }
    text[4] = '\0';
    std::printf("'%s'", text);
}

} // namespace

struct BMessage::Fields {
    std::vector<Field> fields;

    Field* FindField(const char* name) {
        for (Field& field : fields) {
            if (field.name == name)
                return &field;
        }
        return nullptr;
    }
    const Field* FindField(const char* name) const {
        return const_cast<Fields*>(this)->FindField(name);
    }

    status_t Add(const char* name, type_code type, Item item) {
        if (name == nullptr || type == B_ANY_TYPE)
            return B_BAD_VALUE;
        Field* field = FindField(name);
        if (field == nullptr) {
            fields.push_back(Field{name, type, {}});
            field = &fields.back();
        } else if (field->type != type) {
            return B_BAD_TYPE;
        }
        field->items.push_back(std::move(item));
        return B_OK;
    }

    // Looks up item index of name; type B_ANY_TYPE accepts any.
    status_t Get(const char* name, type_code type, int32 index, const Item** item) const {
        if (name == nullptr)
            return B_BAD_VALUE;
        const Field* field = FindField(name);
        if (field == nullptr)
            return B_NAME_NOT_FOUND;
        if (type != B_ANY_TYPE && field->type != type)
            return B_BAD_TYPE;
        if (index < 0 || static_cast<size_t>(index) >= field->items.size())
            return B_BAD_INDEX;
        *item = &field->items[static_cast<size_t>(index)];
        return B_OK;
    }

    // Copies item index of name into *value: an object item (a reference,
    // a messenger, a message) as it is, a plain value from its bytes.
    template <typename T>
    status_t Read(const char* name, type_code type, int32 index, T* value) const {
        if (value == nullptr)
            return B_BAD_VALUE;
        const Item* item = nullptr;
        const status_t status = Get(name, type, index, &item);
        if (status != B_OK)
            return status;
        if constexpr (kIsObjectItem<T>) {
            *value = std::get<T>(*item);
        } else {
            const Bytes* bytes = std::get_if<Bytes>(item);
            if (bytes == nullptr || bytes->size() != sizeof(T))
                return B_BAD_DATA;
            std::memcpy(value, bytes->data(), sizeof(T));
        }
        return B_OK;
    }

    status_t Replace(const char* name, type_code type, int32 index, Item item) {
        const Item* found = nullptr;
        const status_t status = Get(name, type, index, &found);
        if (status != B_OK)
            return status;
        if (found->index() != item.index())
            return B_BAD_TYPE; // raw bytes in place of a reference, messenger or message
        *const_cast<Item*>(found) = std::move(item);
        return B_OK;
    }
};

namespace {

Bytes ToBytes(const void* data, size_t size) {
    const char* begin = static_cast<const char*>(data);
    return Bytes(begin, begin + size);
}

Bytes StringBytes(const char* text) {
    if (text == nullptr)
        text = "";
    return ToBytes(text, std::strlen(text) + 1);
}

template <typename T> Bytes ValueBytes(T value) {
    return ToBytes(&value, sizeof value);
}

} // namespace

BMessage::BMessage() : what(0), fields_(std::make_unique<Fields>()) {}
BMessage::BMessage(uint32 command) : what(command), fields_(std::make_unique<Fields>()) {}
BMessage::BMessage(const BMessage& other)
    : what(other.what), fields_(std::make_unique<Fields>(*other.fields_)),
      wasDropped_(other.wasDropped_) {}

BMessage& BMessage::operator=(const BMessage& other) {
    if (this != &other) {
        what = other.what;
        fields_ = std::make_unique<Fields>(*other.fields_);
        wasDropped_ = other.wasDropped_;
    }
    return *this;
}

BMessage::~BMessage() = default;

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = fields_->FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != nullptr)
        *type = field->type;
    if (count != nullptr)
        *count = static_cast<int32>(field->items.size());
    return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const {
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const Field& field : fields_->fields) {
        if (type != B_ANY_TYPE && field.type != type)
            continue;
        if (seen++ == index) {
            if (nameFound != nullptr)
                *nameFound = field.name.c_str();
            if (typeFound != nullptr)
                *typeFound = field.type;
            if (countFound != nullptr)
                *countFound = static_cast<int32>(field.items.size());
            return B_OK;
        }
    }
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const {
    int32 count = 0;
    for (const Field& field : fields_->fields) {
        if (type == B_ANY_TYPE || field.type == type)
            ++count;
    }
    return count;
}

bool BMessage::IsEmpty() const {
    return fields_->fields.empty();
}

bool BMessage::HasName(const char* name) const {
    return name != nullptr && fields_->FindField(name) != nullptr;
}

status_t BMessage::MakeEmpty() {
    fields_->fields.clear();
    return B_OK;
}

status_t BMessage::RemoveName(const char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    auto& fields = fields_->fields;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->name == name) {
            fields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* field = fields_->FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
    field->items.erase(field->items.begin() + index);
    if (field->items.empty())
        return RemoveName(name);
    return B_OK;
}

void BMessage::PrintToStream() const {
    std::printf("BMessage(");
    PrintCode(what);
    std::printf(") {\n");
    for (const Field& field : fields_->fields) {
        for (size_t i = 0; i < field.items.size(); ++i) {
            std::printf("        %s[%zu] (", field.name.c_str(), i);
            PrintCode(field.type);
            std::printf(")");
            const Item& item = field.items[i];
            if (const Bytes* bytes = std::get_if<Bytes>(&item)) {
                if (field.type == B_STRING_TYPE)
                    std::printf(" \"%s\"", bytes->data());
                else if (field.type == B_INT32_TYPE && bytes->size() == sizeof(int32))
                    std::printf(" %d", *reinterpret_cast<const int32*>(bytes->data()));
                else
                    std::printf(" %zu bytes", bytes->size());
            } else if (const entry_ref* ref = std::get_if<entry_ref>(&item)) {
                std::printf(" ref %s", ref->name != nullptr ? ref->name : "");
            }
            std::printf("\n");
        }
    }
    std::printf("}\n");
}

// Adders.

status_t BMessage::AddString(const char* name, const char* string) {
    return fields_->Add(name, B_STRING_TYPE, StringBytes(string));
}
status_t BMessage::AddString(const char* name, const BString& string) {
    return AddString(name, string.String());
}
status_t BMessage::AddInt8(const char* name, int8 value) {
    return fields_->Add(name, B_INT8_TYPE, ValueBytes(value));
}
status_t BMessage::AddInt16(const char* name, int16 value) {
    return fields_->Add(name, B_INT16_TYPE, ValueBytes(value));
}
status_t BMessage::AddInt32(const char* name, int32 value) {
    return fields_->Add(name, B_INT32_TYPE, ValueBytes(value));
}
status_t BMessage::AddUInt32(const char* name, uint32 value) {
    return fields_->Add(name, B_UINT32_TYPE, ValueBytes(value));
}
status_t BMessage::AddInt64(const char* name, int64 value) {
    return fields_->Add(name, B_INT64_TYPE, ValueBytes(value));
}
status_t BMessage::AddBool(const char* name, bool value) {
    return fields_->Add(name, B_BOOL_TYPE, ValueBytes(value));
}
status_t BMessage::AddFloat(const char* name, float value) {
    return fields_->Add(name, B_FLOAT_TYPE, ValueBytes(value));
}
status_t BMessage::AddDouble(const char* name, double value) {
    return fields_->Add(name, B_DOUBLE_TYPE, ValueBytes(value));
}
status_t BMessage::AddPointer(const char* name, const void* pointer) {
    return fields_->Add(name, B_POINTER_TYPE, ValueBytes(pointer));
}
status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    return fields_->Add(name, B_REF_TYPE, *ref);
}
status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger) {
    return fields_->Add(name, B_MESSENGER_TYPE, messenger);
}
status_t BMessage::AddMessage(const char* name, const BMessage* message) {
    if (message == nullptr)
        return B_BAD_VALUE;
    return fields_->Add(name, B_MESSAGE_TYPE, *message);
}
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool /*isFixedSize*/, int32 /*count*/) {
    if (numBytes < 0 || (data == nullptr && numBytes > 0))
        return B_BAD_VALUE;
    if (type == B_REF_TYPE || type == B_MESSENGER_TYPE || type == B_MESSAGE_TYPE)
        return B_BAD_TYPE; // these have their own adders
    return fields_->Add(name, type, ToBytes(data, static_cast<size_t>(numBytes)));
}

// Finders.

status_t BMessage::FindString(const char* name, const char** string) const {
    return FindString(name, 0, string);
}
status_t BMessage::FindString(const char* name, int32 index, const char** string) const {
    if (string == nullptr)
        return B_BAD_VALUE;
    const Item* item = nullptr;
    const status_t status = fields_->Get(name, B_STRING_TYPE, index, &item);
    if (status != B_OK)
        return status;
    const Bytes& bytes = std::get<Bytes>(*item);
    if (bytes.empty() || bytes.back() != '\0')
        return B_BAD_DATA; // raw bytes from AddData or ReplaceData: not a C string
    *string = bytes.data();
    return B_OK;
}
status_t BMessage::FindString(const char* name, BString* string) const {
    return FindString(name, 0, string);
}
status_t BMessage::FindString(const char* name, int32 index, BString* string) const {
    if (string == nullptr)
        return B_BAD_VALUE;
    const char* text = nullptr;
    const status_t status = FindString(name, index, &text);
    if (status == B_OK)
        string->SetTo(text);
    return status;
}
status_t BMessage::FindInt8(const char* name, int8* value) const {
    return FindInt8(name, 0, value);
}
status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const {
    return fields_->Read(name, B_INT8_TYPE, index, value);
}
status_t BMessage::FindInt16(const char* name, int16* value) const {
    return FindInt16(name, 0, value);
}
status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const {
    return fields_->Read(name, B_INT16_TYPE, index, value);
}
status_t BMessage::FindInt32(const char* name, int32* value) const {
    return FindInt32(name, 0, value);
}
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
    return fields_->Read(name, B_INT32_TYPE, index, value);
}
status_t BMessage::FindUInt32(const char* name, uint32* value) const {
    return FindUInt32(name, 0, value);
}
status_t BMessage::FindUInt32(const char* name, int32 index, uint32* value) const {
    return fields_->Read(name, B_UINT32_TYPE, index, value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const {
    return FindInt64(name, 0, value);
}
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
    return fields_->Read(name, B_INT64_TYPE, index, value);
}
status_t BMessage::FindBool(const char* name, bool* value) const {
    return FindBool(name, 0, value);
}
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
    return fields_->Read(name, B_BOOL_TYPE, index, value);
}
status_t BMessage::FindFloat(const char* name, float* value) const {
    return FindFloat(name, 0, value);
}
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
    return fields_->Read(name, B_FLOAT_TYPE, index, value);
}
status_t BMessage::FindDouble(const char* name, double* value) const {
    return FindDouble(name, 0, value);
}
status_t BMessage::FindDouble(const char* name, int32 index, double* value) const {
    return fields_->Read(name, B_DOUBLE_TYPE, index, value);
}
status_t BMessage::FindPointer(const char* name, void** pointer) const {
    return FindPointer(name, 0, pointer);
}
status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const {
    return fields_->Read(name, B_POINTER_TYPE, index, pointer);
}
status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
    return FindRef(name, 0, ref);
}
status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
    return fields_->Read(name, B_REF_TYPE, index, ref);
}
status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const {
    return FindMessenger(name, 0, messenger);
}
status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const {
    return fields_->Read(name, B_MESSENGER_TYPE, index, messenger);
}
status_t BMessage::FindMessage(const char* name, BMessage* message) const {
    return FindMessage(name, 0, message);
}
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
    return fields_->Read(name, B_MESSAGE_TYPE, index, message);
}
status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
}
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
    if (data == nullptr)
        return B_BAD_VALUE;
    const Item* item = nullptr;
    const status_t status = fields_->Get(name, type, index, &item);
    if (status != B_OK)
        return status;
    const Bytes* bytes = std::get_if<Bytes>(item);
    if (bytes == nullptr)
        return B_BAD_TYPE;
    *data = bytes->data();
    if (numBytes != nullptr)
        *numBytes = static_cast<ssize_t>(bytes->size());
    return B_OK;
}

// Replacers.

status_t BMessage::ReplaceString(const char* name, const char* string) {
    return ReplaceString(name, 0, string);
}
status_t BMessage::ReplaceString(const char* name, int32 index, const char* string) {
    return fields_->Replace(name, B_STRING_TYPE, index, StringBytes(string));
}
status_t BMessage::ReplaceString(const char* name, const BString& string) {
    return ReplaceString(name, 0, string.String());
}
status_t BMessage::ReplaceInt8(const char* name, int8 value) {
    return fields_->Replace(name, B_INT8_TYPE, 0, ValueBytes(value));
}
status_t BMessage::ReplaceInt16(const char* name, int16 value) {
    return fields_->Replace(name, B_INT16_TYPE, 0, ValueBytes(value));
}
status_t BMessage::ReplaceInt32(const char* name, int32 value) {
    return ReplaceInt32(name, 0, value);
}
status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value) {
    return fields_->Replace(name, B_INT32_TYPE, index, ValueBytes(value));
}
status_t BMessage::ReplaceUInt32(const char* name, uint32 value) {
    return fields_->Replace(name, B_UINT32_TYPE, 0, ValueBytes(value));
}
status_t BMessage::ReplaceInt64(const char* name, int64 value) {
    return ReplaceInt64(name, 0, value);
}
status_t BMessage::ReplaceInt64(const char* name, int32 index, int64 value) {
    return fields_->Replace(name, B_INT64_TYPE, index, ValueBytes(value));
}
status_t BMessage::ReplaceBool(const char* name, bool value) {
    return ReplaceBool(name, 0, value);
}
status_t BMessage::ReplaceBool(const char* name, int32 index, bool value) {
    return fields_->Replace(name, B_BOOL_TYPE, index, ValueBytes(value));
}
status_t BMessage::ReplaceFloat(const char* name, float value) {
    return fields_->Replace(name, B_FLOAT_TYPE, 0, ValueBytes(value));
}
status_t BMessage::ReplaceDouble(const char* name, double value) {
    return fields_->Replace(name, B_DOUBLE_TYPE, 0, ValueBytes(value));
}
status_t BMessage::ReplacePointer(const char* name, const void* pointer) {
    return ReplacePointer(name, 0, pointer);
}
status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer) {
    return fields_->Replace(name, B_POINTER_TYPE, index, ValueBytes(pointer));
}
status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) {
    return ReplaceRef(name, 0, ref);
}
status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    return fields_->Replace(name, B_REF_TYPE, index, *ref);
}
status_t BMessage::ReplaceMessenger(const char* name, const BMessenger& messenger) {
    return fields_->Replace(name, B_MESSENGER_TYPE, 0, messenger);
}
status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) {
    if (message == nullptr)
        return B_BAD_VALUE;
    return fields_->Replace(name, B_MESSAGE_TYPE, 0, *message);
}
status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
                               ssize_t numBytes) {
    return ReplaceData(name, type, 0, data, numBytes);
}
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
    if (numBytes < 0 || (data == nullptr && numBytes > 0))
        return B_BAD_VALUE;
    return fields_->Replace(name, type, index, ToBytes(data, static_cast<size_t>(numBytes)));
}

// Presence tests.

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
    const Item* item = nullptr;
    return fields_->Get(name, type, index, &item) == B_OK;
}
bool BMessage::HasString(const char* name, int32 index) const {
    return HasData(name, B_STRING_TYPE, index);
}
bool BMessage::HasInt8(const char* name, int32 index) const {
    return HasData(name, B_INT8_TYPE, index);
}
bool BMessage::HasInt16(const char* name, int32 index) const {
    return HasData(name, B_INT16_TYPE, index);
}
bool BMessage::HasInt32(const char* name, int32 index) const {
    return HasData(name, B_INT32_TYPE, index);
}
bool BMessage::HasUInt32(const char* name, int32 index) const {
    return HasData(name, B_UINT32_TYPE, index);
}
bool BMessage::HasInt64(const char* name, int32 index) const {
    return HasData(name, B_INT64_TYPE, index);
}
bool BMessage::HasBool(const char* name, int32 index) const {
    return HasData(name, B_BOOL_TYPE, index);
}
bool BMessage::HasFloat(const char* name, int32 index) const {
    return HasData(name, B_FLOAT_TYPE, index);
}
bool BMessage::HasDouble(const char* name, int32 index) const {
    return HasData(name, B_DOUBLE_TYPE, index);
}
bool BMessage::HasPointer(const char* name, int32 index) const {
    return HasData(name, B_POINTER_TYPE, index);
}
bool BMessage::HasRef(const char* name, int32 index) const {
    return HasData(name, B_REF_TYPE, index);
}
bool BMessage::HasMessenger(const char* name, int32 index) const {
    return HasData(name, B_MESSENGER_TYPE, index);
}
bool BMessage::HasMessage(const char* name, int32 index) const {
    return HasData(name, B_MESSAGE_TYPE, index);
}

// Convenience getters.

const char* BMessage::GetString(const char* name, const char* defaultValue) const {
    const char* text = nullptr;
    return FindString(name, &text) == B_OK ? text : defaultValue;
}
int32 BMessage::GetInt32(const char* name, int32 defaultValue) const {
    int32 value = 0;
    return FindInt32(name, &value) == B_OK ? value : defaultValue;
}
int64 BMessage::GetInt64(const char* name, int64 defaultValue) const {
    int64 value = 0;
    return FindInt64(name, &value) == B_OK ? value : defaultValue;
}
bool BMessage::GetBool(const char* name, bool defaultValue) const {
    bool value = false;
    return FindBool(name, &value) == B_OK ? value : defaultValue;
}
void* BMessage::GetPointer(const char* name, void* defaultValue) const {
    void* value = nullptr;
    return FindPointer(name, &value) == B_OK ? value : defaultValue;
}
