/*
 * Checks stamp_prepare_link against a table: each case gives a link kind, target, page and page
 * count, whether a link comes back, and the target and page it must carry. Kinds 0 and 9 give
 * nothing. Kind 1 needs a non-empty target and percent-escapes spaces, non-ASCII bytes and
 * newlines but keeps parentheses. Kind 2 brings the page into 1 to the page count, or 1 when there
 * are no pages. Kind 3 turns backslashes into slashes and drops control bytes, and gives nothing
 * when only those were given. Kind 4 needs a target and brings page 7 down to the page count, 3.
 */
#include <gtest/gtest.h>

#include "stamp/element_link.h"

namespace {

struct LinkCase {
    const char* name;
    int kind;
    const char* target;
    int page;
    int page_count;
    bool added;
    const char* want_target;
    int want_page;
};

class PrepareLink : public ::testing::TestWithParam<LinkCase> { };

TEST_P(PrepareLink, ChecksAndPreparesTheCallersValues)
{
    const LinkCase& c = GetParam();
    // The kind comes back as given; when no page is given the prepared page is 1.
    const auto r = stamp_prepare_link(c.kind, c.target, c.page, c.page_count);
    ASSERT_EQ(r.has_value(), c.added);
    if (!r)
        return;
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->target, c.want_target);
    EXPECT_EQ(r->page, c.want_page);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareLink,
    ::testing::Values(LinkCase{"None", 0, "x", 1, 3, false, "", 0},
                      LinkCase{"UnknownKind", 9, "x", 1, 3, false, "", 0},
                      LinkCase{"UriWithoutTarget", 1, nullptr, 1, 3, false, "", 0},
                      LinkCase{"UriEmpty", 1, "", 1, 3, false, "", 0},
                      LinkCase{"UriPlain", 1, "https://example.org/a?b=(c)", 0, 3, true,
                               "https://example.org/a?b=(c)", 1},
                      LinkCase{"UriEscaped", 1, "http://h/a b\xC3\xA9\n", 0, 3, true,
                               "http://h/a%20b%C3%A9%0A", 1},
                      LinkCase{"PageZero", 2, nullptr, 0, 3, true, "", 1},
                      LinkCase{"PageNegative", 2, nullptr, -7, 3, true, "", 1},
                      LinkCase{"PageBeyond", 2, nullptr, 9, 3, true, "", 3},
                      LinkCase{"PageInRange", 2, nullptr, 2, 3, true, "", 2},
                      LinkCase{"PageWithoutPages", 2, nullptr, 5, 0, true, "", 1},
                      LinkCase{"LaunchSlashes", 3, "C:\\docs\\a (1).txt", 0, 3, true,
                               "C:/docs/a (1).txt", 1},
                      LinkCase{"LaunchControlsDropped", 3, "a\tb\x7f", 0, 3, true, "ab", 1},
                      LinkCase{"LaunchOnlyControls", 3, "\t\n", 0, 3, false, "", 0},
                      LinkCase{"OtherPdfPageKept", 4, "other.pdf", 7, 3, true, "other.pdf", 3},
                      LinkCase{"OtherPdfWithoutTarget", 4, "", 2, 3, false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
