// The demo's description file and user store: they load, and they make the demo what its
// README promises (areas that fit the list's area box, one netmail area, an area in every group,
// an area behind an access check, callers without passwords, a printer mapped to a file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "demo_files.h"
#include "pexhost/config/description.h"
#include "pexhost/config/users.h"

namespace demo {
namespace {

// The list's area box has room for names of this length with its label.
constexpr size_t kLongestAreaName = 30;

config::System LoadDemo() {
    config::LoadResult result = config::LoadSystem(DemoPath(""));
    for (const std::string &e : result.errors) ADD_FAILURE() << e;
    return result.system.value_or(config::System{});
}

TEST(DemoDescription, Loads) {
    config::LoadResult result = config::LoadSystem(DemoPath(""));
    EXPECT_TRUE(result.errors.empty());
    ASSERT_TRUE(result.system.has_value());
    EXPECT_FALSE(result.system->name.empty());
    EXPECT_FALSE(result.system->groups.empty());
}

TEST(DemoDescription, AreasShowWhatTheyShould) {
    const config::System system = LoadDemo();
    int netmail = 0, in_all_groups = 0, checked = 0;
    for (const config::Area &area : system.areas) {
        SCOPED_TRACE(area.name);
        EXPECT_LE(area.name.size(), kLongestAreaName);
        // Every base lies in the system's msgbase folder.
        EXPECT_EQ(area.jam_base.parent_path(), system.root / "msgbase");
        if (area.kind == config::AreaKind::Echomail) {
            EXPECT_FALSE(area.echo_tag.empty());
        }
        if (area.kind == config::AreaKind::Netmail) ++netmail;
        if (area.all_groups) ++in_all_groups;
        if (area.read_level > 0 || area.read_flags != 0) ++checked;
        EXPECT_TRUE(area.all_groups || !area.groups.empty()) << "an area in no group";
    }
    EXPECT_EQ(netmail, 1);
    EXPECT_GE(in_all_groups, 1);
    EXPECT_GE(checked, 1) << "no area needs a level or a flag to be read";
    // Every caller starts in area 1, so it must exist.
    ASSERT_FALSE(system.areas.empty());
    EXPECT_EQ(system.areas.front().number, 1);
}

TEST(DemoDescription, JamBasesAreDistinct) {
    const config::System system = LoadDemo();
    std::set<std::string> bases;
    for (const config::Area &area : system.areas)
        EXPECT_TRUE(bases.insert(area.jam_base.string()).second) << area.jam_base;
}

// PRINTER.INI's line 1 names a device, and the description sends that device to a file of the
// system (not to a command, which a newcomer's machine may not have).
TEST(DemoDescription, ThePrintGoesWhereTheDescriptionMapsIt) {
    const config::System system = LoadDemo();
    const std::optional<std::string> printer = ReadBytes(PellixFile("PRINTER.INI"));
    ASSERT_TRUE(printer.has_value());
    const std::vector<std::string> lines = SplitLines(*printer).lines;
    ASSERT_FALSE(lines.empty());
    const auto mapped = system.devices.find(lines[0]);
    ASSERT_NE(mapped, system.devices.end()) << lines[0] << " is not in [devices]";
    EXPECT_NE(mapped->second.front(), '|');
    EXPECT_EQ(std::filesystem::path(mapped->second).parent_path(),
              system.root.lexically_normal().parent_path());
}

// The demo's users.ini as `pexhost init` takes it over, into a scratch store (never into the
// source tree).
TEST(DemoUsers, StoreOpens) {
    config::System system = LoadDemo();
    system.root = std::filesystem::path(testing::TempDir()) /
                  ("demo_users_" + std::to_string(::getpid()));
    system.users_file = "users.db";
    std::filesystem::remove_all(system.root);
    std::filesystem::create_directories(system.root);
    std::filesystem::copy_file(DemoPath("users.ini"), system.root / "users.ini");
    std::string error;
    const std::optional<config::UserStore> store = config::UserStore::Open(system, &error);
    ASSERT_TRUE(store.has_value()) << error;
    ASSERT_TRUE(store->Find(system.sysop));
    size_t users = 0;
    ASSERT_TRUE(store->ForEach(
        [&](const config::User &user) {
            SCOPED_TRACE(user.name);
            EXPECT_TRUE(user.password_hash.empty());
            EXPECT_EQ(user.current_area, 1);
            EXPECT_EQ(user.current_group, 0);
            ++users;
        },
        &error))
        << error;
    EXPECT_GE(users, 5u) << "the sysop and at least four callers";
    std::filesystem::remove_all(system.root);
}

}  // namespace
}  // namespace demo
