// layering_test.cpp - the layering check on this tree (layers.txt), and on small trees of its
// own that break the rules in each way the check must catch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/build/layering.h"

namespace {

namespace fs = std::filesystem;

// An unreadable file gives an empty string, not an error. For layers.txt that means no rules at
// all, so every quoted include of another folder is then reported as covered by no rule.
std::string ReadAll(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Joined(const std::vector<std::string> &faults) {
    std::string text;
    for (const std::string &fault : faults) text += fault + "\n";
    return text;
}

TEST(Layering, ThisTreeKeepsItsLayers) {
    layering::Rules rules;
    std::vector<std::string> faults;
    layering::ParseRules(ReadAll(fs::path(PEX_SOURCE_DIR) / "layers.txt"), &rules, &faults);
    // Stops here on a faulty rule set, since CheckTree appends to the same list and its results
    // would rest on those rules.
    ASSERT_TRUE(faults.empty()) << Joined(faults);
    layering::CheckTree(PEX_SOURCE_DIR, rules, &faults);
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// A tree of a few files under a scratch folder, removed at the end.
class Tree {
public:
    Tree() {
        // mkdtemp overwrites the six X's in place, so it needs a writable string of our own.
        std::string pattern = (fs::temp_directory_path() / "layering-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Tree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code failure;
        fs::remove_all(root_, failure);
    }
    void Write(const std::string &name, const std::string &text) {
        // An ofstream creates no folders, so they must exist first. The temporary stream closes at
        // the end of its statement, which puts the text on disk before Check reads it.
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name, std::ios::binary) << text;
    }
    // Faults of the rules come before faults of the tree in the result. Each call walks the folder
    // afresh, so files may be added between calls.
    std::vector<std::string> Check(const std::string &rules_text) {
        layering::Rules rules;
        std::vector<std::string> faults;
        layering::ParseRules(rules_text, &rules, &faults);
        layering::CheckTree(root_, rules, &faults);
        return faults;
    }
    const fs::path &root() const { return root_; }

private:
    fs::path root_;
};

// Rules carry through: high names only mid but reaches low as well, and tests reaches all three.
// No rule names side, so only side itself may include its headers.
constexpr const char *kRules =
    "# a small tree\n"
    "low:\n"
    "mid: low\n"
    "high: mid\n"
    "side:\n"
    "tests: high\n";

TEST(Layering, APlantedUpwardIncludeFailsWithItsFileAndLine) {
    Tree tree;
    tree.Write("low/a.h", "#pragma once\n");
    tree.Write("mid/b.h", "#pragma once\n#include \"low/a.h\"\n");
    tree.Write("high/c.cpp", "#include \"mid/b.h\"\n#include \"low/a.h\"\n#include <vector>\n");
    // high/c.h is never written: the check reads include lines and does not look for the header.
    // "t.h" has no slash and counts as the file's own folder.
    tree.Write("tests/t.cpp", "#include \"high/c.h\"\n#include \"t.h\"\n");
    EXPECT_TRUE(tree.Check(kRules).empty()) << Joined(tree.Check(kRules));

    tree.Write("low/a.cpp", "// low\n#include \"low/a.h\"\n\n#include \"high/c.h\"\n");
    EXPECT_EQ(tree.Check(kRules),
              std::vector<std::string>{
                  "low/a.cpp:4: includes high/c.h: low may not include high"});
}

TEST(Layering, EachWayOfBreakingTheRulesIsNamed) {
    const struct {
        const char *what;
        const char *rules;
        const char *file, *text;
        const char *fault;
    } rows[] = {
        {"a folder beside it", kRules, "mid/x.cpp", "#include \"side/s.h\"\n",
         "mid/x.cpp:1: includes side/s.h: mid may not include side"},
        {"a subfolder takes its folder's rule", kRules, "mid/deep/x.cpp",
         "#include \"high/c.h\"\n",
         "mid/deep/x.cpp:1: includes high/c.h: mid/deep (under mid) may not include high"},
        {"a folder no rule covers", kRules, "other/x.cpp", "#include \"low/a.h\"\n",
         "other/x.cpp:1: includes low/a.h: no rule of layers.txt covers other"},
        {"a path up the tree", kRules, "high/x.cpp", "#include \"../low/a.h\"\n",
         "high/x.cpp:1: includes ../low/a.h: name it from the top of the tree"},
        {"another folder's source compiled", kRules, "tests/CMakeLists.txt",
         "add_executable(t t.cpp ${CMAKE_SOURCE_DIR}/high/c.cpp)\n",
         "tests/CMakeLists.txt:1: tests compiles a source of another folder (high/c.cpp): link "
         "its library"},
        {"two folders including each other", "low: high\nhigh: low\n", "low/a.h", "",
         "layers.txt: the rules of high come round to high: two folders may not include each "
         "other"},
        {"a line that is no rule", "low high\n", "low/a.h", "",
         "layers.txt:1: not a rule 'FOLDER: FOLDER...': low high"},
    };
    for (const auto &row : rows) {
        Tree tree;
        tree.Write(row.file, row.text);
        const std::vector<std::string> faults = tree.Check(row.rules);
        // front() on an empty vector is undefined, so a row without faults must end the test here.
        ASSERT_FALSE(faults.empty()) << row.what;
        // Only the first fault is compared, as a row may give more: the mutual rules are reported
        // for high, then again for low, in the map's sorted order.
        EXPECT_EQ(faults.front(), row.fault) << row.what;
    }
}

}  // namespace
