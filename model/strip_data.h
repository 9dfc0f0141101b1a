// Program records on the mixer's strips: each view that shows a strip (a mixer-window strip, a bus
// track row) keeps one record of its kind on it. The strip owns its records: detaching destroys.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tNKLIST;

// Record kinds.
enum : int32_t {
    STRIPDATA_MIXERWND = 2,
    STRIPDATA_BUSROW   = 3,
    STRIPDATA_NONOTIFY = 7,    // as a source: notify nobody
};

// Notification codes.
enum : int32_t {
    STRIPNOTE_RENAMED  = 0,
    STRIPNOTE_REBUILT  = 1,
    STRIPNOTE_LEVEL    = 3,
    STRIPNOTE_INPUT    = 4,
    STRIPNOTE_MUTE     = 5,
    STRIPNOTE_SOLO     = 7,
    STRIPNOTE_ROUTING  = 9,
    STRIPNOTE_PAN      = 10,
    STRIPNOTE_ADDED    = 17,
    STRIPNOTE_DELETED  = 18,
};

struct tMIXERSTRIP;

class CStripData {
public:
    explicit CStripData(int32_t kind) : m_nKind(kind) {}
    virtual ~CStripData() = default;
    virtual void     Destroy(int freeIt) { if (freeIt) delete this; }
    virtual NKRESULT Attach() { return NK_S_OK; }
    virtual void     Notify(int32_t code) {}
    virtual NKRESULT Save(IStream* stream);
    virtual NKRESULT Load(IStream*) { return NK_S_OK; }

    int32_t      m_nKind;
    tMIXERSTRIP* m_pStrip = nullptr;
};

// The model's side of an engine strip: its kind, index and record list.
struct tMIXERSTRIP {
    int32_t  nKind;       // STRIPKIND_*
    int32_t  nIndex;
    tNKLIST* pData;       // CStripData pointers, made on first attach
};

CStripData* MixerStrip_FindData(tMIXERSTRIP* strip, int32_t kind);
NKRESULT    MixerStrip_AttachData(tMIXERSTRIP* strip, CStripData* record);
NKRESULT    MixerStrip_DetachData(tMIXERSTRIP* strip, int32_t kind);
// Every record except those of the source kind; source kind 7 reaches nobody (1).
NKRESULT    MixerStrip_NotifyData(tMIXERSTRIP* strip, int32_t sourceKind, int32_t code);
// Destroys every record and the list.
void        MixerStrip_DestroyData(tMIXERSTRIP* strip);
NKRESULT    StripData_PersistKind(const CStripData* record, IStream* stream);
bool        MixerStrip_IsDeletable(const tMIXERSTRIP* strip);
bool        MixerStrip_IsMasterOrBus(const tMIXERSTRIP* strip);
bool        MixerStrip_IsMasterBusOrPreview(const tMIXERSTRIP* strip);
