// Running plug-ins: refusals, names, crashes, nested runs of the same file, resources released
// at every end, the host's end reaching every outer run, per-run counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

// Runs PEXTEST.PEX and its refused relatives in headless runs of the host and judges each run from
// outside, by exit code, trace, log, screen and the files it leaves. A test passes one command
// line to Run, where "+" separates the commands the plug-in carries out in turn. The command
// "nest" starts a second plug-in inside the first and logs "back" once control returns. Many
// nested tests therefore also script a key: the outer run reads it after "back", which proves that
// it is still working and that the inner run left the key alone.
class Loader : public ::testing::Test {
protected:
    Loader() {
        for (const char *file : {"PEXTEST.PEX", "OLDPEX.PEX", "BADMAGIC.PEX", "NORUN.PEX", "NOTPEX.PEX"}) {
            fixture_.InstallPlugin(file);
        }
        // Plain text under a .PEX name: the lookup finds the file, so the refusal must come from
        // its content ("not a plug-in") and not from its name ("not installed").
        fixture_.WriteFile("D:\\PB\\PEX\\BROKEN.PEX", "not a plug-in at all\n");
    }

    harness::RunResult Run(std::vector<std::string> command, const std::string &keys = "",
                           std::vector<std::pair<std::string, std::string>> environment = {}) {
        harness::RunOptions options;
        options.command = std::move(command);
        options.keys = keys;
        options.environment = std::move(environment);
        return fixture_.Run(options);
    }

    // Looks for the phrase anywhere in the log. The tests use it negated, after crashes and nested
    // runs, to check that the log reports no plug-in left in memory.
    static bool StayedLoaded(const harness::RunResult &run) {
        return run.log.find("stayed loaded") != std::string::npos;
    }

    harness::Fixture fixture_;
};

// A name as the trace quotes it.
std::string Quoted(const std::string &text) {
    // Quotes and backslashes get a backslash before them, so ..\PEXTEST is looked for as
    // "..\\PEXTEST" in the trace. The log has names unquoted, which is why the tests use this for
    // trace lines only.
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') quoted += '\\';
        quoted += ch;
    }
    return quoted + "\"";
}

struct Refusal {
    const char *name;
    const char *reason;
};

// Each reason is compared as text in the trace, and at the top level in the log too. The rows go
// from names that find nothing, through names that are more than a bare name, to files that are
// found but fail the content check.
const Refusal kRefusals[] = {
    {"NOSUCH", "not installed"},
    {"..\\PEXTEST", "name with a path separator"},
    {"C:PEXTEST", "name with a path separator"},
    {"PB/PEXTEST", "name with a path separator"},
    {"BROKEN", "not a plug-in"},
    {"NOTPEX", "not a plug-in"},
    {"NORUN", "not a plug-in"},
    {"BADMAGIC", "not a plug-in"},
    {"OLDPEX", "built for table version 99"},
};

TEST_F(Loader, RefusedAtTheTopTheHostEnds) {
    // The odd plug-ins have a constructor that creates this file, and a constructor runs as soon
    // as the shared object is loaded, before any entry point is called. A missing file thus shows
    // that the host refused without loading. The mark is not removed between rows, so one row that
    // makes it fails the later rows as well.
    const fs::path mark = fixture_.root() / "mark";
    for (const auto &row : kRefusals) {
        const harness::RunResult run = Run({row.name}, "", {{"PEX_TEST_MARK", mark.string()}});
        EXPECT_EQ(run.exit_code, 1) << row.name << "\n" << run.output;
        EXPECT_TRUE(run.Traced("refused " + Quoted(row.name) + " " + row.reason))
            << row.name << "\n" << (run.trace.empty() ? "" : run.trace[0]);
        EXPECT_NE(run.log.find(std::string("Cannot run plug-in ") + row.name + ": " + row.reason),
                  std::string::npos)
            << run.log;
        EXPECT_TRUE(run.TraceStarting("start ").empty()) << row.name;
        EXPECT_FALSE(fs::exists(mark)) << row.name << ": none of its code may run";
    }
}

TEST_F(Loader, RefusedInsideARunTheCallerGoesOn) {
    for (const auto &row : kRefusals) {
        // The single scripted key is for the outer run: 78 is the hex code of "x". Here the exit
        // code is 0, whereas the same refusal at the top level ends the host with 1.
        const harness::RunResult run = Run({"pextest", "nest", row.name}, "\"x\"");
        EXPECT_TRUE(run.Traced("refused " + Quoted(row.name) + " " + row.reason)) << row.name;
        EXPECT_TRUE(run.Logged("back")) << row.name;
        EXPECT_TRUE(run.Logged("key 78 local 1 remote 0")) << row.name;
        EXPECT_EQ(run.exit_code, 0) << row.name;
    }
}

