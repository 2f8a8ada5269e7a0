// The application's own configuration, kept apart from "Profile.ini" in the
// same folder: the interpreter library's file name and the default owner
// password used when encryption is on and no owner password is set.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kAppConfigFileName[] = "Quellmark.conf";
inline constexpr char kAppConfigSection[] = "Quellmark";
inline constexpr char kDefaultEngineLibrary[] = "libgs.so.10";
// Environment variable that, when set and not empty, names the interpreter
// library in place of the configured one.
inline constexpr char kEngineEnvironmentVariable[] = "QUELLMARK_ENGINE";

struct AppConfig {
    std::string engine_library;          // key "engine_library"
    std::string default_owner_password;  // key "default_owner_password"
};

// Reads "Quellmark.conf" in `folder`. A missing or empty library name gives
// kDefaultEngineLibrary. The default owner password is stored protected
// like the passwords of the settings (ProtectText, key file in `folder`); a
// value without the protection prefix is read as it stands and stored
// protected from then on. A missing, empty or unreadable one is made once:
// seven random lower-case letters, stored protected in the file (created
// with mode 0600 when missing; a file that others may read is narrowed to
// 0600). When it cannot be stored the made password is still returned.
// QUELLMARK_ENGINE, when set, overrides the library name.
AppConfig LoadAppConfig(const std::string& folder);

// Seven random lower-case letters.
std::string MakeDefaultOwnerPassword();
