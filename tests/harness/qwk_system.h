// qwk_system.h - the offline mail tests' board: five areas (1 local, 2 netmail, 3 echomail,
// 4 read by all and written by staff, 5 staff only), callers Ann Able ("Annie"), Bob Baker and
// Carol Cole (level 20) beside the sysop, the board id TESTBBS; packets made and reply packets
// posted by `pexhost qwk`, packets read back by the tests' own reader (qwk_packet.h), the
// bases read back by the message base library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "abi/records.h"
#include "pexhost/config/system.h"
#include "pexhost/msgbase/msgbase.h"
#include "tests/harness/message_system.h"
#include "tests/harness/qwk_packet.h"

namespace qwk_test {

inline constexpr const char *kAnn = "Ann Able";
inline constexpr const char *kBob = "Bob Baker";
inline constexpr const char *kCarol = "Carol Cole";
inline constexpr const char *kBoardId = "TESTBBS";
inline constexpr uint32_t kWritten = 1700000000;  // 2023-11-14 22:13:20

class QwkSystem {
public:
    // `qwk` replaces the [qwk] section's lines after bbs_id.
    explicit QwkSystem(const std::string &qwk = "");

    message_test::MessageSystem &mail() { return mail_; }
    const std::filesystem::path &root() { return mail_.fixture().root(); }
    std::filesystem::path Path(const std::string &name) { return root() / name; }

    // A message from -> to in the area, its text these lines; private when asked.
    uint32_t Post(int area, const std::string &from, const std::string &to,
                  const std::string &subject, const std::vector<std::string> &lines = {"Hello."},
                  bool is_private = false, uint32_t reply_to = 0);

    // `pexhost qwk export --user USER [--areas AREAS] FILE` and `... import --user USER FILE`.
    harness::CommandResult Export(const std::string &user, const std::string &file,
                                  const std::string &areas = "");
    harness::CommandResult Import(const std::string &user, const std::string &file);
    // Exports for the user and reads the packet back; a test failure when either fails.
    Packet Download(const std::string &user, const std::string &areas = "");
    // Zips BBSID.MSG of these replies (and more members) into a reply packet; its path.
    std::string ReplyPacket(const std::vector<Reply> &replies,
                            std::vector<std::pair<std::string, std::string>> more = {},
                            const std::string &bbs_id = kBoardId);

    // Every message of the area, in number order.
    std::vector<msgbase::Message> Messages(int area);
    // The display text of a message, its lines joined with line feeds.
    std::string Text(int area, uint32_t number);
    // The system as pexhost loads it, and a caller's user record from the store.
    config::System System();
    PexUserRecord User(const std::string &name);

private:
    message_test::MessageSystem mail_;
    int files_ = 0;
};

}  // namespace qwk_test
