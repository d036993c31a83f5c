// node.h - the node's view of the system: its drives and its current directory.
//
// Each drive of the system (with %n replaced by the node number) is a host directory; those
// missing are created, and so is the node's current directory (System::work_dir), so that a
// new node works at once.
#pragma once

#include <string>

#include "pexhost/config/system.h"
#include "pexhost/dosfs/dosfs.h"

namespace cli {

bool SetUpNode(const config::System &system, int node, dosfs::DriveMap *drives,
               std::string *error);

}  // namespace cli
