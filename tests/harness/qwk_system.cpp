// qwk_system.cpp - the offline mail tests' board (qwk_system.h).
#include "tests/harness/qwk_system.h"

#include <gtest/gtest.h>

#include "pexhost/call/caller.h"
#include "pexhost/config/description.h"
#include "tests/harness/msgbase_fixture.h"

namespace qwk_test {

// Sets up a board with fixed areas and callers and drives pexhost's qwk commands against it. Post
// puts messages straight into a base, Export and Import run the commands, and Messages, Text and
// User read back what is stored, so a test can compare both sides. Download and ReplyPacket wrap
// the packet reader and writer, sharing the files_ counter so that their file names under the root
// do not repeat. Helpers that check their work record a test failure and still return a value, so
// a test may run on with an empty or partial result.
QwkSystem::QwkSystem(const std::string &qwk) {
    mail_.AddArea(1, "General", "kind = local\n");
    mail_.AddArea(2, "Netmail", "kind = netmail\n");
    mail_.AddArea(3, "Echo", "kind = echomail\ntag = TEST.ECHO\n");
    mail_.AddArea(4, "Notices", "kind = local\nwrite_level = 100\n");
    mail_.AddArea(5, "Staff", "kind = local\nread_level = 100\nwrite_level = 100\n");
    mail_.AddSection(std::string("[qwk]\nbbs_id = ") + kBoardId + "\n" + qwk);
    mail_.AddCaller(kAnn, 20, "Annie");
    mail_.AddCaller(kBob, 20);
    mail_.AddCaller(kCarol, 20);
}

uint32_t QwkSystem::Post(int area, const std::string &from, const std::string &to,
                         const std::string &subject, const std::vector<std::string> &lines,
                         bool is_private, uint32_t reply_to) {
    msgbase::NewMessage message;
    message.from = from;
    message.to = to;
    message.subject = subject;
    // One fixed time for all posts lets a test know beforehand which date a message carries.
    message.date_written = kWritten;
    message.attributes = jam::kLocal | (is_private ? uint32_t{jam::kPrivate} : 0u);
    message.orig = {2, 280, 7, 0};
    message.reply_to = reply_to;
    // Each line, the last too, ends in a carriage return, so the default text is stored as
    // "Hello." and a CR.
    for (const std::string &line : lines) message.text += line + "\r";
    return mail_.Post(area, message);
}

harness::CommandResult QwkSystem::Export(const std::string &user, const std::string &file,
                                         const std::string &areas) {
    std::vector<std::string> words = {"qwk", "export", "--system", root().string(), "--user",
                                      user};
    // Without areas the option is left out altogether instead of being passed with an empty value.
    if (!areas.empty()) {
        words.push_back("--areas");
        words.push_back(areas);
    }
    words.push_back(file);
    return harness::RunPexhost(words);
}

harness::CommandResult QwkSystem::Import(const std::string &user, const std::string &file) {
    return harness::RunPexhost(
        {"qwk", "import", "--system", root().string(), "--user", user, file});
}

Packet QwkSystem::Download(const std::string &user, const std::string &areas) {
    const std::string file = Path("packet-" + std::to_string(++files_) + ".qwk").string();
    const harness::CommandResult exported = Export(user, file, areas);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // the read below is tried even after a failed export.
    EXPECT_EQ(exported.exit_code, 0) << exported.output;
    Packet packet;
    std::string error;
    EXPECT_TRUE(ReadPacket(file, &packet, &error)) << error;
    return packet;
}

std::string QwkSystem::ReplyPacket(const std::vector<Reply> &replies,
                                   std::vector<std::pair<std::string, std::string>> more,
                                   const std::string &bbs_id) {
    const std::filesystem::path file = Path("replies-" + std::to_string(++files_) + ".rep");
    // The reply file goes in ahead of the extra members, so it is the first name handed to zip.
    // The list was taken by value, so the caller's stays as it was.
    more.insert(more.begin(), {bbs_id + ".MSG", ReplyFile(bbs_id, replies)});
    EXPECT_TRUE(Zip(file, more));
    return file.string();
}

std::vector<msgbase::Message> QwkSystem::Messages(int area) {
    return msgbase_test::AllMessages(mail_.BasePath(area));
}

std::string QwkSystem::Text(int area, uint32_t number) {
    msgbase::Base base;
    msgbase::Message m;
    std::string raw;
    // The order matters: reading needs the opened base, and the text needs the message just read.
    // The first step to fail stops the rest.
    if (msgbase::Open(mail_.BasePath(area), msgbase::Mode::Read, &base) != msgbase::Status::Ok ||
        msgbase::Read(base, number, &m) != msgbase::Status::Ok ||
        msgbase::ReadText(base, m, &raw) != msgbase::Status::Ok) {
        ADD_FAILURE() << "no message " << number << " in area " << area;
        return "";
    }
    std::string text;
    for (const std::string &line : msgbase::DisplayLines(raw, m.charset)) text += line + "\n";
    return text;
}

config::System QwkSystem::System() {
    // Loaded anew on each call, so changes made to the system's files in between are seen.
    const config::LoadResult loaded = config::LoadSystem(root());
    EXPECT_TRUE(loaded.system) << (loaded.errors.empty() ? "" : loaded.errors.front());
    return loaded.system.value_or(config::System{});
}

PexUserRecord QwkSystem::User(const std::string &name) {
    PexUserRecord user{};
    std::string error;
    EXPECT_TRUE(call::FillUserRecord(System(), name, &user, &error)) << error;
    return user;
}

}  // namespace qwk_test
