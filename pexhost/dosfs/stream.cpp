// stream.cpp - a File over a host FILE, with DOS text mode.
//
// The FILE is always binary; text mode is done here. Reading: CR LF becomes one line feed (a
// lone CR stays), and a Ctrl-Z is the end of the file: it is pushed back, so every later read
// ends there too until Rewind. Writing: each line feed goes out as CR LF unless the byte before
// it, in this call or an earlier one, already was a CR. A stream opened for update switches
// direction with a zero seek, as C requires between reading and writing. A command's pipe is
// written with SIGPIPE held back, so a command that quits early fails the write instead of
// ending the host.
#include <cstdint>
#include <limits>

#include "pexhost/common/pipe_signal.h"
#include "pexhost/dosfs/internal.h"

namespace dosfs::detail {
namespace {

constexpr int kCtrlZ = 0x1A;

class Stream final : public File {
public:
    Stream(FILE *stream, const Mode &mode, Carrier carrier)
        : stream_(stream), mode_(mode), carrier_(carrier) {}
    ~Stream() override { Close(); }

    char *Gets(char *buffer, int size) override {
        if (size <= 0) return nullptr;
        if (size == 1) {
            buffer[0] = '\0';
            return buffer;
        }
        if (!Prepare(Direction::Reading)) return nullptr;
        int got = 0;
        while (got < size - 1) {
            const int c = Next();
            if (c == EOF) break;
            buffer[got++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (got == 0 || ferror(stream_)) return nullptr;
        buffer[got] = '\0';
        return buffer;
    }

    size_t Read(void *buffer, size_t size, size_t count) override {
        if (size == 0 || count > std::numeric_limits<size_t>::max() / size) return 0;
        if (!Prepare(Direction::Reading)) return 0;
        if (mode_.binary) return fread(buffer, size, count, stream_);
        auto *bytes = static_cast<unsigned char *>(buffer);
        const size_t wanted = size * count;
        size_t got = 0;
        for (int c; got < wanted && (c = Next()) != EOF;) bytes[got++] = static_cast<unsigned char>(c);
        return got / size;
    }

    size_t Write(const void *buffer, size_t size, size_t count) override {
        if (size == 0 || count > std::numeric_limits<size_t>::max() / size) return 0;
        if (!Prepare(Direction::Writing)) return 0;
        std::optional<common::PipeSignalGuard> guard;
        if (carrier_ == Carrier::Pipe) guard.emplace();
        if (mode_.binary) return fwrite(buffer, size, count, stream_);
        const auto *bytes = static_cast<const unsigned char *>(buffer);
        const size_t wanted = size * count;
        size_t done = 0;
        for (; done < wanted; ++done) {
            const unsigned char c = bytes[done];
            if (c == '\n' && !after_cr_ && putc_unlocked('\r', stream_) == EOF) break;
            if (putc_unlocked(c, stream_) == EOF) break;
            after_cr_ = c == '\r';
        }
        return done / size;
    }

    void Rewind() override {
        if (stream_ == nullptr || carrier_ == Carrier::Pipe) return;
        rewind(stream_);
        last_ = Direction::None;
        after_cr_ = false;
    }

    int Close() override {
        if (stream_ == nullptr) return EOF;
        FILE *stream = stream_;
        stream_ = nullptr;
        if (carrier_ == Carrier::File) return fclose(stream) == 0 ? 0 : EOF;
        common::PipeSignalGuard guard;
        return pclose(stream) == 0 ? 0 : EOF;
    }

private:
    enum class Direction { None, Reading, Writing };

    // Whether the mode allows `direction`; a switch in update mode seeks as C requires.
    bool Prepare(Direction direction) {
        if (stream_ == nullptr) return false;
        if (direction == Direction::Reading ? !mode_.Reads() : !mode_.Writes()) return false;
        if (last_ != Direction::None && last_ != direction) {
            if (fseek(stream_, 0, SEEK_CUR) != 0) return false;
            after_cr_ = false;
        }
        last_ = direction;
        clearerr(stream_);
        return true;
    }

    // The next byte as the caller sees it; EOF at the end (or at Ctrl-Z in text mode).
    int Next() {
        const int c = getc_unlocked(stream_);
        if (mode_.binary || c == EOF) return c;
        if (c == kCtrlZ) {
            ungetc(c, stream_);
            return EOF;
        }
        if (c != '\r') return c;
        const int following = getc_unlocked(stream_);
        if (following == '\n') return '\n';
        if (following != EOF) ungetc(following, stream_);
        return '\r';
    }

    FILE *stream_;
    Mode mode_;
    Carrier carrier_;
    Direction last_ = Direction::None;
    bool after_cr_ = false;
};

}  // namespace

std::unique_ptr<File> MakeStream(FILE *stream, const Mode &mode, Carrier carrier) {
    return std::make_unique<Stream>(stream, mode, carrier);
}

}  // namespace dosfs::detail
