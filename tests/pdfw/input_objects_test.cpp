// Input-object tables of an update and the set of changed objects.

#include <gtest/gtest.h>

#include "pdfw/append/append.h"

namespace {

class InputObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_ = pdfw_new();
        ASSERT_EQ(pdfw_open_file(doc_, nullptr), 1);
    }
    void TearDown() override
    {
        doc_->output.taken = true;
        pdfw_cleanup(doc_);
        pdfw_delete(doc_);
    }
    std::vector<int32_t> changed() const
    {
        return std::vector<int32_t>(pdfw_append_state(doc_).changed.begin(),
                                    pdfw_append_state(doc_).changed.begin() +
                                        pdfw_append_state(doc_).changed_count);
    }
    PdfwDoc* doc_ = nullptr;
};

TEST_F(InputObjectsTest, ModesAndGrowth)
{
    pdfw_input_object_set(doc_, 5, 100, 2, 0);
    pdfw_input_object_set(doc_, 5, 200, 3, 0);  // the first value recorded wins
    EXPECT_EQ(pdfw_input_offset(doc_, 5), 100);
    EXPECT_EQ(pdfw_input_generation(doc_, 5), 2);
    pdfw_input_object_set(doc_, 5, 300, 0, 1);  // changed: offset replaced, generation kept
    EXPECT_EQ(pdfw_input_offset(doc_, 5), 300);
    EXPECT_EQ(pdfw_input_generation(doc_, 5), 2);
    pdfw_input_object_set(doc_, 8000000, 7, 0, 0);
    EXPECT_EQ(pdfw_input_offset(doc_, 8000000), 7);
    EXPECT_EQ(pdfw_input_offset(doc_, 8000001), -1);
    EXPECT_EQ(pdfw_input_offset(doc_, 6), -1);
    // Only the objects recorded take room, however high their numbers.
    EXPECT_EQ(pdfw_append_state(doc_).recorded.size(), 2u);
    EXPECT_EQ(changed(), std::vector<int32_t>({5}));
}

TEST_F(InputObjectsTest, ChangedObjectsAreASetInFirstMarkedOrder)
{
    for (int32_t n : {9, 3, 9, 400, 3, 9})
        EXPECT_EQ(pdfw_raw_mark_changed(doc_, n), 1);
    EXPECT_EQ(changed(), std::vector<int32_t>({9, 3, 400}));
    // Many objects: the list grows and stays free of repeats.
    for (int round = 0; round < 2; ++round)
        for (int32_t n = 1000; n < 1300; ++n)
            pdfw_raw_mark_changed(doc_, n);
    EXPECT_EQ(pdfw_append_state(doc_).changed_count, 303);
    EXPECT_TRUE(pdfw_raw_is_changed(doc_, 1299));
    EXPECT_FALSE(pdfw_raw_is_changed(doc_, 1300));
}

// Objects the update does not record are as the engine's table lists them;
// what the update records comes first.
TEST_F(InputObjectsTest, UnrecordedObjectsAreAsListed)
{
    pdfw_append_state(doc_).listed = [](const PdfwDoc*, int32_t n) {
        return n % 2 == 1 ? std::optional<PdfwListedObject>({int64_t{n} * 100, n == 7 ? 2 : 0})
                          : std::nullopt;
    };
    EXPECT_EQ(pdfw_input_offset(doc_, 7), 700);
    EXPECT_EQ(pdfw_input_generation(doc_, 7), 2);
    EXPECT_EQ(pdfw_input_offset(doc_, 8), -1);
    EXPECT_EQ(pdfw_input_generation(doc_, 8), 0);
    EXPECT_EQ(pdfw_input_offset(doc_, 500001), 50000100);
    // Written again: the new offset, the listed generation kept, and the
    // listed offset is where the commit checks the object stood.
    pdfw_input_object_set(doc_, 7, 42, 0, 1);
    EXPECT_EQ(pdfw_input_offset(doc_, 7), 42);
    EXPECT_EQ(pdfw_input_generation(doc_, 7), 2);
    ASSERT_EQ(pdfw_append_state(doc_).written_over.size(), 1u);
    EXPECT_EQ(pdfw_append_state(doc_).written_over[0].offset, 700);
    // An object the table does not list is written over nothing.
    pdfw_input_object_set(doc_, 8, 43, 0, 1);
    EXPECT_EQ(pdfw_input_offset(doc_, 8), 43);
    EXPECT_EQ(pdfw_append_state(doc_).written_over.size(), 1u);
}

TEST_F(InputObjectsTest, NumbersOutsideTheTablesAreRefused)
{
    for (int32_t n : {-1, kPdfwMaxInputObject + 1}) {
        EXPECT_THROW(pdfw_raw_mark_changed(doc_, n), PdfwError);
        EXPECT_THROW(pdfw_input_object_set(doc_, n, 1, 0, 1), PdfwError);
    }
    EXPECT_EQ(pdfw_append_state(doc_).changed_count, 0);
}

}  // namespace
