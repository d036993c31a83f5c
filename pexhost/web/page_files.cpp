// page_files.cpp - request paths to page files, content types (see page_files.h).
#include "pexhost/web/page_files.h"

#include <cctype>

#include "pexhost/common/text.h"

namespace web {
namespace {

// Turns a request path into a file below the page's directory in two stages, and picks the type it
// is sent with. PageFile works on the text alone, appending one checked part after another;
// ResolvedPageFile then asks the disk where that path leads and compares the result with the
// resolved directory. PageDirAllowed uses the same containment test on the directory itself.
// Nothing here keeps state between calls.
bool PartCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// Refusing a leading '.' rules out "." and ".." too, so PageFile can append parts without
// normalizing them. The empty parts of "/a//b" and "/a/" are refused as well.
bool GoodPart(std::string_view part) {
    if (part.empty() || part.front() == '.' || part.front() == '-') return false;
    for (char c : part) {
        if (!PartCharacter(c)) return false;
    }
    return true;
}

struct Type {
    std::string_view extension;
    std::string_view content_type;
};

constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".json", "application/json"},
    {".ttf", "font/ttf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
};

}  // namespace

std::optional<std::filesystem::path> PageFile(const std::filesystem::path &page_dir,
                                              std::string_view target) {
    if (target == "/") target = "/index.html";
    if (!target.starts_with('/') || target.size() > kMostPathBytes) return std::nullopt;
    std::filesystem::path file = page_dir;
    std::string_view rest = target.substr(1);
    for (size_t parts = 1;; ++parts) {
        if (parts > kMostPathParts) return std::nullopt;
        const size_t slash = rest.find('/');
        // For "/css/site.css" the first slash is at 3, so the part is "css" and "site.css"
        // remains; then npos makes substr take the whole rest and the loop ends.
        const std::string_view part = rest.substr(0, slash);
        if (!GoodPart(part)) return std::nullopt;
        file /= std::string(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return file;
}

namespace {

// Whether `inner` is `outer` or lies inside it (both resolved, no "..").
bool Within(const std::filesystem::path &inner, const std::filesystem::path &outer) {
    // Compares whole path elements, not characters: "/srv/page2" is not inside "/srv/page", though
    // the text starts alike.
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        if (out->empty()) continue;  // the end of a path that ends in a separator
        if (in == inner.end() || *in != *out) return false;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> ResolvedPageFile(const std::filesystem::path &page_dir,
                                                      std::string_view target) {
    const std::optional<std::filesystem::path> named = PageFile(page_dir, target);
    if (!named) return std::nullopt;
    std::error_code failure;
    // Both sides are resolved, or a page directory itself reached through a link would not match
    // its own files. canonical fails on a missing file, which gives nullopt.
    const std::filesystem::path dir = std::filesystem::canonical(page_dir, failure);
    if (failure) return std::nullopt;
    const std::filesystem::path file = std::filesystem::canonical(*named, failure);
    // Within also accepts equal paths, so a link back to the directory itself needs its own test.
    if (failure || !Within(file, dir) || file == dir) return std::nullopt;
    return file;
}

bool PageDirAllowed(const std::filesystem::path &page_dir, const std::filesystem::path &root,
                    std::string *why) {
    std::error_code failure;
    const std::filesystem::path dir = std::filesystem::weakly_canonical(page_dir, failure);
    const std::filesystem::path system = std::filesystem::weakly_canonical(root, failure);
    if (failure || !Within(system, dir)) return true;
    *why = "the web page's directory " + page_dir.string() +
           (dir == system ? " is the system directory" : " holds the system directory") +
           ": the board's own files (users.ini, the log, the bases) would be served; give "
           "[serve] web_page a directory of its own";
    return false;
}

std::string_view ContentType(const std::filesystem::path &file) {
    // The table's keys are lower case with their dot, so "Logo.PNG" is looked up as ".png".
    const std::string extension = common::AsciiLower(file.extension().string());
    for (const Type &type : kTypes) {
        if (type.extension == extension) return type.content_type;
    }
    return "application/octet-stream";
}

}  // namespace web
