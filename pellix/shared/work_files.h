// work_files.h - the fixed names of the work files the lister shares with the host, all in the
// host's current directory (the node's own).
//
// MSGTMP holds the text of the message last read, written by the host on request; the reader
// shows it, quotes it, forwards it and exports it. MSGTMP! holds the opening text a reply or a
// forward hands to the host's post function. MSGTEMP holds a reply's text while it is written,
// so that MSGTMP! only ever appears complete.
#pragma once

namespace pellix {

inline constexpr const char *kMessageTextFile = "MSGTMP";
inline constexpr const char *kPostTextFile = "MSGTMP!";
inline constexpr const char *kReplyWorkFile = "MSGTEMP";

}  // namespace pellix
