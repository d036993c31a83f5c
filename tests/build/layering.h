// layering.h - the layering check: the rules of layers.txt (which folder may include which)
// against every include of a source tree, and the CMakeLists.txt files against sources of
// other folders.
//
//   layering::Rules rules;
//   std::vector<std::string> faults;
//   layering::ParseRules(text, &rules, &faults);
//   layering::CheckTree(root, rules, &faults);   // "pexhost/msgbase/base.cpp:12: ..."
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace layering {

// Each folder's rule: the folders it names.
struct Rules {
    std::map<std::string, std::vector<std::string>> uses;
};

// Reads the rules; a line that is none, a folder given twice and rules that come round to their
// own folder go to *faults ("layers.txt:LINE: ...").
void ParseRules(const std::string &text, Rules *rules, std::vector<std::string> *faults);

// Whether a file of folder `from` may include a header of folder `to`; false with *why.
bool MayInclude(const Rules &rules, const std::string &from, const std::string &to,
                std::string *why);

// Every include of the tree's C and C++ files (build trees, .git and node_modules left out) and
// every source its CMakeLists.txt files compile, checked: one fault a line, "FILE:LINE: ...".
void CheckTree(const std::filesystem::path &root, const Rules &rules,
               std::vector<std::string> *faults);

}  // namespace layering
