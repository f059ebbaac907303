// exports_test.cpp - what libcorvane.so exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

std::set<std::string> listedExports() {
    std::ifstream in(CORVANE_EXPORTS_LIST);
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        names.insert(line);
    }
    return names;
}

// Demangled names of the dynamic symbols the library defines: "addr type name...".
std::set<std::string> definedExports() {
    const std::string command =
        std::string("nm -D --defined-only -C '") + CORVANE_LIBRARY_FILE + "'";
    std::set<std::string> names;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        std::size_t first = text.find(' ');
        std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        std::string name = text.substr(second + 1);
        // AddressSanitizer gives every instrumented global an ODR indicator of its own.
        if (name.rfind("__odr_asan", 0) == 0) {
            continue;
        }
        names.insert(name);
    }
    ::pclose(pipe);
    return names;
}

std::string describe(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += "\n  " + n;
    }
    return out;
}

TEST(ExportSurface, ExactlyTheListedNames) {
    const std::set<std::string> listed = listedExports();
    const std::set<std::string> defined = definedExports();
    ASSERT_FALSE(listed.empty());
    ASSERT_FALSE(defined.empty()) << "nm found nothing in " << CORVANE_LIBRARY_FILE;
    std::set<std::string> missing;
    std::set<std::string> extra;
    for (const std::string& n : listed) {
        if (defined.count(n) == 0) {
            missing.insert(n);
        }
    }
    for (const std::string& n : defined) {
        if (listed.count(n) == 0) {
            extra.insert(n);
        }
    }
    EXPECT_TRUE(missing.empty()) << "listed but not exported:" << describe(missing);
    EXPECT_TRUE(extra.empty()) << "exported but not listed:" << describe(extra);
}

}  // namespace
