// fuzz_jam.cpp - libFuzzer target of the JAM reader: the input becomes the files of a base,
// which is then opened, walked both ways, read, its texts taken (also in pieces as a caller's
// terminal is given them, which must give the display lines through the safe-terminal filter,
// each ended by a CR), counted for a reader
// (lastread, new, personal), a reading noted, and checked.
//
// Input layout: u32 size of .JHR, u32 size of .JDX (little-endian), then the .JHR bytes, the
// .JDX bytes, and the rest is .JDT, and also .JLR. Sizes larger than what follows are cut to it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pexhost/msgbase/lastread.h"
#include "pexhost/msgbase/msgbase.h"
#include "pexhost/services/caller_text.h"
#include "pexhost/terminal/safe_text.h"

namespace {

std::string Dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz-jam-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        return std::string(tmpl);
    }();
    return dir;
}

void Put(const std::string &file, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

uint32_t Take32(const uint8_t *&data, size_t &size) {
    uint32_t v = 0;
    if (size >= 4) {
        std::memcpy(&v, data, 4);
        data += 4;
        size -= 4;
    } else {
        size = 0;
    }
    return v;
}

// The display text read in pieces of a few sizes equals the display lines through the
// safe-terminal filter, each ended by a CR.
void ReadInPieces(msgbase::Base &base, const msgbase::Message &m, const std::string &raw) {
    std::string expected;
    for (const std::string &line : msgbase::DisplayLines(raw, m.charset)) {
        expected += terminal::SafeText(line) + '\r';
    }
    for (size_t room : {size_t{1}, size_t{5}, size_t{4096}}) {
        services::CallerText reader;
        services::StartCallerText(m, &reader);
        std::string text;
        char piece[4096];
        for (;;) {
            size_t placed = 0;
            if (services::ReadCallerText(base, &reader, text.size(), piece, room, &placed) !=
                msgbase::Status::Ok)
                return;
            text.append(piece, placed);
            if (placed < room) break;
        }
        if (text != expected) std::abort();
    }
}

// The display text handed on in pieces equals the display lines of the whole stored text.
void StreamInPieces(msgbase::Base &base, const msgbase::Message &m, const std::string &raw) {
    std::vector<std::string> lines;
    bool line_open = false;
    const auto take = [&](std::string_view piece, bool line_end) {
        if (!line_open) lines.emplace_back();
        lines.back().append(piece);
        line_open = !line_end;
        return true;
    };
    if (msgbase::StreamDisplayText(base, m, take) != msgbase::Status::Ok) return;
    if (lines != msgbase::DisplayLines(raw, m.charset)) std::abort();
}

// Walks in a direction, with a bound that no correct walk reaches on these small files.
void Walk(msgbase::Base &base, int direction) {
    msgbase::Message m;
    int steps = 0;
    for (auto s = msgbase::First(base, direction > 0 ? 0 : 0xFFFFFFFFLL, direction, &m);
         s == msgbase::Status::Ok; s = msgbase::Next(base, m.number, direction, &m)) {
        if (++steps > 1 << 20) std::abort(); // a walk that does not end
        std::string raw;
        if (msgbase::ReadText(base, m, &raw) == msgbase::Status::Ok) {
            ReadInPieces(base, m, raw);
            StreamInPieces(base, m, raw);
        }
        msgbase::Message again;
        if (msgbase::Read(base, m.number, &again) == msgbase::Status::Ok &&
            again.number != m.number)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = Dir() + "/base";
    size_t jhr = Take32(data, size), jdx = Take32(data, size);
    if (jhr > size) jhr = size;
    Put(path + ".jhr", data, jhr);
    data += jhr;
    size -= jhr;
    if (jdx > size) jdx = size;
    Put(path + ".jdx", data, jdx);
    data += jdx;
    size -= jdx;
    Put(path + ".jdt", data, size);
    Put(path + ".jlr", data, size);

    msgbase::Base base;
    if (msgbase::Open(path, msgbase::Mode::Read, &base) == msgbase::Status::Ok) {
        Walk(base, 1);
        Walk(base, -1);
        const msgbase::Reader reader{"Ann Able", "Annie", false};
        msgbase::Tally tally;
        std::string problem;
        msgbase::TallyFor(base, reader, msgbase::Counting::All, &tally, &problem);
        if (tally.total > base.records || tally.fresh > base.records ||
            tally.personal > base.records)
            std::abort(); // counts beyond what the index can hold
        msgbase::TallyFor(base, reader, msgbase::Counting::PersonalOnly, &tally, &problem);
        msgbase::Base writer;
        if (msgbase::Open(path, msgbase::Mode::Write, &writer) == msgbase::Status::Ok) {
            writer.lock_timeout_ms = 0;
            msgbase::NoteRead(writer, reader.name, writer.info.base_msg_num, true, &problem);
        }
    }
    msgbase::FormatReport(msgbase::Check(path));
    return 0;
}
