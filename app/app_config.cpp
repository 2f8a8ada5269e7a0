/*
 * Loads the application's own settings file from a folder, fills in a default interpreter library
 * and a generated owner password, and writes back only the entries it had to create. ConfigPath
 * builds the file's path. LoadAppConfig reads the file through IniFile and unwraps the stored
 * password with UnprotectText. It seals a new or clear-text password with ProtectText, and last
 * lets the environment variable replace the library name without writing it to the file.
 */
#include "app/app_config.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/ini_file.h"
#include "app/path_helper.h"
#include "app/protected_text.h"

namespace {

constexpr char kLibraryKey[] = "engine_library";
constexpr char kOwnerPasswordKey[] = "default_owner_password";
constexpr int kOwnerPasswordLength = 7;

std::string ConfigPath(const std::string& folder)
{
    // An empty folder means the current directory, so "" gives "./Quellmark.conf" and "conf" gives
    // "conf/Quellmark.conf".
    std::string path = folder.empty() ? std::string("./") : folder;
    if (path.back() != '/')
        path += '/';
    return path + kAppConfigFileName;
}

}  // namespace

std::string MakeDefaultOwnerPassword()
{
    std::string word;
    if (sodium_init() < 0)
        return word;
    for (int i = 0; i < kOwnerPasswordLength; ++i)
        word += static_cast<char>('a' + randombytes_uniform(26));
    return word;
}

AppConfig LoadAppConfig(const std::string& folder)
{
    std::string path = ConfigPath(folder);
    CPathHelper().CreateDirectoryChain(path);
    struct stat st { };
    // Only a regular file that group or others can access is narrowed. lstat does not follow a
    // symbolic link, so a link is left alone.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), 0600);
    IniFile file(path, 0600);
    AppConfig config;
    config.engine_library = file.GetString(kAppConfigSection, kLibraryKey);
    UnprotectedText stored =
        UnprotectText(folder, file.GetString(kAppConfigSection, kOwnerPasswordKey));
    config.default_owner_password = std::move(stored.text);

    std::vector<IniFile::Entry> missing;
    if (config.engine_library.empty()) {
        config.engine_library = kDefaultEngineLibrary;
        // An empty value whose key is present in the file is not rewritten. Only an absent key is
        // added.
        if (!file.HasKey(kAppConfigSection, kLibraryKey))
            missing.emplace_back(kLibraryKey, config.engine_library);
    }
    // A password read in clear text (an older file) is stored protected.
    bool store_password = stored.status == UnprotectStatus::kPlain;
    if (config.default_owner_password.empty()) {
        config.default_owner_password = MakeDefaultOwnerPassword();
        store_password = true;
    }
    if (store_password) {
        // When protection fails nothing is written for the password, yet the made password is
        // still returned.
        if (std::optional<std::string> sealed = ProtectText(folder, config.default_owner_password))
            missing.emplace_back(kOwnerPasswordKey, *sealed);
    }
    if (!missing.empty())
        file.WriteStrings(kAppConfigSection, missing);

    // An override for tests and trials; never written to the file.
    if (const char* engine = std::getenv(kEngineEnvironmentVariable); engine && *engine)
        config.engine_library = engine;

    return config;
}
