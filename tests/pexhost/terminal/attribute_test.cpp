// PC attributes as SGR, and the SGR follower.
#include <gtest/gtest.h>

#include "pexhost/terminal/attribute.h"

namespace terminal {
namespace {

// Checks both ways between a PC attribute byte and SGR parameters: SgrForAttribute writes a whole
// attribute, and ApplySgr carries one on from a given start. The two number colours differently,
// so 0x1E, bright yellow on blue, is 1 for bright, 33 for colour 6 and 44 for background 1.
TEST(Attribute, OneSgrSetsTheWholeAttribute) {
    const struct {
        int attribute;
        const char *sgr;
    } rows[] = {
        {0x07, "\x1b[0;37;40m"},    {0x0F, "\x1b[0;1;37;40m"},  {0x1E, "\x1b[0;1;33;44m"},
        {0x8C, "\x1b[0;1;5;31;40m"}, {0x70, "\x1b[0;30;47m"},    {0x43, "\x1b[0;36;41m"},
        {0xF9, "\x1b[0;1;5;34;47m"},
    };
    for (const auto &row : rows) EXPECT_EQ(SgrForAttribute(row.attribute), row.sgr) << row.attribute;
}

TEST(Attribute, FollowsEverySgrItKnows) {
    // A parameter that the byte can't express makes the attribute unknown, and a colour alone
    // doesn't bring it back, as the rest is still open. Only a 0 does: "0;36" from unknown gives
    // 0x03.
    const struct {
        int start;
        const char *parameters;
        int result;
    } rows[] = {
        {0x07, "", 0x07},          {0x1E, "0", 0x07},          {0x07, "1", 0x0F},
        {0x07, "5", 0x87},         {0x1E, "22", 0x16},         {0x8F, "25", 0x0F},
        {0x07, "31", 0x04},        {0x07, "34", 0x01},         {0x07, "44", 0x17},
        {0x07, "41", 0x47},        {0x14, "39", 0x17},         {0x1F, "49", 0x0F},
        {0x07, "1;33;44", 0x1E},   {0x07, ";1", 0x0F},         {kUnknownAttribute, "0;36", 0x03},
        {kUnknownAttribute, "33", kUnknownAttribute},          {0x07, "7", kUnknownAttribute},
        {0x07, "38;5;12", kUnknownAttribute},                  {0x07, "4", kUnknownAttribute},
        {0x07, "?25", kUnknownAttribute},                      {0x07, "7;0", 0x07},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(ApplySgr(row.start, row.parameters), row.result)
            << "start " << row.start << " ESC[" << row.parameters << "m";
    }
}

}  // namespace
}  // namespace terminal
