// The TWAIN 1.x records and codes as the source manager and its sources exchange them.
#pragma once

#include <windows.h>
#include <stdint.h>

// The manager's records as the TWAIN 1.x protocol lays them out (two-byte packing).
#pragma pack(push, 2)
struct tTWVERSION {
    uint16_t majorNum, minorNum, language, country;
    char info[34];
};
// With two-byte packing the fields follow one another without gaps: 4 for id, 42 for version, 4
// for the protocol numbers, 4 for supportedGroups and 102 for the three names make 156.
struct tTWIDENTITY {
    uint32_t id;
    tTWVERSION version;
    uint16_t protocolMajor, protocolMinor;
    uint32_t supportedGroups;
    char manufacturer[34], productFamily[34], productName[34];
};
struct tTWSTATUS {
    uint16_t conditionCode, reserved;
};
static_assert(sizeof(tTWIDENTITY) == 156, "the manager's identity record");

struct tTWUSERINTERFACE {
    uint16_t showUI, modalUI;
    HWND parent;
};
struct tTWEVENT {
    MSG* event;
    uint16_t message;
};
// Packing puts reserved at offset 2 and makes the record 6 bytes; default alignment would give
// offset 4 and 8 bytes, and the manager would write its fields elsewhere.
struct tTWPENDINGXFERS {
    uint16_t count;
    uint32_t reserved;
};
// The container is a global memory block whose layout conType names; with TWON_ONEVALUE it holds a
// tTWONEVALUE.
struct tTWCAPABILITY {
    uint16_t cap, conType;
    HGLOBAL container;
};
// The item takes 32 bits whatever itemType says, so a TWTY_UINT16 value still occupies the whole
// field.
struct tTWONEVALUE {
    uint16_t itemType;
    uint32_t item;
};
#pragma pack(pop)

enum : uint32_t { DG_CONTROL = 1, DG_IMAGE = 2 };
enum : uint16_t {
    DAT_CAPABILITY = 1, DAT_EVENT = 2, DAT_IDENTITY = 3, DAT_PARENT = 4, DAT_PENDINGXFERS = 5, DAT_STATUS = 8,
    DAT_USERINTERFACE = 9, DAT_IMAGENATIVEXFER = 0x104,
};
enum : uint16_t {
    MSG_NULL = 0, MSG_GET = 1, MSG_GETDEFAULT = 3, MSG_GETFIRST = 4, MSG_GETNEXT = 5, MSG_SET = 6, MSG_RESET = 7,
    MSG_OPENDSM = 0x301, MSG_CLOSEDSM = 0x302, MSG_OPENDS = 0x401, MSG_CLOSEDS = 0x402, MSG_DISABLEDS = 0x501,
    MSG_ENABLEDS = 0x502, MSG_PROCESSEVENT = 0x601, MSG_ENDXFER = 0x701, MSG_XFERREADY = 0x101,
    MSG_CLOSEDSREQ = 0x102, MSG_CLOSEDSOK = 0x103,
};
enum : uint16_t {
    TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CANCEL = 3, TWRC_DSEVENT = 4, TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6,
    TWRC_ENDOFLIST = 7,
};
enum : uint16_t { TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_NODS = 3, TWCC_BADPROTOCOL = 9, TWCC_SEQERROR = 11 };
enum : uint16_t { ICAP_XFERMECH = 0x103, TWON_ONEVALUE = 5, TWTY_UINT16 = 4, TWSX_NATIVE = 0 };
