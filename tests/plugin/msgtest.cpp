// msgtest.cpp - MSGTEST.PEX, the test plug-in of the host's message and configuration services.
//
// Its arguments are commands separated by "+", run in order; each reports one log line (read
// back from the trace). Message lines read "N from=\"..\" to=\"..\" subject=\"..\"". Commands:
//   walk AREA DIR START   HostFirstMessage, then HostNextMessage to the end: "walk 1 3 5" (or
//                         "walk" when nothing is found)
//   next AREA DIR N       HostNextMessage after a record numbered N: "next M" or "next none"
//   nextmark AREA DIR N   the same, with the record's received bit: "nextmark M received 1"
//   read AREA KEY         HostReadMessage: "read " and the message line, or "read none"
//   record AREA KEY       every field of the record: "record number=.. key=.. ..."
//   text AREA KEY SIZE    the text's first piece into SIZE bytes: "text 1 \"...\"" (CR as \r),
//                         "text 0" when the message is gone
//   textat AREA KEY OFFSET SIZE
//                         HostReadMessageTextAt for a record naming only area and key:
//                         "textat 3 \"...\"" (the bytes placed, -1 when the message is gone)
//   msgtmp AREA KEY       HostWriteMessageText: "msgtmp 1"
//   delete AREA KEY       read, then HostDeleteMessage: "delete 1"
//   forge AREA KEY        read, make the caller the record's sender and addressee, delete
//   area N                HostReadMsgArea: "area 1 \"name\" kind K write W" or "area 0"
//   ini FILE KEY SIZE     HostReadIniValue: "ini 1 \"value\""
//   setarea A G           the caller's current area and group in the user record
//   rename A B            PexRename: "rename 0"
//   file PATH [FROM]      the file's size and 2000 of its bytes from offset FROM (0), read
//                         binary: "file 12 \"line one\r\n\"" (CR as \r, LF as \n), or
//                         "file none"
//   post DATA             menu function 27 with DATA: "post"
//   draft TEXT            MSGTMP!, the draft of a reply or forward, with TEXT and a line end:
//                         "draft"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/host.h"
#include "tests/plugin/commands.h"

PEX_PLUGIN("msgtest");

namespace {

int Number(const char *text) { return text != nullptr ? std::atoi(text) : 0; }

// A text for the log with CR and LF visible.
void Visible(const char *text, char *out, size_t size) {
    size_t n = 0;
    for (const char *p = text; *p != '\0' && n + 3 < size; ++p) {
        if (*p == '\r' || *p == '\n') {
            out[n++] = '\\';
            out[n++] = *p == '\r' ? 'r' : 'n';
        } else {
            out[n++] = *p;
        }
    }
    out[n] = '\0';
}

void LogMessage(const char *prefix, const PexMessageRecord &m) {
    HostLog(0, "%s%d from=\"%s\" to=\"%s\" subject=\"%s\"", prefix, static_cast<int>(m.number),
            m.from, m.to, m.subject);
}

void Walk(int area, int direction, int start) {
    PexMessageRecord m{};
    char line[4096] = "walk";
    if (HostFirstMessage(&m, area, direction, start)) {
        do {
            std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), " %d",
                          static_cast<int>(m.number));
        } while (HostNextMessage(&m, area, direction) && std::strlen(line) < 4000);
    }
    HostLog(0, "%s", line);
}

void Next(int area, int direction, int after, bool with_mark) {
    PexMessageRecord m{};
    m.number = after;
    const char *name = with_mark ? "nextmark" : "next";
    if (!HostNextMessage(&m, area, direction)) {
        HostLog(0, "%s none", name);
    } else if (with_mark) {
        HostLog(0, "%s %d received %d", name, static_cast<int>(m.number),
                (m.attributes & PEX_MSG_RECEIVED) != 0 ? 1 : 0);
    } else {
        HostLog(0, "%s %d", name, static_cast<int>(m.number));
    }
}

void Record(int area, int key) {
    PexMessageRecord m{};
    if (!HostReadMessage(&m, key, area)) {
        HostLog(0, "record none");
        return;
    }
    HostLog(0,
            "record number=%d key=%d attributes=%X date=%d.%d.%d time=%02d:%02d:%02d "
            "from=%d:%d/%d.%d to=%d:%d/%d.%d reply_to=%d reply_first=%d reply_next=%d area=%d",
            static_cast<int>(m.number), static_cast<int>(m.key), m.attributes, m.day, m.month,
            m.year, m.hour, m.minute, m.second, m.from_zone, m.from_net, m.from_node,
            m.from_point, m.to_zone, m.to_net, m.to_node, m.to_point,
            static_cast<int>(m.reply_to), static_cast<int>(m.reply_first),
            static_cast<int>(m.reply_next), m.area);
}

void Text(int area, int key, int size) {
    PexMessageRecord m{};
    HostReadMessage(&m, key, area);
    char buffer[8192];
    std::memset(buffer, 'x', sizeof buffer);
    const int found = HostReadMessageTextAt(&m, 0, buffer, size) >= 0 ? 1 : 0;
    char shown[8192];
    Visible(buffer, shown, sizeof shown);
    HostLog(0, "text %d \"%s\" %s", found, shown,
            size > 0 && static_cast<int>(std::strlen(buffer)) < size ? "fits" : "overrun");
}

