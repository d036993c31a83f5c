// reply_capture.h - the reader run in this process inside the host's services, with menu
// functions that only record what they are handed: the data texts, and the opening text in
// MSGTMP! at the moment the post function is called (the host's post function would take it up
// and remove it). The area selector is played by the recorder: it sets the caller's current
// group to 0 and his area to the one the test picks (or leaves it, as a caller leaving without a
// choice does).
//
//   ReaderSystem system;
//   const uint32_t key = system.Add({.from = "John Smith"});
//   const Captured got = RunCaptured(system, key, {.keys = " \r"});
//   EXPECT_EQ(got.Post().post_text, "Hello John!\r\n");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/pex_abi.h"
#include "tests/pellix/reader/reader_fixture.h"

namespace reader_test {

struct MenuCall {
    int number = 0;
    std::string data;
    bool has_post_text = false;  // MSGTMP! was there when the post function was called
    std::string post_text;       // its bytes on disk (line ends CR LF)
    size_t sent_before = 0;      // the bytes sent to the terminal before the call
};

struct CaptureOptions {
    std::string keys;        // local keys, one byte each ("\r" is Enter)
    std::string user;        // the caller; empty = the sysop
    int area = 1;            // the reader's area, also the caller's current area
    int mode = 0;
    int picked_area = 0;     // the area selector's choice; 0 = the caller leaves it
};

struct Captured {
    std::vector<MenuCall> calls;  // in order
    std::string sent;             // every byte sent to the terminal (CP437)
    int current_area = 0;         // the caller's current area when the run ended
    int current_group = 0;
    bool ended_by_keys = false;   // the keys ran out while the plug-in waited for one

    // The one call of that menu function; a failure when there is not exactly one.
    const MenuCall &Only(int number) const;
    size_t Count(int number) const;
};

Captured RunCaptured(const ReaderSystem &system, uint32_t key, const CaptureOptions &options);

// MSGTMP! as the host's editor reads it (text mode: CR LF as LF).
std::string AsText(const std::string &bytes);

}  // namespace reader_test
