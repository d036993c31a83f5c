// init_command.cpp - `pexhost init DIR`: a new system made from the demo system's source; with
// --empty, a board of the sysop's own (empty_system.h) made from the same source's plug-in
// files and screens.
//
// The source is share/pexhost/demo beside the installed program (where `cmake --install` puts
// it), else the source tree's demo/ folder (PEX_DEMO_SOURCE, set by the build); the plug-ins come
// from lib/pexhost/plugins beside the program, else the build's plug-in folder
// (PEX_PLUGIN_BUILD_DIR). What is installed comes first, so that an installed program never
// takes up a build tree that happens to be left on the machine. Steps: refuse a
// DIR that exists and is not empty; copy the demo's files (all but the message sources in
// messages/, the generators in tools/ and users.ini); load the new system.ini; create every
// area's JAM base and write the demo messages into it (demo_messages.h), in file order, so that
// a Reply-To index becomes the reply link; add the demo users to the user store (without
// passwords); install the shipped plug-ins (config/shipped_plugins.h) into its plug-in
// directory, each also under its aliases (PELLSRCH.PEX as __SEARCH.PEX; setting up node 1's
// view of the drives for it also writes MESSAGES.PB and MGROUPS.PB); copy the web page (share/pexhost/web beside the installed program, else the
// build's) into the system's web page directory, when one was built. When a step fails, what
// init made is removed again, so that a second try starts from an empty DIR.
//
// An empty system checks its description and asks the sysop's password before it makes
// anything, so that a bad option or a password typed wrong twice leaves no directory behind; then the same steps with its own description, no
// messages and the sysop alone in the user store.
//
// Demo messages written on this system (no From-Address, or the system's own) are marked LOCAL;
// in echomail and netmail areas they are marked SENT as well, so that a tosser connected to the
// new system does not send the samples out to the network.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "pexhost/command/command_line.h"
#include "pexhost/cli/commands.h"
#include "pexhost/cli/demo_messages.h"
#include "pexhost/cli/empty_system.h"
#include "pexhost/cli/file_copy.h"
#include "pexhost/call/node.h"
#include "pexhost/cli/password_input.h"
#include "pexhost/codepage/cp437.h"
#include "pexhost/config/atomic_file.h"
#include "pexhost/config/description.h"
#include "pexhost/config/shipped_plugins.h"
#include "pexhost/config/users.h"
#include "pexhost/config/users_import.h"
#include "pexhost/mail/posting.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr const char *kUsage =
    "usage: pexhost init [--system DIR] [DIR]\n"
    "       pexhost init [--system DIR] [DIR] --empty --sysop NAME [--name BBS]\n"
    "                    [--address Z:N/N[.P]] [--origin TEXT] [--password-stdin]\n"
    "\n"
    "Creates a new system in DIR (default: --system, $PEXHOST_SYSTEM, else the current\n"
    "directory), which must be empty or not exist: the demo system's configuration, screens\n"
    "and text files, its areas with their sample messages, its users (without passwords:\n"
    "set them with `pexhost user passwd`), the plug-ins and the web page.\n"
    "\n"
    "With --empty: a board of your own instead, with the plug-ins, their files and the\n"
    "screens (your board's name in their headers), one group (1 Main), a local area\n"
    "(1 General) and a netmail area (2 Netmail), no messages, and you as its only user.\n"
    "  --sysop NAME      your name: the sysop's (at most 35 characters)\n"
    "  --name BBS        the board's name (at most 53 characters; default: NAME's BBS)\n"
    "  --address Z:N/N   the board's FidoNet address (default 99:99/99, of no network;\n"
    "                    give the one your network gives you)\n"
    "  --origin TEXT     the origin line of echomail (default: the board's name)\n"
    "  --password-stdin  your password as one line of standard input; without it, it is\n"
    "                    asked twice without echo (empty: none, no login from a line)\n"
    "Then add areas, groups and callers with `pexhost areas`, `groups` and `user`.\n";

const std::vector<command::OptionSpec> kOptions = {
    {"--empty", false},  {"--sysop", true},  {"--name", true},
    {"--address", true}, {"--origin", true}, {kPasswordStdinOption, false},
};

constexpr const char *kNotCopied[] = {"messages", "tools", "users.ini"};

struct Made {
    int areas = 0;
    int messages = 0;
    int users = 0;
    std::vector<std::string> plugins;
    std::vector<std::string> missing_plugins;
    bool web_page = false;
};

fs::path ProgramDir() {
    std::error_code failure;
    const fs::path self = fs::read_symlink("/proc/self/exe", failure);
    return failure ? fs::path() : self.parent_path();
}

