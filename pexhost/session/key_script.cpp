// key_script.cpp - the key script parser.
#include "pexhost/session/key_script.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "pexhost/codepage/cp437.h"
#include "pexhost/terminal/keys.h"

namespace session {
namespace {

// Turns the text of a key script into the list of steps that the headless backend plays. One pass
// moves a single position through the text: blanks and comments are skipped, then an opening quote
// leads to the text reader and everything else is taken as a word. Both append steps, and a
// `local` or `remote` word sets the source stamped on the keys after it. A fault is recorded with
// its line and parsing goes on, so one run can report several.
struct NamedKey {
    std::string_view name;
    int pc_key;
    std::string_view remote;  // empty: the key's terminal sequence
};

// An empty third field makes Word ask the terminal key table for the sequence; the filled ones are
// sent as they stand.
constexpr std::array<NamedKey, 13> kNamedKeys = {{
    {"up", PC_KEY_UP, ""},
    {"down", PC_KEY_DOWN, ""},
    {"left", PC_KEY_LEFT, ""},
    {"right", PC_KEY_RIGHT, ""},
    {"enter", PC_KEY_ENTER, "\r"},
    {"esc", PC_KEY_ESC, "\x1b"},
    {"tab", PC_KEY_TAB, "\t"},
    {"bksp", PC_KEY_BACKSPACE, "\b"},
    {"ins", PC_KEY_INS, ""},
    {"del", PC_KEY_DEL, ""},
    {"home", PC_KEY_HOME, ""},
    {"end", PC_KEY_END, ""},
    {"altk", PC_KEY_ALT_K, "\x1bk"},
}};

// Borrows the text, the name, the script and the error list, so all of them must outlive it.
class Parser {
public:
    Parser(std::string_view text, std::string_view name, KeyScript *script,
           std::vector<std::string> *errors)
        : text_(text), name_(name), script_(script), errors_(errors) {}

    void Run() {
        while (SkipBlanks()) {
            if (text_[pos_] == '"') {
                QuotedText();
            } else {
                // SkipBlanks stops only at a character that NextWord accepts, so the word is never
                // empty and the loop moves on.
                Word(NextWord());
            }
        }
    }

private:
    // Skips blanks, line ends and comments; false at the end of the text.
    bool SkipBlanks() {
        while (pos_ < text_.size()) {
            const char ch = text_[pos_];
            if (ch == '\n') {
                ++line_;
                ++pos_;
            } else if (ch == ' ' || ch == '\t' || ch == '\r') {
                ++pos_;
            } else if (ch == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                return true;
            }
        }
        return false;
    }

    // A quote does not end a word: up"a" is one unknown token, while "a"up is a text and then a
    // key.
    std::string_view NextWord() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' &&
               text_[pos_] != '\n' && text_[pos_] != '\r' && text_[pos_] != '#') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void Fault(const std::string &what) {
        errors_->push_back(std::string(name_) + ":" + std::to_string(line_) + ": " + what);
    }

    // Both forms of the key are stored whatever its source; HeadlessBackend::PlayKey picks one by
    // step.source. With whole set it also flushes the line, so a remote `esc` need not wait for
    // the rest of a sequence.
    void AddKey(int pc_key, std::string bytes, bool whole = false) {
        ScriptStep step;
        step.kind = ScriptStep::Kind::Key;
        step.source = source_;
        step.pc_key = pc_key;
        step.bytes = std::move(bytes);
        step.whole = whole;
        step.line = line_;
        script_->steps.push_back(std::move(step));
    }

    // The unsigned byte keeps codes above 127 positive: é is 0x82 in CP437 and gives the PC key
    // 130.
    void AddCharacter(uint8_t byte) { AddKey(byte, std::string(1, static_cast<char>(byte))); }

    void Add(ScriptStep::Kind kind, int64_t wait_ms = 0) {
        ScriptStep step;
        step.kind = kind;
        step.wait_ms = wait_ms;
        step.line = line_;
        script_->steps.push_back(step);
    }

