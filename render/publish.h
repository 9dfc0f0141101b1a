// Publishing to the online media service: its address, account and key (the key kept encrypted
// for the user with the system's data protection, never in clear), and the upload of the project's
// rendered mix or movie over HTTP through WinINet.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include "result.h"

struct tPROJECT;

struct tPUBLISHSETTINGS {
    wchar_t address[260];    // "http://host:port/path"
    wchar_t account[128];
    wchar_t key[128];
    uint32_t timeoutMs;      // for connecting, sending and each answer; 0: 30 s
};

// The settings as the user stored them (empty when none).
void Publish_LoadSettings(tPUBLISHSETTINGS* settings);
// Stores them: the key encrypted for the user. False when the store refused.
bool Publish_SaveSettings(const tPUBLISHSETTINGS* settings);
// The set-up dialog on the stored settings; true when the user stored new ones.
bool Publish_SetupDialog(HWND owner);
// The open set-up dialog (tests drive it), null when none.
HWND Publish_GetSetupDialog();

// A name as it goes into an address: UTF-8, every byte but letters, digits and "-_.~" escaped.
std::wstring Publish_EscapeName(const wchar_t* name);

// Sends the file to "<address>/media/<file name>" (PUT, the account and key in the request's
// headers). progress (may be null) gets bytes sent and the total; a true answer of cancel stops
// it. With a detail line: 0x8004E0EC (no connection, a reset, no answer in time) or 0x8004E009
// (the service refused the file).
NKRESULT Publish_Upload(const tPUBLISHSETTINGS* settings, const wchar_t* path,
                        bool (*cancel)(void* data), void (*progress)(void* data, int64_t done, int64_t total),
                        void* data);

// File > Publish: set-up first when there is no service; the project rendered into a temporary
// file (its mix, or its movie when it has video), then uploaded as a job; the file is deleted after.
NKRESULT Publish_Run(HWND owner, tPROJECT* project);
