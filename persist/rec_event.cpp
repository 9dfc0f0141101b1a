// Event record (kind 37) with its fade record, the take's file form, and the event properties
// (kinds 38 and 39). A first, partial body: the event's fixed fields, name and fades, takes by
// media id, the audio properties, and the video properties' switches, values and fade transitions
// round-trip. Not yet: deep (undo) forms, legacy motion and pan/crop.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"
#include "persist/rec_videofx.h"
#include "model/video_fx.h"
#include "resources/media_res.h"
#include "persist/chunk_ids.h"

#include "include/event.h"
#include "include/take.h"
#include "media/media.h"
#include "model/event.h"
#include "model/envelope_set.h"
#include "persist/mem_stream.h"
#include "model/take.h"
#include "model/track.h"
#include "resources/media_res.h"

#include <cwchar>
#include <math.h>
#include <string.h>
#include <unordered_map>

namespace {

using namespace recfield;

// Writes and reads an event, its takes and its audio or video properties as records that begin
// with their own size, which also tells the older layouts apart. The parsing of events, file takes
// and audio properties is written once over a byte source, so it serves both the registered stream
// readers and the in-place functions that work on a chunk's bytes in memory.
// Persist_BuildLoadedEvent makes a whole event from its parts in one go and declines unusual ones
// with NK_S_FALSE; Persist_BindLoadedEvent can supply the media later. The in-place paths are
// valid only while the Persist_Reads and Persist_Writes queries confirm the registered handlers.
const uint32_t kFlagMask = 0x3E09FFFF;

// ---- event ----

// The event record's fixed part and its fade record; the name goes between them.
void EventParts(const tEVENT* e, uint8_t rec[80], uint8_t fades[72], uint32_t* nameSize)
{
    // The words at 12 and 56 are not set below and must be 0: ParseEvent makes no event from a
    // record whose word at 56 is negative or 2.
    memset(rec, 0, 80);
    Put32(rec + 0, 80);
    Put32(rec + 4, e->dwFlags & kFlagMask);
    // The mask decides which flags reach the file, and ApplyEvent applies it again on reading, so
    // a flag outside it is lost both ways.
    Put32(rec + 8, static_cast<uint32_t>(e->nType));
    Put64(rec + 16, static_cast<uint64_t>(e->nStart));
    Put64(rec + 24, static_cast<uint64_t>(e->nLength));
    Put32(rec + 32, static_cast<uint32_t>(Event_GetActiveTakeIndex(e)));
    *nameSize = Stream_TextSize(e->pszName);
    Put32(rec + 36, *nameSize);
    memcpy(rec + 40, &e->dRate, 8);
    Put64(rec + 48, static_cast<uint64_t>(e->nSnapOffset));
    Put32(rec + 60, static_cast<uint32_t>(e->nColorIndex));
    Put64(rec + 64, e->nId);
    Put32(rec + 72, static_cast<uint32_t>(e->nGroupCount));
    Put32(rec + 76, static_cast<uint32_t>(e->nChangeCount));
    memset(fades, 0, 72);
    Put32(fades, 72);
    // Copies the fades behind the size word, then overwrites their first word with the lowest
    // three flag bits. That relies on dwFlags being the first member of tEVENTFADES, and pFades
    // may not be null.
    memcpy(fades + 4, e->pFades, 64);
    Put32(fades + 4, e->pFades->dwFlags & 0x7);
}

NKRESULT EventPersist(void* object, void*, IStream* stream, int)
{
    tEVENT* e = static_cast<tEVENT*>(object);
    if (!e)
        return NK_E_POINTER;
    uint8_t rec[80], fades[72];
    uint32_t nameSize = 0;
    // The three pieces are written in the order ParseEvent takes them: fixed part, name, fades. An
    // empty name writes no bytes, as its stored size is 0.
    EventParts(e, rec, fades, &nameSize);
    NKRESULT hr = Stream_WriteExact(stream, rec, 80);
    if (NK_SUCCEEDED(hr) && nameSize)
        hr = Stream_WriteWideString(e->pszName, stream, nameSize);
    if (NK_SUCCEEDED(hr))
        hr = Stream_WriteExact(stream, fades, 72);
    return hr;
}

// An event record as the file holds it, its name and length cleaned as the event takes them.
struct tEVENTRECORD {
    // The values are kept apart from tEVENT because type, start and name are needed to create the
    // event, and the rest can be set only once it exists.
    int32_t type;
    int64_t start, length;
    int32_t active;
    uint32_t size;
    uint32_t flags;
    double rate;
    int64_t snap;
    int32_t colour;
    uint64_t id;
    int32_t groups, changes;
    tEVENTFADES fades;
    bool haveFades;
    wchar_t name[EVENT_NAME_MAX + 2];
};

// Parses the record with its name and fades; NK_S_FALSE for a record that makes no event.
template <class SOURCE>
NKRESULT ParseEvent(SOURCE& source, tEVENTRECORD* f)
{
    // The first word is both size and layout mark: 80 is the current form, 128 the older one. A
    // source with fewer than four bytes left peeks as 0 and is refused.
    uint32_t size = source.Peek32();
    if (size != 80 && size != 128)
        return NK_E_RECORDSIZE;
    uint8_t rec[128] = {};
    NKRESULT hr = source.Read(rec, size);
    if (NK_FAILED(hr))
        return hr;
    f->size = size;
    f->type = static_cast<int32_t>(Get32(rec + 8));
    f->start = GetI64(rec + 16);
    f->length = GetI64(rec + 24);
    f->active = static_cast<int32_t>(Get32(rec + 32));
    uint32_t nameSize = Get32(rec + 36);
    int32_t reserved;
    // These defaults stand for what the 128-byte form lacks: it has no id, group count or change
    // count.
    f->id = 0;
    f->groups = 0;
    f->changes = 1;
    f->fades = {};
    f->haveFades = false;
    if (size == 80) {
        f->flags = Get32(rec + 4);
        f->rate = GetD(rec + 40);
        f->snap = GetI64(rec + 48);
        reserved = static_cast<int32_t>(Get32(rec + 56));
        f->colour = static_cast<int32_t>(Get32(rec + 60));
        memcpy(&f->id, rec + 64, 8);
        f->groups = static_cast<int32_t>(Get32(rec + 72));
        f->changes = static_cast<int32_t>(Get32(rec + 76));
    } else {
        f->flags = Get32(rec + 4) & 0xFFFF;
        // The older form has its fades inside the fixed part, 56 bytes of them; the last 8 of the
        // 64 stay 0 from the reset above.
        memcpy(&f->fades, rec + 40, 56);
        f->haveFades = true;
        f->rate = GetD(rec + 96);
        f->snap = GetI64(rec + 104);
        reserved = static_cast<int32_t>(Get32(rec + 112));
        f->colour = static_cast<int32_t>(Get32(rec + 116));
    }
    // This returns before the name and fades are read, so the source is left in the middle of the
    // record.
    if (reserved < 0 || reserved == 2)
        return NK_S_FALSE;
    hr = source.ReadText(f->name, EVENT_NAME_MAX + 1, nameSize);
    if (NK_FAILED(hr))
        return hr;
    // Only the 80-byte form has a separate fade record, and it must announce its size of 72;
    // anything else here means the name's size was wrong.
    if (size == 80) {
        if (source.Peek32() != 72)
            return NK_E_BADDATA;
        uint8_t fades[72];
        hr = source.Read(fades, 72);
        if (NK_FAILED(hr))
            return hr;
        memcpy(&f->fades, fades + 4, 64);
        f->haveFades = true;
    }
    // The length is brought into the range from 0 to EVENT_UNBOUNDED_LENGTH, so a damaged one does
    // not cost the event.
    if (f->length < 0)
        f->length = 0;
    if (f->length > EVENT_UNBOUNDED_LENGTH)
        f->length = EVENT_UNBOUNDED_LENGTH;
    return NK_S_OK;
}

// The record's fields into the event made for it.
void ApplyEvent(tEVENT* e, tEVENTRECORD& f)
{
    e->nLength = f.length;
    e->dwFlags = (f.flags & kFlagMask) & ~EVF_ONRULER;
    if (f.haveFades) {
        f.fades.dwFlags &= 0x7;
        Event_PutFades(e, &f.fades);
    }
    double rate = f.rate;
    // Written as a negation so that a NaN enters too. Above the maximum gives the maximum, from 0
    // up to the minimum gives the minimum, and a negative rate or NaN gives 1.0.
    if (!(rate >= EVENT_RATE_MIN && rate <= EVENT_RATE_MAX))
        rate = (rate > EVENT_RATE_MAX) ? EVENT_RATE_MAX : (rate >= 0 && rate < EVENT_RATE_MIN ? EVENT_RATE_MIN : 1.0);
    e->dRate = rate;
    e->nSnapOffset = f.snap;
    e->nColorIndex = f.colour;
    // An id of 0 means the record had none, and the event keeps the one it was created with.
    if (f.id)
        e->nId = f.id;
    // The groups are read before the tracks, so the event keeps the count it was saved with.
    e->nGroupCount = f.groups > 0 ? f.groups : 0;
    // The count never goes below 1, whatever the file says.
    e->nChangeCount = f.changes < 1 ? 1 : f.changes;
}

// Parses first and creates the event afterwards, so a damaged record leaves the track alone. The
// result goes to args->pOut and the index of the active take to args->nOutValue.
template <class SOURCE>
NKRESULT ReadEvent(SOURCE& source, tPROJIOARGS* args)
{
    tTRACK* track = static_cast<tTRACK*>(args->pOwner);
    tEVENTRECORD f;
    NKRESULT hr = ParseEvent(source, &f);
    // A record that makes no event counts as success with pOut left untouched, so loading goes on
    // without it.
    if (hr != NK_S_OK)
        return NK_FAILED(hr) ? hr : NK_S_OK;
    tEVENT* e = nullptr;
    hr = Event_Create(&e, args->pProject, track, f.type, f.start, f.name[0] ? f.name : nullptr, f.length);
    // A plain NK_E_FAIL from creation is reported as bad data; other errors pass through as they
    // are.
    if (NK_FAILED(hr))
        return hr == NK_E_FAIL ? NK_E_BADDATA : hr;
    Track_InvalidateEventIndex(track);
    ApplyEvent(e, f);
    args->pOut = e;
    args->nOutValue = f.active;
    return NK_S_OK;
}

NKRESULT EventRead(IStream* stream, int, tPROJIOARGS* args)
{
    CRecordStream source(stream);
    return ReadEvent(source, args);
}

// ---- audio event properties ----

void AudioPropsPart(const tAUDIOEVENTPROPS* p, uint8_t rec[24])
{
    memset(rec, 0, 24);
    Put32(rec + 0, 24);
    Put32(rec + 4, static_cast<uint32_t>(p->nChannelMode));
    Put32(rec + 8, p->dwAudioFlags);
    Put32(rec + 12, static_cast<uint32_t>(p->nStretchPreset));
    memcpy(rec + 16, &p->dPitch, 8);
}

NKRESULT AudioPropsPersist(void* object, void*, IStream* stream, int)
{
    const tAUDIOEVENTPROPS* p = static_cast<const tAUDIOEVENTPROPS*>(object);
    if (!p)
        return NK_E_POINTER;
    uint8_t rec[24];
    AudioPropsPart(p, rec);
    return Stream_WriteExact(stream, rec, 24);
}

// Handles four layouts. Values go into a copy and reach the event only through Event_PutAudioProps
// after a full read, so a failed read changes nothing. The owner must be an audio event that
// already has its properties.
template <class SOURCE>
NKRESULT ReadAudioProps(SOURCE& source, tPROJIOARGS* args)
{
    tEVENT* e = static_cast<tEVENT*>(args->pOwner);
    if (e->nType != TRACKTYPE_AUDIO || !e->props.pAudio)
        return NK_E_INVALIDARG;
    // Read into a copy: the event's record may be shared.
    tAUDIOEVENTPROPS values = *e->props.pAudio;
    tAUDIOEVENTPROPS* p = &values;
    uint32_t size = source.Peek32();
    // A first word of 1000 or more is no size but the channel mode itself, in a record of just
    // four bytes. The other properties keep the event's values.
    if (size >= 1000) {
        uint32_t word;
        NKRESULT hr = source.Read(&word, 4);
        if (NK_SUCCEEDED(hr)) {
            p->nChannelMode = static_cast<int32_t>(word);
            Event_PutAudioProps(e, p);
        }
        return hr;
    }
    if (size != 12 && size != 16 && size != 24)
        return NK_E_BADDATA;
    uint8_t rec[24] = {};
    NKRESULT hr = source.Read(rec, size);
    if (NK_FAILED(hr))
        return hr;
    p->nChannelMode = static_cast<int32_t>(Get32(rec + 4));
    p->dwAudioFlags = Get32(rec + 8);
    // The 12-byte form ends before the stretch preset, which then stays as the event has it; the
    // pitch is reset to 0 for any form below 24 bytes.
    if (size >= 16)
        p->nStretchPreset = static_cast<int32_t>(Get32(rec + 12));
    double pitch = size >= 24 ? GetD(rec + 16) : 0.0;
    // A NaN is unequal to itself, so this turns one into 0.
    p->dPitch = pitch == pitch ? pitch : 0.0;
    Event_PutAudioProps(e, p);
    return NK_S_OK;
}

NKRESULT AudioPropsRead(IStream* stream, int, tPROJIOARGS* args)
{
    CRecordStream source(stream);
    return ReadAudioProps(source, args);
}

// ---- video event properties ----

NKRESULT VideoPropsPersist(void* object, void*, IStream* stream, int)
{
    const tVIDEOEVENTPROPS* p = static_cast<const tVIDEOEVENTPROPS*>(object);
    if (!p)
        return NK_E_POINTER;
    // The bytes from 24 to 103 are written as zeros, since nothing below fills them.
    uint8_t rec[128] = {};
    Put32(rec + 0, 128);
    Put32(rec + 4, p->dwSwitches);
    memcpy(rec + 8, &p->dUndersample, 8);
    memcpy(rec + 16, &p->dSecond, 8);
    Put32(rec + 104, p->dwWord);
    Put32(rec + 108, p->dwReserved2);
    // The fade transitions follow the fixed part, one plug-in at most each.
    tNKVIDEOFILTERCACHE* in = NkVideoPlugin_GetCache(p->pFadeInTransition, 0);
    tNKVIDEOFILTERCACHE* out = NkVideoPlugin_GetCache(p->pFadeOutTransition, 0);
    // The counts tell the reader whether a transition record follows, fade-in first. They must
    // agree with the two writes below.
    Put32(rec + 112, in ? 1 : 0);
    Put32(rec + 116, out ? 1 : 0);
    memcpy(rec + 120, &p->dThird, 8);
    NKRESULT hr = Stream_WriteExact(stream, rec, 128);
    if (NK_SUCCEEDED(hr) && in)
        hr = VideoFxRecord_WriteCache(in, stream);
    if (NK_SUCCEEDED(hr) && out)
        hr = VideoFxRecord_WriteCache(out, stream);
    return hr;
}

// The fixed part of the video properties' record into the event's, with the counts of the
// transitions that follow it.
template <class SOURCE>
NKRESULT ReadVideoPropsFixed(SOURCE& source, tVIDEOEVENTPROPS* p, uint32_t transitions[2])
{
    uint32_t size = source.Peek32();
    if (size != 112 && size != 120 && size != 128)
        return NK_E_BADDATA;
    uint8_t rec[128] = {};
    // Only the 128-byte form stores dThird, so 1.0 is put in place first and a shorter record
    // leaves it there. The transition counts start at 112 and stay 0 for the 112-byte form in the
    // same way.
    double one = 1.0;
    memcpy(rec + 120, &one, 8);
    NKRESULT hr = source.Read(rec, size);
    if (NK_FAILED(hr))
        return hr;
    p->dwSwitches = Get32(rec + 4);
    p->dUndersample = GetD(rec + 8);
    p->dSecond = GetD(rec + 16);
    p->dwWord = Get32(rec + 104);
    p->dwReserved2 = Get32(rec + 108);
    p->dThird = GetD(rec + 120);
    transitions[0] = Get32(rec + 112);
    transitions[1] = Get32(rec + 116);
    return NK_S_OK;
}

NKRESULT VideoPropsRead(IStream* stream, int, tPROJIOARGS* args)
{
    tEVENT* e = static_cast<tEVENT*>(args->pOwner);
    if (e->nType != TRACKTYPE_VIDEO || !e->props.pVideo)
        return NK_E_INVALIDARG;
    // Unlike the audio properties, these are written straight into the event's own record, so the
    // fixed values stay applied if a transition then fails.
    tVIDEOEVENTPROPS* p = e->props.pVideo;
    uint32_t transitions[2] = {};
    CRecordStream source(stream);
    NKRESULT hr = ReadVideoPropsFixed(source, p, transitions);
    if (NK_FAILED(hr))
        return hr;
    // The transitions: each chain replaced by what the record holds (0 or 1 plug-in).
    struct {
        tNKLIST** slot;
        int32_t kind;
        uint32_t count;
    } sides[] = {{&p->pFadeInTransition, VFXCHAIN_FADEIN, transitions[0]},
                 {&p->pFadeOutTransition, VFXCHAIN_FADEOUT, transitions[1]}};
    // Both chains are emptied before either is read, so a record without transitions removes the
    // event's old ones and a failure leaves no mixture of old and new.
    for (auto& side : sides) {
        NkVideoPlugin_DestroyCacheList(*side.slot);
        *side.slot = nullptr;
    }
    // A failed fade-in also stops the fade-out, whose record could no longer be found at the
    // stream's position.
    for (auto& side : sides)
        for (uint32_t i = 0; i < side.count && i < 1 && NK_SUCCEEDED(hr); ++i)
            hr = VideoFxRecord_ReadCache(stream, side.slot, e, side.kind, IDS_PERSIST_TRANSITION);
    return hr;
}

// ---- takes (file form) ----

// The file form of a take: its fixed part, then its name.
void TakeFilePart(const tTAKE* t, uint8_t rec[56], const wchar_t** name, uint32_t* nameSize)
{
    // The bytes from 40 on stay zero. The 2 at offset 4 is required by both readers of this form,
    // and the media is named by its pool id, so pMedia has to be set.
    memset(rec, 0, 56);
    Put32(rec + 0, 56);
    Put32(rec + 4, 2);
    Put32(rec + 8, static_cast<uint32_t>(t->nStream));
    Put64(rec + 16, static_cast<uint64_t>(t->nOffset));
    Put64(rec + 24, static_cast<uint64_t>(t->nLength));
    *name = t->pszName;
    *nameSize = Stream_TextSize(*name);
    Put32(rec + 32, *nameSize);
    Put32(rec + 36, static_cast<uint32_t>(t->pMedia->nMediaId));
}

NKRESULT TakePersistFile(void* object, void*, IStream* stream)
{
    const tTAKE* t = static_cast<const tTAKE*>(object);
    if (!t || !t->pMedia)
        return NK_E_POINTER;
    uint8_t rec[56];
    const wchar_t* name = nullptr;
    uint32_t nameSize = 0;
    TakeFilePart(t, rec, &name, &nameSize);
    NKRESULT hr = Stream_WriteExact(stream, rec, 56);
    if (NK_SUCCEEDED(hr) && nameSize)
        hr = Stream_WriteWideString(name, stream, nameSize);
    return hr;
}

struct tFINDBYTAG {
    int32_t tag;
};

// Returns 0 for the media that carries the tag and 1 for others, the reverse of what
// Media_HasLoadTag tells.
int HasTag(tMEDIA* media, void* data)
{
    return Media_HasLoadTag(media, static_cast<tFINDBYTAG*>(data)->tag) ? 0 : 1;
}

// Parses a take of the file form and adds it to the event; a take whose media the pool lacks is
// dropped with a detail line and reading goes on.
template <class SOURCE>
NKRESULT ReadFileTake(SOURCE& source, tPROJIOARGS* args)
{
    tEVENT* e = static_cast<tEVENT*>(args->pOwner);
    if (!e || e->nKind != OBJKIND_EVENT)
        return NK_E_INVALIDARG;
    // The size chooses how the media is found: 56 bytes hold a media id, 40 bytes a load tag in
    // the same place.
    uint32_t size = source.Peek32();
    uint8_t rec[56] = {};
    NKRESULT hr;
    tMEDIA* media = nullptr;
    tMEDIAPOOLNODE* entry = nullptr;
    wchar_t name[262];
    if (size == 56 || size == 40) {
        hr = source.Read(rec, size);
        if (NK_SUCCEEDED(hr) && size == 56 && Get32(rec + 4) != 2)
            hr = NK_E_BADDATA;
        // The name is read before the media is looked up, so the record is consumed to its end
        // even when the media is missing and the next one can be read.
        if (NK_SUCCEEDED(hr))
            hr = source.ReadText(name, 261, Get32(rec + 32));
        if (NK_SUCCEEDED(hr)) {
            tMEDIAPOOL* pool = &args->pProject->mediaPool;
            int32_t id = static_cast<int32_t>(Get32(rec + 36));
            // The caller's map spares a search of the pool for each take. It is used only for ids;
            // a load tag from the 40-byte form is a different kind of number.
            if (size == 56 && args->pExtra) {
                // The pool entries by media id, found once for the whole read.
                auto* byId = static_cast<tMEDIABYID*>(args->pExtra);
                auto it = byId->find(id);
                entry = it != byId->end() ? it->second : nullptr;
                // The map was filled earlier, so the entry is checked against the pool as it is
                // now: not the end node, with media, and still under this id.
                if (entry && (entry == MediaPool_End(pool) || !entry->pMedia || entry->pMedia->nMediaId != id))
                    entry = nullptr;
                media = entry ? entry->pMedia : nullptr;
                hr = media ? NK_S_OK : NK_E_NOTFOUND;
            } else if (size == 56) {
                hr = MediaPool_FindById(pool, id, &media);
            } else {
                tFINDBYTAG find = {id};
                hr = MediaPool_FindIf(pool, HasTag, &find, &media);
            }
            if (NK_FAILED(hr))
                hr = NK_E_FAIL;
        }
    } else {
        hr = NK_E_BADDATA;
    }
    if (NK_SUCCEEDED(hr)) {
        tTAKE source = {};
        source.nKind = OBJKIND_TAKE;
        source.nOffset = GetI64(rec + 16);
        source.nLength = GetI64(rec + 24);
        source.pszName = name[0] ? name : nullptr;
        int32_t stream = static_cast<int32_t>(Get32(rec + 8));
        // The take becomes the active one when the two positions supplied by the caller are equal.
        bool makeActive = args->nSerial == args->nIndex;
        // The count is put back after the take is added, so loading does not show up as an edit:
        // an event saved with 5 still has 5.
        int32_t changes = e->nChangeCount;
        hr = entry ? Event_AddTakeOfEntry(args->pProject, e, &args->pProject->mediaPool, entry, &source, stream, 1,
                                          makeActive)
                   : Event_AddTake(args->pProject, e, media, &source, stream, 1, makeActive);
        e->nChangeCount = changes;
        if (NK_SUCCEEDED(hr))
            return NK_S_OK;
    }
    // Errors in the record or in adding the take end here as well. They are noted as a detail and
    // turned into NK_S_FALSE, not returned as errors.
    wchar_t text[200];
    Persist_AddDetail(hr, Media_LoadString(IDS_PERSIST_MISSINGPOOLITEM, text, 200));
    return NK_S_FALSE;
}

NKRESULT TakeReadFile(IStream* stream, tPROJIOARGS* args)
{
    CRecordStream source(stream);
    return ReadFileTake(source, args);
}

// The undo form (kind 16): the media is named by its path, so that an image restores it whatever
// ids the pool gives.
NKRESULT TakePersist(void* object, void*, IStream* stream, int)
{
    const tTAKE* t = static_cast<const tTAKE*>(object);
    if (!t || !t->pMedia)
        return NK_E_POINTER;
    // The word at 40 stays 0; TakeRead takes it as the size of a third text, so none follows the
    // path.
    uint8_t rec[48] = {};
    Put32(rec + 0, 48);
    Put32(rec + 8, static_cast<uint32_t>(t->nStream));
    Put64(rec + 16, static_cast<uint64_t>(t->nOffset));
    Put64(rec + 24, static_cast<uint64_t>(t->nLength));
    const wchar_t* name = t->pszName;
    uint32_t nameSize = Stream_TextSize(name);
    uint32_t pathSize = Stream_TextSize(t->pMedia->szPath);
    Put32(rec + 32, nameSize);
    Put32(rec + 36, pathSize);
    NKRESULT hr = Stream_WriteExact(stream, rec, 48);
    if (NK_SUCCEEDED(hr) && nameSize)
        hr = Stream_WriteWideString(name, stream, nameSize);
    if (NK_SUCCEEDED(hr))
        hr = Stream_WriteWideString(t->pMedia->szPath, stream, pathSize);
    return hr;
}

NKRESULT TakeRead(IStream* stream, int, tPROJIOARGS* args)
{
    tEVENT* e = static_cast<tEVENT*>(args->pOwner);
    uint32_t size = Stream_PeekDword(stream);
    // The file forms are accepted here too, but a take that was dropped becomes an error, where
    // the file reader would carry on.
    if (size == 56 || size == 40)
        return TakeReadFile(stream, args) == NK_S_OK ? NK_S_OK : NK_E_FAIL;
    if (size != 48)
        return NK_E_BADDATA;
    uint8_t rec[48];
    NKRESULT hr = Stream_ReadExact(stream, rec, 48);
    wchar_t name[262], path[262], third[262];
    if (NK_SUCCEEDED(hr))
        hr = Stream_ReadWString(stream, name, 261, Get32(rec + 32));
    if (NK_SUCCEEDED(hr))
        hr = Stream_ReadWString(stream, path, 261, Get32(rec + 36));
    // The third text is read only to move the stream past it; its content is not used.
    if (NK_SUCCEEDED(hr))
        hr = Stream_ReadWString(stream, third, 261, Get32(rec + 40));
    if (NK_FAILED(hr))
        return hr;
    tMEDIA* media = nullptr;
    NKRESULT found =
        MediaPool_FindOrOpen(&args->pProject->mediaPool, path, &media, MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr);
    // The media is tested and not the result code, because an offline file may yield a media
    // together with a failure. The take is then still added, and the last line reports
    // NK_E_NOTFOUND for it.
    if (!media)
        return NK_E_NOTFOUND;
    tTAKE source = {};
    source.nKind = OBJKIND_TAKE;
    source.nOffset = GetI64(rec + 16);
    source.nLength = GetI64(rec + 24);
    source.pszName = name[0] ? name : nullptr;
    int32_t changes = e->nChangeCount;
    hr = Event_AddTake(args->pProject, e, media, &source, static_cast<int32_t>(Get32(rec + 8)), 1,
                       args->nIndex == args->nSerial);
    e->nChangeCount = changes;
    if (NK_FAILED(hr))
        return hr;
    return NK_FAILED(found) ? NK_E_NOTFOUND : NK_S_OK;
}

// The pool entry of a take's media id, where a loaded take may have it.
tMEDIAPOOLNODE* LoadedEntry(tPROJECT* project, const tMEDIABYID& byId, int32_t id)
{
    // Gives null for an id that is not in the map, an entry that no longer matches it, or a media
    // whose stream list exists but is empty. A media without any stream list passes.
    auto it = byId.find(id);
    tMEDIAPOOLNODE* entry = it != byId.end() ? it->second : nullptr;
    if (!entry || entry == MediaPool_End(&project->mediaPool) || !entry->pMedia || entry->pMedia->nMediaId != id)
        return nullptr;
    tMEDIA* media = entry->pMedia;
    return media->pStreams && media->pStreams->nCount == 0 ? nullptr : entry;
}

// A video event's generated media asks for reduced flicker, as adding its take does; the
// properties' record (after the take in the file) then holds the switches.
void NoteGeneratedMedia(tEVENT* e, const tMEDIA* media)
{
    // Sets a bit in the event's own switches, so a video event needs its properties by now. A
    // properties record read later overwrites the switches as a whole.
    if (e->nType == TRACKTYPE_VIDEO && (media->dwFlags & MEDIAF_GENERATED))
        e->props.pVideo->dwSwitches |= EVVIDEO_REDUCEFLICKER;
}

} // namespace