// The first folder of the candidates that exists (and holds `probe` when given).
fs::path FirstFolder(const std::vector<fs::path> &candidates, const char *probe) {
    std::error_code failure;
    for (const fs::path &candidate : candidates) {
        if (candidate.empty() || !fs::is_directory(candidate, failure)) continue;
        if (probe == nullptr || fs::exists(candidate / probe, failure)) return candidate;
    }
    return {};
}

bool CopyDemoFiles(const fs::path &demo, const fs::path &dir, std::string *error) {
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(demo, failure)) {
        const std::string name = entry.path().filename().string();
        bool skip = false;
        for (const char *excluded : kNotCopied) skip = skip || name == excluded;
        if (skip) continue;
        if (entry.is_directory()) {
            if (!CopyTree(entry.path(), dir / name, error)) return false;
        } else if (!CopyFile(entry.path(), dir / name, kCopiedFileMode, error)) {
            *error = "cannot copy " + entry.path().string() + ": " + *error;
            return false;
        }
    }
    if (failure) *error = "cannot read " + demo.string() + ": " + failure.message();
    return !failure;
}

bool ReadFile(const fs::path &path, std::string *bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

uint32_t KindBits(config::AreaKind kind) {
    switch (kind) {
        case config::AreaKind::Echomail: return jam::kTypeEcho;
        case config::AreaKind::Netmail: return jam::kTypeNet;
        case config::AreaKind::Local: break;
    }
    return jam::kTypeLocal;
}

msgbase::NewMessage SampleMessage(const config::System &system, const config::Area &area,
                                  const DemoMessage &sample,
                                  const std::vector<uint32_t> &numbers) {
    msgbase::NewMessage message;
    message.from = sample.from;
    message.to = sample.to;
    message.subject = sample.subject;
    message.date_written = sample.date_written;
    msgbase::Address own;
    msgbase::ParseWrittenAddress(system.address, &own);
    message.orig = sample.from_address.value_or(own);
    if (sample.to_address) message.dest = *sample.to_address;
    message.attributes = KindBits(area.kind) | sample.flags;
    if (sample.is_private) message.attributes |= jam::kPrivate;
    if (message.orig == own) {
        message.attributes |= jam::kLocal;
        if (area.kind != config::AreaKind::Local) message.attributes |= jam::kSent;
    }
    if (sample.reply_to > 0) message.reply_to = numbers[static_cast<size_t>(sample.reply_to - 1)];
    message.pid = mail::kProgramId;
    message.text = sample.text;
    return message;
}

bool PostSamples(const config::System &system, const fs::path &sources, Made *made,
                 std::string *error) {
    std::error_code failure;
    std::map<int, fs::path> files;  // by area, so that the output is in area order
    for (const fs::directory_entry &entry : fs::directory_iterator(sources, failure)) {
        int area = 0;
        if (!entry.is_regular_file() || !DemoFileArea(entry.path().filename().string(), &area)) {
            continue;
        }
        if (!files.emplace(area, entry.path()).second) {
            *error = entry.path().string() + ": a second file for area " + std::to_string(area);
            return false;
        }
    }
    for (const auto &[number, path] : files) {
        const config::Area *area = config::FindArea(system, number);
        if (area == nullptr) {
            *error = path.string() + ": the system has no area " + std::to_string(number);
            return false;
        }
        std::string text;
        std::vector<DemoMessage> samples;
        if (!ReadFile(path, &text)) {
            *error = "cannot read " + path.string();
            return false;
        }
        if (!ParseDemoMessages(text, path.filename().string(), &samples, error)) return false;
        std::vector<uint32_t> numbers;
        for (const DemoMessage &sample : samples) {
            uint32_t posted = 0;
            if (!mail::AppendToArea(system, *area, SampleMessage(system, *area, sample, numbers),
                                    &posted, error)) {
                return false;
            }
            numbers.push_back(posted);
            ++made->messages;
        }
    }
    return true;
}

// The demo's users, from its users.ini, into the new system's users.db in one transaction.
bool AddUsers(const config::System &system, const fs::path &demo, Made *made,
              std::string *error) {
    std::optional<config::UserStore> into = config::UserStore::Open(system, error);
    if (!into) return false;
    config::UserDb &db = into->database();
    const fs::path source = demo / "users.ini";
    return db.Write(
        [&](std::string *why) {
            if (!config::ImportUsersIni(db, source, &made->users, why)) return false;
            if (made->users >= 0) return true;
            *why = source.string() + " is missing";
            return false;
        },
        error);
}

bool InstallPlugins(const config::System &system, const fs::path &built, Made *made,
                    std::string *error) {
    dosfs::DriveMap drives;
    if (!call::SetUpNode(system, 1, &drives, error)) return false;
    const auto target = dosfs::Resolve(drives, system.plugin_dir, dosfs::Need::Existing);
    if (!target || target->drive == 0) {
        *error = "the plug-in directory " + system.plugin_dir + " is not there";
        return false;
    }
    std::error_code failure;
    for (const config::ShippedPlugin &plugin : config::ShippedPlugins()) {
        if (built.empty() || !fs::is_regular_file(built / plugin.file, failure)) {
            made->missing_plugins.push_back(plugin.file);
            continue;
        }
        std::vector<std::string> names = {plugin.file};
        names.insert(names.end(), plugin.aliases.begin(), plugin.aliases.end());
        for (const std::string &name : names) {
            if (!CopyFile(built / plugin.file, target->host_path / name, kProgramMode, error)) {
                *error = "cannot install " + name + ": " + *error;
                return false;
            }
            made->plugins.push_back(name);
        }
    }
    return true;
}

// Copies the built web page into the system's page directory; nothing when none was built.
bool InstallWebPage(const config::System &system, const fs::path &built, Made *made,
                    std::string *error) {
    if (built.empty()) return true;
    std::error_code failure;
    fs::create_directories(system.serve.web_page.parent_path(), failure);
    std::string why;
    if (failure || !CopyTree(built, system.serve.web_page, &why)) {
        *error = "cannot copy the web page into " + system.serve.web_page.string() + ": " +
                 (failure ? failure.message() : why);
        return false;
    }
    made->web_page = true;
    return true;
}

bool Build(const fs::path &dir, const fs::path &demo, const fs::path &plugins,
           const fs::path &web_page, Made *made, std::string *error) {
    if (!CopyDemoFiles(demo, dir, error)) return false;
    const std::optional<config::System> system = command::LoadSystemFor("init", dir);
    if (!system) {
        *error = "the demo's system.ini does not load";
        return false;
    }
    for (const config::Area &area : system->areas) {
        if (!mail::CreateAreaBase(area, error)) return false;
        ++made->areas;
    }
    return PostSamples(*system, demo / "messages", made, error) &&
           AddUsers(*system, demo, made, error) && InstallPlugins(*system, plugins, made, error) &&
           InstallWebPage(*system, web_page, made, error);
}

// The options of an empty system as system.ini holds them; false with *error.
bool TakeBoard(const command::CommandLine &line, Board *board, std::string *error) {
    for (const char *option : {"--sysop", "--name", "--address", "--origin"}) {
        if (command::HoldsControlByte(line.Value(option))) {
            *error = std::string(option) + " must not hold control characters";
            return false;
        }
    }
    board->sysop = codepage::Utf8ToCp437(line.Value("--sysop"));
    if (board->sysop.empty()) {
        *error = "--empty needs --sysop NAME: your name";
        return false;
    }
    board->name = codepage::Utf8ToCp437(
        line.Has("--name") ? line.Value("--name") : DefaultBoardName(line.Value("--sysop")));
    board->address = line.Has("--address") ? line.Value("--address") : kEmptyBoardAddress;
    board->origin = codepage::Utf8ToCp437(line.Value("--origin"));
    return true;
}

// The empty system's description and the system it loads as; false with *error (the loader's
// messages) when the options make none that loads.
bool EmptyDescription(const fs::path &dir, const Board &board, std::string *description,
                      config::System *system, std::string *error) {
    *description = EmptySystemIni(board);
    config::LoadResult loaded = config::ParseSystem(fs::absolute(dir), *description);
    if (!loaded.system) {
        *error = "the options do not make a system.ini that loads:";
        for (const std::string &message : loaded.errors) *error += "\n" + message;
        return false;
    }
    *system = std::move(*loaded.system);
    return true;
}

// A board of the sysop's own in dir (empty_system.h), from its description.
bool BuildEmpty(const fs::path &dir, const fs::path &demo, const fs::path &plugins,
                const fs::path &web_page, const Board &board, const std::string &description,
                const config::System &system, const std::string &password, Made *made,
                std::string *error) {
    const fs::path file = dir / config::kDescriptionFile;
    fs::path temp = file;
    temp += ".tmp";
    if (!config::ReplaceFile(file, temp, description, config::kNewFileMode, error) ||
        !CopyBoardFiles(demo, dir, board.name, error)) {
        return false;
    }
    for (const config::Area &area : system.areas) {
        if (!mail::CreateAreaBase(area, error)) return false;
        ++made->areas;
    }
    std::optional<config::UserStore> store = config::UserStore::Open(system, error);
    if (!store || !store->Add(EmptySystemSysop(board), password, error)) return false;
    made->users = 1;
    return InstallPlugins(system, plugins, made, error) &&
           InstallWebPage(system, web_page, made, error);
}

// Removes what init made in dir (which was empty or missing before), and dir when init made it.
void Undo(const fs::path &dir, bool made_dir) {
    std::error_code failure;
    if (made_dir) {
        fs::remove_all(dir, failure);
        return;
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(dir, failure)) {
        fs::remove_all(entry.path(), failure);
    }
}

}  // namespace

