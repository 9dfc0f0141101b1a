// Who may hand the frame a command line or a script message from another process.
//
// The frame publishes a random key in a mapping of this session's namespace, named after its process
// and window ("Local\Tovin.HandOver.<pid>.<window>", both in hexadecimal) and readable by this user
// alone. A record from another thread must begin with a tHANDOVERKEY carrying that key; the text
// follows it. A record sent by the frame's own thread needs none. The window handle in wParam proves
// nothing: any process may name any window there.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "result.h"

// Hand-over ids of WM_COPYDATA.
enum : ULONG_PTR {
    HANDOVER_COMMANDLINE = 273,
    HANDOVER_OPENFILE    = 1636,
    HANDOVER_CAPTURED    = 1639,
    HANDOVER_CAPTUREDONE = 1640,
    HANDOVER_REPLACE     = 1641,
    HANDOVER_CAPTUREBIN  = 1642,
    HANDOVER_XMLMESSAGE  = 1656,
};

constexpr uint32_t HANDOVER_KEYMAGIC = 0x314B5654;   // "TVK1"
constexpr DWORD HANDOVER_KEYBYTES = 16;

struct tHANDOVERKEY {
    uint32_t magic;
    uint8_t key[HANDOVER_KEYBYTES];
};

// Makes a fresh key for the frame and publishes it; false when it could not be (hand-overs from other
// processes are then refused). Withdraw takes it back when the frame goes.
bool HandOver_Publish(HWND frame);
void HandOver_Withdraw();

// Checks a record the frame received while handling WM_COPYDATA: true when it comes from the frame's
// own thread or carries the published key. The payload past the key is handed back.
bool HandOver_CheckSender(const COPYDATASTRUCT* data, const void** payload, DWORD* bytes);

// The sending side, as a second instance of this program does: reads the frame's key (only a process
// of this user in this session can) and sends the text with it. The frame's answer (0: refused);
// HANDOVER_NOTSENT when the key cannot be read, HANDOVER_TIMEDOUT when the frame did not answer in time.
constexpr LRESULT HANDOVER_NOTSENT = -1;
constexpr LRESULT HANDOVER_TIMEDOUT = -2;
LRESULT HandOver_SendText(HWND frame, ULONG_PTR kind, const wchar_t* text, UINT timeoutMs);

// The frame of another running instance of this program in this session whose key can be read, or null.
HWND HandOver_FindRunningFrame(const wchar_t* frameClass);