namespace {

// The event's envelope list as its reader reads it: the set's record into the set the event is
// given, then each envelope, by the readers of those kinds, each from its chunk's bytes.
bool ReadLoadedEnvelopes(tPROJECT* project, tEVENT* e, const tLOADEDPARTS& parts)
{
    tENVELOPESET* set = Event_EditEnvelopes(e);
    if (!set)
        return false;
    // Runs the registered reader of a kind over bytes in memory, through a stream made on the
    // buffer without copying the bytes first; the cast drops const only to satisfy the
    // constructor. The stream is released whether or not the read succeeds.
    auto read = [&](int32_t kind, const uint8_t* bytes, uint32_t size, void* owner, int32_t index, void* extra) {
        CMemStream* stream = MemStream_ConstructOnBuffer(const_cast<uint8_t*>(bytes), size, size);
        if (!stream)
            return NK_E_OUTOFMEMORY;
        tPROJIOARGS a = {};
        a.pProject = project;
        a.pOwner = owner;
        a.nIndex = index;
        a.pExtra = extra;
        NKRESULT hr = ProjIo_ReadObjectEx(kind, &a, stream, 0, nullptr);
        stream->Release();
        return hr;
    };
    bool haveSet = false;
    int32_t changes = 0;
    if (parts.envelopeSet) {
        // The set goes in as the extra and the event as the owner, so the reader has the event's
        // existing set to fill.
        if (NK_FAILED(read(OBJKIND_ENVELOPESET, parts.envelopeSet, parts.envelopeSetSize, e, -1, set)))
            return false;
        haveSet = true;
        changes = set->nChangeCount;
    }
    for (int32_t i = 0; i < parts.envelopeCount; ++i)
        if (NK_FAILED(read(OBJKIND_ENVELOPE, parts.envelope[i], parts.envelopeSize[i], set, i, nullptr)))
            return false;
    // Reading the envelopes may change the set's count, so the one from its record is restored
    // after the last of them.
    if (haveSet && set->dwKind == OBJKIND_ENVELOPESET)
        set->nChangeCount = changes;
    return true;
}

} // namespace

