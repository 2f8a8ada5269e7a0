// Scanner primitives over any bytes, both as a text in memory and as a file
// read in small blocks through the scanner hooks.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/memory_file.h"
#include "pdfw/lex/scan.h"

namespace {

// Object n stands at byte n * 7 of the input, when that lies inside it.
std::int64_t OffsetHook(void* user, std::int64_t number)
{
    // Offsets are handed out only for n from 0 to size / 7. For a 21-byte input, n = 3 gives 21,
    // the end of the data, which Seek still accepts; n = 4 gives -1.
    auto* f = static_cast<FuzzMemoryFile*>(user);
    if (number < 0 || number > static_cast<std::int64_t>(f->bytes.size()) / 7)
        return -1;
    return number * 7;
}

void ScanFile(std::string_view bytes)
{
    FuzzMemoryFile file{bytes};
    // The hooks point at `file`, so `file` must outlive both `hooks` and `src`; here all three are
    // locals of this function.
    const PdfwScanHooks hooks = file.Hooks(OffsetHook);
    PdfwScanSource src = pdfw_scan_file(&hooks, 61);
    // Each round's readers start where the previous ones stopped. The cap of 64 rounds bounds the
    // run when a round consumes nothing, and the loop also ends once peek reports no more data.
    for (int step = 0; step < 64 && pdfw_raw_peek(src) >= 0; ++step) {
        (void)pdfw_raw_read_int(src);
        (void)pdfw_raw_read_offset(src);
        (void)pdfw_raw_skip_space(src);
        (void)pdfw_raw_skip_token_file(src);
        (void)pdfw_raw_skip_to_either(src, '<', '[');
        (void)pdfw_raw_next_char(src);
        (void)pdfw_raw_find_in_block(src, "obj", "endobj");
    }
    // The seek is tried for objects 0 to 3, and copying only follows a successful seek.
    // fetch_object runs either way, so it also sees numbers the hook refuses.
    for (std::int64_t n = 0; n < 4; ++n) {
        if (pdfw_raw_seek_object(src, n)) {
            std::string slot;
            (void)pdfw_raw_copy_object_block(src, slot);
            (void)pdfw_raw_check_object_header(slot, n);
        }
        std::string object;
        (void)pdfw_raw_fetch_object(&hooks, n, object);
    }
    std::string value;
    (void)pdfw_raw_get_value(&hooks, bytes, value, "/Font");
    (void)pdfw_raw_get_value(&hooks, bytes, value, "/Resources");
}

void ScanText(std::string_view text)
{
    PdfwTextCursor cur{text, 0};
    // The same 64-round cap applies here, and the loop also stops once the cursor reaches the end
    // of the text.
    for (int step = 0; step < 64 && cur.pos < text.size(); ++step) {
        (void)pdfw_raw_read_int_mem(cur);
        (void)pdfw_raw_skip_space_mem(cur);
        (void)pdfw_raw_skip_token(cur);
        (void)pdfw_raw_next_char_mem(cur);
    }
    // Each keyword search gets a fresh cursor at 0, so one search cannot shift where the other
    // begins.
    for (std::string_view keyword : {"/Contents", "endobj", "R"}) {
        PdfwTextCursor k{text, 0};
        (void)pdfw_raw_find_keyword(k, keyword);
        PdfwTextCursor t{text, 0};
        (void)pdfw_raw_find_text(t, keyword);
    }
    std::size_t end = 0;
    (void)pdfw_raw_find_closing(text, "<<", ">>", end);
    (void)pdfw_raw_find_closing(text, "[", "]", end);
    std::string slot;
    (void)pdfw_raw_copy_object(PdfwTextCursor{text, 0}, slot);
    (void)pdfw_strnicmp(text, "endobj", 6);
    (void)pdfw_strcmpi(text, "trailer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The in-memory scan runs first, then the hook-driven scan over the same bytes.
    ScanText(bytes);
    ScanFile(bytes);
    return 0;
}
