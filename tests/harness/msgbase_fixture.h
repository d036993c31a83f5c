// msgbase_fixture.h - small helpers of the tests of message bases: a scratch directory per test,
// bases made through the library, and byte patches for damaging their files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pexhost/msgbase/msgbase.h"

namespace msgbase_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "msgbase-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

inline std::string ReadFile(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string &file, const std::string &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes of a file at an offset.
template <typename T>
void Patch(const std::string &file, uint64_t offset, const T &value) {
    std::string bytes = ReadFile(file);
    ASSERT_LE(offset + sizeof value, bytes.size()) << file;
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    WriteFile(file, bytes);
}

// Every message of the base at `path`, in number order (a test failure when it does not open).
inline std::vector<msgbase::Message> AllMessages(const std::string &path) {
    std::vector<msgbase::Message> messages;
    msgbase::Base base;
    EXPECT_EQ(msgbase::Open(path, msgbase::Mode::Read, &base), msgbase::Status::Ok) << path;
    msgbase::Message m;
    for (auto s = msgbase::First(base, 1, 1, &m); s == msgbase::Status::Ok;
         s = msgbase::Next(base, m.number, 1, &m)) {
        messages.push_back(m);
    }
    return messages;
}

// MSGID serials for the messages of one test process, each new.
inline uint32_t FixtureSerial() {
    static uint32_t last = 0x10000000;
    return ++last;
}

inline msgbase::NewMessage Echo(const std::string &from, const std::string &subject,
                                const std::string &text = "Hello\r") {
    msgbase::NewMessage m;
    m.from = from;
    m.to = "All";
    m.subject = subject;
    m.date_written = 1700000000;
    m.attributes = jam::kLocal | jam::kTypeEcho;
    m.orig = {2, 250, 1, 0};
    m.msgid_serial = FixtureSerial();
    m.pid = "pexhost 1";
    m.text = text;
    return m;
}

// A base at `path` with `count` echomails "Subject N" (numbers 1..count).
inline void MakeBase(const std::string &path, int count) {
    msgbase::Base base;
    ASSERT_EQ(msgbase::Create(path, &base), msgbase::Status::Ok) << base.error;
    for (int i = 1; i <= count; ++i) {
        uint32_t number = 0;
        ASSERT_EQ(msgbase::Append(base, Echo("Writer", "Subject " + std::to_string(i)), &number),
                  msgbase::Status::Ok)
            << base.error;
        ASSERT_EQ(number, static_cast<uint32_t>(i));
    }
}

// The numbers a full walk hands out, from `start` in `direction`.
inline std::vector<uint32_t> Walk(msgbase::Base &base, int64_t start, int direction) {
    std::vector<uint32_t> numbers;
    msgbase::Message m;
    for (auto s = msgbase::First(base, start, direction, &m); s == msgbase::Status::Ok;
         s = msgbase::Next(base, m.number, direction, &m))
        numbers.push_back(m.number);
    return numbers;
}

// The display lines of a message as the library hands them on (a long line's pieces joined).
inline msgbase::Status DisplayLinesOf(msgbase::Base &base, const msgbase::Message &message,
                                      std::vector<std::string> *lines) {
    lines->clear();
    bool line_open = false;
    return msgbase::StreamDisplayText(base, message, [&](std::string_view piece, bool line_end) {
        if (!line_open) lines->emplace_back();
        lines->back().append(piece);
        line_open = !line_end;
        return true;
    });
}

// The .JHR offset of a message's header, from the index.
inline uint32_t HeaderOffset(const std::string &path, uint32_t number, uint32_t base_msg_num = 1) {
    std::string jdx = ReadFile(path + ".jdx");
    jam::IndexRecord rec{};
    std::memcpy(&rec, jdx.data() + (number - base_msg_num) * sizeof rec, sizeof rec);
    return rec.hdr_offset;
}

} // namespace msgbase_test
