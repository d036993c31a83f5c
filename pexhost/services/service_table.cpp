// service_table.cpp - the table's header, the do-nothing slot, and the data block entries.
#include "pexhost/services/service_table.h"

#include "pexhost/services/host.h"

namespace services {

// Sets up what a plug-in reaches the host through: a table of functions and a block of data
// pointers. The table is complete before any service file claims its slots. The flag here starts
// at 1, so code counts as the host's until a RunningCode scope says otherwise.
volatile sig_atomic_t g_host_code = 1;

namespace {

extern "C" {
static long NoService() { return 0; }
}

}  // namespace

void FillServiceTable(PexServiceTable *table) {
    table->magic = PEX_TABLE_MAGIC;
    table->version = PEX_TABLE_VERSION;
    table->size = sizeof(PexServiceTable);
    table->slot_count = PEX_SLOT_COUNT;
    // Must come before the Fill calls below, which overwrite their own slots; run later, it would
    // wipe them out.
    for (auto &slot : table->slot) slot = AsSlot(NoService);
    FillTerminalServices(table);
    FillKeyServices(table);
    FillEditorServices(table);
    FillTextServices(table);
    FillFileServices(table);
    FillMemoryServices(table);
    FillMessageServices(table);
    FillConfigServices(table);
}

void FillDataBlock(Host &host) {
    for (auto &entry : host.data) entry = nullptr;
    host.data[PEX_DATA_USER_RECORD] = &host.user;
    host.data[PEX_DATA_NODE_NUMBER] = &host.node;
    // Points into the string's own buffer, so changing host.origin afterwards can leave this entry
    // dangling; the same holds for system_dir.
    host.data[PEX_DATA_REPLY_TEXT] = const_cast<char *>(host.origin.c_str());
    host.data[PEX_DATA_SYSTEM_DIR] = const_cast<char *>(host.system_dir.c_str());
    host.data[PEX_DATA_SYSTEM_CONFIG] = &host.system_config;
    host.data[PEX_DATA_REMOTE_CALLER] = &host.remote_caller;
}

}  // namespace services
