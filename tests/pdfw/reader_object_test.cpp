// Read objects as the layers above the reader see them: kinds, values,
// arrays and dictionaries, and objects that own their value.
#include "pdfw/reader/reader_object.h"

#include <gtest/gtest.h>

#include <poppler/Object.h>
#include <poppler/Array.h>
#include <poppler/Dict.h>
#include <poppler/goo/GooString.h>

#include <string>

namespace {

using pdfw::ReaderKind;
using pdfw::ReaderObject;
using pdfw::ReaderValue;

// Each case pairs one library Object with the kind, integer and byte string the wrapper must
// report for it, and the loop checks every case through the same accessors.
TEST(ReaderObject, KindsAndValues)
{
    struct Case {
        Object object;
        ReaderKind kind;
        // Expected intValue(); it stays 0 for every kind but Int and Int64, so Bool true and Real
        // 2.5 must not read as 1 or 2.
        std::int64_t integer;
        std::string bytes;  // string bytes or name
    };
    Case cases[] = {
        {Object(true), ReaderKind::Bool, 0, ""},
        {Object(-7), ReaderKind::Int, -7, ""},
        {Object(static_cast<long long>(1) << 40), ReaderKind::Int64, std::int64_t{1} << 40, ""},
        {Object(2.5), ReaderKind::Real, 0, ""},
        {Object(new GooString(std::string("a\0b", 3))), ReaderKind::String, 0,
         std::string("a\0b", 3)},
        {Object(objName, "Font"), ReaderKind::Name, 0, "Font"},
        {Object(objNull), ReaderKind::Null, 0, ""},
        {Object(Ref{12, 3}), ReaderKind::Ref, 0, ""},
        {Object(objEOF), ReaderKind::Other, 0, ""},
    };
    for (const Case& c : cases) {
        const ReaderValue v = ReaderValue::of(c.object);
        // Traces the kind's numeric value, so a failing case can be told apart.
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(v.intValue(), c.integer);
        // Name cases compare name() and all other cases compare stringBytes(), which must be empty
        // for every kind but String.
        EXPECT_EQ(c.kind == ReaderKind::Name ? v.name() : v.stringBytes(), c.bytes);
        // Accessors of another kind give empty results.
        EXPECT_EQ(v.arrayLength(), 0);
        EXPECT_EQ(v.dictLength(), 0);
        EXPECT_TRUE(v.dictLookupStored("Type").isNull());
        EXPECT_TRUE(v.dictLookup("Type").isNull());
    }
    // Indexes into cases: 0 is the bool, 3 the real, 5 the name "Font", 7 the reference 12 3, 1
    // the integer -7.
    EXPECT_TRUE(ReaderValue::of(cases[0].object).boolValue());
    EXPECT_DOUBLE_EQ(ReaderValue::of(cases[3].object).realValue(), 2.5);
    EXPECT_TRUE(ReaderValue::of(cases[5].object).isName("Font"));
    // A name matches only in full, so the prefix "Fon" is rejected.
    EXPECT_FALSE(ReaderValue::of(cases[5].object).isName("Fon"));
    EXPECT_EQ(ReaderValue::of(cases[7].object).ref(), (pdfw::ReaderRef{12, 3}));
    // An integer has no reference, so ref() gives the invalid reference.
    EXPECT_EQ(ReaderValue::of(cases[1].object).ref(), pdfw::ReaderRef::invalid());
}

TEST(ReaderObject, ArraysAndDictionaries)
{
    // The array and dictionary are built with a null XRef, so only values stored directly in them
    // are read.
    XRef* const noXref = nullptr;
    auto* array = new Array(noXref);
    array->add(Object(1));
    array->add(Object(Ref{4, 0}));
    auto* dict = new Dict(noXref);
    dict->add("Kids", Object(array));
    dict->add("Type", Object(objName, "Pages"));
    const Object object(dict);
    const ReaderValue v = ReaderValue::of(object);
    ASSERT_EQ(v.dictLength(), 2);
    // Keys keep their insertion order: index 0 is "Kids". Index 2, one past the end, gives an
    // empty key, and index -1 gives a null value.
    EXPECT_EQ(v.dictKey(0), "Kids");
    EXPECT_EQ(v.dictKey(2), "");
    EXPECT_TRUE(v.dictValue(-1).isNull());
    EXPECT_TRUE(v.dictHas("Type"));
    EXPECT_FALSE(v.dictHas("Count"));
    // "Type" holds a direct name, so the stored value and the looked-up value are the same object.
    EXPECT_TRUE(v.dictLookupStored("Type").isName("Pages"));
    const ReaderValue kids = v.dictValue(0);
    ASSERT_EQ(kids.arrayLength(), 2);
    EXPECT_EQ(kids.arrayItem(0).intValue(), 1);
    EXPECT_EQ(kids.arrayItem(1).ref(), (pdfw::ReaderRef{4, 0}));
    // One past the end of the two items reads as null.
    EXPECT_TRUE(kids.arrayItem(2).isNull());

    // A copy owns its value; a moved-from object reads as null.
    ReaderObject copy = v.dictValue(0).copy();
    EXPECT_EQ(copy.arrayLength(), 2);
    ReaderObject moved = std::move(copy);
    EXPECT_EQ(moved.arrayLength(), 2);
    EXPECT_TRUE(copy.isNull());
    copy = std::move(moved);
    EXPECT_EQ(copy.arrayItem(1).ref().num, 4);
    EXPECT_TRUE(ReaderObject().isNull());
}

}  // namespace