void TextAt(int area, int key, int offset, int size) {
    PexMessageRecord m{};
    m.area = static_cast<uint16_t>(area);
    m.key = key;
    char buffer[8192];
    std::memset(buffer, 'x', sizeof buffer);
    const int placed = HostReadMessageTextAt(&m, offset, buffer, size);
    char shown[8192];
    Visible(placed >= 0 ? buffer : "", shown, sizeof shown);
    HostLog(0, "textat %d \"%s\"", placed, shown);
}

void Forge(int area, int key) {
    PexMessageRecord m{};
    HostReadMessage(&m, key, area);
    std::snprintf(m.from, sizeof m.from, "%s", PexUser()->name);
    std::snprintf(m.to, sizeof m.to, "%s", PexUser()->name);
    HostLog(0, "forge %d", HostDeleteMessage(&m));
}

void Area(int number) {
    PexAreaRecord a{};
    if (!HostReadMsgArea(number, &a)) {
        HostLog(0, "area 0");
        return;
    }
    HostLog(0, "area 1 \"%s\" kind %d write %d", a.name, a.kind, a.write_level);
}

void Ini(const char *file, const char *key, int size) {
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    const int found = HostReadIniValue(file, key, buffer, size);
    HostLog(0, "ini %d \"%s\"", found, size > 0 ? buffer : "");
}

void File(const char *path, long from) {
    PexFile *file = PexFopen(path, "rb");
    if (file == nullptr) {
        HostLog(0, "file none");
        return;
    }
    char kept[2001] = {};
    size_t count = 0;
    long size = 0;
    char buffer[4096];
    for (size_t got = 0; (got = PexFread(buffer, 1, sizeof buffer, file)) > 0;) {
        for (size_t i = 0; i < got; ++i) {
            if (size + static_cast<long>(i) >= from && count < sizeof kept - 1) {
                kept[count++] = buffer[i];
            }
        }
        size += static_cast<long>(got);
    }
    PexFclose(file);
    char shown[4100];
    Visible(kept, shown, sizeof shown);
    HostLog(0, "file %ld \"%s\"", size, shown);
}

void RunCommand(char **words, int count) {
    const char *name = words[0];
    const char *a = count > 1 ? words[1] : "";
    const char *b = count > 2 ? words[2] : "";
    const char *c = count > 3 ? words[3] : "";
    const char *d = count > 4 ? words[4] : "";
    PexMessageRecord m{};
    if (std::strcmp(name, "walk") == 0) {
        Walk(Number(a), Number(b), Number(c));
    } else if (std::strcmp(name, "next") == 0 || std::strcmp(name, "nextmark") == 0) {
        Next(Number(a), Number(b), Number(c), std::strcmp(name, "nextmark") == 0);
    } else if (std::strcmp(name, "read") == 0) {
        if (HostReadMessage(&m, Number(b), Number(a))) {
            LogMessage("read ", m);
        } else {
            HostLog(0, "read none");
        }
    } else if (std::strcmp(name, "record") == 0) {
        Record(Number(a), Number(b));
    } else if (std::strcmp(name, "text") == 0) {
        Text(Number(a), Number(b), Number(c));
    } else if (std::strcmp(name, "textat") == 0) {
        TextAt(Number(a), Number(b), Number(c), Number(d));
    } else if (std::strcmp(name, "msgtmp") == 0) {
        HostReadMessage(&m, Number(b), Number(a));
        HostLog(0, "msgtmp %d", HostWriteMessageText(&m));
    } else if (std::strcmp(name, "delete") == 0) {
        HostReadMessage(&m, Number(b), Number(a));
        HostLog(0, "delete %d", HostDeleteMessage(&m));
    } else if (std::strcmp(name, "forge") == 0) {
        Forge(Number(a), Number(b));
    } else if (std::strcmp(name, "area") == 0) {
        Area(Number(a));
    } else if (std::strcmp(name, "ini") == 0) {
        Ini(a, b, Number(c));
    } else if (std::strcmp(name, "setarea") == 0) {
        PexUser()->current_area = static_cast<uint16_t>(Number(a));
        PexUser()->current_group = static_cast<uint16_t>(Number(b));
        HostLog(0, "setarea");
    } else if (std::strcmp(name, "rename") == 0) {
        HostLog(0, "rename %d", PexRename(a, b));
    } else if (std::strcmp(name, "file") == 0) {
        File(a, Number(b));
    } else if (std::strcmp(name, "post") == 0) {
        HostMenuFunction(PEX_MENU_POST_MESSAGE, a);
        HostLog(0, "post");
    } else if (std::strcmp(name, "draft") == 0) {
        PexFile *draft = PexFopen("MSGTMP!", "wt");
        if (draft != nullptr) {
            PexFprintf(draft, "%s\n", a);
            PexFclose(draft);
        }
        HostLog(0, "draft");
    } else {
        HostLog(0, "unknown command %s", name);
    }
}

}  // namespace

int PexMain(int argc, char **argv) {
    test_plugin::RunCommands(argc, argv, RunCommand);
    HostLog(0, "done");
    return 0;
}
