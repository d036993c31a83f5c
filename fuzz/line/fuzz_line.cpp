// Feeds any bytes to the safe-terminal filter and to the key decoder, as a caller or another
// system could send them. The filter must keep only kept control bytes and whole kept CSIs, give
// its own output back unchanged, and give the same when fed in pieces of any size; the decoder,
// fed in pieces of any size, must never hold more than a key's length and never give a key code
// outside a byte or an extended key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pexhost/terminal/keys.h"
#include "pexhost/terminal/safe_text.h"

namespace {

void CheckFilter(std::string_view text) {
    const std::string shown = terminal::SafeText(text);
    if (terminal::SafeText(shown) != shown) std::abort();
    // The last byte of the input chooses the piece size of the stream.
    const size_t piece = text.empty() ? 1 : static_cast<uint8_t>(text.back()) % 13 + 1;
    terminal::SafeTextStream stream;
    std::string streamed;
    for (size_t at = 0; at < text.size(); at += piece) {
        stream.Feed(text.substr(at, piece), &streamed);
    }
    if (streamed != shown) std::abort();
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<uint8_t>(shown[i]);
        if (byte == 0x1B && (i + 1 >= shown.size() || shown[i + 1] != '[')) std::abort();
        if (byte < 0x20 && byte != 0x1B && byte != '\t' && byte != '\b' && byte != '\n' &&
            byte != '\r') {
            std::abort();
        }
    }
}

void CheckDecoder(std::string_view bytes, bool utf8, bool alt_keys) {
    terminal::KeyDecoder decoder{.utf8 = utf8, .alt_keys = alt_keys};
    std::vector<int> keys;
    // The first byte of the input chooses the piece size, so that splits of every kind occur.
    const size_t piece = bytes.empty() ? 1 : static_cast<uint8_t>(bytes[0]) % 7 + 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        terminal::DecodeKeys(decoder, bytes.substr(at, piece), keys);
        if (decoder.pending.size() > 32) std::abort();
    }
    terminal::FlushKeys(decoder, keys);
    for (int key : keys) {
        if (key <= 0 || key > 0xFFFF || ((key & 0xFF00) != 0 && (key & 0xFF) != 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    CheckFilter(bytes);
    CheckDecoder(bytes, true, false);
    CheckDecoder(bytes, false, true);
    return 0;
}
