/*
 * pex_abi.h - the binary boundary between the host and a plug-in.
 *
 * Everything here is plain C so that host and plug-in agree on it whatever they are built with:
 * the service table (256 function-pointer slots, preceded by a magic number, a version and its
 * size), the data block (36 pointer-sized entries pointing at the host's live values), the
 * plug-in's exported descriptor and entry point, and the C signatures of every slot. No
 * exception, C++ type or allocation crosses this boundary; results are status codes.
 *
 * Slot numbers live in pex_slots.h, record layouts in records.h.
 */
#ifndef PEX_ABI_H
#define PEX_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PEX_TABLE_MAGIC 0x54584550u /* "PEXT" little-endian */
#define PEX_PLUGIN_MAGIC 0x4E495850u /* "PXIN" little-endian */
#define PEX_TABLE_VERSION 1u
#define PEX_SLOT_COUNT 256
#define PEX_DATA_ENTRIES 36

typedef void (*PexSlot)(void);

typedef struct PexServiceTable {
    uint32_t magic;      /* PEX_TABLE_MAGIC */
    uint32_t version;    /* PEX_TABLE_VERSION */
    uint32_t size;       /* sizeof(PexServiceTable) as the host built it */
    uint32_t slot_count; /* PEX_SLOT_COUNT */
    PexSlot slot[PEX_SLOT_COUNT];
} PexServiceTable;

/* Data block entries (index into the block of PEX_DATA_ENTRIES pointers). */
enum PexDataEntry {
    PEX_DATA_USER_RECORD = 0,    /* PexUserRecord*, the caller's live record */
    PEX_DATA_NODE_NUMBER = 9,    /* int32_t*, the node (line) number, from 1 */
    PEX_DATA_REPLY_TEXT = 11,    /* const char*, host text for reply templates (origin line) */
    PEX_DATA_SYSTEM_DIR = 14,    /* const char*, DOS path of the system directory, ends in '\' */
    PEX_DATA_SYSTEM_CONFIG = 15, /* const PexSystemConfig* */
    PEX_DATA_REMOTE_CALLER = 17  /* int32_t*, non-zero while the caller is remote */
};

/* What the plug-in exports besides its entry point, so that the host can refuse a file that is
 * not a plug-in or was built for another table before running any of its code. */
typedef struct PexPluginInfo {
    uint32_t magic;         /* PEX_PLUGIN_MAGIC */
    uint32_t table_version; /* PEX_TABLE_VERSION the plug-in was built for */
    const char *name;       /* the plug-in's own name, for the log */
} PexPluginInfo;

#define PEX_INFO_SYMBOL "pex_plugin_info"
#define PEX_ENTRY_SYMBOL "pex_run"

/* The entry point: the host calls it once per run; it always returns 0. */
typedef int (*PexEntry)(const PexServiceTable *table, void *const *data, int argc, char **argv);

/* Key hook: the host calls entry(key, context) with a 16-bit PC key code of the local keyboard;
 * 1 means the hook took the key. Kind 6 is the only kind the host knows. */
#define PEX_HANDLER_KEY_HOOK 6
typedef int (*PexHookEntry)(int key, void *context);

/* Kinds of time-slice release (the DOS multiplex and BIOS services they stand for). */
#define PEX_SLICE_MULTIPLEX 0x2F /* interrupt 2Fh, AX = 1680h */
#define PEX_SLICE_BIOS_WAIT 0x15 /* interrupt 15h, AX = 1000h */

/* Answers of the host state slot. */
#define PEX_STATE_RUN 0
#define PEX_STATE_END 1 /* the host asks the plug-in to end now (script out, caller gone, shutdown) */

/* Menu functions the host knows. */
#define PEX_MENU_SHOW_SCREEN 5
#define PEX_MENU_HOST_DEFINED 23
#define PEX_MENU_POST_MESSAGE 27
#define PEX_MENU_DOWNLOAD 32
#define PEX_MENU_RUN_PLUGIN 60

/* The plug-in name the mail lister runs the search under (menu function 60). */
#define PEX_SEARCH_PLUGIN "__SEARCH"
/* The mail lister's second argument (after the area) that starts it with its search, as its
 * search key does: the lister empties the tag list when it starts, so a search whose hits are
 * to be read there runs inside it (the caller's menu's search). */