// Makes the event with its takes, envelopes and properties straight from the chunks' bytes.
// NK_S_FALSE means it declined and the ordinary readers have to do the work; out is then null, and
// takes has meaning only with NK_S_OK. Without a map the takes are made with no media, their ids
// are handed back and pending is set.
NKRESULT Persist_BuildLoadedEvent(tPROJECT* project, tRECORDCARVER* carver, const tLOADEDPARTS& parts,
                                  const tMEDIABYID* byId, tEVENT** out, tLOADEDTAKES* takes)
{
    *out = nullptr;
    *takes = {};
    // Only what the readers would make without a word to the user, a look at the track or an id
    // drawn in file order: anything else is left to them.
    tEVENTRECORD f;
    CRecordBytes source(parts.event, parts.eventSize);
    // The type has to fit the properties supplied: video with a video record, audio otherwise, and
    // never both. An id of 0 would need a new one drawn, and an active index other than 0 does not
    // fit the takes made below, where the first is active.
    if (ParseEvent(source, &f) != NK_S_OK || f.size != 80 || !f.id || f.length <= 0 ||
        f.type != (parts.videoProps ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO) || (parts.videoProps && parts.propsCount) ||
        parts.takeCount > kLoadedTakes || (parts.takeCount && f.active != 0))
        return NK_S_FALSE;
    // The takes, the first the active one and the others behind it.
    tTAKE take[kLoadedTakes] = {};
    wchar_t names[kLoadedTakes][262];
    int32_t stream[kLoadedTakes] = {};
    for (int32_t i = 0; i < parts.takeCount; ++i) {
        CRecordBytes t(parts.take[i], parts.takeSize[i]);
        uint8_t rec[56];
        // Only the 56-byte form is taken here; the 40-byte form needs a search by load tag, which
        // is left to ReadFileTake.
        if (t.Peek32() != 56 || NK_FAILED(t.Read(rec, 56)) || Get32(rec + 4) != 2 ||
            NK_FAILED(t.ReadText(names[i], 261, Get32(rec + 32))))
            return NK_S_FALSE;
        const int32_t id = static_cast<int32_t>(Get32(rec + 36));
        stream[i] = static_cast<int32_t>(Get32(rec + 8));
        if (stream[i] < 0)
            return NK_S_FALSE;
        // A media that cannot be found declines the whole event before anything is created, so the
        // ordinary reader can drop the take and note it.
        if (byId && !(takes->node[i] = LoadedEntry(project, *byId, id)))
            return NK_S_FALSE;
        takes->mediaId[i] = id;
        take[i].nKind = OBJKIND_TAKE;
        take[i].nOffset = GetI64(rec + 16);
        take[i].nLength = GetI64(rec + 24);
        take[i].pszName = names[i][0] ? names[i] : nullptr;
    }
    tEVENT* e = nullptr;
    tTAKE* rooms[kLoadedTakes] = {};
    // Counts the takes behind the first, which get their space from rooms: take 1 uses rooms[0],
    // and take 0 passes null.
    const int32_t further = parts.takeCount > 1 ? parts.takeCount - 1 : 0;
    // The takes' names go in the event's block too, in room for them as stored (one that cleans longer
    // than that gets a block of its own).
    uint32_t nameChars = 0;
    // Each name counts with its terminator: "ab" and "c" need 3 + 2 = 5 characters, and a take
    // without a name needs none.
    for (int32_t i = 0; i < parts.takeCount; ++i)
        if (take[i].pszName)
            nameChars += static_cast<uint32_t>(std::wcslen(take[i].pszName)) + 1;
    tNAMEROOM nameRoom = {};
    if (NK_FAILED(Event_CreateLoaded(&e, project, carver, f.type, f.start, f.name[0] ? f.name : nullptr, further, rooms,
                                     nameChars, &nameRoom)))
        return NK_S_FALSE;
    ApplyEvent(e, f);
    bool made = true;
    for (int32_t i = 0; made && i < parts.takeCount; ++i) {
        tMEDIAPOOLNODE* entry = takes->node[i];
        made = NK_SUCCEEDED(
            Event_AddLoadedTake(e, entry ? entry->pMedia : nullptr, &take[i], stream[i], i ? rooms[i - 1] : nullptr,
                                &nameRoom));
        // Only the active first take may set the switch, and it must do so before the video
        // properties are read, as they replace it with the saved value.
        if (made && entry && i == 0)
            NoteGeneratedMedia(e, entry->pMedia);
    }
    if (made && parts.envelopeList)
        made = ReadLoadedEnvelopes(project, e, parts);
    if (made && parts.videoProps) {
        CRecordBytes props(parts.videoProps, parts.videoPropsSize);
        uint32_t transitions[2] = {};
        // The transitions lie behind the fixed part and need a stream reader, so a record that has
        // any sends the event back to the ordinary path.
        made = NK_SUCCEEDED(ReadVideoPropsFixed(props, e->props.pVideo, transitions)) && !transitions[0] &&
               !transitions[1];
    }
    for (int32_t i = 0; made && i < parts.propsCount; ++i) {
        CRecordBytes props(parts.props[i], parts.propsSize[i]);
        tPROJIOARGS a = {};
        a.pProject = project;
        a.pOwner = e;
        made = NK_SUCCEEDED(ReadAudioProps(props, &a));
    }
    // One failed step undoes all of it: the event is freed and the caller starts afresh with the
    // ordinary readers, so no half-built event is handed out.
    if (!made) {
        Event_FreeLoaded(e);
        *takes = {};
        return NK_S_FALSE;
    }
    *out = e;
    takes->count = parts.takeCount;
    // Tells the caller that Persist_BindLoadedEvent has yet to be called for these takes.
    takes->pending = parts.takeCount && !byId;
    return NK_S_OK;
}

