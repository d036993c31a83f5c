/*
 * pex_slots.h - the slot number of every service in the table, in one place.
 *
 * The host services keep the numbers by which plug-ins have always called them; the standard
 * library functions that come through the table, the host state, the time-slice release, the
 * millisecond clock and the text read from an offset take free slots from 240 up. A slot the
 * host does not fill holds a function that does nothing.
 */
#ifndef PEX_SLOTS_H
#define PEX_SLOTS_H

#ifdef __cplusplus
extern "C" {
#endif

enum PexSlotNumber {
    PEX_SLOT_HOST_STATE = 0,
    PEX_SLOT_PUT_CHAR = 23,
    PEX_SLOT_PRINTF = 27,
    PEX_SLOT_COMPARE_TEXT = 94,
    PEX_SLOT_COMPARE_TEXT_N = 106,
    PEX_SLOT_DELAY = 127,
    PEX_SLOT_MENU_FUNCTION = 131,
    PEX_SLOT_WAIT_ENTER = 132,
    PEX_SLOT_WAIT_KEYS = 133,
    PEX_SLOT_INPUT_LINE = 134,
    PEX_SLOT_LOG = 135,
    PEX_SLOT_READ_MSG_AREA = 138,
    PEX_SLOT_CHECK_ACCESS = 143,
    PEX_SLOT_INSTALL_HANDLER = 146,
    PEX_SLOT_READ_REMOTE_BYTE = 151,
    PEX_SLOT_CARRIER_STATUS = 152,
    PEX_SLOT_READ_MESSAGE = 165,
    PEX_SLOT_WRITE_MESSAGE_TEXT = 169,
    PEX_SLOT_FIRST_MESSAGE = 170,
    PEX_SLOT_NEXT_MESSAGE = 171,
    PEX_SLOT_DELETE_MESSAGE = 172,
    PEX_SLOT_ASK_YES_NO = 178,
    PEX_SLOT_POLL_KEY = 179,
    PEX_SLOT_READ_MESSAGE_TEXT = 184,
    PEX_SLOT_REMOVE_HANDLER = 186,
    PEX_SLOT_KEY_FROM_REMOTE = 187,
    PEX_SLOT_GOTO_XY = 188,
    PEX_SLOT_SET_COLOR = 189,
    PEX_SLOT_CLEAR_EOL = 192,
    PEX_SLOT_READ_INI_VALUE = 193,
    PEX_SLOT_FINISH_NOTICE = 211,

    PEX_SLOT_FOPEN = 240,
    PEX_SLOT_FCLOSE = 241,
    PEX_SLOT_FGETS = 242,
    PEX_SLOT_FREAD = 243,
    PEX_SLOT_FWRITE = 244,
    PEX_SLOT_RENAME = 245,
    PEX_SLOT_REMOVE = 246,
    PEX_SLOT_REWIND = 247,
    PEX_SLOT_CALLOC = 248,
    PEX_SLOT_MALLOC = 249,
    PEX_SLOT_FREE = 250,
    PEX_SLOT_TIME = 251,
    PEX_SLOT_RELEASE_TIME_SLICE = 252,
    PEX_SLOT_MILLISECONDS = 253,
    PEX_SLOT_READ_MESSAGE_TEXT_AT = 254
};

#ifdef __cplusplus
}
#endif

#endif
