// message_services.cpp - the message base services: areas, messages, message texts.
//
// Until the message base is connected every one of them answers 0 (nothing found, nothing done),
// which the plug-ins take as an empty base.
#include "host/pex_slots.h"
#include "pexhost/services/service_table.h"

namespace services {
namespace {

extern "C" {

static int ReadMsgArea(int, void *) { return 0; }
static int ReadMessage(void *, int32_t, int) { return 0; }
static int WriteMessageText(const void *) { return 0; }
static int FirstMessage(void *, int, int, int32_t) { return 0; }
static int NextMessage(void *, int, int) { return 0; }
static int DeleteMessage(const void *) { return 0; }
static int ReadMessageText(const void *, char *, int) { return 0; }

}  // extern "C"

}  // namespace

void FillMessageServices(PexServiceTable *table) {
    table->slot[PEX_SLOT_READ_MSG_AREA] = AsSlot(ReadMsgArea);
    table->slot[PEX_SLOT_READ_MESSAGE] = AsSlot(ReadMessage);
    table->slot[PEX_SLOT_WRITE_MESSAGE_TEXT] = AsSlot(WriteMessageText);
    table->slot[PEX_SLOT_FIRST_MESSAGE] = AsSlot(FirstMessage);
    table->slot[PEX_SLOT_NEXT_MESSAGE] = AsSlot(NextMessage);
    table->slot[PEX_SLOT_DELETE_MESSAGE] = AsSlot(DeleteMessage);
    table->slot[PEX_SLOT_READ_MESSAGE_TEXT] = AsSlot(ReadMessageText);
}

}  // namespace services
