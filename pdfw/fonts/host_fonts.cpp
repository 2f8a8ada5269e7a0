// The installed-font layer over fontconfig: face lookup, mapped files,
// collection members and the character set of a face.
#include "pdfw/fonts/host_fonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "pdfw/fonts/sfnt_collection.h"

namespace {

// A font file mapped read-only for the life of the process cache.
class MappedFile final : public PdfwFontData {
public:
    // Owns one mmap of a whole font file; copying is deleted so the region is unmapped exactly
    // once, when the last shared_ptr in the cache or in a face lets go.
    MappedFile(void* base, size_t size) : base_(base), size_(size) { }
    ~MappedFile() override { ::munmap(base_, size_); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const uint8_t> bytes() const override
    {
        return {static_cast<const uint8_t*>(base_), size_};
    }

private:
    void* base_;
    size_t size_;
};

// An installed sfnt face as fontconfig lists it.
struct Candidate {
    // Both name lists are stored already passed through pdfw_host_face_key, so choose compares
    // them directly with a lookup key.
    std::vector<std::string> families;  // compared keys
    std::vector<std::string> full_names;
    std::string postscript_name;
    std::string path;
    uint32_t index = 0;
    // Weight and slant start at regular and roman, the values choose ranks best.
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// One process-wide state; every public entry point takes lock before touching it, so the helpers
// below assume the lock is held.
struct Cache {
    std::mutex lock;
    bool listed = false;
    std::vector<Candidate> candidates;
    std::map<std::string, std::shared_ptr<const PdfwFontData>> files;
    std::map<std::pair<std::string, uint32_t>, PdfwHostFacePtr> faces;
    // A null entry records a failed lookup so that a repeat returns at once; failures keeps the
    // message to hand back with it.
    std::map<std::string, PdfwHostFacePtr> by_name;  // null: known to be missing
    std::map<std::string, std::string> failures;     // why a name has no face
    // Keyed by the sorted, deduplicated character set, mapped to the chosen face and the name it
    // can be reopened by (null and empty when none was found).
    std::map<std::u32string, std::pair<PdfwHostFacePtr, std::string>> covering;
    PdfwHostFontStats stats;
};

Cache& cache()
{
    // A function-local static is constructed once, on first use, even with several threads racing
    // to call this.
    static Cache c;
    return c;
}

// Collects every value of one pattern property by asking for ids 0, 1, 2 ... until fontconfig
// reports no match, converting each to key form.
std::vector<std::string> string_values(FcPattern* p, const char* object)
{
    std::vector<std::string> out;
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(p, object, i, &s) == FcResultMatch; ++i)
        out.push_back(pdfw_host_face_key(reinterpret_cast<const char*>(s)));
    return out;
}

void list_fonts(Cache& c)
{
    // Set before FcInit is tried, so a failed initialisation or an empty list is not queried again
    // until pdfw_host_fonts_reset.
    c.listed = true;
    ++c.stats.font_list_queries;
    if (!FcInit())
        return;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX,
                         FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, FC_VARIABLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    if (set == nullptr)
        return;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* format = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const std::string_view f(reinterpret_cast<const char*>(format));
        // Only the two sfnt formats are kept; the format name must match fontconfig's spelling
        // exactly.
        if (f != "TrueType" && f != "CFF")
            continue;
        FcBool variable = FcFalse;
        if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
            continue;
        int index = 0;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        // fontconfig puts a named-instance number in the upper 16 bits of the index, so only plain
        // indexes below 65536 are kept as collection members.
        if (index < 0 || (index >> 16) != 0)
            continue;  // named instances of variable fonts
        Candidate cand;
        cand.families = string_values(p, FC_FAMILY);
        cand.full_names = string_values(p, FC_FULLNAME);
        const std::vector<std::string> ps = string_values(p, FC_POSTSCRIPT_NAME);
        if (!ps.empty())
            cand.postscript_name = ps.front();
        cand.path = reinterpret_cast<const char*>(file);
        cand.index = static_cast<uint32_t>(index);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &cand.weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &cand.slant);
        c.candidates.push_back(std::move(cand));
    }
    FcFontSetDestroy(set);
}

bool contains(const std::vector<std::string>& keys, const std::string& key)
{
    for (const std::string& k : keys)
        if (k == key)
            return true;
    return false;
}

