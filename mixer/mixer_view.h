// The Mixer window's view: one column per engine strip of the current project (preview, master,
// buses, assignable effects, soft synths), each with its name bar, buttons, fader, meter and pan,
// a header row with the title, the audio format and the toolbar, and a horizontal scroll bar.
// The values behind the controls live in each strip's bus track row; the view reads them back on
// every paint and writes them only when they differ.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "model/strip_data.h"
#include "nkfader.h"
#include "nkpan.h"
#include "result.h"

struct tPROJECT;
struct tMIXERSTRIP;
class CParamSet;

// Part codes of the strip area (hit test results).
enum : int32_t {
    MIXPART_NONE     = 0,
    MIXPART_COLUMN   = 64,
    MIXPART_FADER    = 65,
    MIXPART_INFADER  = 69,     // an assignable effect's input fader
    MIXPART_INMETER  = 70,     // and its input meter
    MIXPART_GROUPFADER = 71,   // + the channel group, 0 .. 3
    MIXPART_GROUPMETER = 76,
    MIXPART_METER    = 67,
    MIXPART_NAMETEXT = 68,
    MIXPART_PAN      = 81,
    MIXPART_NAMEBAR  = 96,     // + 1 master, 2 bus, 3 assignable effect, 4 preview
    MIXPART_MUTE     = 130,
    MIXPART_SOLO     = 131,
    MIXPART_FX       = 132,
    MIXPART_OUTPUT   = 133,
    MIXPART_LEVEL    = 134,    // the level label: a double click types a level
    // The header row's buttons and the scroll bar, by their own codes.
    MIXPART_HEADER   = 0x30000,
    MIXPART_SCROLL   = 0x10000,
};

// Display flags of a column.
enum : uint32_t {
    MIXSTRIP_LAYOUT   = 0x1,
    MIXSTRIP_FXLATCH  = 0x4,
    MIXSTRIP_HASFX    = 0x8,
    MIXSTRIP_FOCUS    = 0x40,
    MIXSTRIP_ANCHOR   = 0x80,
    MIXSTRIP_VISIBLE  = 0x100,
    MIXSTRIP_STEREO   = 0x400,
};

// Commands of the focused strip, as the keyboard map names them.
enum : UINT {
    MIXCMD_TOGGLEMUTE    = 32373,
    MIXCMD_TOGGLESOLO    = 32374,
    MIXCMD_MUTEEXCLUSIVE = 33082,
    MIXCMD_SOLOEXCLUSIVE = 33083,
};

// Where the level shows: tenths of a dB, the floor and the top of an output fader.
#define MIXER_LEVEL_FLOOR   (-600)
#define MIXER_LEVEL_TOP     120
#define MIXER_LEVEL_TOPAUTO 60

// A surround master's channels beyond the front pair: the rear pair, the centre, the LFE.
#define MIXER_MAX_GROUPS 4
struct tMIXERCHANNELGROUP {
    uint32_t dwMask;          // 0x30 rear, 0x4 centre, 0x8 LFE
    int32_t  nChannels;       // 1 or 2
    int32_t  anLevel[2];      // the level parameter's indexes
    int32_t  anPeak[2];       // the master's peaks, in its channel order (L R C LFE Ls Rs)
    wchar_t  szLabel[16];
    RECT     rcLabel, rcFader, rcMeter;
    float    afPeaks[2];
    int32_t  anDrawn[2];
    float    afHold[2];           // the held peaks (-1 after a reset)
};

