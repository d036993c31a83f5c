// page_files.h - which file of the page's directory a request names, and how it is sent.
//
// The page's directory (the description's `web_page`, `pexhost init` fills it with the built
// page) is the sysop's to restyle. A request path names a file in it: "/" is index.html; each
// part of the path holds only letters, digits, '.', '-' and '_' and starts with none of '.',
// '-' (no hidden files, no "..", no parts that look like options), at most kMostPathParts
// parts and kMostPathBytes in all. Only regular files are sent, and only when the file resolves
// inside the page's directory (a symbolic link out of it is refused). The page's directory may
// be neither the system directory nor one that holds it: the board's own files (users.ini, the
// log, the bases) are never the web's. Every response carries the
// page's security headers (kSecurityHeaders): a strict content security policy (scripts,
// styles, fonts and connections of the board's own origin only, no inline script, no eval, no
// frames, no forms), no sniffing of types, no referrer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace web {

inline constexpr size_t kMostPathParts = 4;
inline constexpr size_t kMostPathBytes = 200;

// Header name and value pairs every response of the web door carries.
inline constexpr std::pair<std::string_view, std::string_view> kSecurityHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
     "font-src 'self'; img-src 'self'; connect-src 'self'; base-uri 'none'; "
     "form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Cross-Origin-Opener-Policy", "same-origin"},
};

// The file of `page_dir` the request path `target` (query and fragment already cut off) names;
// nullopt when it names none by the rules above.
std::optional<std::filesystem::path> PageFile(const std::filesystem::path &page_dir,
                                              std::string_view target);

// The file the request path names (PageFile) as it resolves on disk, its links followed; nullopt
// when there is none or it lies outside the page's directory.
std::optional<std::filesystem::path> ResolvedPageFile(const std::filesystem::path &page_dir,
                                                      std::string_view target);

// Whether `page_dir` may be the page's directory of the system at `root`; when not, *why says
// so in one line.
bool PageDirAllowed(const std::filesystem::path &page_dir, const std::filesystem::path &root,
                    std::string *why);

// The Content-Type of a page file by its extension.
std::string_view ContentType(const std::filesystem::path &file);

}  // namespace web