// The candidate that `key` names: a full or PostScript name before a family,
// and within a family the upright face nearest the regular weight.
const Candidate* choose(const Cache& c, const std::string& key)
{
    const Candidate* best = nullptr;
    // Ranks compare as tuples, field by field. With FC_WEIGHT_REGULAR at 80, a family's roman
    // Regular gives (1, 0, 0, path, index) and its roman Bold at 200 gives (1, 0, 120, ...), so
    // Regular wins. Any full-name or PostScript match (kind 0) beats both, and path and index
    // break the remaining ties so the choice does not hang on list order.
    std::tuple<int, int, int, std::string, uint32_t> best_rank;
    for (const Candidate& cand : c.candidates) {
        int kind;
        if (contains(cand.full_names, key) || cand.postscript_name == key) {
            kind = 0;
        } else if (contains(cand.families, key)) {
            kind = 1;
        } else {
            continue;
        }
        auto rank =
            std::make_tuple(kind, cand.slant == FC_SLANT_ROMAN ? 0 : 1,
                            std::abs(cand.weight - FC_WEIGHT_REGULAR), cand.path, cand.index);
        if (best == nullptr || rank < best_rank) {
            best = &cand;
            best_rank = std::move(rank);
        }
    }
    return best;
}

// Returns the cached mapping for the path or maps the whole file read-only. The descriptor is
// closed at once because a mapping outlives its descriptor. A failed fstat or an empty file leaves
// base at MAP_FAILED. Failures set error and are not cached here.
std::shared_ptr<const PdfwFontData> map_file(Cache& c, const std::string& path, std::string& error)
{
    if (auto it = c.files.find(path); it != c.files.end())
        return it->second;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    struct stat st { };
    void* base = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        base = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) {
        error = path + ": cannot be read";
        return nullptr;
    }
    ++c.stats.files_mapped;
    auto file = std::make_shared<const MappedFile>(base, static_cast<size_t>(st.st_size));
    c.files.emplace(path, file);
    return file;
}

// Faces are cached per (file, collection index), so several names that lead to one face share a
// single parse. Errors are not cached at this level.
PdfwHostFacePtr read_face(Cache& c, const Candidate& cand, std::string& error)
{
    const auto key = std::make_pair(cand.path, cand.index);
    if (auto it = c.faces.find(key); it != c.faces.end())
        return it->second;
    std::shared_ptr<const PdfwFontData> data = map_file(c, cand.path, error);
    if (!data)
        return nullptr;
    // 0 marks a plain sfnt file, a positive count a collection, and a negative value a damaged
    // collection header.
    const int64_t members = pdfw_collection_member_count(data->bytes());
    if (members < 0) {
        error = cand.path + ": damaged font collection";
        return nullptr;
    }
    // A member of a collection is read where it stands in the mapped file.
    int64_t directory = 0;
    if (members > 0) {
        directory = pdfw_collection_member_offset(data->bytes(), cand.index, error);
        if (directory < 0) {
            error = cand.path + ": " + error;
            return nullptr;
        }
    }
    // The sfnt signature is checked where the chosen face's table directory starts, not at the
    // start of the file.
    if (!pdfw_sfnt_signature_ok(data->bytes().subspan(static_cast<size_t>(directory)))) {
        error = cand.path + ": not a TrueType or OpenType font";
        return nullptr;
    }
    auto font = std::make_shared<PdfwHostFont>();
    ++c.stats.faces_read;
    // The whole file is passed, with the directory offset locating the face, because table offsets
    // inside a collection are counted from the start of the file.
    if (!pdfw_sfnt_read(data->bytes(), *font, error, static_cast<uint32_t>(directory),
                        members > 0 ? static_cast<uint32_t>(cand.index) : 0)) {
        error = cand.path + ": " + error;
        return nullptr;
    }
    auto face = std::make_shared<PdfwHostFace>();
    face->path = cand.path;
    face->index = cand.index;
    face->data = std::move(data);
    // The locale is taken from LC_ALL, then LC_CTYPE, then LANG, with an empty value counting as
    // unset; with none set, the default GB2312-first order applies.
    const char* locale = std::getenv("LC_ALL");
    if (locale == nullptr || *locale == 0)
        locale = std::getenv("LC_CTYPE");
    if (locale == nullptr || *locale == 0)
        locale = std::getenv("LANG");
    face->charset = pdfw_host_charset(*font, locale != nullptr ? locale : "");
    face->font = std::move(font);
    c.faces.emplace(key, face);
    return face;
}