struct tMIXERSTRIPVIEW {
    int32_t      nSize;
    tMIXERSTRIP* pStrip;
    int32_t      nIndex;          // column in the strip list
    int32_t      nKind;           // STRIPKIND_*
    int32_t      nMasterMode;
    uint32_t     dwFlags;         // MIXSTRIP_*
    // Saved with the project: reserved, strip number, drop counter, selection (bit 0), reserved.
    uint32_t     adwPersist[5];
    wchar_t      szName[128];
    RECT         rcColumn, rcNameBar, rcNameText, rcMute, rcSolo, rcFx, rcOutput, rcLevel, rcFader, rcMeter,
                 rcPan, rcPanText, rcInFader, rcInLevel, rcInMeter;
    int32_t      nWidth;
    // The meter: what it was last fed (linear peaks, -1 after a reset) and the bar heights drawn.
    float        afPeaks[2];
    int32_t      anDrawn[2];
    // An assignable effect's input meter, the same way.
    float        afInPeaks[2];
    int32_t      anInDrawn[2];
    // The fader gesture's starting levels, in tenths.
    int32_t      anStart[2];
    int32_t      nGroups;
    tMIXERCHANNELGROUP aGroups[MIXER_MAX_GROUPS];
    // The kernel faders: the output, an assignable effect's input and the channel groups', all in
    // the window hFaderHost (made again for another window).
    tNKFADERINST fader, inFader, aGroupFaders[MIXER_MAX_GROUPS];
    // A 5.1 project's bus feeding the master: the kernel surround pan control in the pan box.
    tNKPANINST   pan;
    HWND         hFaderHost;
    // The held peaks of the meter and the input meter (-1 after a reset).
    float        afHold[2], afInHold[2];
};

// The Mixer's record on an engine strip (record kind 2).
class CMixerWndStrip : public CStripData {
public:
    CMixerWndStrip();
    ~CMixerWndStrip() override;
    NKRESULT Attach() override;
    void     Notify(int32_t code) override;
    NKRESULT Save(IStream* stream) override;
    NKRESULT Load(IStream* stream) override;

    int32_t         m_bShowAutomation = 0;
    tMIXERSTRIPVIEW m_view = {};
};

// Whether the strip's pan box holds a surround pan control (a 5.1 project, a bus or assignable
// effect feeding the master directly, not the LFE channel alone).
bool             MixerView_HasSurroundPan(const tMIXERSTRIPVIEW* r);

// The window (null while the Mixer is closed) and the dock item's services.
HWND     MixerWnd_GetWindow();
// A new record for an engine strip while the window is open (null when closed or the load fails).
CStripData* MixerWnd_CreateStrip(IStream* stream, tMIXERSTRIP* strip, int load);
// Routes every selected strip of the strip's kind to the target, as one undo step.
NKRESULT MixerView_SetOutputForSelection(tMIXERSTRIP* strip, int32_t target);
// The output-port menu of a 5.1 master's column: a submenu of the ports for the front pair and
// for each of its other channel groups (a single channel followed by another with it), the port
// of each checked and a port that cannot play the project's format greyed; the choice routes
// that part of the master (its own undo step). 1 when something was routed.
int      MixerView_SurroundOutputMenu(tMIXERSTRIPVIEW* master);

// ---- The view's state (for the window and its tests) ----

