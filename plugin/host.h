// host.h - the host services as a plug-in calls them.
//
// Every call goes through the service table the host handed to the entry point. After each call
// the glue asks the host whether the plug-in must end (a key script that ran out, a caller gone,
// the host shutting down) and, if so, ends the plug-in as from any depth: the end unwinds inside
// the plug-in up to the entry point, which returns 0 to the host.
//
// The standard library functions that the host provides (files of its DOS view, memory it tracks
// per run, its clock) carry the prefix Pex; pure functions (strlen, atoi, sprintf, ...) are the
// plug-in's own.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "abi/pex_abi.h"
#include "abi/pex_slots.h"
#include "abi/records.h"

#define PEX_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))

// Each plug-in defines its main; the glue calls it from the entry point.
int PexMain(int argc, char **argv);

// Each plug-in names itself once, at file scope: PEX_PLUGIN("pellix");
#define PEX_PLUGIN(plugin_name)                                                                \
    extern "C" __attribute__((visibility("default")))                                          \
    const PexPluginInfo pex_plugin_info = {PEX_PLUGIN_MAGIC, PEX_TABLE_VERSION, plugin_name}

// The plug-in end from any depth: returns 0 to the host; never returns here.
[[noreturn]] void PexEnd();

// Terminal.
void HostPutChar(int ch);
void HostPrintf(const char *format, ...) PEX_PRINTF_LIKE(1, 2);
void HostGotoXY(int column, int row);
void HostSetColor(int attribute);
void HostClearEol();

// Keys, carrier, waiting.
int HostPollKey();
int HostKeyFromRemote();
int HostReadRemoteByte();
int HostCarrierStatus();
void HostDelay(int32_t count);
void HostReleaseTimeSlice(int kind);
// Milliseconds of the host's clock, counted from an arbitrary start (virtual in headless runs).
int64_t HostMilliseconds();
using PexKeyHandler = int (*)(int key);
int HostInstallHandler(int kind, PexKeyHandler handler);
int HostRemoveHandler(int kind, PexKeyHandler handler);

// Texts, prompts, menu functions, log.
int HostCompareText(const char *a, const char *b);
int HostCompareTextN(const char *a, const char *b, int n);
void HostMenuFunction(int number, const char *data);
void HostWaitEnter();
int HostWaitKeys(const char *keys);
void HostInputLine(char *buffer, int max, int mode);
int HostAskYesNo(int default_answer);
void HostLog(int level, const char *format, ...) PEX_PRINTF_LIKE(2, 3);
void HostFinishNotice();
int HostReadIniValue(const char *file, const char *key, char *buffer, int size);

// Areas, access, messages.
int HostReadMsgArea(int area, PexAreaRecord *record);
int HostCheckAccess(int level, uint32_t flags);
int HostReadMessage(PexMessageRecord *record, int32_t key, int area);
int HostFirstMessage(PexMessageRecord *record, int area, int direction, int32_t start);
int HostNextMessage(PexMessageRecord *record, int area, int direction);
int HostWriteMessageText(const PexMessageRecord *record);
// The message's text from byte `offset` on: at most size - 1 bytes and a terminator; the number of
// bytes placed (0 past the end), or -1 when the message is gone. Reading on from where the last
// piece of the same message ended is the fast way through a long text.
int HostReadMessageTextAt(const PexMessageRecord *record, int64_t offset, char *buffer,
                          int size);
int HostDeleteMessage(const PexMessageRecord *record);

// Standard library functions through the table.
PexFile *PexFopen(const char *path, const char *mode);
int PexFclose(PexFile *file);
char *PexFgets(char *buffer, int size, PexFile *file);
size_t PexFread(void *buffer, size_t size, size_t count, PexFile *file);
size_t PexFwrite(const void *buffer, size_t size, size_t count, PexFile *file);
int PexFprintf(PexFile *file, const char *format, ...) PEX_PRINTF_LIKE(2, 3);
int PexRename(const char *from, const char *to);
int PexRemove(const char *path);
void PexRewind(PexFile *file);
void *PexCalloc(size_t count, size_t size);
void *PexMalloc(size_t size);
void PexFree(void *pointer);
int64_t PexTime(int64_t *out);

// The data block.
PexUserRecord *PexUser();
int PexNodeNumber();
const char *PexReplyText();
const char *PexSystemDir();
const PexSystemConfig *PexSysConfig();
int32_t PexRemoteCaller();
