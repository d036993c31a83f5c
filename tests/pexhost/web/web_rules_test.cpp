// web_rules_test.cpp - whose pages may open the WebSocket, which request paths name a page file,
// which files resolve inside the page, and which directories may be the page's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pexhost/web/origin.h"
#include "pexhost/web/page_files.h"

namespace web {
namespace {

namespace fs = std::filesystem;

TEST(Origin, TheBoardsOwnAddressAndListedOnesOnly) {
    const std::vector<std::string> own = OwnOrigins("127.0.0.1", 8080);
    const std::vector<std::string> listed = {"https://bbs.example.org",
                                             "http://Board.Example.org:8080/"};
    struct Row {
        const char *origin;
        bool allowed;
    };
    const Row rows[] = {
        {"http://127.0.0.1:8080", true},
        {"HTTP://127.0.0.1:8080/", true},        // letter case and a final slash
        {"http://localhost:8080", true},         // a loopback connection's own name
        {"https://bbs.example.org", true},
        {"https://bbs.example.org:443", true},   // the default port
        {"http://board.example.org:8080", true},
        {"http://127.0.0.1:8081", false},        // another port is another site
        {"https://127.0.0.1:8080", false},       // another scheme too
        {"http://bbs.example.org", false},
        {"http://evil.example", false},
        {"http://127.0.0.1:8080.evil.example", false},
        {"http://127.0.0.1:8080@evil.example", false},
        {"null", false},                         // a sandboxed or file page
        {"", false},                             // no Origin at all
        {"127.0.0.1:8080", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(OriginAllowed(row.origin, own, listed), row.allowed) << row.origin;
    }
}

TEST(Origin, OwnOriginsOfAnAddressThatIsNoLoopback) {
    EXPECT_EQ(OwnOrigins("192.0.2.7", 80), std::vector<std::string>{"http://192.0.2.7"});
    EXPECT_EQ(OwnOrigins("::1", 8080),
              (std::vector<std::string>{"http://[::1]:8080", "http://localhost:8080"}));
    EXPECT_FALSE(OriginAllowed("http://localhost", OwnOrigins("192.0.2.7", 80), {}));
}

TEST(Origin, OnlyPlainHostsAreShown) {
    EXPECT_TRUE(PlainHost("bbs.example.org:8080"));
    EXPECT_TRUE(PlainHost("[::1]:8080"));
    EXPECT_FALSE(PlainHost(""));
    EXPECT_FALSE(PlainHost("host\x1b[2J"));
    EXPECT_FALSE(PlainHost("host/path"));
    EXPECT_FALSE(PlainHost(std::string(256, 'a')));
}

TEST(PageFiles, RequestPathsNameFilesInsideThePageOnly) {
    const std::filesystem::path dir = "/srv/bbs/web";
    struct Row {
        const char *target;
        const char *file;  // nullptr: none
    };
    const Row rows[] = {
        {"/", "/srv/bbs/web/index.html"},
        {"/page.js", "/srv/bbs/web/page.js"},
        {"/art/logo.png", "/srv/bbs/web/art/logo.png"},
        {"/a/b/c/d.txt", "/srv/bbs/web/a/b/c/d.txt"},
        {"/a/b/c/d/e.txt", nullptr},  // too deep
        {"/../system.ini", nullptr},
        {"/art/../../users.ini", nullptr},
        {"/.hidden", nullptr},
        {"/-rf", nullptr},
        {"//etc/passwd", nullptr},
        {"/page.js/", nullptr},
        {"/a%2e%2e/x", nullptr},
        {"/a\\b", nullptr},
        {"page.js", nullptr},
        {"", nullptr},
    };
    for (const Row &row : rows) {
        const std::optional<std::filesystem::path> file = PageFile(dir, row.target);
        if (row.file == nullptr) {
            EXPECT_FALSE(file) << row.target;
        } else {
            ASSERT_TRUE(file) << row.target;
            EXPECT_EQ(*file, row.file);
        }
    }
    EXPECT_FALSE(PageFile(dir, "/" + std::string(kMostPathBytes, 'a')));
}

// A scratch system: sys/ with its own files and web/, a file beside it, links of every kind.
class PageDir : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::path(testing::TempDir()) / ("pagedir-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(root() / "web" / "art");
        fs::create_directories(base_ / "elsewhere");
        for (const fs::path &file : {root() / "users.ini", root() / "web" / "index.html",
                                    root() / "web" / "art" / "logo.png", base_ / "outside.txt"}) {
            std::ofstream(file) << "x";
        }
        fs::create_symlink("../users.ini", root() / "web" / "users.txt");
        fs::create_symlink(base_ / "outside.txt", root() / "web" / "out.txt");
        fs::create_symlink("art/logo.png", root() / "web" / "logo.png");
        fs::create_symlink(root(), root() / "web" / "sys");
        fs::create_symlink(root(), base_ / "link-to-sys");
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path root() const { return base_ / "sys"; }

    fs::path base_;
};

TEST_F(PageDir, FilesAreServedOnlyWhenTheyResolveInsideThePage) {
    const fs::path web = root() / "web";
    const struct {
        const char *target;
        bool served;
    } rows[] = {
        {"/", true},
        {"/art/logo.png", true},
        {"/logo.png", true},           // a link inside the page
        {"/users.txt", false},         // a link to the system's own file
        {"/out.txt", false},           // a link out of the system
        {"/sys/users.ini", false},     // a link to the system directory
        {"/missing.html", false},
    };
    for (const auto &row : rows) {
        const std::optional<fs::path> file = ResolvedPageFile(web, row.target);
        EXPECT_EQ(file.has_value(), row.served) << row.target;
        if (file) {
            EXPECT_EQ(file->string().rfind(fs::canonical(web).string() + "/", 0), 0u);
        }
    }
}

TEST_F(PageDir, ThePageIsNeitherTheSystemDirectoryNorOneThatHoldsIt) {
    const struct {
        fs::path page;
        bool allowed;
    } rows[] = {
        {root() / "web", true},
        {base_ / "elsewhere", true},
        {root(), false},
        {root() / ".", false},
        {root() / "web" / "..", false},
        {base_, false},
        {"/", false},
        {base_ / "link-to-sys", false},
        {root() / "web" / "sys", false},
    };
    for (const auto &row : rows) {
        std::string why;
        EXPECT_EQ(PageDirAllowed(row.page, root(), &why), row.allowed) << row.page;
        if (!row.allowed) {
            EXPECT_NE(why.find("users.ini, the log, the bases"), std::string::npos) << why;
        }
    }
}

TEST(PageFiles, ContentTypes) {
    EXPECT_EQ(ContentType("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(ContentType("PAGE.JS"), "text/javascript; charset=utf-8");
    EXPECT_EQ(ContentType("Px_IBM_VGA8.ttf"), "font/ttf");
    EXPECT_EQ(ContentType("README"), "application/octet-stream");
}

}  // namespace
}  // namespace web
