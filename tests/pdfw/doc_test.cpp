// The writer context: lifecycle, states, hooks, errors and tables.
#include "pdfw/core/doc_internal.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/wait.h>

namespace {

using pdfw_test::read_file;
using pdfw_test::run;

using pdfw_test::DocPtr;

// Errors seen by the error hook.
std::vector<std::pair<int, std::string>> g_reports;
// Tests the writer context from pdfw_new to pdfw_delete: opening file, memory and standard output,
// the state stack (OBJECT before open, DOCUMENT after it, PAGE inside a page, PATH above that,
// ERROR after a failed write) and the error hook. The cases shown return 1 on success, 0 for a
// call refused in the wrong state and -1 for a null context, a bad argument or size, or a failed
// open or write. record_error keeps each report in g_reports, turning a null message into an empty
// string, and the Lifecycle fixture clears it before every test. The allocation hooks count blocks
// in g_hooks and keep the context's own block readable after release. Results are judged by qpdf,
// by the file's tail and by the grown tables and helper outputs.
void record_error(PdfwDoc*, int code, const char* message)
{
    g_reports.emplace_back(code, message ? message : "");
}

class Lifecycle : public ::testing::Test {
protected:
    // Each test counts only its own reports.
    void SetUp() override { g_reports.clear(); }
    pdfw_test::ScratchDir dir;
};

TEST_F(Lifecycle, BadPathFailsAndLeavesTheContextReadyForAnotherOpen)
{
    DocPtr doc(pdfw_new());
    // A path in a missing folder fails with -1 and leaves the state at OBJECT, so the same context
    // can open again.
    EXPECT_EQ(pdfw_open_file(doc.get(), dir.file("missing/folder/x.pdf").c_str()), -1);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_OBJECT);
    const std::string path = dir.file("ok.pdf");
    ASSERT_EQ(pdfw_open_file(doc.get(), path.c_str()), 1);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    EXPECT_EQ(pdfw_close(doc.get()), 1);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_OBJECT);
    // qpdf --check exits with 0 only when it finds no errors in the file.
    EXPECT_EQ(run("qpdf --check '" + path + "'"), 0);
}

TEST_F(Lifecycle, CloseWithoutPagesIsRefusedAndTheDocumentStaysUsable)
{
    const std::string path = dir.file("late.pdf");
    DocPtr doc(pdfw_new_ex(record_error, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(pdfw_open_file(doc.get(), path.c_str()), 1);
    // Closing with no page is refused with 0 and PDFW_ERR_SEQUENCE; the state stays DOCUMENT so
    // pages can still follow.
    EXPECT_EQ(pdfw_close(doc.get()), 0);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_SEQUENCE);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 300, 300, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    EXPECT_EQ(pdfw_close(doc.get()), 1);
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
    // Exactly one end marker, at the very end, shows the refused close wrote no trailer.
    EXPECT_EQ(pdfw_test::count_of(bytes, "%%EOF"), 1u);
}

TEST_F(Lifecycle, CallsInTheWrongStateDoNothing)
{
    DocPtr doc(pdfw_new_ex(record_error, nullptr, nullptr, nullptr, nullptr));
    // Before open the state is OBJECT: begin_page is refused with PDFW_ERR_SCOPE and the message
    // names the refused call.
    EXPECT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 0);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_SCOPE);
    EXPECT_EQ(doc->last_error_message, "pdfw_begin_page");
    EXPECT_EQ(pdfw_end_page(doc.get()), 0);
    EXPECT_EQ(pdfw_close(doc.get()), 0);
    EXPECT_EQ(pdfw_add_bookmark(doc.get(), "x", 0, 1), 0);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_OBJECT);
    // A null path opens memory output; a second open in the DOCUMENT state is refused with 0, and
    // so is a bookmark outside a page.
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    EXPECT_EQ(pdfw_open_file(doc.get(), nullptr), 0);
    EXPECT_EQ(pdfw_add_bookmark(doc.get(), "x", 0, 1), 0);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    ASSERT_EQ(pdfw_close(doc.get()), 1);
    size_t size = 0;
    // After close the memory buffer can be taken.
    EXPECT_NE(pdfw_get_buffer(doc.get(), &size), nullptr);
}

TEST_F(Lifecycle, NullOrDeadContextsAreRefusedQuietly)
{
    // A null context gets -1 from every call and a null buffer; pdfw_delete(nullptr) returns
    // without effect.
    EXPECT_EQ(pdfw_open_file(nullptr, "x"), -1);
    EXPECT_EQ(pdfw_begin_page(nullptr, 1, 1, 0), -1);
    EXPECT_EQ(pdfw_close(nullptr), -1);
    EXPECT_EQ(pdfw_add_bookmark(nullptr, "t", 0, 0), -1);
    EXPECT_EQ(pdfw_set_info(nullptr, "Title", "x", 1), -1);
    EXPECT_EQ(pdfw_get_buffer(nullptr, nullptr), nullptr);
    pdfw_delete(nullptr);
}

