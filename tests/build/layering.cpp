// layering.cpp - the layering check (see layering.h).
//
// Data model: a rule maps a folder to the names it uses; the names a folder may include are the
// closure over those rules, a name standing for itself and every folder below it. A file's rule
// is that of the longest folder of the table its own folder lies in.
#include "tests/build/layering.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace layering {
namespace {

namespace fs = std::filesystem;

// `folder` is `name` or lies below it.
bool Within(const std::string &folder, const std::string &name) {
    return folder == name || (folder.size() > name.size() &&
                              folder.compare(0, name.size(), name) == 0 &&
                              folder[name.size()] == '/');
}

// The rule's folder for a folder: the longest one of the table that it lies in; empty if none.
std::string RuleOf(const Rules &rules, const std::string &folder) {
    std::string best;
    for (const auto &[name, uses] : rules.uses) {
        if (Within(folder, name) && name.size() > best.size()) best = name;
    }
    return best;
}

// Every name the rule of `folder` (a folder of the table) reaches.
std::set<std::string> Reach(const Rules &rules, const std::string &folder) {
    std::set<std::string> reached;
    std::vector<std::string> open;
    const auto take = [&](const std::vector<std::string> &names) {
        for (const std::string &name : names)
            if (reached.insert(name).second) open.push_back(name);
    };
    take(rules.uses.at(folder));
    while (!open.empty()) {
        const std::string name = open.back();
        open.pop_back();
        for (const auto &[ruled, uses] : rules.uses) {
            if (Within(ruled, name)) take(uses);  // a name stands for the folders below it too
        }
    }
    return reached;
}

std::string ReadAll(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A build tree (its CMakeCache.txt), .git or node_modules: not part of the sources.
bool LeftOut(const fs::path &dir) {
    const std::string name = dir.filename().string();
    std::error_code failure;
    return name == ".git" || name == "node_modules" || fs::exists(dir / "CMakeCache.txt", failure);
}

bool IsSource(const fs::path &file) {
    const std::string extension = file.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".c" || extension == ".inc";
}

void CheckIncludes(const Rules &rules, const std::string &name, const std::string &folder,
                   const std::string &text, std::vector<std::string> *faults) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string header = match[1];
        const std::string where = name + ":" + std::to_string(number) + ": ";
        if (header.find("..") != std::string::npos) {
            faults->push_back(where + "includes " + header + ": name it from the top of the tree");
            continue;
        }
        const size_t slash = header.rfind('/');
        const std::string to = slash == std::string::npos ? folder : header.substr(0, slash);
        std::string why;
        if (!MayInclude(rules, folder, to, &why)) {
            faults->push_back(where + "includes " + header + ": " + why);
        }
    }
}

// CMake sources named from the top of the tree, or up from the list's folder.
void CheckCMake(const std::string &name, const std::string &folder, const std::string &text,
                std::vector<std::string> *faults) {
    static const std::regex kSource(R"re((\$\{CMAKE_SOURCE_DIR\}/|\.\./)([^\s)"]+\.(cpp|c)))re");
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, kSource)) continue;
        faults->push_back(name + ":" + std::to_string(number) + ": " + folder +
                          " compiles a source of another folder (" + match[2].str() +
                          "): link its library");
    }
}

}  // namespace

void ParseRules(const std::string &text, Rules *rules, std::vector<std::string> *faults) {
    static const std::regex kRule(R"re(^([A-Za-z0-9_/.-]+):((\s+[A-Za-z0-9_/.-]+)*)\s*$)re");
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "layers.txt:" + std::to_string(number) + ": ";
        std::smatch match;
        if (!std::regex_match(line, match, kRule)) {
            faults->push_back(where + "not a rule 'FOLDER: FOLDER...': " + line);
            continue;
        }
        std::vector<std::string> uses;
        std::istringstream names(match[2].str());
        for (std::string use; names >> use;) uses.push_back(use);
        if (!rules->uses.emplace(match[1].str(), uses).second)
            faults->push_back(where + match[1].str() + " has a rule already");
    }
    for (const auto &[folder, uses] : rules->uses) {
        for (const std::string &name : Reach(*rules, folder)) {
            if (Within(folder, name)) {
                faults->push_back("layers.txt: the rules of " + folder + " come round to " + name +
                                  ": two folders may not include each other");
                break;
            }
        }
    }
}

bool MayInclude(const Rules &rules, const std::string &from, const std::string &to,
                std::string *why) {
    if (to == from) return true;
    const std::string rule = RuleOf(rules, from);
    if (rule.empty()) {
        *why = "no rule of layers.txt covers " + from;
        return false;
    }
    for (const std::string &name : Reach(rules, rule)) {
        if (Within(to, name)) return true;
    }
    *why = (from == rule ? from : from + " (under " + rule + ")") + " may not include " + to;
    return false;
}

void CheckTree(const fs::path &root, const Rules &rules, std::vector<std::string> *faults) {
    std::error_code failure;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, failure);
         it != fs::recursive_directory_iterator(); it.increment(failure)) {
        if (failure) break;
        if (it->is_directory() && LeftOut(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        const std::string name = fs::relative(file, root).generic_string();
        const std::string folder = fs::relative(file.parent_path(), root).generic_string();
        if (IsSource(file)) CheckIncludes(rules, name, folder, ReadAll(file), faults);
        if (file.filename() == "CMakeLists.txt") CheckCMake(name, folder, ReadAll(file), faults);
    }
}

}  // namespace layering
