// Menu function 32, download, in headless runs of PEXTEST.PEX ("menu 32 DATA"): the file of
// /F= is copied into the system's download directory under a name of its own, and only a file
// on a drive of the DOS view is.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;

// Drives menu function 32 through the plug-in and compares the trace, the log and the download
// directory on the host's side. A successful download copies the file, traces source and target,
// and shows a notice that waits for Enter. A refused one writes a log line, leaves the trace
// without a download entry and lets the plug-in go on at once.
class Download : public ::testing::Test {
protected:
    Download() { fixture_.InstallPlugin("PEXTEST.PEX"); }

    harness::RunResult Run(const std::string &data, const std::string &keys = "enter") {
        harness::RunOptions options;
        options.command = {"pextest", "menu", "32", data};
        options.keys = keys;
        return fixture_.Run(options);
    }

    // The directory may not exist when nothing was downloaded. With the error code given, the
    // iterator then equals the end and the list is empty, where the other overload would throw.
    // The names are sorted because a directory has no fixed order.
    std::vector<std::string> Downloads() const {
        std::vector<std::string> names;
        std::error_code failure;
        for (const auto &entry : fs::directory_iterator(fixture_.root() / "downloads", failure)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    harness::Fixture fixture_;
};

TEST_F(Download, TheFileIsCopiedIntoTheDownloadDirectory) {
    fixture_.WriteFile("C:\\TAGMAILS.TXT", "tagged\r\nmessages\r\n");
    const harness::RunResult first = Run("/A /F=C:\\TAGMAILS.TXT /I /K=Z /N /Q /T");
    // The trace doubles backslashes inside quotes and the C++ literal doubles them again, hence
    // four for each one in the DOS path.
    EXPECT_TRUE(first.Traced("download \"C:\\\\TAGMAILS.TXT\" \"downloads/TAGMAILS.TXT\""));
    EXPECT_EQ(harness::ReadWhole(fixture_.root() / "downloads" / "TAGMAILS.TXT"),
              "tagged\r\nmessages\r\n");
    EXPECT_NE(first.End().Text().find("TAGMAILS.TXT"), std::string::npos) << first.End().Text();
    EXPECT_TRUE(first.Logged("done")) << "Enter after the notice goes back to the plug-in";

    // The source has new content and is named in lower case, yet it maps to the same target name.
    // The copy gets "-1" before the extension, and the first copy must keep its old bytes.
    fixture_.WriteFile("C:\\TAGMAILS.TXT", "second\r\n");
    const harness::RunResult second = Run("/A /F=c:\\tagmails.txt /I /K=Z /N /Q /T");
    EXPECT_TRUE(second.Traced("download \"c:\\\\tagmails.txt\" \"downloads/TAGMAILS-1.TXT\""));
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"TAGMAILS-1.TXT", "TAGMAILS.TXT"}));
    EXPECT_EQ(harness::ReadWhole(fixture_.root() / "downloads" / "TAGMAILS.TXT"),
              "tagged\r\nmessages\r\n")
        << "an earlier download is never overwritten";
}

TEST_F(Download, AQuotedPathMayHoldBlanks) {
    fixture_.WriteFile("D:\\PB\\MY FILE.TXT", "x");
    // The quotes delimit the path, so the blank inside it does not end the value, and /Q after the
    // closing quote is still a switch of its own.
    const harness::RunResult run = Run("/F=\"D:\\PB\\MY FILE.TXT\" /Q");
    EXPECT_TRUE(run.Traced("download \"D:\\\\PB\\\\MY FILE.TXT\" \"downloads/MY FILE.TXT\""));
}

TEST_F(Download, OnlyFilesOnADriveOfTheSystem) {
    fixture_.WriteHostFile("secret.txt", "secret");
    fixture_.WriteFile("C:\\REAL.TXT", "real");
    // The link lies on drive C but leads to a file outside every drive. Opening it would work for
    // the operating system, so the refusal has to come from the host's own view of the drives.
    fs::create_symlink(fixture_.root() / "secret.txt", fixture_.HostPath("C:\\LINK.TXT"));
    // Besides paths that climb out of a drive, the rows cover a DOS device name, a directory and a
    // missing file, each reported as no such file. C:\REAL.TXT exists, but without /F= before it
    // the data text names no file.
    const struct {
        const char *data, *log;
    } rows[] = {
        {"/F=C:\\..\\..\\..\\secret.txt",
         "Download of C:\\..\\..\\..\\secret.txt refused: no such file"},
        {"/F=D:\\..\\secret.txt", "Download of D:\\..\\secret.txt refused: no such file"},
        {"/F=C:\\LINK.TXT", "Download of C:\\LINK.TXT refused: no such file"},
        {"/F=PRN", "Download of PRN refused: no such file"},
        {"/F=D:\\PB", "Download of D:\\PB refused: no such file"},
        {"/F=C:\\MISSING.TXT", "Download of C:\\MISSING.TXT refused: no such file"},
        {"/A /I C:\\REAL.TXT", "Download without a file (/F=)"},
        {"/F=", "Download without a file (/F=)"},
    };
    for (const auto &row : rows) {
        // No keys are scripted: if a refusal waited for Enter, the script would run out and end
        // the call before the plug-in could log "done".
        const harness::RunResult run = Run(row.data, "");
        EXPECT_TRUE(run.Logged(row.log)) << row.data << "\n" << run.log;
        EXPECT_TRUE(run.TraceStarting("download").empty()) << row.data;
        EXPECT_TRUE(run.Logged("done")) << row.data;
    }
    EXPECT_TRUE(Downloads().empty());
}

}  // namespace
