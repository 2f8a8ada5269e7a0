// The Standard security handler as the writer's encryption stage, and
// turning encryption on for a new file.
#include "pdfw/crypt/crypt_stage.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pdfw/core/secure.h"

namespace {

// The stage's block starts with the document whose hooks own it.
constexpr size_t kHeader = alignof(std::max_align_t);

// The document pointer kept in the first bytes of a stage's block, kHeader bytes before the stage
// itself.
PdfwDoc*& owner_of(void* block) { return *static_cast<PdfwDoc**>(block); }

// Stream or string bytes sealed with AES; the random source may fail.
std::vector<uint8_t> seal(const PdfwSecurity& sec, int64_t number, int32_t generation,
                          std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> out;
    // security_encrypt reports failure by returning false, which becomes an internal error here.
    if (!security_encrypt(sec, number, generation, bytes, out))
        pdfw_throw(PDFW_ERR_INTERNAL, "no random bytes for the encryption");
    return out;
}

// The information texts that enter the file identifier, in their order.
std::vector<std::string_view> id_texts(const PdfwDoc* doc)
{
    // Absent texts are skipped. Present ones reach security_set in this order to build the
    // identifier.
    std::vector<std::string_view> texts;
    for (const auto* value : {&doc->info_keywords, &doc->info_subject, &doc->info_title,
                              &doc->info_creator, &doc->info_author})
        if (*value)
            texts.emplace_back((*value)->bytes);
    return texts;
}

}  // namespace

void* PdfwSecurityStage::operator new(size_t size, PdfwDoc* doc)
{
    // Allocates header plus stage through the document's hooks and records the document, so the
    // sized delete knows whose hooks release the block.
    void* block = pdfw_hook_allocate(doc, kHeader + size);
    owner_of(block) = doc;
    return static_cast<uint8_t*>(block) + kHeader;
}

// Placement delete: it runs only when the constructor throws inside new (doc), and releases the
// block through the same document.
void PdfwSecurityStage::operator delete(void* stage, PdfwDoc* doc)
{
    pdfw_hook_release(doc, static_cast<uint8_t*>(stage) - kHeader);
}

// Reached when the unique_ptr deletes the stage. Only the stage bytes are wiped, so the owner
// pointer in the header can still be read.
void PdfwSecurityStage::operator delete(void* stage, size_t size)
{
    if (stage == nullptr)
        return;
    // Nothing of the keys survives in released memory.
    pdfw_wipe(stage, size);
    void* block = static_cast<uint8_t*>(stage) - kHeader;
    PdfwDoc* doc = owner_of(block);
    pdfw_hook_release(doc, block);
}

// Creates the stage through the document-aware new so it carries the header its delete reads.
std::unique_ptr<PdfwSecurityStage> PdfwSecurityStage::make(PdfwDoc* doc)
{
    return std::unique_ptr<PdfwSecurityStage>(new (doc) PdfwSecurityStage());
}

PdfwSecurityStage::~PdfwSecurityStage() { pdfw_wipe(&rc4_, sizeof rc4_); }

// crypt_mode 3 gives 3, for which begin_object prepares no RC4 state. Otherwise it gives 2 for a
// 16-byte key and 1 for any other length.
int PdfwSecurityStage::mode() const
{
    if (security.crypt_mode == 3)
        return 3;
    return security.key_length == 16 ? 2 : 1;
}

// Remembers the object for encrypt_body and, outside mode 3, keys rc4_ for it. Later encrypt_chunk
// calls continue one RC4 stream, so they must follow begin_object in byte order.
void PdfwSecurityStage::begin_object(PdfwDoc* /*doc*/, int32_t number, int32_t generation)
{
    number_ = number;
    generation_ = generation;
    if (mode() != 3)
        security_object_rc4(security, number, generation, &rc4_);
}

void PdfwSecurityStage::encrypt_chunk(PdfwDoc* /*doc*/, std::span<uint8_t> bytes)
{
    // Encrypts in place, advancing the stream begun for the current object.
    pdfw_rc4_crypt(&rc4_, bytes.size(), bytes.data(), bytes.data());
}

