// page_files.cpp - request paths to page files, content types (see page_files.h).
#include "pexhost/web/page_files.h"

#include <cctype>

#include "pexhost/common/text.h"

namespace web {
namespace {

bool PartCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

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
        const std::string_view part = rest.substr(0, slash);
        if (!GoodPart(part)) return std::nullopt;
        file /= std::string(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return file;
}

std::string_view ContentType(const std::filesystem::path &file) {
    const std::string extension = common::AsciiLower(file.extension().string());
    for (const Type &type : kTypes) {
        if (type.extension == extension) return type.content_type;
    }
    return "application/octet-stream";
}

}  // namespace web
