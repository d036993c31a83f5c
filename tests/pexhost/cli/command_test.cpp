// `pexhost` as a command: exit statuses, messages, the node's directories, the output files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

// Calls pexhost as a user would from a shell and checks its exit status, its messages and the
// files it leaves. Tests about the command line build the arguments themselves and go through
// Pexhost, with Keys supplying the script that makes a run headless; tests about screens, trace
// and log let the fixture run the plug-in and read its results. Throughout, status 2 means the
// command line, system or script was at fault, 1 that the plug-in could not run or crashed, and 0
// that the run went through.
class Command : public ::testing::Test {
protected:
    Command() { fixture_.InstallPlugin("PEXTEST.PEX"); }

    harness::CommandResult Pexhost(std::vector<std::string> arguments) {
        return harness::RunPexhost(arguments);
    }

    // A key script file of its own (named keys.txt, in a folder of its own).
    std::string Keys(const std::string &script) {
        // The tables below call Keys several times before the first run starts, so a shared folder
        // would leave only the last script. The file name stays the same because a message is
        // matched by "keys.txt:1:".
        const fs::path path = fixture_.root() / "scripts" / std::to_string(++scripts_) / "keys.txt";
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before its path is returned.
        std::ofstream(path) << script;
        return path.string();
    }

    harness::Fixture fixture_;
    int scripts_ = 0;
};