// Gives a take made without media its pool entry. NK_S_FALSE means nothing was changed: no such
// take, one that already has its media, or an id LoadedEntry does not accept. The entry is
// returned through node only on success.
NKRESULT Persist_BindLoadedEvent(tPROJECT* project, tEVENT* e, int32_t number, int32_t mediaId, bool videoProps,
                                 const tMEDIABYID& byId, tMEDIAPOOLNODE** node)
{
    *node = nullptr;
    tTAKE* take = e ? Event_GetTake(e, number) : nullptr;
    tMEDIAPOOLNODE* entry = take && !take->pMedia ? LoadedEntry(project, byId, mediaId) : nullptr;
    if (!entry)
        return NK_S_FALSE;
    take->pMedia = entry->pMedia;
    // The properties' record, read already, holds the switches a generated media would set; only
    // the active take sets them.
    if (!videoProps && number == 0)
        NoteGeneratedMedia(e, entry->pMedia);
    *node = entry;
    return NK_S_OK;
}

// True only while the registered readers are the ones defined here and no chunk reader stands in
// front of the event and audio kinds. Otherwise the in-place path would pass over the reader that
// was put in their place.
bool Persist_ReadsEventRecordsInPlace()
{
    PFNPROJIOREAD event = nullptr, audio = nullptr;
    PFNCHUNKREAD take = nullptr, audioChunk = nullptr, eventChunk = nullptr;
    ProjIo_GetKind(OBJKIND_EVENT, nullptr, &event, nullptr);
    ProjIo_GetKind(OBJKIND_AUDIOEVENTPROPS, nullptr, &audio, nullptr);
    ProjectFile_GetChunk(&CHUNKID_TAKE, nullptr, &take);
    ProjectFile_GetChunk(&CHUNKID_EVENT, nullptr, &eventChunk);
    ProjectFile_GetChunk(&CHUNKID_AUDIOPROPS, nullptr, &audioChunk);
    return event == EventRead && audio == AudioPropsRead && take == TakeReadFile && !eventChunk && !audioChunk;
}