    void QuotedText() {
        ++pos_;  // the opening quote
        while (pos_ < text_.size() && text_[pos_] != '"') {
            const char ch = text_[pos_];
            // The line end stays unread, so the fault below names this line and SkipBlanks still
            // counts it.
            if (ch == '\n') break;
            if (ch == '\\') {
                Escape();
                continue;
            }
            char32_t character = 0;
            const int used = codepage::DecodeUtf8(text_.substr(pos_), &character);
            const int byte = used > 0 ? codepage::UnicodeToCp437(character) : -1;
            // Catches malformed UTF-8, characters without a CP437 byte, and NUL.
            if (byte <= 0) {
                Fault("a character CP437 does not have");
                // Malformed input is passed one byte at a time, or the loop would never end.
                pos_ += used > 0 ? static_cast<size_t>(used) : 1;
                continue;
            }
            AddCharacter(static_cast<uint8_t>(byte));
            pos_ += static_cast<size_t>(used);
        }
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            Fault("text without its closing quote");
            return;
        }
        ++pos_;
    }

    void Escape() {
        if (pos_ + 1 >= text_.size()) {
            Fault("a backslash at the end");
            ++pos_;
            return;
        }
        const char code = text_[pos_ + 1];
        pos_ += 2;
        switch (code) {
            case '"': AddCharacter('"'); return;
            case '\\': AddCharacter('\\'); return;
            case 'e': AddCharacter(0x1B); return;
            case 'r': AddCharacter('\r'); return;
            case 'n': AddCharacter('\n'); return;
            case 'x': {
                const std::string hex(text_.substr(pos_, 2));
                char *end = nullptr;
                const long value = std::strtol(hex.c_str(), &end, 16);
                if (hex.size() != 2 || end != hex.c_str() + 2 || value == 0) {
                    Fault("\\x needs two hex digits (not 00)");
                    return;
                }
                // The digits are passed only when they are good; after a fault they are read as
                // ordinary characters. \x41 gives 65, the key A.
                pos_ += 2;
                AddCharacter(static_cast<uint8_t>(value));
                return;
            }
            default: Fault(std::string("unknown escape \\") + code); return;
        }
    }

    void Word(std::string_view word) {
        for (const auto &named : kNamedKeys) {
            if (word == named.name) {
                const std::string_view remote =
                    named.remote.empty() ? terminal::SequenceForKey(named.pc_key) : named.remote;
                AddKey(named.pc_key, std::string(remote), true);
                return;
            }
        }
        if (word == "local") {
            source_ = Source::Local;
        } else if (word == "remote") {
            source_ = Source::Remote;
        } else if (word == "hangup") {
            Add(ScriptStep::Kind::Hangup);
        } else if (word == "snap") {
            Add(ScriptStep::Kind::Snap);
        } else if (word == "wait") {
            WaitStep();
        } else {
            Fault("unknown token '" + std::string(word) + "'");
        }
    }

    void WaitStep() {
        // The number may stand on a later line, even after a comment.
        if (!SkipBlanks()) {
            Fault("wait without its seconds");
            return;
        }
        const std::string number(NextWord());
        char *end = nullptr;
        const double seconds = std::strtod(number.c_str(), &end);
        // The whole word must be a number, so 5s is refused. NaN would slip through both range
        // comparisons, hence isfinite.
        if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(seconds) ||
            seconds < 0 || seconds > 1e7) {
            Fault("wait needs seconds, not '" + number + "'");
            return;
        }
        // Rounded to whole milliseconds: 0.25 becomes 250, and the upper limit of 1e7 seconds
        // becomes 1e10, which needs the 64-bit field.
        Add(ScriptStep::Kind::Wait, std::llround(seconds * 1000.0));
    }

    std::string_view text_;
    std::string_view name_;
    KeyScript *script_;
    std::vector<std::string> *errors_;
    size_t pos_ = 0;
    int line_ = 1;
    Source source_ = Source::Local;
};

}  // namespace

bool ParseKeyScript(std::string_view text, std::string_view name, KeyScript *script,
                    std::vector<std::string> *errors) {
    // The list may already hold messages, so only growth counts as failure. Steps parsed before or
    // after a fault stay in the script, so a caller must heed the result.
    const size_t faults = errors->size();
    Parser(text, name, script, errors).Run();
    return errors->size() == faults;
}

}  // namespace session
