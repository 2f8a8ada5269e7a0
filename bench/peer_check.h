// Checks, run once before the timing, that a peer command does the same work
// as ours on the same input: the same pages, each carrying the mark that
// both were asked to draw, or the same text. Each check returns an empty
// string when it holds, else what differs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// `path` quoted for the shell.
inline std::string shellQuoted(const std::filesystem::path& path)
{
    std::string out = "'";
    for (const char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The standard output of `command`, run by the shell; nothing when it fails.
inline std::optional<std::string> commandOutput(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    std::vector<char> buffer(1 << 16);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

// The text of each page of `pdf` in content order with the blanks taken out,
// so that a word drawn turned, a glyph at a time, still reads whole.
inline std::optional<std::vector<std::string>> pageTexts(const std::filesystem::path& pdf)
{
    const auto text = commandOutput("pdftotext -q -raw " + shellQuoted(pdf) + " - 2>/dev/null");
    if (!text)
        return std::nullopt;
    // pdftotext ends every page with a form feed.
    std::vector<std::string> pages(1);
    for (const char c : *text) {
        if (c == '\f')
            pages.emplace_back();
        else if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            pages.back() += c;
    }
    pages.pop_back();
    return pages;
}

// Empty when `pdf` has `pages` pages and the text of each holds `mark`.
inline std::string checkMarkedPages(const std::filesystem::path& pdf, int pages,
                                    std::string_view mark)
{
    const auto texts = pageTexts(pdf);
    if (!texts)
        return pdf.string() + ": pdftotext cannot read it";
    if (texts->size() != static_cast<std::size_t>(pages))
        return pdf.string() + ": " + std::to_string(texts->size()) + " pages, not " +
            std::to_string(pages);
    int missing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < texts->size(); ++i) {
        if ((*texts)[i].find(mark) != std::string::npos)
            continue;
        if (missing++ == 0)
            first = i + 1;
    }
    if (missing == 0)
        return {};
    return pdf.string() + ": " + std::to_string(missing) + " of " + std::to_string(pages) +
        " pages without \"" + std::string(mark) + "\" (the first is page " + std::to_string(first) +
        ")";
}

// Empty when `ours` and `peer` have `pages` pages each with the same text.
inline std::string checkSameText(const std::filesystem::path& ours,
                                 const std::filesystem::path& peer, int pages)
{
    const auto a = pageTexts(ours);
    const auto b = pageTexts(peer);
    if (!a || !b)
        return "pdftotext cannot read " + (a ? peer : ours).string();
    for (const auto& [path, texts] : {std::pair{&ours, &*a}, std::pair{&peer, &*b}})
        if (texts->size() != static_cast<std::size_t>(pages))
            return path->string() + ": " + std::to_string(texts->size()) + " pages, not " +
                std::to_string(pages);
    for (std::size_t i = 0; i < a->size(); ++i) {
        const std::string& x = (*a)[i];
        const std::string& y = (*b)[i];
        if (x == y)
            continue;
        // From a little before the first difference.
        std::size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        at -= std::min<std::size_t>(at, 20);
        return "page " + std::to_string(i + 1) + " reads \"..." + x.substr(at, 60) + "\" in " +
            ours.string() + " but \"..." + y.substr(at, 60) + "\" in " + peer.string();
    }
    return {};
}

// True when `error` is empty; else says on standard error what `who` (ours
// or the peer) did otherwise, so that the two cannot be compared.
inline bool sameWork(const char* who, const std::string& error)
{
    if (error.empty())
        return true;
    std::fprintf(stderr, "not like for like, no figures: %s: %s\n", who, error.c_str());
    return false;
}

// Google Benchmark's start (its own arguments taken out of argv), then
// `check`, before any timing; false when an argument is unknown or the
// check fails.
inline bool startChecked(int& argc, char** argv, const std::function<bool()>& check)
{
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv) && check();
}

}  // namespace bench