// Runs the same parsers as the stream readers over the chunk's bytes, so both paths give the same
// event. To be used only after the query above has said yes; an id other than these three is
// NK_E_UNEXPECTED.
NKRESULT Persist_ReadEventRecordInPlace(const GUID& chunkId, const uint8_t* bytes, uint32_t size, tPROJIOARGS* args)
{
    CRecordBytes source(bytes, size);
    if (Persist_SameId(chunkId, CHUNKID_EVENT))
        return ReadEvent(source, args);
    if (Persist_SameId(chunkId, CHUNKID_TAKE))
        return ReadFileTake(source, args);
    if (Persist_SameId(chunkId, CHUNKID_AUDIOPROPS))
        return ReadAudioProps(source, args);
    return NK_E_UNEXPECTED;
}

bool Persist_ReadsVideoPropsInPlace()
{
    PFNPROJIOREAD video = nullptr;
    PFNCHUNKREAD videoChunk = nullptr;
    ProjIo_GetKind(OBJKIND_VIDEOEVENTPROPS, nullptr, &video, nullptr);
    ProjectFile_GetChunk(&CHUNKID_VIDEOPROPS, nullptr, &videoChunk);
    return video == VideoPropsRead && !videoChunk;
}

// The counterpart for saving: the bytes written in place equal the registered writers' output only
// while those are the writers here.
bool Persist_WritesEventRecordsInPlace()
{
    PFNPROJIOWRITE event = nullptr, audio = nullptr;
    PFNCHUNKWRITE take = nullptr, audioChunk = nullptr, eventChunk = nullptr;
    ProjIo_GetKind(OBJKIND_EVENT, &event, nullptr, nullptr);
    ProjIo_GetKind(OBJKIND_AUDIOEVENTPROPS, &audio, nullptr, nullptr);
    ProjectFile_GetChunk(&CHUNKID_TAKE, &take, nullptr);
    ProjectFile_GetChunk(&CHUNKID_EVENT, &eventChunk, nullptr);
    ProjectFile_GetChunk(&CHUNKID_AUDIOPROPS, &audioChunk, nullptr);
    return event == EventPersist && audio == AudioPropsPersist && take == TakePersistFile && !eventChunk &&
           !audioChunk;
}

