/*
 * Tests the round trip of protecting text with a 32-byte key file kept in a folder, and how
 * reading treats plain, damaged and foreign values. Each test works in a fresh keys folder under
 * the temporary home that TempHomeTest provides. ProtectText makes the key file on first use and
 * returns a prefixed text. UnprotectText reports through its status whether it unwrapped the
 * value, passed it through as plain, or failed.
 */
#include "app/protected_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/settings_test_env.h"

namespace {

class ProtectedTextTest : public TempHomeTest {
protected:
    // The folder that holds the key file, ending in '/' so file names can be appended directly.
    std::string Folder() const { return root_ + "keys/"; }
    std::string KeyFile() const { return Folder() + kProtectionKeyFileName; }
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // ProtectText fails in a folder that does not exist (see KeyFileMustBeARegularFile), so
        // every test needs the folder made first.
        std::filesystem::create_directories(Folder());
    }
};

TEST_F(ProtectedTextTest, RoundTrip)
{
    // Covers the empty text, non-ASCII UTF-8 and a 255-byte value.
    const std::string plains[] = {"secret", "", "pässwörd 密码", std::string(255, 'x')};
    for (const std::string& plain : plains) {
        std::optional<std::string> stored = ProtectText(Folder(), plain);
        ASSERT_TRUE(stored.has_value());
        // rfind at position 0 is a starts-with check: every stored value must begin with the
        // prefix, even for an empty plain text.
        EXPECT_EQ(stored->rfind(kProtectedPrefix, 0), 0u);
        if (!plain.empty()) {
            // The plain text must not appear inside the stored form; this is skipped for the empty
            // text, which find would match anywhere.
            EXPECT_EQ(stored->find(plain), std::string::npos);
        }
        UnprotectedText read = UnprotectText(Folder(), *stored);
        EXPECT_EQ(read.status, UnprotectStatus::kUnwrapped);
        EXPECT_EQ(read.text, plain);
    }
}

TEST_F(ProtectedTextTest, KeyFileIsPrivateAndKept)
{
    std::optional<std::string> first = ProtectText(Folder(), "one");
    ASSERT_TRUE(first);
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);
    std::string key = ReadFile(KeyFile());
    EXPECT_EQ(key.size(), 32u);

    std::optional<std::string> second = ProtectText(Folder(), "one");
    ASSERT_TRUE(second);
    EXPECT_EQ(ReadFile(KeyFile()), key);
    // The same input protected twice must give different stored texts, while the key stays the
    // same.
    EXPECT_NE(*first, *second);  // a fresh nonce each time
    EXPECT_EQ(UnprotectText(Folder(), *first).text, "one");
    // The folder holds only the key file after protecting.
    EXPECT_EQ(CountEntries(Folder()), 1);  // no temporary file left

    // A key file that others may read is narrowed again.
    ::chmod(KeyFile().c_str(), 0644);
    // Reading with a key file that others can read still succeeds and restores mode 0600.
    EXPECT_EQ(UnprotectText(Folder(), *first).text, "one");
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);
}

TEST_F(ProtectedTextTest, PlainValueReadsAsItself)
{
    // Near misses of the prefix (upper case, no colon, a leading space) must read back unchanged
    // as plain.
    for (const char* plain : {"hunter2", "", "QM1:not-the-prefix", "qm1", " qm1:x"}) {
        UnprotectedText read = UnprotectText(Folder(), plain);
        EXPECT_EQ(read.status, UnprotectStatus::kPlain) << plain;
        EXPECT_EQ(read.text, plain);
    }
    // Reading plain values must not create a key file.
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));  // reading makes no key
}

TEST_F(ProtectedTextTest, PrefixedValueThatDoesNotUnwrapReadsEmpty)
{
    std::optional<std::string> good = ProtectText(Folder(), "secret");
    ASSERT_TRUE(good);
    std::string flipped = *good;
    char& c = flipped[flipped.size() - 5];
    // Flips one character near the end of the encoded text; 'A' becomes 'B' and anything else
    // becomes 'A', so the value always changes.
    c = c == 'A' ? 'B' : 'A';
    // Prefixed values that cannot be opened: an empty or non-base64 payload, a payload too short,
    // a tampered one, one cut by four characters, one extended by four, and a very long one. Each
    // must fail and give an empty text.
    const std::string cases[] = {
        "qm1:",         "qm1:!!!not base64!!!",
        "qm1:c2hvcnQ=",  // too short for nonce and tag
        flipped,        good->substr(0, good->size() - 4),
        *good + "AAAA", "qm1:" + std::string(100000, 'A'),
    };
    for (const std::string& stored : cases) {
        UnprotectedText read = UnprotectText(Folder(), stored);
        EXPECT_EQ(read.status, UnprotectStatus::kFailed) << stored.substr(0, 60);
        EXPECT_EQ(read.text, "");
    }
}

TEST_F(ProtectedTextTest, LostOrForeignKeyReadsEmpty)
{
    std::optional<std::string> stored = ProtectText(Folder(), "secret");
    ASSERT_TRUE(stored);

    // Another folder has no key at all.
    std::string other = root_ + "other/";
    std::filesystem::create_directories(other);
    // With no key in the other folder, reading fails rather than passing the value through.
    EXPECT_EQ(UnprotectText(other, *stored).status, UnprotectStatus::kFailed);

    // A new key there cannot open a value made under this one.
    ASSERT_TRUE(ProtectText(other, "x"));
    UnprotectedText read = UnprotectText(other, *stored);
    EXPECT_EQ(read.status, UnprotectStatus::kFailed);
    EXPECT_EQ(read.text, "");

    // A damaged key file is refused on reading and replaced on protecting.
    WriteFile(KeyFile(), "short");
    EXPECT_EQ(UnprotectText(Folder(), *stored).status, UnprotectStatus::kFailed);
    std::optional<std::string> again = ProtectText(Folder(), "new");
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadFile(KeyFile()).size(), 32u);
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);
    EXPECT_EQ(UnprotectText(Folder(), *again).text, "new");
}

TEST_F(ProtectedTextTest, KeyFileMustBeARegularFile)
{
    // A directory at the key file's path makes protecting fail.
    std::filesystem::create_directories(KeyFile());  // a folder in its place
    EXPECT_FALSE(ProtectText(Folder(), "x").has_value());
    // This folder is never created, so there is nowhere to put a key.
    EXPECT_FALSE(ProtectText(root_ + "missing-folder/", "x").has_value());
}

}  // namespace
