// multimail_test.cpp - a real offline reader on the demo system: the sysop's console lister
// takes "@" and downloads a packet of a caller's new mail; Debian's multimail, driven on a
// pseudo terminal, opens it (its areas and subjects shown), answers two messages and packs the
// reply packet; the lister's "@" uploads it; both replies stand in their area, threaded under
// the messages they answer; the same packet again posts nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "pexhost/config/description.h"
#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/child.h"
#include "tests/harness/harness.h"
#include "tests/harness/msgbase_fixture.h"

namespace qwk_test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kMultimail = "/usr/bin/mm";
constexpr const char *kCaller = "Rupert Blakemore";
constexpr const char *kDown = "\x1bOB";  // the cursor key as an xterm in keypad mode sends it

class DemoOfflineMail : public testing::Test {
protected:
    void SetUp() override {
        if (::access(kMultimail, X_OK) != 0) GTEST_SKIP() << "multimail is not installed";
        base_ = fs::temp_directory_path() / ("pex-mm-" + std::to_string(getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "home");
        root_ = base_ / "system";
        const harness::CommandResult made = harness::RunPexhost({"init", root_.string()});
        ASSERT_EQ(made.exit_code, 0) << made.output;
        // The reader's settings: its editor a script that answers and marks the file changed
        // (the reader asks whether to cancel a letter whose file kept its time), and that
        // leaves a mark for the test to wait on.
        const fs::path editor = base_ / "editor.sh";
        std::ofstream(editor) << "#!/bin/sh\n"
                                 "printf 'Answered offline, with thanks.\\n' >> \"$1\"\n"
                                 "touch -d \"@$(( $(date +%s) + 10 ))\" \"$1\"\n"
                                 "echo >> '" << (base_ / "edited").string() << "'\n";
        fs::permissions(editor, fs::perms::owner_all);
        std::ofstream(base_ / "home" / ".mmailrc")
            << "Version: 0.52\neditor: " << editor.string()
            << "\nUseTaglines: No\nAutoSaveReplies: Yes\nUseLynxNav: No\n";
    }
    void TearDown() override {
        if (!base_.empty()) fs::remove_all(base_);
    }

    // The console lister as the caller, with these keys after the order's choice.
    harness::RunResult Lister(const std::string &keys) {
        harness::RunResult result;
        const fs::path script = base_ / "keys";
        std::ofstream(script) << "enter " << keys << "\n";
        const harness::CommandResult run = harness::RunPexhost(
            {"run", "--system", root_.string(), "--user", kCaller, "--keys", script.string(),
             "--screen", (base_ / "screen").string(), "pellix"});
        result.exit_code = run.exit_code;
        result.output = run.output + harness::ReadWhole(base_ / "screen");
        return result;
    }

    // How many times the reader's editor has run.
    int Edits() {
        const std::string marks = harness::ReadWhole(base_ / "edited");
        return static_cast<int>(std::count(marks.begin(), marks.end(), '\n'));
    }

    // Answers the message the letter window shows: reply, its area, its header, not private.
    void Answer(harness::Child &mm, const std::string &subject) {
        const int edits = Edits();
        mm.Type("r");
        ASSERT_TRUE(mm.WaitForShown("Reply goes to area:")) << mm.shown();
        mm.Type("\r");
        ASSERT_TRUE(mm.WaitForShown("Subj: Re: " + subject)) << mm.shown();
        mm.Type("\r");
        ASSERT_TRUE(mm.WaitForShown("Make letter private?")) << mm.shown();
        mm.Type("\r");
        // The letter again, once the editor has run and the question has gone.
        ASSERT_TRUE(mm.WaitForScreen([&](const session::ScreenModel &screen) {
            const std::string text = screen.Text();
            return Edits() > edits && text.find("Make letter private?") == std::string::npos &&
                   text.find("Subj: " + subject) != std::string::npos;
        })) << mm.shown();
    }

    std::vector<msgbase::Message> General() {
        return msgbase_test::AllMessages((root_ / "msgbase/general").string());
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(DemoOfflineMail, ARealReaderAnswersTwoMessagesAndTheRepliesStandThreaded) {
    const harness::RunResult download = Lister("\"@\" \"d\" snap enter \"q\" \"q\"");
    EXPECT_NE(download.output.find("The file is now " + (root_ / "downloads/SALTMRSH.QWK").string()),
              std::string::npos)
        << download.output;
    const fs::path packet = root_ / "downloads" / "SALTMRSH.QWK";
    ASSERT_TRUE(fs::exists(packet)) << download.output;

    harness::Child mm;
    mm.StartProgramOnTerminal({kMultimail, packet.string()},
                              {{"HOME", (base_ / "home").string()}, {"TERM", "xterm"}});
    ASSERT_TRUE(mm.WaitForScreen([](const session::ScreenModel &screen) {
        const std::string text = screen.Text();
        for (const char *area : {"Subscribed Areas", "Saltmarsh General", "Vintage PC Echo",
                                 "Ham Shack Echo"}) {
            if (text.find(area) == std::string::npos) return false;
        }
        return true;
    })) << mm.shown();
    mm.Type(kDown);
    mm.Type("\r");
    ASSERT_TRUE(mm.WaitForShown("Unread in Saltmarsh General")) << mm.shown();
    EXPECT_NE(mm.shown().find("Bonfire on the beach?"), std::string::npos) << mm.shown();
    mm.Type("\r");
    ASSERT_TRUE(mm.WaitForShown("Msg#: 55")) << mm.shown();
    Answer(mm, "Board maintenance Sunday");
    mm.Type("q");
    ASSERT_TRUE(mm.WaitForShown("Unread in Saltmarsh General")) << mm.shown();
    mm.Type(kDown);
    mm.Type("\r");
    ASSERT_TRUE(mm.WaitForShown("Msg#: 56")) << mm.shown();
    Answer(mm, "Board maintenance Sunday");
    mm.Type("q");
    ASSERT_TRUE(mm.WaitForShown("Unread in Saltmarsh General")) << mm.shown();
    mm.Type("q");
    ASSERT_TRUE(mm.WaitForShown("Subscribed Areas")) << mm.shown();
    mm.Type("q");
    EXPECT_EQ(mm.Finish(), 0) << mm.shown();
    const fs::path replies = base_ / "home" / "mmail" / "up" / "saltmrsh.rep";
    ASSERT_TRUE(fs::exists(replies));

    const size_t before = General().size();
    const std::string upload =
        "\"@\" \"u\" \"" + replies.string() + "\" enter snap enter \"q\" \"q\"";
    const harness::RunResult uploaded = Lister(upload);
    EXPECT_NE(uploaded.output.find("2 replies posted: 2 in Saltmarsh General."), std::string::npos)
        << uploaded.output;
    const std::vector<msgbase::Message> general = General();
    ASSERT_EQ(general.size(), before + 2);
    for (size_t i = before; i < general.size(); ++i) {
        const msgbase::Message &reply = general[i];
        EXPECT_EQ(reply.from, kCaller);
        EXPECT_EQ(reply.subject, "Re: Board maintenance Sunday");
        EXPECT_EQ(reply.reply_to, i == before ? 55u : 56u);
        const auto answered = std::find_if(general.begin(), general.end(), [&](const auto &m) {
            return m.number == reply.reply_to;
        });
        ASSERT_NE(answered, general.end());
        // Threaded: the answered message's reply chain (Reply1st, then each ReplyNext) holds it.
        bool in_chain = false;
        for (uint32_t at = answered->reply_first; at != 0 && !in_chain;) {
            in_chain = at == reply.number;
            const auto next = std::find_if(general.begin(), general.end(),
                                           [&](const auto &m) { return m.number == at; });
            at = next == general.end() ? 0 : next->reply_next;
        }
        EXPECT_TRUE(in_chain) << reply.number;
        EXPECT_EQ(reply.to, answered->from);
        EXPECT_EQ(reply.replyid, answered->msgid);
    }
    const harness::RunResult again = Lister(upload);
    EXPECT_NE(again.output.find("This reply packet was imported before"), std::string::npos)
        << again.output;
    EXPECT_EQ(General().size(), before + 2);
}

}  // namespace
}  // namespace qwk_test