int InitCommand(const std::vector<std::string> &words) {
    command::CommandLine line;
    std::string error;
    if (!command::ParseCommandLine(words, kOptions, &line, &error))
        return command::UsageError("init", error, kUsage);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return command::kExitDone;
    }
    if (line.operands.size() > 1) return command::UsageError("init", "give one DIR", kUsage);
    const bool empty = line.Has("--empty");
    for (const char *option :
         {"--sysop", "--name", "--address", "--origin", kPasswordStdinOption}) {
        if (!empty && line.Has(option)) {
            return command::UsageError("init", std::string(option) + " goes with --empty", kUsage);
        }
    }
    Board board;
    if (empty && !TakeBoard(line, &board, &error))
        return command::UsageError("init", error, kUsage);
    const fs::path dir = line.operands.empty() ? line.system : fs::path(line.operands[0]);
    std::error_code failure;
    const bool existed = fs::exists(dir, failure);
    if (existed && (!fs::is_directory(dir, failure) || !fs::is_empty(dir, failure))) {
        command::Complain("init", dir.string() + " exists and is not an empty directory");
        return command::kExitFailed;
    }
    const fs::path program = ProgramDir();
    const fs::path prefix = program.empty() ? fs::path() : program.parent_path();
    const fs::path demo = FirstFolder(
        {prefix.empty() ? fs::path() : prefix / PEX_INSTALL_DEMO_DIR, PEX_DEMO_SOURCE},
        "system.ini");
    const fs::path plugins = FirstFolder(
        {prefix.empty() ? fs::path() : prefix / PEX_INSTALL_PLUGIN_DIR, PEX_PLUGIN_BUILD_DIR},
        nullptr);
    const fs::path web_page = FirstFolder(
        {prefix.empty() ? fs::path() : prefix / PEX_INSTALL_WEB_DIR, PEX_WEB_PAGE_BUILD_DIR},
        "index.html");
    if (demo.empty()) {
        command::Complain("init", "the demo system's source (demo/) is not found");
        return command::kExitFailed;
    }
    std::string description;
    config::System system;
    if (empty && !EmptyDescription(dir, board, &description, &system, &error)) {
        command::Complain("init", error);
        return command::kExitFailed;
    }
    std::string password;
    if (empty && !AskPassword(line, &password, &error)) {
        command::Complain("init", error);
        return command::kExitFailed;
    }
    fs::create_directories(dir, failure);
    if (failure) {
        Wipe(&password);
        command::Complain("init", "cannot create " + dir.string() + ": " + failure.message());
        return command::kExitFailed;
    }
    Made made;
    const bool built = empty ? BuildEmpty(fs::absolute(dir), demo, plugins, web_page, board,
                                          description, system, password, &made, &error)
                             : Build(fs::absolute(dir), demo, plugins, web_page, &made, &error);
    const bool has_password = !password.empty();
    Wipe(&password);
    if (!built) {
        Undo(dir, !existed);
        command::Complain("init", error);
        return command::kExitFailed;
    }
    std::printf("a new system in %s: %d areas, %d messages, %d %s\n", dir.string().c_str(),
                made.areas, made.messages, made.users, made.users == 1 ? "user" : "users");
    std::string installed;
    for (const std::string &name : made.plugins) installed += " " + name;
    std::printf("plug-ins installed:%s\n", installed.empty() ? " none" : installed.c_str());
    for (const std::string &name : made.missing_plugins) {
        std::printf("not installed (not built): %s\n", name.c_str());
    }
    std::printf(made.web_page ? "the web page is in %s/web\n"
                              : "no web page installed (not built) in %s/web\n",
                dir.string().c_str());
    if (!empty) {
        std::printf("the users have no passwords yet: pexhost user passwd --system %s NAME\n",
                    dir.string().c_str());
    } else if (!has_password) {
        std::printf("the sysop has no password yet: pexhost user passwd --system %s \"%s\"\n",
                    dir.string().c_str(), line.Value("--sysop").c_str());
    }
    return command::kExitDone;
}

}  // namespace cli
