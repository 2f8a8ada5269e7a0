// Protection of stored secrets (the two passwords of the settings file):
// authenticated encryption under a per-user random key that lives in a file
// of mode 0600 in the settings folder. A protected value is stored as text:
// the prefix, then base64 of nonce and sealed bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kProtectedPrefix = "qm1:";
inline constexpr char kProtectionKeyFileName[] = "Profile.key";

// `plain` in its protected text form. The key file is created in `folder`
// on first use (and replaced when it is damaged). Nothing on failure.
std::optional<std::string> ProtectText(const std::string& folder, std::string_view plain);

enum class UnprotectStatus {
    kPlain,      // no prefix: the stored text is the value itself
    kUnwrapped,  // prefixed and unwrapped
    kFailed,     // prefixed but not unwrapped (bad text, wrong or missing key)
};

struct UnprotectedText {
    std::string text;  // empty when status is kFailed
    UnprotectStatus status = UnprotectStatus::kPlain;
};

// Reads a stored value: without the prefix it is taken as it stands; with
// the prefix it is unwrapped under the key in `folder`, and a value that does
// not unwrap gives an empty text, never the stored one. No key is created.
UnprotectedText UnprotectText(const std::string& folder, std::string_view stored);