TEST_F(Lifecycle, DeleteInThePageStateWritesNoTailAndRemovesTheFile)
{
    const std::string path = dir.file("abandoned.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    // The file exists while the page is open; pdfw_delete without close removes it instead of
    // finishing it.
    EXPECT_TRUE(std::filesystem::exists(path));
    pdfw_delete(doc);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Allocation hooks that count blocks and keep the record's memory readable
// after pdfw_delete, to look at its first word.
struct HookStats {
    // Counts hook_alloc calls only; reallocations are not counted.
    int allocations = 0;
    int releases = 0;
    // Blocks handed out and not yet released.
    std::set<void*> live;
    // The block allocated with a null doc, which is the context record; hook_free leaves it
    // allocated.
    void* record = nullptr;
    // Makes hook_alloc refuse every request.
    bool fail = false;
};
HookStats g_hooks;
void* hook_alloc(PdfwDoc* doc, size_t size, const char*)
{
    if (g_hooks.fail)
        return nullptr;
    // A zero-size request gets one byte so malloc returns a real pointer to track.
    void* p = std::malloc(size == 0 ? 1 : size);
    ++g_hooks.allocations;
    g_hooks.live.insert(p);
    // Only the context's own allocation comes with no document yet.
    if (doc == nullptr)
        g_hooks.record = p;
    return p;
}
void* hook_realloc(PdfwDoc*, void* block, size_t size, const char*)
{
    // The live set swaps the old pointer for the one realloc returns.
    g_hooks.live.erase(block);
    void* p = std::realloc(block, size);
    g_hooks.live.insert(p);
    return p;
}
void hook_free(PdfwDoc*, void* block)
{
    if (block == nullptr)
        return;
    ++g_hooks.releases;
    g_hooks.live.erase(block);
    // The record stays allocated past pdfw_delete so the test can read it; the test frees it
    // itself.
    if (block != g_hooks.record)
        std::free(block);
}

TEST_F(Lifecycle, HooksServeEveryTableAndDeleteClearsTheMagic)
{
    g_hooks = HookStats{};
    int opaque = 7;
    PdfwDoc* doc = pdfw_new_ex(record_error, hook_alloc, hook_realloc, hook_free, &opaque);
    ASSERT_NE(doc, nullptr);
    // The opaque pointer is stored as given.
    EXPECT_EQ(doc->opaque, &opaque);
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_add_bookmark(doc, "b", 0, 1), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    // More than ten allocations show the tables went through the hooks.
    EXPECT_GT(g_hooks.allocations, 10);
    size_t size = 0;
    // Taking the buffer is what keeps deletion from reporting untaken memory output, so g_reports
    // must stay empty at the end.
    ASSERT_NE(pdfw_get_buffer(doc, &size), nullptr);
    pdfw_delete(doc);
    // Every block handed out was released.
    EXPECT_TRUE(g_hooks.live.empty());
    uint32_t first_word;
    std::memcpy(&first_word, g_hooks.record, sizeof first_word);
    // pdfw_delete zeroes the first word of the record before releasing it.
    EXPECT_EQ(first_word, 0u);
    std::free(g_hooks.record);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(Lifecycle, FailedContextAllocationCallsTheHandlerWithTheOpaquePointer)
{
    g_hooks = HookStats{};
    g_hooks.fail = true;
    // Static because a lambda turned into a function pointer by unary + cannot capture.
    static void* seen_opaque = nullptr;
    seen_opaque = nullptr;
    auto handler = +[](PdfwDoc* d, int code, const char*) {
        // Even though the record could not be allocated, the handler receives a PdfwDoc whose
        // opaque is the caller's pointer.
        seen_opaque = d->opaque;
        g_reports.emplace_back(code, "");
    };
    int opaque = 1;
    EXPECT_EQ(pdfw_new_ex(handler, hook_alloc, hook_realloc, hook_free, &opaque), nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].first, PDFW_ERR_MEMORY);
    EXPECT_EQ(seen_opaque, &opaque);
}

TEST_F(Lifecycle, AnAllocateHookWithoutReleaseIsRefused)
{
    // A hook set missing free, or missing realloc, is refused with nullptr.
    EXPECT_EQ(pdfw_new_ex(nullptr, hook_alloc, hook_realloc, nullptr, nullptr), nullptr);
    EXPECT_EQ(pdfw_new_ex(nullptr, hook_alloc, nullptr, hook_free, nullptr), nullptr);
}

TEST_F(Lifecycle, FailuresReachTheErrorHook)
{
    DocPtr doc(pdfw_new_ex(record_error, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    // A negative width fails with -1 and exactly one PDFW_ERR_ARGUMENT report, leaving the state
    // at DOCUMENT.
    EXPECT_EQ(pdfw_begin_page(doc.get(), -5, 100, 0), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].first, PDFW_ERR_ARGUMENT);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
}

TEST_F(Lifecycle, DeletingUntakenMemoryOutputIsReported)
{
    PdfwDoc* doc = pdfw_new_ex(record_error, nullptr, nullptr, nullptr, nullptr);
    // An empty path also selects memory output.
    ASSERT_EQ(pdfw_open_file(doc, ""), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    // Deleting before pdfw_get_buffer reports one PDFW_ERR_SEQUENCE.
    pdfw_delete(doc);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].first, PDFW_ERR_SEQUENCE);
}

TEST_F(Lifecycle, MemoryOutputHoldsTheWholeFile)
{
    DocPtr doc(pdfw_new());
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 612, 792, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    ASSERT_EQ(pdfw_close(doc.get()), 1);
    size_t size = 0;
    const uint8_t* data = pdfw_get_buffer(doc.get(), &size);
    ASSERT_NE(data, nullptr);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // With no compatibility set, the header reads 1.4 followed by a space.
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.4 ");
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
    const std::string path = dir.file("mem.pdf");
    // Written to disk only so qpdf can check it.
    pdfw_test::write_file(path, bytes);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
}

TEST_F(Lifecycle, PageSizeLimitsByVersion)
{
    // At 14 a width of 2.5 fails with PDFW_ERR_LIMIT but passes at 11; at 12, 71 fails with
    // PDFW_ERR_SEQUENCE and 72 passes; at 14, 14400 passes and 14401 fails; 0 and negative widths
    // are argument errors. A code of -1 means last_error_code was never set.
    const struct {
        int compatibility;
        double width;
        int result;
        int code;
    } cases[] = {{14, 2.5, -1, PDFW_ERR_LIMIT},
                 {11, 2.5, 1, -1},
                 {12, 71, -1, PDFW_ERR_SEQUENCE},
                 {12, 72, 1, -1},
                 {14, 14401, -1, PDFW_ERR_LIMIT},
                 {14, 14400, 1, -1},
                 {14, 3, 1, -1},
                 {14, 0, -1, PDFW_ERR_ARGUMENT},
                 {11, -1, -1, PDFW_ERR_ARGUMENT}};
    for (const auto& c : cases) {
        DocPtr doc(pdfw_new());
        // Compatibility is set before open.
        doc->compatibility = c.compatibility;
        ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
        EXPECT_EQ(pdfw_begin_page(doc.get(), c.width, 500, 0), c.result)
            << c.compatibility << " " << c.width;
        EXPECT_EQ(doc->last_error_code, c.code) << c.compatibility << " " << c.width;
        // A refused begin_page counts no page and leaves the state outside a page, so end_page is
        // refused with 0.
        if (c.result != 1) {
            EXPECT_EQ(doc->page_count, 0);
            EXPECT_EQ(pdfw_end_page(doc.get()), 0);
        }
    }
}

TEST_F(Lifecycle, CloseReportsAFailedWrite)
{
    // /dev/full accepts the open and fails every write for lack of space.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    DocPtr doc(pdfw_new());
    // The open succeeds; the failure shows only when close writes.
    ASSERT_EQ(pdfw_open_file(doc.get(), "/dev/full"), 1);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    EXPECT_EQ(pdfw_close(doc.get()), -1);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_IO);
}

// Reports half of each write as done, a short write.
size_t short_write(PdfwDoc*, const uint8_t*, size_t length) { return length / 2; }

TEST_F(Lifecycle, AShortWriteEndsInTheErrorStateWithoutTouchingReleasedMemory)
{
    const std::string path = dir.file("short.pdf");
    DocPtr doc(pdfw_new_document(path.c_str(), 14));
    ASSERT_NE(doc, nullptr);
    doc->write_cb = short_write;
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    EXPECT_EQ(pdfw_end_page(doc.get()), -1);  // the end-of-page flush fails
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_IO);
    // The failed flush moves the context to ERROR and releases the output buffer; state-checked
    // calls then return 0 and raw output throws.
    EXPECT_EQ(doc->current_state(), PDFW_STATE_ERROR);
    EXPECT_EQ(doc->output.buffer, nullptr);
    EXPECT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 0);
    EXPECT_EQ(pdfw_close(doc.get()), 0);
    EXPECT_THROW(pdfw_out_puts(doc.get(), "more"), PdfwError);
    doc.reset();
    // Releasing a context in ERROR removes the unfinished file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Objects, TablesDoubleAndIdsStayDense)
{
    DocPtr doc(pdfw_new());
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    // The object table starts at kPdfwObjCapacity entries.
    EXPECT_EQ(doc->obj_offsets.size(), kPdfwObjCapacity);
    // Ids come out 1, 2, 3 and so on with no gaps.
    for (int32_t i = 1; i <= 2049; ++i)
        ASSERT_EQ(pdfw_obj_alloc_id(doc.get()), i);
    // After 2049 ids both tables hold 4096 entries; id 2049 is allocated but not yet written, so
    // its offset is -1.
    EXPECT_EQ(doc->obj_offsets.size(), 4096u);
    EXPECT_EQ(doc->obj_generations.size(), 4096u);
    EXPECT_EQ(doc->obj_offsets[2049], -1);
    EXPECT_EQ(doc->page_ids.size(), kPdfwPageCapacity);
    EXPECT_EQ(doc->leaf_ids.size(), kPdfwLeafCapacity);
    EXPECT_FALSE(doc->append) << "a new file has no input objects";
    // Marking the output taken keeps deletion from reporting the untaken memory buffer.
    doc->output.taken = true;
    ASSERT_EQ(pdfw_begin_page(doc.get(), 10, 10, 0), 1);
    // pdfw_pages_grow doubles page_ids and fills the new slots with kPdfwNoPageId.
    pdfw_pages_grow(doc.get());
    EXPECT_EQ(doc->page_ids.size(), 2 * kPdfwPageCapacity);
    EXPECT_EQ(doc->page_ids.back(), kPdfwNoPageId);
}