TEST_F(Loader, NamesAnyCaseWithOrWithoutExtension) {
    for (const char *name : {"pextest", "PEXTEST", "PexTest.pex", "PEXTEST.PEX"}) {
        const harness::RunResult run = Run({name, "argv0"});
        EXPECT_EQ(run.exit_code, 0) << name << "\n" << run.output;
        EXPECT_TRUE(run.Traced("start PEXTEST.PEX \"argv0\"")) << name;
        // The plug-in sees the name as the caller typed it, while the start line of the trace
        // shows the name of the file that was found. So "PexTest.pex" gives PEXTEST.PEX in the
        // trace and PexTest.pex as argv0.
        EXPECT_TRUE(run.Logged(std::string("argv0 ") + name)) << name;
    }
    const harness::RunResult nested = Run({"pextest", "nest", "pexTEST.pex", "argv0"}, "\"x\"");
    EXPECT_TRUE(nested.Logged("argv0 pexTEST.pex"));
}

TEST_F(Loader, CrashesEndTheRunAndTheCallerGoesOn) {
    const struct {
        const char *kind;
        int signal;
        const char *outer_key;  // the faulting hook takes "x"; the outer run gets the next key
    } rows[] = {{"segv", 11, "78"}, {"abort", 6, "78"}, {"fpe", 8, "78"},
                {"ill", 4, "78"},   {"stack", 11, "78"}, {"hook", 6, "79"}};
    for (const auto &row : rows) {
        // Two keys are scripted so that the code logged afterwards tells who took the first: 78 is
        // "x", still unread after the crash, and 79 is "y", left over when the hook had already
        // consumed "x".
        const harness::RunResult run =
            Run({"pextest", "nest", "PEXTEST", "crash", row.kind}, "\"x\" \"y\"");
        const std::string signal = std::to_string(row.signal);
        EXPECT_TRUE(run.Traced("crash PEXTEST.PEX signal=" + signal)) << row.kind << "\n" << run.output;
        EXPECT_NE(run.log.find("PEXTEST.PEX crashed (signal " + signal + ")"), std::string::npos)
            << row.kind;
        EXPECT_TRUE(run.Logged("back")) << row.kind;
        EXPECT_TRUE(run.Logged(std::string("key ") + row.outer_key + " local 1 remote 0")) << row.kind;
        EXPECT_TRUE(run.Logged("done")) << row.kind;
        EXPECT_FALSE(StayedLoaded(run)) << row.kind;
    }
}