// Gives the exact number of bytes Persist_WriteEventRecordInPlace will fill, so the two must
// change together. An event whose name takes 6 bytes needs 80 + 6 + 72 = 158. The answer is 0 for
// a null object, an unknown kind or a take without media, and such an object must not be written.
uint32_t Persist_EventRecordBodySize(int32_t what, const void* object)
{
    if (!object)
        return 0;
    switch (what) {
    case EVREC_EVENT:
        return 80 + Stream_TextSize(static_cast<const tEVENT*>(object)->pszName) + 72;
    case EVREC_TAKE: {
        const tTAKE* t = static_cast<const tTAKE*>(object);
        if (!t->pMedia)
            return 0;
        return 56 + Stream_TextSize(t->pszName);
    }
    case EVREC_AUDIOPROPS:
        return 24;
    }
    return 0;
}

// Fills a buffer that must have at least the size reported above. Neither the room nor the object
// is checked here.
void Persist_WriteEventRecordInPlace(int32_t what, const void* object, uint8_t* at)
{
    switch (what) {
    case EVREC_EVENT: {
        const tEVENT* e = static_cast<const tEVENT*>(object);
        uint32_t nameSize = 0;
        // The fades go behind the name, so its size is needed before EventParts reports it and is
        // worked out separately for the address.
        EventParts(e, at, at + 80 + Stream_TextSize(e->pszName), &nameSize);
        memcpy(at + 80, e->pszName, nameSize);
        break;
    }
    case EVREC_TAKE: {
        const wchar_t* name = nullptr;
        uint32_t nameSize = 0;
        TakeFilePart(static_cast<const tTAKE*>(object), at, &name, &nameSize);
        memcpy(at + 56, name, nameSize);
        break;
    }
    case EVREC_AUDIOPROPS:
        AudioPropsPart(static_cast<const tAUDIOEVENTPROPS*>(object), at);
        break;
    }
}

// Makes the file form available outside this unit's unnamed namespace, with the media named by its
// id and not by its path as in the undo form.
NKRESULT Take_PersistFile(tTAKE* take, IStream* stream)
{
    return TakePersistFile(take, nullptr, stream);
}

void Persist_RegisterEventRecords()
{
    // The in-place queries compare against these very functions, so registering different ones for
    // the event or its properties switches the in-place paths off.
    ProjIo_RegisterKind(OBJKIND_EVENT, EventPersist, EventRead, PROJIO_OWNER_TRACK);
    ProjIo_RegisterKind(OBJKIND_AUDIOEVENTPROPS, AudioPropsPersist, AudioPropsRead, PROJIO_OWNER_EVENT);
    ProjIo_RegisterKind(OBJKIND_VIDEOEVENTPROPS, VideoPropsPersist, VideoPropsRead, PROJIO_OWNER_EVENT);
    ProjIo_RegisterKind(OBJKIND_TAKE, TakePersist, TakeRead, PROJIO_OWNER_EVENT);
}

// The take chunk of the project file holds the file form, not the dispatched kind 16.
void Persist_RegisterTakeChunk()
{
    ProjectFile_RegisterChunk(&CHUNKID_TAKE, TakePersistFile, TakeReadFile);
}
