#pragma once

namespace pdfw {

// A counted hold on the reading library's process-wide configuration.
// The first live holder creates it (with the library's messages discarded
// and Latin1 as the text encoding), the last one destroys it again. A
// configuration that someone else created is used and left alone.
class ReaderGlobals {
public:
    ReaderGlobals() noexcept;
    ~ReaderGlobals();

    ReaderGlobals(const ReaderGlobals&) = delete;
    ReaderGlobals& operator=(const ReaderGlobals&) = delete;

    // False when the configuration could not be made (out of memory).
    bool ok() const noexcept { return ok_; }

    // Number of live holders (for tests).
    static int holders() noexcept;

private:
    bool ok_ = false;
};

}  // namespace pdfw