#define PEX_LISTER_SEARCH_FIRST "/S"

/* Programs the plug-ins run by name through menu function 60 that the board's system gives:
 * offline mail (packets of new mail, reply packets) and a message from an uploaded text. */
#define PEX_RUN_OFFLINE_MAIL "__RUNQWK"
#define PEX_RUN_UPLOAD_MESSAGE "__UPLMSG"

/* Seconds without a key after which the key routine ends the plug-in and the host's own
 * prompts end the call. */
#define PEX_INACTIVITY_SECONDS 300

/* Modes of line input. */
#define PEX_INPUT_ANY 0
#define PEX_INPUT_DIGITS 3
#define PEX_INPUT_UPPER 0x82

/* Message directions. */
#define PEX_DIR_FORWARD 1
#define PEX_DIR_BACKWARD (-1)

/* An open file of the host's DOS file view; opaque to the plug-in. */
typedef struct PexFile PexFile;

/* Signatures of the slots, in slot order (numbers in pex_slots.h). */
typedef int (*PexFnHostState)(void);
typedef int (*PexFnPutChar)(int ch);
typedef void (*PexFnPrintf)(const char *format, ...);
typedef int (*PexFnCompareText)(const char *a, const char *b);
typedef int (*PexFnCompareTextN)(const char *a, const char *b, int n);
typedef void (*PexFnDelay)(int32_t count);
typedef void (*PexFnMenuFunction)(int number, const char *data);
typedef void (*PexFnWaitEnter)(void);
typedef int (*PexFnWaitKeys)(const char *keys);
typedef void (*PexFnInputLine)(char *buffer, int max, int mode);
typedef void (*PexFnLog)(int level, const char *format, ...);
typedef int (*PexFnReadMsgArea)(int area, void *area_record);
typedef int (*PexFnCheckAccess)(int level, uint32_t flags);
typedef int (*PexFnInstallHandler)(int kind, PexHookEntry entry, void *context);
typedef int (*PexFnRemoveHandler)(int kind, PexHookEntry entry, void *context);
typedef int (*PexFnReadRemoteByte)(void);
typedef int (*PexFnCarrierStatus)(void);
typedef int (*PexFnReadMessage)(void *message_record, int32_t key, int area);
typedef int (*PexFnWriteMessageText)(const void *message_record);
typedef int (*PexFnFirstMessage)(void *message_record, int area, int direction, int32_t start);
typedef int (*PexFnNextMessage)(void *message_record, int area, int direction);
typedef int (*PexFnDeleteMessage)(const void *message_record);
typedef int (*PexFnAskYesNo)(int default_answer);
typedef int (*PexFnPollKey)(void);
typedef int (*PexFnReadMessageText)(const void *message_record, char *buffer, int size);
typedef int (*PexFnKeyFromRemote)(void);
typedef void (*PexFnGotoXY)(int column, int row);
typedef void (*PexFnSetColor)(int attribute);
typedef void (*PexFnClearEol)(void);
typedef int (*PexFnReadIniValue)(const char *file, const char *key, char *buffer, int size);
typedef void (*PexFnFinishNotice)(void);
typedef PexFile *(*PexFnFopen)(const char *path, const char *mode);
typedef int (*PexFnFclose)(PexFile *file);
typedef char *(*PexFnFgets)(char *buffer, int size, PexFile *file);
typedef size_t (*PexFnFread)(void *buffer, size_t size, size_t count, PexFile *file);
typedef size_t (*PexFnFwrite)(const void *buffer, size_t size, size_t count, PexFile *file);
typedef int (*PexFnRename)(const char *from, const char *to);
typedef int (*PexFnRemove)(const char *path);
typedef void (*PexFnRewind)(PexFile *file);
typedef void *(*PexFnCalloc)(size_t count, size_t size);
typedef void *(*PexFnMalloc)(size_t size);
typedef void (*PexFnFree)(void *pointer);
typedef int64_t (*PexFnTime)(int64_t *out);
typedef void (*PexFnReleaseTimeSlice)(int kind);
typedef int64_t (*PexFnMilliseconds)(void);
typedef int (*PexFnReadMessageTextAt)(const void *message_record, int64_t offset, char *buffer,
                                      int size);

#ifdef __cplusplus
}
#endif

#endif