int32_t          MixerView_GetStripCount();
tMIXERSTRIPVIEW* MixerView_GetStripView(int32_t index);
int32_t          MixerView_FindStripIndex(int32_t kind, int32_t number);
// The part under a client point, and the column index (-1 outside every column).
int32_t          MixerView_HitTest(int x, int y, int32_t* index);
int32_t          MixerView_TotalWidth();
int32_t          MixerView_StripIndexAtX(int x);
// 0x80070057 outside the list, 1 already visible, 0 after scrolling.
NKRESULT         MixerView_ScrollStripIntoView(int32_t index);
int32_t          MixerView_GetScrollOffset();
// The view's panes (the strips, the scroll bar, the header row), for tests; null while closed.
class CPaneView;
CPaneView*       MixerView_GetPaneView();
// The column of the view's hot code (the strip button drawn under the pointer), -1 for none.
int32_t          MixerView_HotStripIndex(uint32_t code);
// The header row's toolbar button of a command (an empty rectangle for none).
RECT             MixerView_GetHeaderButton(UINT command);
// The header row's format text.
const wchar_t*   MixerView_GetFormatText();
// The strip's level, in tenths of a dB (the left channel), as the fader shows it; a channel
// group's (its first channel).
int32_t          MixerView_GetFaderLevel(const tMIXERSTRIPVIEW* r);
int32_t          MixerView_GetGroupLevel(const tMIXERSTRIPVIEW* r, int32_t group);
// An assignable effect's input level (the left channel), in tenths of a dB.
int32_t          MixerView_GetInputLevel(const tMIXERSTRIPVIEW* r);
// A level typed into the level label: dB as text ("-6", "+3.5", "-inf"); an out-of-range value
// is brought into range. NK_E_INVALIDARG for text that is no number.
NKRESULT         MixerView_SetLevelText(tMIXERSTRIPVIEW* r, const wchar_t* text);
// The text of a level: "-6.0", "-Inf." at the floor.
int              MixerView_FormatLevel(int32_t tenths, wchar_t* text, int capacity);
// Pan text of a value in hundredths: "Center", "30 % L", "30 % R".
int              MixerView_FormatPan(int32_t hundredths, wchar_t* text, int capacity);
bool             MixerView_IsPreviewShown();
// Meter feeding: a pass over the visible strips at the positions, and the reset value for all.
void             MixerView_UpdateMeters(int64_t play, int64_t preview);
void             MixerView_ResetMeters();
// The meters' style bits (the rest of a style is the meters' own): a mark at the held peak, a
// scale of ticks every 6 dB, clip lights lit by a level above 0 dB until the next reset.
enum : uint32_t {
    MIXMETER_PEAKHOLD = 0x100, MIXMETER_SCALE = 0x200, MIXMETER_CLIP = 0x400, MIXMETER_STYLEBITS = 0x700,
};
// Keeps the style bits of the new style in the "MixerMeterStyle" preference for every meter and
// repaints; the bits that changed from the old style are the ones switched.
void             MixerView_SetMeterStyle(uint32_t oldStyle, uint32_t newStyle);
// How many meter passes drew since the window opened (the bench reads it).
uint32_t         MixerView_GetMeterPasses();
// Where the meter pass reads each strip's peaks (two, six for a surround master; null: the engine
// strip); the bench's signal.
void             MixerView_SetPeakSource(bool (*source)(tMIXERSTRIP* strip, float* peaks));
// The view's record: made before its dock item, which then holds it (a bench stands in for the
// frame's slot); freed after its end.
struct tMIXERVIEW;
tMIXERVIEW*      MixerView_New();
void             MixerView_Free(tMIXERVIEW* view);
// The open Mixer's view: the record the frame's slot holds, while it is attached; null otherwise.
tMIXERVIEW*      MixerView_Get();
// The view on a window of the caller's (the dock item's client, or a bench's own window), its
// window procedure, and the view's end (every strip's record goes with it).
void             MixerView_Attach(tMIXERVIEW* view, HWND hwnd);
LRESULT          MixerView_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void             MixerView_Detach(tMIXERVIEW* view);
bool             MixerView_Exists();
void             MixerView_OnChange(uint32_t changes, uint32_t projectChanges);

// Delete (the key, or the frame's Delete): the focused strip when it is not selected, else every
// selected strip; nothing when the master or the preview is among them.
bool             MixerView_CanDeleteSelection();
NKRESULT         MixerView_DeleteSelectedStrips();
// The tooltip of the part at a client point: "Output Fader", "Mute", "Bus FX...", the strip's name,
// its output's name, "Rear Output Fader" ...; the length (0 for a part without one).
int              MixerView_GetTipText(int x, int y, wchar_t* text, int capacity);
// The strips that show automation values are drawn again at the new position.
void             MixerView_UpdateAutomatedControls();
// A command of the window (the toolbar's, the keys'); the frame's other commands are ignored.
void             MixerView_OnCommand(UINT command);

// Drops on a strip: plug-in class ids (an effect package is a list of them); each added to the
// strip's chain as one undo step. NK_E_INVALIDARG when the data holds nothing that can go there.
NKRESULT         MixerView_DropPlugIns(int32_t index, const GUID* clsids, int32_t count);
// A drag of the plug-in windows over the Mixer (a drag list, the screen point, PLUGINDROP_*):
// over a strip that takes effects the answer is yes; a drop adds the list's audio plug-ins.
struct tNKLIST;
LRESULT          MixerView_PlugInDrop(const tNKLIST* list, int screenX, int screenY, int phase);
