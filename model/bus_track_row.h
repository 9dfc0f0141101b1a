// The bus track row: the record of kind 3 that every mixer strip but the preview carries. It holds
// the strip's automatable parameter set (CBusParamSet) and the envelope sets its automation lives
// in, the row's own display state (minimised, height, keyframe rows shown, show automation
// controls), and is saved with the strip's record in the project file. The timeline draws a row for
// each one it finds (BusTrackRow_Get); the audio engine reads the envelopes and the automated values
// from it while it renders the strip.
//
// Threading: user-interface thread. The engine's threads only read the envelopes (through their
// published lists) and the parameter records' values.
#pragma once

#include <objidl.h>
#include <stdint.h>

#include "include/envelope.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "result.h"

struct tPROJECT;
struct tNKLIST;

#define BUSROW_NAME_CHARS  128
#define BUSROW_RECORD_SIZE 56
#define BUSROW_MIN_HEIGHT  24
#define BUSROW_MAX_HEIGHT  1000

// Pan modes of a row.
enum : int32_t {
    BUSROWPAN_STEREO   = 1,
    BUSROWPAN_SURROUND = 2,
};

// Saved flags.
enum : uint32_t {
    BUSROWF_MINIMISED = 0x1,
    BUSROWF_KEYFRAMES = 0x2,
};

// What the envelope sets name as their owner: {OBJKIND_STRIPSTATE, the strip}.
struct tBUSROWOWNER {
    int32_t      nKind;
    tMIXERSTRIP* pStrip;
};

class CBusTrackRow : public CStripData {
public:
    CBusTrackRow();
    ~CBusTrackRow() override;

    // Fields from the strip and the view; with applyDefaults the automation modes come from the
    // preferences. Every automated value starts at its default.
    void     Construct(void* view, tMIXERSTRIP* strip, int applyDefaults);
    NKRESULT Attach() override;
    void     Notify(int32_t code) override;
    NKRESULT Save(IStream* stream) override;
    NKRESULT Load(IStream* stream) override;
    CParamSet* GetParamSet() override { return &m_params; }
    CBusTrackRow* GetBusRow() override { return this; }

    // Keeps the pan mode and the two envelope sets in step with the project's master mode (the
    // master's row only); the first failure stops the swap and is returned.
    NKRESULT ApplyMasterMode();

    int32_t       m_bShowAutomation = 0;
    int32_t       m_bFaderOption = 0;
    int32_t       m_bMinimised = 0;
    int32_t       m_nHeight = 0;
    int32_t       m_bKeyframesShown = 0;
    wchar_t       m_szName[BUSROW_NAME_CHARS] = {};
    int32_t       m_nRow = 0;
    tPROJECT*     m_pProject = nullptr;
    void*         m_pView = nullptr;        // the main timeline's view (the timeline's, not read here)
    void*         m_pHeader = nullptr;      // the timeline's display record, freed through the hooks
    tENVELOPESET  m_envelopes = {};          // the active set
    tBUSROWOWNER* m_pOwner = nullptr;
    tENVELOPESET  m_parked = {};             // the master's effect envelopes of the other master mode
    int32_t       m_nPanMode = BUSROWPAN_STEREO;
    tNKLIST*      m_apFxAutomation[2] = {};  // effect-automation states of graph 1 and 2
    CBusParamSet  m_params;
};

// What the rows ask of the timeline, which fills it at start-up: a row changed in a way its header
// shows (the codes of CBusTrackRow::Notify) and the row's display record goes with it.
struct tBUSROWHOOKS {
    void (*pfnRowChanged)(CBusTrackRow* row, int32_t code);
    void (*pfnFreeHeader)(CBusTrackRow* row);
};
void BusTrackRow_SetHooks(const tBUSROWHOOKS* hooks);

// The row of a strip, or null (the preview strip has none).
CBusTrackRow* BusTrackRow_Get(tMIXERSTRIP* strip);
tENVELOPESET* BusTrackRow_GetEnvelopeSet(CBusTrackRow* row, int parked);
CBusParamSet* BusTrackRow_GetParamSet(CBusTrackRow* row);
// A new row for the strip (constructed, attached to itself, with the strip's name); not yet on the
// strip. Null when memory runs out.
CBusTrackRow* BusTrackRow_Create(void* view, tMIXERSTRIP* strip, int applyDefaults);
// A row read from a record stream (after its kind dword); null for a record that is refused.
CBusTrackRow* CBusTrackRow_CreateFromStream(IStream* stream, tMIXERSTRIP* strip, void* project);
// Gives every strip of the project's list but the preview a row and numbers the rows; 0x8007000E
// when memory runs out (the rows made so far stay).
NKRESULT BusTrack_CreateRows(tPROJECT* project, void* view);

// Effect-automation state lists of graph 1 or 2 (-1: the graph the row shows, 1).
tNKLIST* CBusTrackRow_GetFxAutomationList(CBusTrackRow* row, int32_t graph);
NKRESULT CBusTrackRow_CreateFxAutomationList(CBusTrackRow* row, int32_t graph);
NKRESULT CBusTrackRow_DestroyFxAutomationList(CBusTrackRow* row, int32_t graph);

// The tick of every row's automation at a transport position: touches released, passes kept
// running, and the automated values of rows in read state follow their envelopes. Nonzero when a
// value changed.
int32_t  BusTrackRow_UpdateAutomation(tPROJECT* project, int64_t time);

// The row's effect envelopes follow an effect inserted at to (from -1), removed from from (to -1,
// its envelopes go) or moved from one position to another; count is the graph's new count.
void     Automation_MoveBusFxEnvelopes(tMIXERSTRIP* strip, int32_t from, int32_t to, int32_t count, tPROJECT* project);
// Every effect envelope and effect-automation state of the strip's row goes (its graph was emptied).
void     BusTrackRow_ClearFxAutomation(tMIXERSTRIP* strip);

// Row numbering of the bus-track area: the video bus row, then one row per strip of the project's
// strip list after the preview (master, buses, assignable effects, soft synths). The preferences
// "Audio Bus Track Ruler Visible" and "Video Bus Track Ruler Visible" decide which rows are shown;
// without shownOnly both groups count as shown.
int32_t       BusTrack_GetRowCount(tPROJECT* project, int shownOnly);
// 1 with the index of the project's preview render context when the row is the video bus row.
int32_t       BusTrack_GetVideoBus(tPROJECT* project, int32_t row, int32_t* context, int shownOnly);
tMIXERSTRIP*  BusTrack_GetStripForRow(tPROJECT* project, int32_t row, int shownOnly);
// The shown row of a strip (the strip list's count when the list does not hold it).
int32_t       BusTrack_GetRowForStrip(tPROJECT* project, tMIXERSTRIP* strip);
CBusTrackRow* BusTrack_GetRow(tPROJECT* project, int32_t row, int shownOnly);