// The CJK character sets in the order the locale prefers.
std::array<uint8_t, 4> cjk_order(std::string_view locale)
{
    // Returns the four CJK charset codes, most preferred first; pdfw_host_charset walks them in
    // this order.
    if (locale.starts_with("zh_TW") || locale.starts_with("zh_HK") || locale.starts_with("zh_MO"))
        return {136, 134, 128, 129};
    if (locale.starts_with("ja"))
        return {128, 134, 136, 129};
    if (locale.starts_with("ko"))
        return {129, 134, 136, 128};
    return {134, 136, 128, 129};
}

// Code-page bit of each CJK set, and a character only that set's fonts have.
struct CjkSet {
    uint8_t charset;
    int code_page_bit;
    uint32_t probe;
};
// Table order does not matter, because cjk_order decides which set is tried first.
constexpr CjkSet kCjkSets[] = {
    {128, 17, 0x3042},  // Shift-JIS: hiragana a
    {134, 18, 0x4E2A},  // GB2312: simplified ge
    {129, 19, 0xAC00},  // Hangul: ga
    {136, 20, 0x500B},  // Big5: traditional ge
};

}  // namespace

// Example: "DejaVu Sans" and "dejavu  sans" both become "dejavusans". Only ASCII letters are
// lowered and only spaces and tabs are dropped, so UTF-8 bytes of non-Latin names pass through
// unchanged.
std::string pdfw_host_face_key(std::string_view face_name)
{
    std::string key;
    for (char ch : face_name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t')
            continue;
        key += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    }
    return key;
}

uint8_t pdfw_host_charset(const PdfwHostFont& font, std::string_view locale)
{
    // A symbol cmap (Windows encoding 0) or code-page bit 31 wins over any CJK support the face
    // may also claim.
    if ((font.cmap && font.cmap->encoding_id == 0) || (font.os2.code_page_range[0] & 0x80000000u))
        return 2;
    // Code-page bits are trusted only from an OS/2 table of version 1 or later that sets at least
    // one bit; otherwise support is judged by whether the cmap maps the set's probe character.
    const bool has_code_pages =
        font.os2.version >= 1 && (font.os2.code_page_range[0] | font.os2.code_page_range[1]);
    for (uint8_t wanted : cjk_order(locale)) {
        for (const CjkSet& s : kCjkSets) {
            if (s.charset != wanted)
                continue;
            // Example: for Shift-JIS, bit 17 of the first range word is tested, i.e. range[0] >>
            // 17 & 1.
            const bool supported = has_code_pages
                ? (font.os2.code_page_range[0] >> s.code_page_bit & 1) != 0
                : pdfw_sfnt_glyph_for(font, s.probe) != 0;
            if (supported)
                return wanted;
        }
    }
    return 0;
}

bool pdfw_host_charset_is_cjk(uint8_t charset)
{
    return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

PdfwHostFacePtr pdfw_host_face_open(std::string_view face_name, std::string& error)
{
    // The cap keeps every stored key and name shorter than kPdfwFaceNameLimit; a 32-byte name is
    // already refused.
    if (face_name.empty() || face_name.size() >= kPdfwFaceNameLimit) {
        error = "face name too long or empty";
        return nullptr;
    }
    Cache& c = cache();
    const std::lock_guard<std::mutex> hold(c.lock);
    const std::string key = pdfw_host_face_key(face_name);
    // A hit returns the cached answer, null included, without touching fontconfig or any file.
    if (auto it = c.by_name.find(key); it != c.by_name.end()) {
        if (!it->second)
            error = c.failures[key];
        return it->second;
    }
    if (!c.listed)
        list_fonts(c);
    PdfwHostFacePtr face;
    if (const Candidate* cand = choose(c, key)) {
        face = read_face(c, *cand, error);
    } else {
        error = std::string(face_name) + ": no installed face of that name";
    }
    // The result is stored under the key even when null, so an unknown or damaged face is looked
    // up only once.
    c.by_name.emplace(key, face);
    if (!face)
        c.failures[key] = error;
    return face;
}

namespace {

// Finds the listed candidate for a file and index that fontconfig's sort returned; faces that
// list_fonts skipped (other formats, variable fonts) are not found.
const Candidate* candidate_at(const Cache& c, const std::string& path, uint32_t index)
{
    for (const Candidate& cand : c.candidates)
        if (cand.path == path && cand.index == index)
            return &cand;
    return nullptr;
}

// The faces fontconfig ranks best for the characters, at most `limit`.
std::vector<std::pair<std::string, uint32_t>> ranked_files(const std::u32string& chars,
                                                           size_t limit)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    // Builds a pattern that asks only for the characters, applies the configured and default
    // substitutions, and lets FcFontSort order all installed fonts by how well they match.
    FcCharSet* set = FcCharSetCreate();
    for (char32_t ch : chars)
        FcCharSetAddChar(set, static_cast<FcChar32>(ch));
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcCharSetDestroy(set);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted == nullptr)
        return out;
    for (int i = 0; i < sorted->nfont && out.size() < limit; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        // Negative indexes are skipped; other entries that list_fonts did not keep are dropped
        // later by candidate_at.
        if (index >= 0)
            out.emplace_back(reinterpret_cast<const char*>(file), static_cast<uint32_t>(index));
    }
    FcFontSetDestroy(sorted);
    return out;
}

