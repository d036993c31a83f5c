// inbound.cpp - the inbound's files for a toss (toss.h): which are packets and bundles, the
// bundles unpacked into packets, and what is set aside.
#include <algorithm>
#include <cctype>
#include <system_error>

#include "pexhost/common/text.h"
#include "pexhost/ftn/toss_run.h"

namespace ftn::detail {

namespace {

namespace fs = std::filesystem;

constexpr const char *kSetAsideFolder = "bad";
constexpr const char *kUnpackFolder = "unpack";
constexpr const char *kWeekdays[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};

// ".mo0" to ".saz", and ".zip".
bool BundleName(const fs::path &file) {
    // Lower case first, so ".MO0" and ".mo0" count alike; the extension includes its dot.
    const std::string ext = common::AsciiLower(file.extension().string());
    if (ext == ".zip") return true;
    if (ext.size() != 4) return false;
    // Compares the two characters after the dot: ".tu3" matches "tu", and the last character may
    // be any letter or digit.
    const bool day = std::any_of(std::begin(kWeekdays), std::end(kWeekdays),
                                 [&](const char *d) { return ext.compare(1, 2, d) == 0; });
    return day && std::isalnum(static_cast<unsigned char>(ext[3]));
}

bool PacketName(const fs::path &file) {
    return common::AsciiLower(file.extension().string()) == ".pkt";
}

// The file's modification time, for the order of arrival.
fs::file_time_type Arrival(const fs::path &file) {
    std::error_code failure;
    const fs::file_time_type when = fs::last_write_time(file, failure);
    // A file whose time cannot be read sorts before all dated ones instead of stopping the toss.
    return failure ? fs::file_time_type::min() : when;
}

void OldestFirst(std::vector<fs::path> *files) {
    // Each time is read once, before sorting, so a file touched meanwhile cannot upset the
    // comparisons. Files of the same time fall in order of their paths, which keeps the result
    // repeatable.
    std::vector<std::pair<fs::file_time_type, fs::path>> dated;
    for (const fs::path &file : *files) dated.emplace_back(Arrival(file), file);
    std::sort(dated.begin(), dated.end());
    files->clear();
    for (auto &[when, file] : dated) files->push_back(std::move(file));
}

// A name in `dir` that is not taken: the name, else "name.1", "name.2", ...
fs::path FreeName(const fs::path &dir, const std::string &name) {
    std::error_code failure;
    // A second "a.pkt" becomes "a.pkt.1" and a third "a.pkt.2", so a file set aside earlier under
    // that name is not overwritten.
    fs::path candidate = dir / name;
    for (int n = 1; fs::exists(candidate, failure); ++n)
        candidate = dir / (name + "." + std::to_string(n));
    return candidate;
}

// Unpacks the bundle into the empty folder `into`; false with *error.
bool Unpack(const TossRun &run, const fs::path &bundle, const fs::path &into,
            std::vector<std::string> *names, std::string *error) {
    // The kind found by KindOfFile picks the way of unpacking. Zip goes to UnpackZip; another
    // known kind needs a command in the settings, and without one the bundle is refused with a
    // message naming the missing key.
    const archive::Kind kind = archive::KindOfFile(bundle);
    if (kind == archive::Kind::Zip)
        return archive::UnpackZip(bundle, into, kBundleLimits, names, error);
    if (kind == archive::Kind::Unknown) {
        *error = "it is no archive of a kind the board knows";
        return false;
    }
    const auto unpacker = run.settings.unpackers.find(kind);
    if (unpacker == run.settings.unpackers.end()) {
        *error = std::string("it is an ") + archive::KindName(kind) +
                 " archive and [ftn] names no unpack_" + archive::KindName(kind);
        return false;
    }
    // The link sits beside the members' folder, not in it, so it is not mixed with what is
    // unpacked, and it goes when the work folder is removed.
    const fs::path link = into.parent_path() / (std::string("bundle.") + archive::KindName(kind));
    return archive::UnpackWith(unpacker->second, bundle, link, into, kBundleLimits,
                               archive::kUnpackSeconds, names, error);
}

} // namespace

void InboundFiles(const Settings &settings, std::vector<fs::path> *packets,
                  std::vector<fs::path> *bundles) {
    std::error_code failure;
    // Only the top level is read, so files already in "bad" are not picked up again. If the folder
    // cannot be opened, both lists get nothing from it.
    for (const fs::directory_entry &entry : fs::directory_iterator(settings.inbound, failure)) {
        if (!entry.is_regular_file(failure)) continue;
        if (PacketName(entry.path())) packets->push_back(entry.path());
        else if (BundleName(entry.path())) bundles->push_back(entry.path());
    }
    // Each list is put in order of arrival by itself; the order between packets and bundles is not
    // kept.
    OldestFirst(packets);
    OldestFirst(bundles);
}

bool IsBundle(const fs::path &file) {
    // The name decides first, and a ".pkt" is ruled out whatever it holds. Only a file of some
    // other name has its archive kind looked up.
    if (BundleName(file)) return true;
    if (PacketName(file)) return false;
    return archive::KindOfFile(file) != archive::Kind::Unknown;
}

void SetAside(TossRun &run, const fs::path &file, const std::string &why) {
    const fs::path dir = run.settings.inbound / kSetAsideFolder;
    std::error_code failure;
    fs::create_directories(dir, failure);
    const fs::path to = FreeName(dir, file.filename().string());
    // The quick way, and enough when "bad" is on the same file system as the file.
    fs::rename(file, to, failure);
    if (failure) { // another file system: copy, then remove
        failure.clear();
        fs::copy_file(file, to, failure);
        // The original goes only after a complete copy, so a failed copy leaves it in the inbound.
        if (!failure) fs::remove(file, failure);
    }
    ++run.result.set_aside;
    if (failure) {
        // A file that could not be moved marks the whole run as failed, besides the line in the
        // log.
        run.result.failed = true;
        run.log.Line(file.filename().string() + ": " + why + "; it cannot be set aside (" +
                     failure.message() + "), it stays");
        return;
    }
    run.log.Line(file.filename().string() + ": " + why + "; set aside as " +
                 to.lexically_relative(run.settings.inbound).string());
}

bool UnpackBundle(TossRun &run, const fs::path &bundle, std::vector<fs::path> *packets) {
    const fs::path work = run.settings.work / kUnpackFolder;
    const fs::path into = work / "members";
    std::error_code failure;
    // Clears what a stopped run may have left, since Unpack needs an empty folder and old members
    // must not mix with new ones.
    fs::remove_all(work, failure);
    fs::create_directories(into, failure);
    if (failure) {
        run.result.failed = true;
        run.log.Line(work.string() + ": cannot be made: " + failure.message());
        return false;
    }
    std::vector<std::string> names;
    std::string error;
    if (!Unpack(run, bundle, into, &names, &error)) {
        // The work folder goes first, then the bundle is moved out of the inbound, so the next
        // toss does not try it again.
        fs::remove_all(work, failure);
        SetAside(run, bundle, "the bundle cannot be unpacked: " + error);
        return false;
    }
    // Named after the bundle and the member's place: unpacking the same bundle again, after a
    // toss stopped before it was removed, gives the same packets, never a second copy.
    const std::string stem = bundle.filename().string();
    // Collected apart from *packets, so the caller's list gains nothing unless the whole bundle
    // succeeds.
    std::vector<fs::path> placed;
    for (size_t i = 0; i < names.size(); ++i) {
        // The second member of "0001.mo0" becomes "0001.mo0-2.pkt". The ending makes InboundFiles
        // list it as a packet, even if this run stops before tossing it.
        const fs::path to = run.settings.inbound / (stem + "-" + std::to_string(i + 1) + ".pkt");
        // Rename replaces a packet of that name left by an earlier try. It does not cross file
        // systems, so the work folder and the inbound must share one.
        fs::rename(into / names[i], to, failure);
        if (failure) {
            run.result.failed = true;
            run.log.Line(bundle.filename().string() + ": its packet " + names[i] +
                         " cannot be placed in the inbound: " + failure.message());
            // The bundle stays in the inbound, and so do the packets placed so far; another try
            // gives them the same names.
            fs::remove_all(work, failure);
            return false;
        }
        placed.push_back(to);
    }
    fs::remove_all(work, failure);
    // Removed only once every packet is in the inbound, so a stop at any earlier point loses no
    // mail.
    fs::remove(bundle, failure);
    if (failure) {
        run.result.failed = true;
        run.log.Line(bundle.filename().string() + ": cannot be removed: " + failure.message());
        // The packets are not handed over while the bundle remains, as it would yield them again
        // once they were tossed and gone.
        return false;
    }
    run.log.Line(bundle.filename().string() + ": bundle of " + std::to_string(names.size()) +
                 (names.size() == 1 ? " packet" : " packets") + " unpacked");
    // Appended in the order of the archive's names, behind the packets already listed.
    packets->insert(packets->end(), placed.begin(), placed.end());
    return true;
}

} // namespace ftn::detail
