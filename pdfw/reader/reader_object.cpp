/*
 * Maps the reading library's Object onto ReaderValue, a non-owning view, and ReaderObject, which
 * owns a heap Object and points its inherited view at it. Every view with nothing to show points
 * at one shared static null object, so accessors never dereference a null pointer. Moves repoint
 * both sides, so a moved-from object reads as null.
 */
#include "pdfw/reader/reader_object.h"

#include <poppler/Object.h>
#include <poppler/goo/GooString.h>

namespace pdfw {

namespace {

const Object& null_object()
{
    // Built once on first use, never freed, and shared read-only by all empty views.
    static const Object null(objNull);
    return null;
}

std::string_view bytes_of(const GooString* s)
{
    // The length comes from the GooString, so embedded zero bytes are kept; a null string gives an
    // empty view.
    return s != nullptr ? std::string_view(s->c_str(), static_cast<std::size_t>(s->getLength()))
                        : std::string_view();
}

// A stream's dictionary is returned here, so every dictionary accessor also works on streams.
const Dict* dict_of(const Object& o)
{
    if (o.isDict())
        return o.getDict();
    if (o.isStream())
        return o.streamGetDict();
    return nullptr;
}

}  // namespace

ReaderValue::ReaderValue() noexcept : object_(&null_object()) { }

ReaderKind ReaderValue::kind() const noexcept
{
    switch (object_->getType()) {
    case objBool:
        return ReaderKind::Bool;
    case objInt:
        return ReaderKind::Int;
    case objInt64:
        return ReaderKind::Int64;
    case objReal:
        return ReaderKind::Real;
    case objString:
    case objHexString:
        return ReaderKind::String;
    case objName:
        return ReaderKind::Name;
    case objNull:
        return ReaderKind::Null;
    case objArray:
        return ReaderKind::Array;
    case objDict:
        return ReaderKind::Dict;
    case objStream:
        return ReaderKind::Stream;
    case objRef:
        return ReaderKind::Ref;
    default:
        // Any library type not listed above maps to Other.
        return ReaderKind::Other;
    }
}

bool ReaderValue::isName(std::string_view name) const noexcept
{
    return object_->isName() && std::string_view(object_->getName()) == name;
}

bool ReaderValue::boolValue() const noexcept { return object_->isBool() && object_->getBool(); }

std::int64_t ReaderValue::intValue() const noexcept
{
    if (object_->isInt())
        return object_->getInt();
    // Both integer widths widen to int64; a real gives 0 and is not truncated.
    if (object_->isInt64())
        return object_->getInt64();
    return 0;
}

double ReaderValue::realValue() const noexcept
{
    return object_->isReal() ? object_->getReal() : 0;
}

std::string_view ReaderValue::stringBytes() const noexcept
{
    if (object_->isString())
        return bytes_of(object_->getString());
    if (object_->isHexString())
        return bytes_of(object_->getHexString());
    return {};
}

std::string_view ReaderValue::name() const noexcept
{
    return object_->isName() ? std::string_view(object_->getName()) : std::string_view();
}

ReaderRef ReaderValue::ref() const noexcept
{
    if (!object_->isRef())
        return ReaderRef::invalid();
    const Ref r = object_->getRef();
    return ReaderRef{r.num, r.gen};
}

int ReaderValue::arrayLength() const noexcept
{
    return object_->isArray() ? object_->arrayGetLength() : 0;
}

ReaderValue ReaderValue::arrayItem(int i) const noexcept
{
    // Out of range yields a view of the shared null instead of failing.
    if (i < 0 || i >= arrayLength())
        return ReaderValue();
    // The stored element, so references are not followed; the view lasts only as long as the
    // array's holder.
    return ReaderValue(&object_->arrayGetNF(i));
}

int ReaderValue::dictLength() const noexcept
{
    const Dict* d = dict_of(*object_);
    return d != nullptr ? d->getLength() : 0;
}

std::string_view ReaderValue::dictKey(int i) const noexcept
{
    if (i < 0 || i >= dictLength())
        return {};
    // The dictLength check above guarantees dict_of is non-null here.
    return dict_of(*object_)->getKey(i);
}

ReaderValue ReaderValue::dictValue(int i) const noexcept
{
    if (i < 0 || i >= dictLength())
        return ReaderValue();
    return ReaderValue(&dict_of(*object_)->getValNF(i));
}

ReaderValue ReaderValue::dictLookupStored(const char* key) const noexcept
{
    const Dict* d = dict_of(*object_);
    return d != nullptr ? ReaderValue(&d->lookupNF(key)) : ReaderValue();
}

ReaderObject ReaderValue::dictLookup(const char* key) const
{
    const Dict* d = dict_of(*object_);
    // lookup resolves a reference and yields a new Object, which the result owns; it is not
    // noexcept because that allocation can throw.
    return d != nullptr ? ReaderObject(d->lookup(key)) : ReaderObject();
}

bool ReaderValue::dictHas(const char* key) const noexcept
{
    const Dict* d = dict_of(*object_);
    return d != nullptr && d->hasKey(key);
}

// The result owns the Object made by the library's copy.
ReaderObject ReaderValue::copy() const { return ReaderObject(object_->copy()); }

ReaderObject::ReaderObject(Object&& object) : owned_(std::make_unique<Object>(std::move(object)))
{
    // The base starts out pointing at the shared null and is repointed at the owned object.
    object_ = owned_.get();
}

ReaderObject::ReaderObject() noexcept = default;

ReaderObject::~ReaderObject() = default;

ReaderObject::ReaderObject(ReaderObject&& other) noexcept : owned_(std::move(other.owned_))
{
    // The other side's owned_ is now empty, so it must stop pointing at the moved object.
    object_ = owned_ ? owned_.get() : &null_object();
    other.object_ = &null_object();
}

ReaderObject& ReaderObject::operator=(ReaderObject&& other) noexcept
{
    // Without this guard, a self-move would keep owned_ but point object_ at the null.
    if (this != &other) {
        owned_ = std::move(other.owned_);
        object_ = owned_ ? owned_.get() : &null_object();
        other.object_ = &null_object();
    }
    return *this;
}

}  // namespace pdfw