// Counts characters the Windows cmap maps to a nonzero glyph; a character above U+FFFF never
// counts.
size_t covered(const PdfwHostFont& font, const std::u32string& chars)
{
    size_t n = 0;
    for (char32_t ch : chars)
        if (pdfw_sfnt_glyph_for(font, ch) != 0)
            ++n;
    return n;
}

}  // namespace

PdfwHostFacePtr pdfw_host_face_covering(const std::u32string& chars, std::string& name)
{
    // Sorting and deduplicating make "abca" and "cab" one cache key and stop a repeated character
    // from counting twice.
    std::u32string wanted(chars);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    Cache& c = cache();
    const std::lock_guard<std::mutex> hold(c.lock);
    if (auto it = c.covering.find(wanted); it != c.covering.end()) {
        name = it->second.second;
        return it->second.first;
    }
    if (!c.listed)
        list_fonts(c);
    PdfwHostFacePtr best;
    std::string best_name;
    // Pairs compare coverage first, then TrueType outlines (true) over CFF (false).
    std::pair<size_t, bool> best_rank{0, false};  // characters covered, TrueType outlines
    for (const auto& [path, index] : ranked_files(wanted, 32)) {
        const Candidate* cand = candidate_at(c, path, index);
        if (cand == nullptr)
            continue;
        std::string error;
        PdfwHostFacePtr face = read_face(c, *cand, error);
        if (!face || !face->font->cmap || !pdfw_sfnt_embeddable(*face->font))
            continue;
        const std::pair<size_t, bool> rank{covered(*face->font, wanted), !face->font->has_cff};
        // The name handed back is the PostScript name, else the first full name, in key form, so
        // pdfw_host_face_open finds the same face by it.
        std::string key = !cand->postscript_name.empty() ? cand->postscript_name
            : !cand->full_names.empty()                  ? cand->full_names.front()
                                                         : std::string();
        // A face must be strictly better than the best so far, so on a tie the one fontconfig
        // ranked first stays. Example with four characters: (3, false) is replaced by a later (3,
        // true), but not by another (3, true).
        if (rank.first == 0 || rank <= best_rank || key.empty() || key.size() >= kPdfwFaceNameLimit)
            continue;
        best = face;
        best_name = std::move(key);
        best_rank = rank;
        // Full coverage with TrueType outlines cannot be beaten, so the scan stops; otherwise at
        // most 32 ranked faces are read.
        if (rank == std::pair<size_t, bool>{wanted.size(), true})
            break;
    }
    // Even a null result is cached, so an uncovered set does not repeat the sort and the face
    // reads.
    c.covering.emplace(wanted, std::make_pair(best, best_name));
    name = best_name;
    return best;
}

PdfwHostFontStats pdfw_host_font_stats()
{
    Cache& c = cache();
    const std::lock_guard<std::mutex> hold(c.lock);
    return c.stats;
}

// Statistics survive the reset. A mapped file is unmapped only once no face still held outside the
// cache refers to it.
void pdfw_host_fonts_reset()
{
    Cache& c = cache();
    const std::lock_guard<std::mutex> hold(c.lock);
    c.listed = false;
    c.candidates.clear();
    c.files.clear();
    c.faces.clear();
    c.by_name.clear();
    c.failures.clear();
    c.covering.clear();
    FcInitReinitialize();
}
