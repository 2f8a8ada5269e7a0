// Objects of a file read through the reader, as the layers above it see
// them: values, arrays, dictionaries, streams and references, without the
// reading library's own types.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class Object;

namespace pdfw {

class ReaderObject;

// A reference "num gen R"; num -1 when it names nothing.
struct ReaderRef {
    int num = -1;
    int gen = -1;

    static constexpr ReaderRef invalid() noexcept { return ReaderRef{}; }
    bool operator==(const ReaderRef&) const = default;
};

// Kind of a read value. Int and Int64 are the two integer sizes the reading
// library keeps apart; String covers literal and hexadecimal strings; Other
// is what is no value (an operator, an error, the end of the data, none).
enum class ReaderKind {
    Bool,
    Int,
    Int64,
    Real,
    String,
    Name,
    Null,
    Array,
    Dict,
    Stream,
    Ref,
    Other
};

// A value inside a read object: valid while the object that holds it lives.
// Accessors of another kind's data return an empty result (0, "", a null
// value).
class ReaderValue {
public:
    ReaderValue() noexcept;

    ReaderKind kind() const noexcept;
    bool isNull() const noexcept { return kind() == ReaderKind::Null; }
    bool isBool() const noexcept { return kind() == ReaderKind::Bool; }
    bool isInt() const noexcept { return kind() == ReaderKind::Int; }
    bool isString() const noexcept { return kind() == ReaderKind::String; }
    bool isName() const noexcept { return kind() == ReaderKind::Name; }
    bool isName(std::string_view name) const noexcept;
    bool isArray() const noexcept { return kind() == ReaderKind::Array; }
    bool isDict() const noexcept { return kind() == ReaderKind::Dict; }
    bool isStream() const noexcept { return kind() == ReaderKind::Stream; }
    bool isRef() const noexcept { return kind() == ReaderKind::Ref; }
    // Neither null nor a value (what ReaderKind::Other stands for).
    bool isOther() const noexcept { return kind() == ReaderKind::Other; }

    bool boolValue() const noexcept;
    // Int and Int64.
    std::int64_t intValue() const noexcept;
    double realValue() const noexcept;
    // The bytes of a string (decrypted), the name without "/".
    std::string_view stringBytes() const noexcept;
    std::string_view name() const noexcept;
    ReaderRef ref() const noexcept;

    int arrayLength() const noexcept;
    // Element i as stored (references not resolved); null outside the array.
    ReaderValue arrayItem(int i) const noexcept;

    // Entries of a dictionary or of a stream's dictionary, in stored order.
    int dictLength() const noexcept;
    std::string_view dictKey(int i) const noexcept;
    ReaderValue dictValue(int i) const noexcept;
    // The entry as stored (null when absent).
    ReaderValue dictLookupStored(const char* key) const noexcept;
    // The entry with a reference resolved (null when absent).
    ReaderObject dictLookup(const char* key) const;
    bool dictHas(const char* key) const noexcept;

    // An object holding this value.
    ReaderObject copy() const;

    // The reading library's object, for the reader layer and its tests.
    const Object& library() const noexcept { return *object_; }
    static ReaderValue of(const Object& object) noexcept { return ReaderValue(&object); }

protected:
    explicit ReaderValue(const Object* object) noexcept : object_(object) { }
    const Object* object_;
};

// A read object that owns its value (a fetched object, an entry resolved).
class ReaderObject : public ReaderValue {
public:
    ReaderObject() noexcept;  // null
    // Takes the reading library's object (for the reader layer and its tests).
    explicit ReaderObject(Object&& object);
    ~ReaderObject();
    ReaderObject(ReaderObject&& other) noexcept;
    ReaderObject& operator=(ReaderObject&& other) noexcept;
    ReaderObject(const ReaderObject&) = delete;
    ReaderObject& operator=(const ReaderObject&) = delete;

private:
    std::unique_ptr<Object> owned_;
};

}  // namespace pdfw
