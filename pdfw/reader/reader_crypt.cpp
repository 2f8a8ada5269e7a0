/*
 * Reads a file's encryption settings from the reading library's cross-reference table into a
 * ReaderEncryption. readEncryption first takes what the library derived (file key, algorithm,
 * permission flags) and asks each permission query twice to see whether the owner password lifted
 * a limit. It then reads the /Encrypt dictionary without decryption, marking it unencrypted first
 * when it is an indirect object, and takes the first /ID string. Small helpers turn number, name
 * and string objects into plain values, with fallbacks for missing or out-of-range entries.
 * isSupported runs last, over the finished record, to judge whether new content can be encrypted
 * the same way.
 */
#include "pdfw/reader/reader_crypt.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <poppler/XRef.h>

namespace pdfw {
namespace {

// Integer value of a number object (integer, 64-bit integer or real).
bool numberValue(const Object& obj, std::int64_t& out)
{
    if (obj.isInt()) {
        out = obj.getInt();
        return true;
    }
    if (obj.isInt64()) {
        out = obj.getInt64();
        return true;
    }
    if (obj.isReal()) {
        const double v = obj.getReal();
        // The bound keeps the value within a 64-bit integer; a real is truncated toward zero, so
        // 40.7 gives 40.
        if (!std::isfinite(v) || std::fabs(v) > 9.0e18)
            return false;
        out = static_cast<std::int64_t>(v);
        return true;
    }
    return false;
}

int intEntry(const Object& dict, const char* key, int fallback)
{
    std::int64_t v = 0;
    const Object obj = dict.dictLookup(key);
    // A value that does not fit an int gives the fallback: a /Length of 1e12 reads as 40.
    if (!numberValue(obj, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(v);
}

std::string stringBytes(const Object& obj)
{
    return obj.isString() ? obj.getString()->toStr() : std::string();
}

std::string nameEntry(const Object& dict, const char* key)
{
    const Object obj = dict.dictLookup(key);
    return obj.isName() ? std::string(obj.getName()) : std::string();
}

ReaderCryptAlgorithm algorithmOf(CryptAlgorithm alg)
{
    switch (alg) {
    case cryptRC4:
        return ReaderCryptAlgorithm::Rc4;
    case cryptAES:
        return ReaderCryptAlgorithm::Aes128;
    case cryptAES256:
        return ReaderCryptAlgorithm::Aes256;
    default:
        return ReaderCryptAlgorithm::None;
    }
}

bool ownerLiftedLimits(const XRef& xref)
{
    // The argument tells the library to ignore the owner password, so a permission that differs
    // between the two calls was granted only by that password.
    return xref.okToPrint(false) != xref.okToPrint(true) ||
        xref.okToPrintHighRes(false) != xref.okToPrintHighRes(true) ||
        xref.okToChange(false) != xref.okToChange(true) ||
        xref.okToCopy(false) != xref.okToCopy(true) ||
        xref.okToAddNotes(false) != xref.okToAddNotes(true) ||
        xref.okToFillForm(false) != xref.okToFillForm(true) ||
        xref.okToAccessibility(false) != xref.okToAccessibility(true) ||
        xref.okToAssemble(false) != xref.okToAssemble(true);
}

// First string of the trailer's /ID array, as stored.
std::string firstFileId(XRef& xref)
{
    // Looked up without resolving: an /ID given by reference, or an empty array, yields "".
    const Object& ids = xref.getTrailerDict()->dictLookupNF("ID");
    if (!ids.isArray() || ids.arrayGetLength() < 1)
        return {};
    return stringBytes(ids.arrayGetNF(0));
}

bool isSupported(const ReaderEncryption& e)
{
    // Without a file key nothing can be encrypted, whatever the dictionary says.
    if (e.fileKey.empty())
        return false;
    if (e.algorithm == ReaderCryptAlgorithm::Rc4 && (e.version == 1 || e.version == 2) &&
        (e.revision == 2 || e.revision == 3))
        return true;
    // Under /V 4, streams and strings must use one named crypt filter that is not /Identity, and
    // its /CFM must match the algorithm the library chose.
    if (e.version == 4 && e.revision == 4 && !e.streamFilter.empty() &&
        e.streamFilter == e.stringFilter && e.streamFilter != "Identity") {
        if (e.cryptMethod == "V2")
            return e.algorithm == ReaderCryptAlgorithm::Rc4;
        if (e.cryptMethod == "AESV2")
            return e.algorithm == ReaderCryptAlgorithm::Aes128;
    }
    return false;
}

void readDictionary(const Object& enc, ReaderEncryption& e)
{
    e.version = intEntry(enc, "V", 0);
    e.revision = intEntry(enc, "R", 0);
    e.lengthBits = intEntry(enc, "Length", 40);
    std::int64_t p = 0;
    if (numberValue(enc.dictLookup("P"), p))
        e.permissions = static_cast<std::int32_t>(static_cast<std::uint32_t>(p));
    e.ownerKey = stringBytes(enc.dictLookup("O"));
    e.userKey = stringBytes(enc.dictLookup("U"));
    const Object meta = enc.dictLookup("EncryptMetadata");
    // A missing or non-boolean /EncryptMetadata counts as true.
    e.encryptMetadata = !meta.isBool() || meta.getBool();
    if (e.version >= 4) {
        e.streamFilter = nameEntry(enc, "StmF");
        e.stringFilter = nameEntry(enc, "StrF");
        const Object filters = enc.dictLookup("CF");
        // The crypt filter is found in /CF under the name /StmF gives.
        if (filters.isDict() && !e.streamFilter.empty()) {
            const Object filter = filters.dictLookup(e.streamFilter.c_str());
            if (filter.isDict())
                e.cryptMethod = nameEntry(filter, "CFM");
        }
    }
}

}  // namespace

ReaderEncryption readEncryption(XRef& xref)
{
    ReaderEncryption e;
    if (!xref.isEncrypted())
        return e;
    e.encrypted = true;

    unsigned char* key = nullptr;
    CryptAlgorithm alg = cryptNone;
    int keyLength = 0;
    xref.getEncryptionParameters(&key, &alg, &keyLength);
    // Clamped so that fileKey never holds more than 32 bytes.
    keyLength = std::clamp(keyLength, 0, 32);
    if (key != nullptr)
        e.fileKey.assign(key, key + keyLength);
    e.algorithm = algorithmOf(alg);
    e.permFlags = xref.getPermFlags();
    e.ownerPasswordOk = ownerLiftedLimits(xref);

    const Object encNF = xref.getTrailerDict()->dictLookupNF("Encrypt").copy();
    Object enc;
    if (encNF.isRef()) {
        e.encryptRef = ReaderRef{encNF.getRef().num, encNF.getRef().gen};
        // Fetched normally, its strings would come back decrypted.
        xref.markUnencrypted();
        enc = xref.fetch(encNF.getRef());
    } else if (encNF.isDict()) {
        e.encryptIsDirect = true;
        enc = encNF.copy();
    }
    // With neither a reference nor a dictionary, version stays 0, so isSupported returns false.
    if (enc.isDict())
        readDictionary(enc, e);
    e.fileId = firstFileId(xref);
    // Judged last because it reads the dictionary values and the file key filled in above.
    e.supported = isSupported(e);
    return e;
}

}  // namespace pdfw
