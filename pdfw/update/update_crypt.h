// Encryption of an update through the reading library: new strings and
// streams are encrypted with the file's own key, the way the file expects
// (RC4 per object, or AES-128), under the file's own /Encrypt dictionary.
#pragma once

#include <memory>

#include "pdfw/core/context.h"

namespace pdfw {
struct ReaderEncryption;
}

// A crypt stage over the file key of an opened, encrypted file, or null when
// the file's encryption cannot be reproduced (reader.supported false, a
// metadata stream left in the clear, or a key of an unexpected length).
std::unique_ptr<PdfwCryptStage> pdfw_update_make_crypt(const pdfw::ReaderEncryption& encryption);
