/*
 * Checks how LoadAppConfig reads, fills in and rewrites the per-user configuration file in a
 * temporary home folder. A first load writes the default engine library and a generated
 * seven-letter owner password, with the password stored under the protection prefix and a key file
 * beside it, both files mode 0600. Later loads must return the same password, keep values found in
 * the file, protect a clear password found there, and make a new password when the key is gone. An
 * environment variable may override the library for one load without being written back.
 */
#include "app/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "app/ini_file.h"
#include "app/protected_text.h"
#include "tests/app/settings_test_env.h"

namespace {

// Folder ends with a slash because File and the key file path append names directly to it.
class AppConfigTest : public TempHomeTest {
protected:
    std::string Folder() const { return config_ + "Kelvane/Quellmark/"; }
    std::string File() const { return Folder() + kAppConfigFileName; }
};

// Shape check for a generated password: exactly seven characters, each from a to z, so "abcdefg"
// passes and "abcdef" or "abcdeF" fails.
bool IsSevenLowerCaseLetters(const std::string& s)
{
    return s.size() == 7 &&
        std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

TEST_F(AppConfigTest, FirstUseCreatesThePrivateFile)
{
    AppConfig config = LoadAppConfig(Folder());
    EXPECT_EQ(config.engine_library, "libgs.so.10");
    EXPECT_TRUE(IsSevenLowerCaseLetters(config.default_owner_password))
        << config.default_owner_password;
    EXPECT_EQ(ModeOf(File()), 0600u);
    std::string text = ReadFile(File());
    EXPECT_NE(text.find("engine_library=libgs.so.10"), std::string::npos);
    // Stored protected, like the passwords of the settings: never in clear.
    EXPECT_NE(text.find(std::string("default_owner_password=") + std::string(kProtectedPrefix)),
              std::string::npos)
        << text;
    // The clear password must not occur anywhere in the text, so the protected form cannot simply
    // carry it after the prefix.
    EXPECT_EQ(text.find(config.default_owner_password), std::string::npos) << text;
    EXPECT_EQ(ModeOf(Folder() + kProtectionKeyFileName), 0600u);
}

TEST_F(AppConfigTest, DefaultOwnerPasswordIsStable)
{
    std::string first = LoadAppConfig(Folder()).default_owner_password;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoadAppConfig(Folder()).default_owner_password, first);
}

TEST_F(AppConfigTest, EachInstallationMakesItsOwn)
{
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        std::string word = MakeDefaultOwnerPassword();
        EXPECT_TRUE(IsSevenLowerCaseLetters(word)) << word;
        seen.insert(word);
    }
    // Eight draws must give at least seven distinct words, so one chance repeat is tolerated but a
    // fixed word fails.
    EXPECT_GT(seen.size(), 6u);
}

TEST_F(AppConfigTest, ValuesInTheFileStand)
{
    std::filesystem::create_directories(Folder());
    WriteFile(File(),
              "[Quellmark]\n"
              "engine_library=/opt/gs/libgs.so.9\n"
              "default_owner_password=MyOwnerPw\n");
    ::chmod(File().c_str(), 0644);
    AppConfig config = LoadAppConfig(Folder());
    EXPECT_EQ(config.engine_library, "/opt/gs/libgs.so.9");
    EXPECT_EQ(config.default_owner_password, "MyOwnerPw");
    // Loading rewrites the file and tightens the 0644 set above to 0600.
    EXPECT_EQ(ModeOf(File()), 0600u);
    // The clear password of an older file is stored protected from now on
    // and still reads the same.
    EXPECT_EQ(ReadFile(File()).find("MyOwnerPw"), std::string::npos) << ReadFile(File());
    EXPECT_EQ(LoadAppConfig(Folder()).default_owner_password, "MyOwnerPw");
}

TEST_F(AppConfigTest, ProtectedPasswordWithoutItsKeyIsMadeAgain)
{
    std::string first = LoadAppConfig(Folder()).default_owner_password;
    // Without the key the stored protected value cannot be read back, so the load makes a new
    // valid password, stores it protected again and keeps returning it.
    std::filesystem::remove(Folder() + kProtectionKeyFileName);
    std::string second = LoadAppConfig(Folder()).default_owner_password;
    EXPECT_TRUE(IsSevenLowerCaseLetters(second)) << second;
    EXPECT_EQ(ReadFile(File()).find(second), std::string::npos);
    EXPECT_EQ(LoadAppConfig(Folder()).default_owner_password, second);
}

TEST_F(AppConfigTest, EmptyValuesAreFilledIn)
{
    std::filesystem::create_directories(Folder());
    WriteFile(File(), "[quellmark]\nengine_library=\ndefault_owner_password=\n");
    // Empty values count as missing: the library gets its default, and a password is made and
    // written so that the next load returns the same one.
    AppConfig config = LoadAppConfig(Folder());
    EXPECT_EQ(config.engine_library, "libgs.so.10");
    EXPECT_TRUE(IsSevenLowerCaseLetters(config.default_owner_password));
    EXPECT_EQ(LoadAppConfig(Folder()).default_owner_password, config.default_owner_password);
}

}  // namespace

TEST_F(AppConfigTest, EnvironmentOverridesTheLibraryWithoutWritingIt)
{
    ::setenv(kEngineEnvironmentVariable, "/tmp/libother.so", 1);
    // The variable is read during this load only and is unset before the checks; the file keeps
    // the default, and a load without the variable returns libgs.so.10.
    AppConfig config = LoadAppConfig(Folder());
    ::unsetenv(kEngineEnvironmentVariable);
    EXPECT_EQ(config.engine_library, "/tmp/libother.so");
    EXPECT_NE(ReadFile(File()).find("engine_library=libgs.so.10"), std::string::npos);
    EXPECT_EQ(LoadAppConfig(Folder()).engine_library, "libgs.so.10");
}
