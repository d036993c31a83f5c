// attribute.cpp - attribute to SGR, and following the SGRs a plug-in prints itself.
#include "pexhost/terminal/attribute.h"

#include <array>

namespace terminal {
namespace {

// Converts PC attributes to SGR sequences and follows SGRs back to attributes. ApplySgr feeds its
// parameters one by one, left to right, through ApplyParameter, so a later one overrides an
// earlier one. Both directions use this table, which exchanges bits 0 and 2 of a colour: 1 becomes
// 4, 3 becomes 6.
constexpr std::array<int, 8> kColorSwap = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kIntensity = 0x08;
constexpr int kBlink = 0x80;

int WithForeground(int attribute, int pc_color) {
    return (attribute & ~0x07) | pc_color;
}

int WithBackground(int attribute, int pc_color) {
    return (attribute & ~0x70) | (pc_color << 4);
}

// One SGR parameter applied to a known attribute; kUnknownAttribute when it is not one we follow.
int ApplyParameter(int attribute, int parameter) {
    // Tested before the unknown state, because a reset fixes every bit and so needs no known
    // attribute to start from.
    if (parameter == 0) return kDefaultAttribute;
    if (attribute == kUnknownAttribute) return kUnknownAttribute;
    if (parameter >= 30 && parameter <= 37) return WithForeground(attribute, kColorSwap[parameter - 30]);
    if (parameter >= 40 && parameter <= 47) return WithBackground(attribute, kColorSwap[parameter - 40]);
    switch (parameter) {
        case 1: return attribute | kIntensity;
        case 5: return attribute | kBlink;
        case 22: return attribute & ~kIntensity;
        case 25: return attribute & ~kBlink;
        case 39: return WithForeground(attribute, 7);
        case 49: return WithBackground(attribute, 0);
        default: return kUnknownAttribute;
    }
}

}  // namespace

int PcToAnsiColor(int pc_color) { return kColorSwap[static_cast<size_t>(pc_color & 7)]; }

std::string SgrForAttribute(int attribute) {
    // The leading 0 clears whatever was set before, so only bits that are on need a parameter:
    // 0x1E gives ESC[0;1;33;44m.
    std::string sgr = "\x1b[0;";
    if ((attribute & kIntensity) != 0) sgr += "1;";
    if ((attribute & kBlink) != 0) sgr += "5;";
    sgr += '3';
    sgr += static_cast<char>('0' + PcToAnsiColor(attribute & 0x07));
    sgr += ";4";
    sgr += static_cast<char>('0' + PcToAnsiColor((attribute >> 4) & 0x07));
    sgr += 'm';
    return sgr;
}

// From attribute 7, "1;33" goes to 0x0F, then to 0x0E.
int ApplySgr(int current, std::string_view parameters) {
    int attribute = current;
    int value = 0;
    bool digits = false;
    auto finish = [&]() {
        attribute = ApplyParameter(attribute, digits ? value : 0);
        value = 0;
        digits = false;
    };
    for (char ch : parameters) {
        if (ch >= '0' && ch <= '9') {
            // Stops growing at five digits, so a long run of digits cannot overflow.
            if (value < 10000) value = value * 10 + (ch - '0');
            digits = true;
        } else if (ch == ';') {
            finish();
        } else {
            return kUnknownAttribute;  // sub-parameters, private markers: not followed
        }
    }
    // The last parameter has no ';' after it; for an empty list this applies the 0 that resets.
    finish();
    return attribute;
}

}  // namespace terminal
