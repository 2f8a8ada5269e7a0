// A walk of a file's page tree as qpdf reads its objects, checking what
// qpdf --check does not: that every node and page names as /Parent the node
// whose /Kids holds it, and that every /Count is the number of pages below.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace qm_test_util {

struct PageTreeWalk {
    std::vector<int> pages;  // object numbers of the pages, in order
    std::string fault;       // the first fault found; empty when the tree is sound
};

namespace page_tree_detail {

// The top-level entries of one object that the walk reads.
struct TreeObject {
    bool node = false;  // has /Kids
    std::vector<int> kids;
    std::optional<int> parent;
    std::optional<long> count;
    std::optional<int> pages;  // a catalog's /Pages
    std::optional<int> root;   // the trailer's /Root
};

// Objects by number (the trailer as -1), from qpdf's JSON, whose top-level
// entries of a value stand indented by ten blanks.
inline std::map<int, TreeObject> ReadObjects(const std::string& json)
{
    std::map<int, TreeObject> objects;
    static const std::regex head(R"re(\n {6}"(obj:(\d+) \d+ R|trailer)": \{)re");
    static const std::regex kids(R"re(\n {10}"/Kids": \[([^\]]*)\])re");
    static const std::regex ref(R"re("(\d+) \d+ R")re");
    const auto entry = [](const std::string& text, const char* key) -> std::optional<long> {
        std::smatch m;
        const std::regex re("\n {10}\"/" + std::string(key) + "\": \"?(\\d+)");
        if (!std::regex_search(text, m, re))
            return std::nullopt;
        return std::stol(m[1]);
    };
    std::vector<std::pair<int, std::size_t>> starts;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), head);
         it != std::sregex_iterator(); ++it)
        starts.emplace_back((*it)[2].matched ? std::stoi((*it)[2]) : -1,
                            static_cast<std::size_t>(it->position()));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1].second : json.size();
        const std::string text = json.substr(starts[i].second, end - starts[i].second);
        TreeObject& o = objects[starts[i].first];
        std::smatch m;
        if (std::regex_search(text, m, kids)) {
            o.node = true;
            const std::string list = m[1];
            for (auto k = std::sregex_iterator(list.begin(), list.end(), ref);
                 k != std::sregex_iterator(); ++k)
                o.kids.push_back(std::stoi((*k)[1]));
        }
        if (const auto v = entry(text, "Parent"))
            o.parent = static_cast<int>(*v);
        o.count = entry(text, "Count");
        if (const auto v = entry(text, "Pages"))
            o.pages = static_cast<int>(*v);
        if (const auto v = entry(text, "Root"))
            o.root = static_cast<int>(*v);
    }
    return objects;
}

// Pages below `number`, whose /Parent must be `parent` (none for the root).
inline long Walk(const std::map<int, TreeObject>& objects, int number, std::optional<int> parent,
                 std::set<int>& seen, PageTreeWalk& walk)
{
    const auto it = objects.find(number);
    if (it == objects.end() || !seen.insert(number).second) {
        walk.fault = "object " + std::to_string(number) + " is missing or listed twice";
        return 0;
    }
    const TreeObject& o = it->second;
    if (o.parent != parent) {
        walk.fault = "object " + std::to_string(number) + " has /Parent " +
            (o.parent ? std::to_string(*o.parent) : "none") + ", listed by " +
            (parent ? std::to_string(*parent) : "the catalog");
        return 0;
    }
    if (!o.node) {
        walk.pages.push_back(number);
        return 1;
    }
    long below = 0;
    for (int kid : o.kids) {
        below += Walk(objects, kid, number, seen, walk);
        if (!walk.fault.empty())
            return 0;
    }
    if (o.count != below)
        walk.fault = "node " + std::to_string(number) + " has /Count " +
            (o.count ? std::to_string(*o.count) : "none") + " over " + std::to_string(below) +
            " pages";
    return below;
}

}  // namespace page_tree_detail

// The page tree of `pdf` from the catalog's /Pages (qpdf reads the file,
// with `password` when given).
inline PageTreeWalk WalkPageTree(const std::filesystem::path& pdf, const std::string& password = {})
{
    using namespace page_tree_detail;
    const std::string pw = password.empty() ? "" : " --password=" + ShellQuote(password);
    const CommandResult r = Capture("qpdf --json=2 --json-key=qpdf --json-stream-data=none" + pw +
                                    " " + ShellQuote(pdf.string()) + " 2>/dev/null");
    PageTreeWalk walk;
    const std::map<int, TreeObject> objects = ReadObjects(r.output);
    const auto trailer = objects.find(-1);
    if (trailer == objects.end() || !trailer->second.root ||
        !objects.contains(*trailer->second.root) || !objects.at(*trailer->second.root).pages) {
        walk.fault = "no catalog with /Pages";
        return walk;
    }
    std::set<int> seen;
    Walk(objects, *objects.at(*trailer->second.root).pages, std::nullopt, seen, walk);
    return walk;
}

}  // namespace qm_test_util
