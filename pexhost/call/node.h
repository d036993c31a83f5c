// node.h - the node's view of the system: its drives and its current directory.
//
// Each drive of the system (with %n replaced by the node number) is a host directory; those
// missing are created, and so are the node's current directory (System::work_dir) and the
// system directory (System::system_dir), so that a new node works at once. The selectors' area
// and group files are written into the system directory at every start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pexhost/config/system.h"
#include "pexhost/dosfs/dosfs.h"

namespace call {

// Lines for the system log about what was found wrong and mended go to *notes.
bool SetUpNode(const config::System &system, int node, dosfs::DriveMap *drives,
               std::string *error, std::vector<std::string> *notes = nullptr);

// Clears the call's work files from the node when the call ends (the texts they hold are
// callers' mail, perhaps private, and the next caller on the node must never find them): the
// message texts in the node's current directory (MSGTMP that the host writes, MSGTEMP that a
// reply writes) and on its drive C: (TAGMAILS.TXT, the tag list's export, and MESSAGE.TXT, the
// single message's) are removed, and so is what the node's upload folder holds and any work
// folder of offline mail a stopped run left there (menu/transfer.h, qwk/work_folder.h). A
// draft MSGTMP! that is left holds what a caller wrote and could not save: it is moved into the
// system's folder unsaved/ as node<N>-<YYYYMMDD-HHMMSS>.txt, for the sysop, with a line in
// *notes.
void ClearWorkFiles(const config::System &system, int node, const dosfs::DriveMap &drives,
                    int64_t now, std::vector<std::string> *notes);

// The host directory of a DOS directory path on a mapped drive ("C:\WORK\"): the one that
// exists, else the one to create with the names as written; false when the path names no drive
// or holds "..".
bool HostDirectory(const dosfs::DriveMap &drives, const std::string &dos_path,
                   std::filesystem::path *host, std::string *error);

}  // namespace call
