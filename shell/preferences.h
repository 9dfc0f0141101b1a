// The Preferences sheet: pages that edit one working copy of the preference record and hand it to
// ApplyPreferences when a page with changes is accepted (OK or Apply); Cancel drops the copy.
#pragma once

#include <windows.h>
#include <prsht.h>

#include "nkmetric.h"
#include "result.h"

struct tPREFS;

// Page ids by which callers ask for a start page.
enum : int {
    PREFPAGE_GENERAL = 0,
    PREFPAGE_VIDEO = 1,
    PREFPAGE_AUDIO = 2,
    PREFPAGE_VIDEODEVICE = 3,
    PREFPAGE_AUDIODEVICE = 4,
    PREFPAGE_CDSETTINGS = 5,
    PREFPAGE_EDITING = 6,
    PREFPAGE_DISPLAY = 7,
    PREFPAGE_SYNC = 8,
    PREFPAGE_MIDI = 13,
    PREFPAGE_INTERNAL = 9,
    PREFPAGE_KEYBOARD = 11,
};

// Opens the sheet on the page and runs it until it closes: 1 without opening anything while the
// transport records, NK_E_OUTOFMEMORY without a working copy, 0 after the sheet closed. The
// Internal page is there when Shift is held.
NKRESULT ShowPreferences(HWND owner, tPREFS* live, int pageId);
// The same sheet made and shown without its loop (tests drive it with messages; the caller pumps
// and destroys it, then calls PrefSheet_Free). withInternal adds the Internal page.
HWND PrefSheet_Create(HWND owner, tPREFS* live, int pageId, bool withInternal);
// The Sync page's advanced sheet on the sheet made by PrefSheet_Create, made and shown without its
// loop (null when no device is named).
HWND PrefSheet_CreateAdvancedSync(HWND owner);
// Frees what the sheet made by PrefSheet_Create held, once it is destroyed.
void PrefSheet_Free();

// Normalises the new record, tells of changes that need a restart, copies it over the live one and
// has every affected part of the program pick up its values. The result of Prefs_PushFileIOSettings.
int32_t ApplyPreferences(tPREFS* next, tPREFS* live);
// Shows at most one notice for changes that take effect only after a restart or a re-open.
void Prefs_NotifyRestart(const tPREFS* before, const tPREFS* after);

// Test hooks: what the folder and file pickers and the colour picker answer instead of their
// dialogs (false: cancelled). kind 0 a folder, 1 a program, 2 a sound file; titleId names which.
typedef bool (*PFNPREFPICK)(HWND owner, int kind, UINT titleId, wchar_t* path, int capacity);
void Preferences_SetPicker(PFNPREFPICK pick);
// rgb: 0x00BBGGRR in and out.
typedef bool (*PFNPREFCOLORPICK)(HWND owner, UINT titleId, COLORREF* rgb);
void Preferences_SetColorPicker(PFNPREFCOLORPICK pick);
// The MIDI ports the MIDI page lists: 1 and the name of port index of the outputs (output 1) or the
// inputs, 0 past the last. Null gives back the engine's ports.
typedef int (*PFNPREFMIDIPORT)(int output, int index, wchar_t* name, int capacity);
void Preferences_SetMidiPorts(PFNPREFMIDIPORT ports);
// The name of a MIDI port as the pages see it (through the hook when set): 1, or 0 past the last.
int Preferences_MidiPortName(int output, int index, wchar_t* name, int capacity);

// The MIDI ports' use flags and identifiers kept per port name under "MIDI" in the store: read once
// the transport has listed the ports (the ports then take their flags), written before it shuts down.
void MidiPorts_Load(HNKMETRIC store);
void MidiPorts_Save(HNKMETRIC store);
// The input port an output port is paired with (-1 none); kept by the ports' identifiers.
int  MidiPorts_GetPairedInput(int output);
void MidiPorts_SetPairedInput(int output, int input);