// Help that was asked for is a success, while a missing or unknown command is a fault even though
// usage is printed.
TEST_F(Command, UsageAndHelp) {
    const auto none = Pexhost({});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.output.find("usage: pexhost COMMAND"), std::string::npos);
    const auto help = Pexhost({"run", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("usage: pexhost run [--system DIR]"), std::string::npos);
    EXPECT_EQ(Pexhost({"--help"}).exit_code, 0);
    const auto unknown = Pexhost({"jump"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.output.find("unknown command 'jump'"), std::string::npos);
}

// Each row has one fault and must end with 2 and its own message. The row with --trace has no
// --keys, so it is not headless; the name of 40 letters is over the limit of 35.
TEST_F(Command, FaultsOfTheCommandLineSystemAndScript) {
    const std::string root = fixture_.root().string();
    const struct {
        std::vector<std::string> arguments;
        const char *message;
    } rows[] = {
        {{"run", "--system", root}, "the plug-in to run is missing"},
        {{"run", "--system", root, "--trace", "t", "pextest"}, "belong to a headless run"},
        {{"run", "--system", root + "/nowhere", "--keys", Keys(""), "pextest"}, "cannot be loaded"},
        {{"run", "--system", root, "--keys", Keys("\"a\" jump"), "pextest"},
         "keys.txt:1: unknown token 'jump'"},
        {{"run", "--system", root, "--keys", root + "/no-keys.txt", "pextest"},
         "cannot read the key script"},
        {{"run", "--system", root, "--keys", Keys(""), "--user", std::string(40, 'n'), "pextest"},
         "a caller's name has 1 to 35 characters"},
        // Without a remote caller the remote keys would silently be local ones.
        {{"run", "--system", root, "--keys", Keys("\"a\" remote up"), "pextest", "readkey", "2"},
         "has remote keys, but the run has no --remote caller"},
    };
    for (const auto &row : rows) {
        const auto result = Pexhost(row.arguments);
        EXPECT_EQ(result.exit_code, 2) << row.message << "\n" << result.output;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
}

TEST_F(Command, ABrokenDescriptionIsNamedByFileAndLine) {
    // The unknown key colour is on the fifth line, after the section, name, sysop and address,
    // hence the 5 in the expected message.
    fixture_.WriteHostFile("system.ini", "[system]\nname = X\nsysop = Y\naddress = 2:280/1\ncolour = 3\n");
    const auto result = Pexhost({"run", "--system", fixture_.root().string(), "--keys", Keys(""), "pextest"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.output.find("system.ini:5:"), std::string::npos) << result.output;
}

// A plug-in that ends itself counts as a success, and so does one still waiting for keys when the
// empty script runs out. Only a plug-in that is not there or crashes gives 1.
TEST_F(Command, ExitStatusTellsHowTheRunWent) {
    const std::string root = fixture_.root().string();
    const struct {
        std::vector<std::string> command;
        int exit_code;
    } rows[] = {
        {{"pextest", "log", "x"}, 0}, {{"pextest", "end"}, 0}, {{"NOSUCH"}, 1},
        {{"pextest", "crash", "abort"}, 1}, {{"pextest", "readkey", "3"}, 0},
    };
    for (const auto &row : rows) {
        std::vector<std::string> arguments = {"run", "--system", root, "--keys", Keys("")};
        arguments.insert(arguments.end(), row.command.begin(), row.command.end());
        EXPECT_EQ(Pexhost(arguments).exit_code, row.exit_code) << row.command.back();
    }
}

// The expected text includes the program's name and the line end, so the whole message is fixed.
// The second name is refused for its backslash, before any question of whether it is installed.
TEST_F(Command, APlugInThatCannotRunSaysWhyOnStandardError) {
    const std::string root = fixture_.root().string();
    const struct {
        const char *plugin, *message;
    } rows[] = {
        {"pelix", "pexhost: Cannot run plug-in pelix: not installed\n"},
        {"C:\\PEXTEST", "pexhost: Cannot run plug-in C:\\PEXTEST: name with a path separator\n"},
    };
    for (const auto &row : rows) {
        const auto result = Pexhost({"run", "--system", root, "--keys", Keys(""), row.plugin});
        EXPECT_EQ(result.exit_code, 1) << result.output;
        EXPECT_NE(result.output.find(row.message), std::string::npos) << result.output;
    }
    // The counterpart of the remote script refused above: with --remote the same kind of key is
    // accepted.
    const auto remote = Pexhost({"run", "--system", root, "--remote", "--keys",
                                 Keys("remote \"x\""), "pextest", "readkey", "1"});
    EXPECT_EQ(remote.exit_code, 0) << remote.output;
}

TEST_F(Command, NodeDirectoriesAreCreated) {
    harness::RunOptions options;
    options.command = {"pextest", "data"};
    options.node = 7;
    const harness::RunResult run = fixture_.Run(options);
    EXPECT_TRUE(run.Logged("node 7 remote 0"));
    EXPECT_TRUE(fs::is_directory(fixture_.root() / "nodes" / "7" / "C"));
    // Log lines carry the node number in brackets, so the node can be told from the log as well.
    EXPECT_NE(run.log.find("[7] done"), std::string::npos);
}

TEST_F(Command, OutputFilesAsDocumented) {
    harness::RunOptions options;
    options.command = {"pextest", "print", "\\x03Hi\\n", "+", "readkey", "1"};
    // The snap comes before the key, so it catches the screen while the plug-in waits; the screen
    // at the end is added without being asked for.
    options.keys = "snap \"x\"";
    const harness::RunResult run = fixture_.Run(options);
    ASSERT_EQ(run.screens.size(), 2u);
    EXPECT_EQ(run.screens[0].heading, "--- snap 1");
    EXPECT_EQ(run.screens[1].heading, "--- end");
    for (const auto &screen : run.screens) {
        ASSERT_EQ(screen.rows.size(), 24u);
        ASSERT_EQ(screen.attrs.size(), 24u);
        for (const auto &row : screen.attrs) {
            // Each cell's attribute is written as two hex digits, so 80 columns make 160
            // characters.
            EXPECT_EQ(row.size(), 160u);
            EXPECT_EQ(row.find_first_not_of("0123456789ABCDEF"), std::string::npos) << row;
        }
    }
    EXPECT_EQ(run.Snap(1).Row(1), "Hi");
    // The colour code before the text takes up no cell: H is in column 1 and already has the new
    // attribute.
    EXPECT_EQ(run.Snap(1).Attribute(1, 1), 0x0E);
    // The key is logged in hex: x is 78.
    EXPECT_EQ(run.End().Row(2), "key 78");
    // The plug-in's arguments are quoted in the trace and their backslashes doubled, so \x03 is
    // written there with two.
    EXPECT_EQ(run.trace.front(), "start PEXTEST.PEX \"print\" \"\\\\x03Hi\\\\n\" \"+\" \"readkey\" \"1\"");
    EXPECT_EQ(run.trace[1], "snap 1");
    // Only the start is compared, since what follows t= is left open.
    EXPECT_EQ(run.trace.back().rfind("end PEXTEST.PEX t=", 0), 0u) << run.trace.back();
}

// The record holds the bytes sent to the caller, so the printed text must be found in it even in a
// headless run. A path in a folder that does not exist is refused with 2, like other faults of the
// command line.
TEST_F(Command, TheRecordOfTheLineIsWhatTheCallerGot) {
    const fs::path record = fixture_.root() / "line.bin";
    const auto ran = Pexhost({"run", "--system", fixture_.root().string(), "--keys", Keys(""),
                              "--record", record.string(), "pextest", "print", "Hi"});
    EXPECT_EQ(ran.exit_code, 0) << ran.output;
    EXPECT_NE(harness::ReadWhole(record).find("Hi"), std::string::npos);
    const auto refused =
        Pexhost({"run", "--system", fixture_.root().string(), "--keys", Keys(""), "--record",
                 (fixture_.root() / "no" / "such" / "line.bin").string(), "pextest", "print"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("cannot write " + (fixture_.root() / "no").string()),
              std::string::npos)
        << refused.output;
}

}  // namespace