TEST(States, PathStatePushesAndPopsWithinTheStack)
{
    DocPtr doc(pdfw_new());
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    doc->output.taken = true;
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    // PATH sits above PAGE, and end_page is refused with 0 while it is on top.
    pdfw_state_push(doc.get(), PDFW_STATE_PATH);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_PATH);
    EXPECT_EQ(pdfw_end_page(doc.get()), 0);  // not in a path
    pdfw_state_push(doc.get(), PDFW_STATE_PATH);
    pdfw_state_push(doc.get(), PDFW_STATE_PATH);
    // Three PATH entries above the page fill the stack; a fourth push throws.
    EXPECT_THROW(pdfw_state_push(doc.get(), PDFW_STATE_PATH), PdfwError);
    for (int i = 0; i < 3; ++i)
        pdfw_state_pop(doc.get());
    // Three pops return to the page; one more throws and leaves PAGE in place.
    EXPECT_THROW(pdfw_state_pop(doc.get()), PdfwError);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_PAGE);
    EXPECT_EQ(pdfw_end_page(doc.get()), 1);
}

TEST(Prefix, SameTickSamePrefixOtherTicksDiffer)
{
    DocPtr a(pdfw_new()), b(pdfw_new());
    // The prefix depends only on the tick: two contexts given 123456 get the same text.
    pdfw_make_unique_prefix_from_tick(a.get(), 123456);
    pdfw_make_unique_prefix_from_tick(b.get(), 123456);
    EXPECT_STREQ(a->resource_prefix.data(), b->resource_prefix.data());
    std::set<std::string> seen;
    for (uint32_t tick = 1000; tick < 1100; ++tick) {
        pdfw_make_unique_prefix_from_tick(a.get(), tick);
        const std::string prefix(a->resource_prefix.data());
        ASSERT_EQ(prefix.size(), 5u);
        for (char c : prefix)
            EXPECT_TRUE(c >= 'A' && c <= 'Z');
        seen.insert(prefix);
    }
    // Over 100 consecutive ticks the five-letter prefixes repeat at most once.
    EXPECT_GE(seen.size(), 99u);
}