TEST_F(Loader, AFaultInTheHostsCodeIsNotBlamedOnThePlugIn) {
    // The fault strikes inside a service: the host's state cannot be trusted after it, so the
    // call ends as the fault would end it, and no plug-in is named as having crashed.
    const harness::RunResult run =
        Run({"pextest", "nest", "PEXTEST", "crash", "service"}, "\"x\" \"y\"");
    // 139 is what a shell reports for a process killed by signal 11, in contrast to the plain 1 of
    // a plug-in crash at the top level.
    EXPECT_EQ(run.exit_code, 128 + 11) << run.output;
    EXPECT_NE(run.output.find("pexhost: a fault in the host's own code (signal 11); the call ends"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(run.TraceStarting("crash").empty()) << run.output;
    EXPECT_EQ(run.log.find("crashed"), std::string::npos) << run.log;
    EXPECT_FALSE(run.Logged("back"));
}

TEST_F(Loader, ALongSequenceInTheOutputIsNoCrash) {
    // The screen model of headless runs survives a CSI of more parameters than its emulator
    // holds, from a plug-in's output and from a text screen alike.
    fixture_.WriteFile("D:\\PB\\TXTFILES\\WIDE.ANS",
                       "\x1b[" + std::string(28, ';') + "mscreen\r\n");
    // The 28 semicolons in WIDE.ANS separate 29 empty parameters. The printed text ends its row
    // with a newline, so the screen file must start on row 2; both words in their places show that
    // the long sequences were consumed without stray characters.
    const harness::RunResult run =
        Run({"pextest", "print", "\\e[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;31mtext\\n", "+",
             "menu", "5", "WIDE"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.TraceStarting("crash").empty()) << run.output;
    EXPECT_EQ(run.End().Row(1), "text");
    EXPECT_EQ(run.End().Row(2), "screen");
}

TEST_F(Loader, CrashAtTheTopEndsTheHostInOrder) {
    const harness::RunResult run = Run({"pextest", "print", "before", "+", "crash", "segv"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.Traced("crash PEXTEST.PEX signal=11"));
    EXPECT_EQ(run.End().heading, "--- end");
    // Text printed before the crash must still be on the final screen, and the "--- end" heading
    // shows that the host reached its ordinary ending.
    EXPECT_EQ(run.End().Row(1), "before");
}

TEST_F(Loader, TheSameFileNestedRunsAsAFreshInstance) {
    // An empty directory of its own serves as TMPDIR, so whatever is in it after the run was left
    // there by the host.
    const fs::path temporary = fixture_.root() / "tmp";
    fs::create_directories(temporary);
    const harness::RunResult run =
        Run({"pextest", "counter", "+", "nest", "PEXTEST", "counter", "+", "counter"}, "\"x\"",
            {{"TMPDIR", temporary.string()}});
    // Loading the same path twice in one process normally yields the same object with the same
    // static data, and the inner counter would then say 2. The expected order is outer 1, inner 1,
    // inner done, and then outer 2, so neither run sees the other's count.
    EXPECT_EQ(run.Logs(), (std::vector<std::string>{"counter 1", "counter 1", "done", "back",
                                                    "key 78 local 1 remote 0", "counter 2", "done"}))
        << run.output;
    EXPECT_FALSE(StayedLoaded(run));
    EXPECT_TRUE(fs::is_empty(temporary)) << "the private copy is removed after its run";
}

TEST_F(Loader, EndFromDeepInsideReleasesFilesAndMemory) {
    const harness::RunResult run = Run({"pextest", "fdcheck", "PEXTEST", "deep"});
    EXPECT_TRUE(run.Logged("ending from deep inside")) << run.output;
    EXPECT_FALSE(run.Logged("never here"));
    EXPECT_TRUE(run.Logged("descriptors same"));
    EXPECT_TRUE(run.Logged("heap kept little"));
    // The plug-in ended without closing the file, so the text is on the disk only if the host
    // closed the stream and thereby flushed its buffer.
    EXPECT_EQ(fixture_.ReadFile("C:\\DEEP.TXT"), "deep\r\n") << "closed (and so written) by the host";
}

TEST_F(Loader, WhatARunLeavesIsReleasedOnEveryWayOut) {
    // The same leak is followed by three ways out: a normal return, a crash, and the "end"
    // command. The last word of a row names it in the failure messages.
    const std::vector<std::vector<std::string>> ends = {
        {"leak"}, {"leak", "+", "crash", "segv"}, {"leak", "+", "end"}};
    for (const auto &end : ends) {
        std::vector<std::string> command = {"pextest", "fdcheck", "PEXTEST"};
        command.insert(command.end(), end.begin(), end.end());
        // The file of the row before must go first, or its old content would satisfy the check
        // below even if this run wrote nothing.
        std::remove(fixture_.HostPath("C:\\LEAK.TXT").c_str());
        const harness::RunResult run = Run(command);
        EXPECT_TRUE(run.Logged("leaking")) << end.back() << "\n" << run.output;
        EXPECT_TRUE(run.Logged("descriptors same")) << end.back();
        EXPECT_TRUE(run.Logged("heap kept little")) << end.back();
        EXPECT_EQ(fixture_.ReadFile("C:\\LEAK.TXT"), "left open\r\n") << end.back();
    }
}

TEST_F(Loader, TheHostsEndReachesEveryOuterRun) {
    // The inner run asks for five keys but the script has one, "a" (hex 61). The second read finds
    // the script at its end, and that ends the host while two runs are active.
    const harness::RunResult run = Run({"pextest", "nest", "PEXTEST", "readkey", "5"}, "\"a\"");
    EXPECT_TRUE(run.Logged("key 61 local 1 remote 0"));
    EXPECT_TRUE(run.Traced("script-end"));
    EXPECT_FALSE(run.Logged("back")) << "the outer run ends as soon as the inner one returns";
    EXPECT_EQ(run.TraceStarting("end PEXTEST.PEX").size(), 2u);
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(Loader, CountsBelongToTheInnermostRun) {
    const harness::RunResult run = Run({"pextest", "nest", "PEXTEST", "idle", "3"}, "\"x\"");
    // End lines appear in the order in which runs finish, so the inner run comes first. Its three
    // delays stay its own: the outer line says 1 and not 4.
    const auto ends = run.TraceStarting("end PEXTEST.PEX");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NE(ends[0].find(" delays=3 "), std::string::npos) << ends[0];
    EXPECT_NE(ends[1].find(" delays=1 "), std::string::npos) << ends[1];
}

}  // namespace