std::vector<uint8_t> PdfwSecurityStage::encrypt_body(PdfwDoc* /*doc*/,
                                                     std::span<const uint8_t> body)
{
    // Uses the object of the last begin_object call.
    return seal(security, number_, generation_, body);
}

std::vector<uint8_t> PdfwSecurityStage::encrypt_string(PdfwDoc* /*doc*/, int32_t number,
                                                       int32_t generation,
                                                       std::span<const uint8_t> bytes)
{
    return seal(security, number, generation, bytes);
}

std::array<uint8_t, 16> PdfwSecurityStage::make_file_id(PdfwDoc* /*doc*/)
{
    // The keys were derived from the identifier made when encryption was set.
    if (security.file_id.size() != 16)
        pdfw_throw(PDFW_ERR_INTERNAL, "file identifier");
    std::array<uint8_t, 16> id;
    std::copy(security.file_id.begin(), security.file_id.end(), id.begin());
    return id;
}

int32_t PdfwSecurityStage::write_dictionary(PdfwDoc* doc)
{
    const int32_t id = pdfw_obj_begin(doc, 0);
    pdfw_out_puts(doc, security_encrypt_dict_text(security));
    // Stores the number with object_base added, as the file refers to it.
    security.encrypt_object = id + doc->object_base;
    return id;
}

// True when any entry from 0 to obj_count has a non-negative offset. The range is limited to the
// vector's size so a shorter table is not read past its end.
bool pdfw_any_object_written(const PdfwDoc* doc)
{
    const auto end = std::min(doc->obj_offsets.size(), static_cast<size_t>(doc->obj_count) + 1);
    return std::any_of(doc->obj_offsets.begin(),
                       doc->obj_offsets.begin() + static_cast<ptrdiff_t>(end),
                       [](int64_t offset) { return offset >= 0; });
}

const PdfwSecurity* pdfw_crypt_security(const PdfwDoc* doc)
{
    // Null when there is no stage or the stage is of another type.
    const auto* stage = dynamic_cast<const PdfwSecurityStage*>(doc->crypt.get());
    return stage != nullptr ? &stage->security : nullptr;
}

int pdfw_set_security(PdfwDoc* doc, int mode, int permissions, int key_length,
                      const char* owner_password, const char* user_password)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc,
                         PDFW_STATE_OBJECT | PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE |
                             PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE | PDFW_STATE_PATH,
                         "pdfw_set_security");
        // Strings and streams already written could not be encrypted any more,
        // and a file being updated keeps its own encryption.
        if (pdfw_any_object_written(doc) || doc->append || doc->object_base != 0)
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "encryption is set before the first object");
        // Mode 0 turns encryption off. file_id_set is cleared so the next identifier comes from
        // the digest, not the removed stage.
        if (mode == 0) {
            doc->crypt.reset();
            doc->file_id_set = false;
            return 1;
        }
        // If a later step throws, the unique_ptr releases the stage through the sized delete,
        // wiping its keys, and the document keeps its previous stage.
        std::unique_ptr<PdfwSecurityStage> stage = PdfwSecurityStage::make(doc);
        const std::vector<std::string_view> texts = id_texts(doc);
        // Null passwords are passed as empty strings.
        const int result = security_set(stage->security, mode, permissions, key_length,
                                        owner_password != nullptr ? owner_password : "",
                                        user_password != nullptr ? user_password : "", texts);
        if (result == kSecurityBadArgument)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "mode %d, key length %d", mode, key_length);
        if (result != kSecurityOn)
            pdfw_throw(PDFW_ERR_INTERNAL, "no random bytes for the file identifier");
        // Taken before the move. pdfw_file_id then returns this cached identifier, from which the
        // keys were derived.
        doc->file_id = stage->make_file_id(doc);
        doc->file_id_set = true;
        doc->crypt = std::move(stage);
        return 1;
    });
}
