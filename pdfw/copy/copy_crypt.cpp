// A new file encrypted as an opened file is: its key, /O, /U, /P and /ID
// carried over byte for byte, so that the same passwords open the copy.
#include "pdfw/pdfw_copy.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"

#include "pdfw/copy/copy_state.h"
#include "pdfw/update/object_text.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/crypt/crypt_stage.h"
#include "pdfw/core/secure.h"
#include "pdfw/update/update_crypt.h"

#include <algorithm>
#include <chrono>

namespace {

using pdfw::ReaderDoc;
using pdfw::ReaderEncryption;

std::string hex_string(std::string_view bytes)
{
    return '<' +
        pdfw_hex_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size()),
                      true) +
        '>';
}

// Encrypts like the source file and writes its /Encrypt dictionary.
class CarriedCryptStage final : public PdfwCryptStage {
public:
    CarriedCryptStage(std::unique_ptr<PdfwCryptStage> inner, const ReaderEncryption& e)
        : inner_(std::move(inner)), e_(e)
    { }

    int mode() const override { return inner_->mode(); }
    void begin_object(PdfwDoc* doc, int32_t number, int32_t generation) override
    {
        inner_->begin_object(doc, number, generation);
    }
    void encrypt_chunk(PdfwDoc* doc, std::span<uint8_t> bytes) override
    {
        inner_->encrypt_chunk(doc, bytes);
    }
    std::vector<uint8_t> encrypt_body(PdfwDoc* doc, std::span<const uint8_t> body) override
    {
        return inner_->encrypt_body(doc, body);
    }
    std::vector<uint8_t> encrypt_string(PdfwDoc* doc, int32_t number, int32_t generation,
                                        std::span<const uint8_t> bytes) override
    {
        return inner_->encrypt_string(doc, number, generation, bytes);
    }
    // The trailer writes the source's /ID itself (pdfw_copy_trailer_id).
    std::array<uint8_t, 16> make_file_id(PdfwDoc* /*doc*/) override
    {
        std::array<uint8_t, 16> id{};
        std::copy_n(e_.fileId.begin(), std::min<size_t>(16, e_.fileId.size()), id.begin());
        return id;
    }
    int32_t write_dictionary(PdfwDoc* doc) override
    {
        const int32_t id = pdfw_obj_begin(doc, 0);
        // The length of the key the file is read with, not the stored
        // /Length: readers take one that is no whole number of bytes, or
        // that an AES filter overrides, each in their own way.
        const auto key_bits = static_cast<int>(e_.fileKey.size() * 8);
        std::string t = pdfw_sprintf(doc, "<< /Filter /Standard /V %d /R %d /Length %d ",
                                     e_.version, e_.revision, key_bits);
        if (e_.version == 4) {
            const std::string filter =
                e_.streamFilter.empty() ? std::string("StdCF") : e_.streamFilter;
            std::string name;
            pdfw_update_put_name(name, filter);
            t += "/CF << " + name + "<< /AuthEvent /DocOpen /CFM ";
            pdfw_update_put_name(t, e_.cryptMethod.empty() ? std::string("AESV2") : e_.cryptMethod);
            t += pdfw_sprintf(doc, "/Length %d >> >> /StmF %s/StrF %s", key_bits / 8, name, name);
        }
        t += pdfw_sprintf(doc, "/P %d /O %s /U %s >> endobj ", e_.permissions,
                          hex_string(e_.ownerKey), hex_string(e_.userKey));
        pdfw_out_puts(doc, t);
        return id;
    }
    ~CarriedCryptStage() override { pdfw_wipe(e_.fileKey.data(), e_.fileKey.size()); }

private:
    std::unique_ptr<PdfwCryptStage> inner_;
    ReaderEncryption e_;
};

int carry(PdfwDoc* doc, const ReaderDoc& reader)
{
    pdfw_copy_check_new_file(doc, "pdfw_copy_encryption");
    if (!reader.isEncrypted())
        return 0;
    if (pdfw_any_object_written(doc))
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "encryption is set before the first object");
    const pdfw::ReaderTrailer& trailer = reader.trailer();
    const ReaderEncryption& e = reader.encryption();
    std::unique_ptr<PdfwCryptStage> inner = pdfw_update_make_crypt(e);
    // /O and /U are 32 bytes in every revision carried over; readers differ
    // on which bytes of a longer or shorter one count.
    constexpr size_t kKeyEntryBytes = 32;
    if (!inner || trailer.encryptIsDirect || e.ownerKey.size() != kKeyEntryBytes ||
        e.userKey.size() != kKeyEntryBytes)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "encryption cannot be carried over");
    auto stage = std::make_unique<CarriedCryptStage>(std::move(inner), e);
    doc->file_id = stage->make_file_id(doc);
    doc->file_id_set = true;
    doc->crypt = std::move(stage);
    PdfwCopyState& st = pdfw_copy_state(doc);
    st.carried = true;
    st.carried_ids.reset();
    if (trailer.hasId)
        st.carried_ids = trailer.ids;
    return 1;
}

}  // namespace

bool pdfw_copy_trailer_id(PdfwDoc* doc, std::string& entry)
{
    if (!doc->copy || !doc->copy->carried || !doc->crypt)
        return false;
    entry.clear();
    if (!doc->copy->carried_ids)
        return true;
    entry = "/ID[";
    for (const std::string& id : *doc->copy->carried_ids)
        entry += hex_string(id);
    entry += "] ";
    return true;
}

int pdfw_copy_encryption(PdfwDoc* doc, const pdfw::ReaderDoc* reader)
{
    return pdfw_guard(doc, -1, 0, [&] {
        if (reader == nullptr || !reader->isOk())
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no source document");
        return carry(doc, *reader);
    });
}

void pdfw_temp_name_letters(char out[6])
{
    uint8_t bytes[5] = {};
    if (!pdfw_random_bytes(bytes, sizeof bytes)) {
        const auto t =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int i = 0; i < 5; ++i)
            bytes[i] = static_cast<uint8_t>(t >> (8 * i));
    }
    for (int i = 0; i < 5; ++i)
        out[i] = static_cast<char>('A' + bytes[i] % 26);
    out[5] = '\0';
}
