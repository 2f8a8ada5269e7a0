/*
 * Seals short texts with libsodium's secretbox under a key file kept in a given folder, and opens
 * them again. ProtectText loads the key, creating it when it is missing or invalid, and seals the
 * text with a fresh random nonce. It stores the prefix followed by base64 of the nonce, MAC and
 * ciphertext. UnprotectText returns unprefixed text unchanged. For prefixed text it only reads an
 * existing key and never makes one, so a missing key means failure. Keys are held in KeyHolder
 * objects, whose destructor wipes them.
 */
#include "app/protected_text.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Longest stored text taken for unwrapping.
constexpr std::size_t kMaxStoredLength = 64 * 1024;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::string KeyPath(const std::string& folder)
{
    // An empty folder means the current directory; for folder "/cfg", the key path is "/cfg/" plus
    // the key file name.
    std::string path = folder.empty() ? std::string("./") : folder;
    if (path.back() != '/')
        path += '/';
    return path + kProtectionKeyFileName;
}

enum class KeyLoad { kOk, kMissing, kInvalid };

// The key file must be a regular file of ours holding exactly the key bytes;
// a file that others may read is narrowed to 0600.
KeyLoad ReadKey(const std::string& path, Key& key)
{
    // O_NOFOLLOW refuses a symbolic link as the final name. Only ENOENT counts as missing, so any
    // other open error makes the key invalid, and the caller then replaces it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyLoad::kMissing : KeyLoad::kInvalid;
    struct stat st { };
    KeyLoad result = KeyLoad::kInvalid;
    // The file size must equal the key length exactly; a longer or shorter file is invalid.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size == static_cast<off_t>(key.size())) {
        if ((st.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
        std::size_t got = 0;
        // read may return fewer bytes than asked. The loop retries on EINTR and stops at end of
        // file or on an error; got is then short, so the result stays kInvalid.
        while (got < key.size()) {
            ssize_t n = ::read(fd, key.data() + got, key.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got == key.size())
            result = KeyLoad::kOk;
    }
    ::close(fd);
    return result;
}

// Writes a new random key beside `path` and moves it into place: linked when
// no key exists (so that a key made meanwhile wins), renamed over a damaged one.
bool CreateKey(const std::string& path, bool replace)
{
    // mkostemp replaces the six X characters and creates a new file beside the target, so the link
    // or rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    KeyHolder fresh;
    randombytes_buf(fresh.key.data(), fresh.key.size());
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t put = 0;
    while (ok && put < fresh.key.size()) {
        ssize_t n = ::write(fd, fresh.key.data() + put, fresh.key.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            put += static_cast<std::size_t>(n);
    }
    // The key is flushed to disk before it is moved into place.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        if (replace)
            ok = ::rename(temp.c_str(), path.c_str()) == 0;
        else
            ok = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
    }
    ::unlink(temp.c_str());
    return ok;
}

bool LoadOrCreateKey(const std::string& folder, Key& key)
{
    std::string path = KeyPath(folder);
    KeyLoad load = ReadKey(path, key);
    if (load == KeyLoad::kOk)
        return true;
    // A missing key is linked into place and an invalid one renamed over. The second ReadKey
    // checks the key that actually ended up there.
    if (!CreateKey(path, load == KeyLoad::kInvalid))
        return false;
    return ReadKey(path, key) == KeyLoad::kOk;
}

}  // namespace

std::optional<std::string> ProtectText(const std::string& folder, std::string_view plain)
{
    if (sodium_init() < 0)
        return std::nullopt;
    KeyHolder holder;
    if (!LoadOrCreateKey(folder, holder.key))
        return std::nullopt;

    // Layout: nonce, then MAC and ciphertext. A 10-byte text takes 24 + 16 + 10 = 50 bytes.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          holder.key.data());

    // The encoded length includes a closing NUL: 50 bytes give 68 characters plus 1. Cutting at
    // the first NUL drops it.
    std::string b64(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.find('\0'));
    return std::string(kProtectedPrefix) + b64;
}

UnprotectedText UnprotectText(const std::string& folder, std::string_view stored)
{
    UnprotectedText out;
    // Text without the prefix is returned unchanged, with the default status.
    if (stored.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) {
        out.text = std::string(stored);
        return out;
    }
    out.status = UnprotectStatus::kFailed;
    std::string_view b64 = stored.substr(kProtectedPrefix.size());
    if (b64.size() > kMaxStoredLength || sodium_init() < 0)
        return out;

    // Room for the decoded bytes: each 4 characters give 3 bytes, plus 3 spare, so 68 characters
    // give room for 54 bytes.
    std::vector<unsigned char> sealed(b64.size() / 4 * 3 + 3);
    std::size_t sealed_len = 0;
    const char* end = nullptr;
    // Decoding must consume every character and yield at least a nonce and a MAC; an empty plain
    // text is still accepted.
    if (sodium_base642bin(sealed.data(), sealed.size(), b64.data(), b64.size(), nullptr,
                          &sealed_len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.data() + b64.size() ||
        sealed_len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return out;

    KeyHolder holder;
    // Only an existing key is read here; no key is created.
    if (ReadKey(KeyPath(folder), holder.key) != KeyLoad::kOk)
        return out;
    const unsigned char* nonce = sealed.data();
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    std::size_t box_len = sealed_len - crypto_secretbox_NONCEBYTES;
    std::string plain(box_len - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, box_len,
                                   nonce, holder.key.data()) != 0) {
        // The buffer is wiped before it is dropped.
        sodium_memzero(plain.data(), plain.size());
        return out;
    }
    out.text = std::move(plain);
    out.status = UnprotectStatus::kUnwrapped;
    return out;
}