TEST(Digest, Md5KnownAnswers)
{
    const struct {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"}};
    // The 56-byte input pushes MD5 padding into a second block, the 80-digit one spans two blocks,
    // and the empty one is padding alone.
    for (const auto& c : cases) {
        const auto digest = pdfw_md5(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()));
        // true asks for uppercase digits.
        EXPECT_EQ(pdfw_hex_text(digest, true), c.hex) << c.input;
    }
}

// Standard output through a pipe: the header cannot be rewritten there, and
// nothing may land after the end marker.
TEST(StandardOutput, PipedOutputEndsWithTheEndMarker)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child writes the document to standard output, which dup2 points at the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // "-" names standard output as the target.
        PdfwDoc* doc = pdfw_new_document("-", 14);
        int ok =
            doc != nullptr && pdfw_begin_page(doc, 100, 100, 0) == 1 && pdfw_end_page(doc) == 1;
        if (doc != nullptr)
            ok = ok && pdfw_close_and_delete(doc) == 1;
        // stdio is flushed by hand because _exit skips exit handlers; _exit also keeps the child
        // out of the test framework's teardown.
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    // The parent closes its write end, or read would never see end of file.
    close(fds[1]);
    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GT(bytes.size(), 20u);
    // Nothing may follow the end marker.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("piped.pdf");
    pdfw_test::write_file(path, bytes);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
}

}  // namespace
