// The byte form of the timeline's clipboard. What comes back from the Windows clipboard may come
// from another program or another version: every count, size and value is checked before it is
// used, and an item that does not hold together ends the read.
#include "editing/clip_stream.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/clipboard.h"
#include "include/event.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "model/bus_envelope_edits.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "model/video_fx.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "nkvideofx.h"
#include "persist/persist.h"
#include "persist/rec_videofx.h"
#include "resources/media_res.h"

namespace {

// An event without a set is written as the empty set it stands for.
NKRESULT WriteEnvelopeSet(IStream* stream, tEVENT* e)
{
    // ReadEvent reads exactly one envelope set after the record and the name, so one has to be
    // written even for an event that has none. The local set then takes the event's start and
    // length as its offset and span and lives just for the duration of the write.
    tENVELOPESET* set = Event_Envelopes(e);
    tENVELOPESET none;
    if (!set) {
        EnvelopeSet_Init(&none, e);
        none.nTimeOffset = e->nStart;
        none.nSpan = e->nLength;
        set = &none;
    }
    return ProjIo_WriteObject(set, OBJKIND_ENVELOPESET, nullptr, stream, 1, nullptr);
}

// Caps the header's counts of items, bus ranges and motion ranges, and the separate count of
// effect key ranges, each by itself. They bound the loops in ClipStream_Read.
const int32_t kMaxItems = 1 << 20;
// The flags field of a kind-50 record says which reader may take it. The readers compare the whole
// field, so these values are not combined, and 0 stands for the envelope range of an audio or
// video row.
const uint32_t kSetRangeFlag = 1;   // a kind-50 item of a bus row or the video output
const uint32_t kMotionRangeFlag = 2;   // a kind-50 item of a video track's motion keys
const uint32_t kFxKeyRangeFlag = 4;    // a kind-50 item of a video track effect's keyframes
const uint32_t kMaxFxKeys = 1u << 16;  // of one effect
const int32_t kMaxTakes = 4096;
// Checked on both sides: GeneratorSettings refuses to hand out more than this, and ReadMediaRef
// refuses a record that announces more. It also keeps the casts of the settings size to 32 bits
// from losing anything.
const uint32_t kMaxSettings = 1u << 20;

// A seek by zero from the current place moves nothing and reports where the stream stands. The
// writers note this before an item so that a failed one can be taken back.
NKRESULT Position(IStream* stream, ULARGE_INTEGER* at)
{
    LARGE_INTEGER zero = {};
    return stream->Seek(zero, STREAM_SEEK_CUR, at);
}

// Moves the place without shortening the stream. Bytes of a half-written item stay behind it until
// the next item overwrites them or ClipStream_EndBlock cuts the block at the final position.
void SeekTo(IStream* stream, ULARGE_INTEGER at)
{
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)at.QuadPart;
    stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

} // namespace

// Windows gives the same number for the same format name to each program that registers it, so the
// number can be fetched once and kept.
UINT ClipStream_DataFormat()
{
    static const UINT format = RegisterClipboardFormatW(TOVIN_CLIPFMT_DATA);
    return format;
}

// The header goes out as the raw struct, at whatever place the stream has. It is written twice in
// a block's life: first to hold the space in front of the items, then by ClipStream_EndBlock over
// the same bytes with the final counts.
NKRESULT ClipStream_WriteHeader(IStream* stream, const tCLIPHEADER& header)
{
    if (!stream)
        return NK_E_FAIL;
    return Stream_WriteExact(stream, &header, sizeof(header)) == NK_S_OK ? NK_S_OK : (NKRESULT)0x8004E009;
}

namespace {

// A video event's chains in the order its item holds them.
const int32_t kVideoChains[3] = {VFXCHAIN_EVENT, VFXCHAIN_FADEIN, VFXCHAIN_FADEOUT};

} // namespace

// The order is record, name, envelope set, takes, properties, effect chains. ReadEvent has no
// markers to find its way by, so a part added, dropped or moved here needs the same change there.
// On failure the stream is back at the start of the item, and the caller can go on without this
// event.
NKRESULT ClipStream_WriteEvent(IStream* stream, tEVENT* e, int64_t origin, int32_t sourceRow, int32_t groupKey)
{
    if (!stream || !e)
        return NK_E_FAIL;
    ULARGE_INTEGER at = {};
    NKRESULT hr = Position(stream, &at);
    if (NK_FAILED(hr))
        return hr;
    tCLIPEVENTRECORD r = {};
    r.kind = CLIPITEM_EVENT;
    r.type = e->nType;
    r.groupKey = groupKey;
    r.sourceRow = sourceRow;
    r.flags = e->dwFlags;
    // Tells the reader whether three chains follow the properties. It is set for a video event
    // that has its properties, and the reader refuses it on an audio event.
    r.chains = e->nType == TRACKTYPE_VIDEO && e->props.pVideo ? 1 : 0;
    // Times in the stream lie on the origin's scale, and the reader takes the header's start off
    // again. An event at 500 with an origin of 10000 is written as 10500, and under a header start
    // of 10000 it is made at 500.
    r.start = e->nStart + origin;
    r.length = e->nLength;
    // A snap point must lie inside the event. With a length of 100, an offset of 99 is kept, while
    // 100 or -1 is written as 0. ReadEvent applies the same rule to what it gets.
    r.snapOffset = e->nSnapOffset >= 0 && e->nSnapOffset < e->nLength ? e->nSnapOffset : 0;
    r.rate = e->dRate;
    memcpy(r.fades, e->pFades, sizeof(r.fades));
    const int32_t takes = Event_GetTakeCount(e);
    r.activeTake = Event_GetActiveTakeIndex(e);
    r.takeCount = takes;
    const wchar_t* name = e->pszName && e->pszName[0] ? e->pszName : nullptr;
    // Counts bytes with the terminator: a name of 4 characters gives (4 + 1) * 2 = 10. An absent
    // or empty name gives 0, and then nothing stands between the record and the envelope set.
    r.nameBytes = name ? (uint32_t)((wcslen(name) + 1) * sizeof(wchar_t)) : 0;
    hr = Stream_WriteExact(stream, &r, sizeof(r));
    if (NK_SUCCEEDED(hr) && name)
        hr = Stream_WriteExact(stream, name, r.nameBytes);
    if (NK_FAILED(hr))
        hr = (NKRESULT)0x8004E009;
    if (NK_SUCCEEDED(hr))
        hr = WriteEnvelopeSet(stream, e);
    // Takes go out in index order, because the record's activeTake is an index into this sequence.
    for (int32_t i = 0; i < takes && NK_SUCCEEDED(hr); ++i)
        hr = ProjIo_WriteObject(Event_GetTake(e, i), OBJKIND_TAKE, nullptr, stream, 0, nullptr);
    if (NK_SUCCEEDED(hr) && e->nType == TRACKTYPE_AUDIO && e->props.pAudio)
        hr = ProjIo_WriteObject(const_cast<tAUDIOEVENTPROPS*>(e->props.pAudio), OBJKIND_AUDIOEVENTPROPS, nullptr, stream, 0, nullptr);
    else if (NK_SUCCEEDED(hr) && e->nType == TRACKTYPE_VIDEO && e->props.pVideo)
        hr = ProjIo_WriteObject(e->props.pVideo, OBJKIND_VIDEOEVENTPROPS, nullptr, stream, 0, nullptr);
    // The effects and transitions go with the event (an empty chain as a count of 0).
    for (int32_t k = 0; r.chains && k < 3 && NK_SUCCEEDED(hr); ++k) {
        tNKLIST** slot = VideoFx_ChainSlot(kVideoChains[k], e);
        hr = VideoFxRecord_WriteChain(slot ? *slot : nullptr, stream);
    }
    if (NK_FAILED(hr))
        SeekTo(stream, at);
    return hr;
}

namespace {

// A generated media's generator settings, as it saves them.
NKRESULT GeneratorSettings(tMEDIA* media, std::vector<uint8_t>* out, int64_t* length, int32_t* width, int32_t* height)
{
    // GetControl hands out a reference that is released below on success and failure alike. Media
    // that is null or not generated ends here with NK_E_NOTFOUND, before any of the outputs is
    // touched.
    INkMediaGenerator* control = nullptr;
    if (!media || !(media->dwFlags & MEDIAF_GENERATED) || NK_FAILED(MediaGen_GetControl(media, &control)))
        return NK_E_NOTFOUND;
    control->GetLength(length);
    control->GetFrameSize(width, height);
    IStream* stream = nullptr;
    // With TRUE the stream owns its memory, so the final Release frees both.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr))
        hr = control->SaveSettings(stream);
    control->Release();
    if (FAILED(hr)) {
        if (stream)
            stream->Release();
        return NK_E_FAIL;
    }
    // The number of bytes saved is known just from the stream itself. The save leaves the place
    // behind the data, hence the seek to the front before reading it back.
    STATSTG st = {};
    stream->Stat(&st, STATFLAG_NONAME);
    out->resize(static_cast<size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    const NKRESULT read = out->empty() ? NK_S_OK : Stream_ReadExact(stream, out->data(), (uint32_t)out->size());
    stream->Release();
    // Settings over the limit count as a failure even though they were read, because the reader
    // would refuse the whole reference.
    return out->size() > kMaxSettings ? NK_E_FAIL : read;
}

// A new generated media of the generator the path names, with the settings given.
NKRESULT MakeGenerated(tPROJECT* project, const wchar_t* path, const std::vector<uint8_t>& settings, int64_t length,
                       int32_t width, int32_t height, tMEDIA** out)
{
    *out = nullptr;
    // The path must name a generator. A path to an ordinary file parses to another kind and is
    // refused before any media is made.
    tMETADESC desc = {};
    if (MetaPath_Parse(path, &desc) != NK_S_OK || desc.nKind != METAKIND_GENERATOR)
        return NK_E_BADDATA;
    tMEDIA* fresh = nullptr;
    NKRESULT hr = MediaGen_CreateMedia(project, desc.szPayload, length, &fresh);
    if (NK_FAILED(hr) || !fresh)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    INkMediaGenerator* control = nullptr;
    if (NK_SUCCEEDED(MediaGen_GetControl(fresh, &control))) {
        // A size under 8 in either direction is not applied and the generator keeps its own. A
        // record with 0 by 0 therefore means that no size was given.
        if (width >= 8 && height >= 8)
            control->SetFrameSize(width, height);
        control->Release();
    }
    // The generator loads from a stream, so the bytes are put into a temporary one and the place
    // is set back to the front. No settings means the load is left out altogether.
    if (!settings.empty()) {
        IStream* stream = nullptr;
        if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
            Stream_WriteExact(stream, settings.data(), (uint32_t)settings.size());
            LARGE_INTEGER zero = {};
            stream->Seek(zero, STREAM_SEEK_SET, nullptr);
            // Damaged settings leave the generator as it was made.
            (void)MediaGen_LoadSettings(fresh, stream, (uint32_t)settings.size());
            stream->Release();
        }
    }
    // Comes after the frame size and the settings, so that the media's stream is brought in line
    // with the generator's final state and not with its defaults.
    MediaGen_SyncStream(fresh);
    *out = fresh;
    return NK_S_OK;
}

// Visits takes event by event, in index order, and passes over null events and empty take slots,
// so a visitor gets a valid pointer. The take count is asked for again at each step. A visitor
// cannot end the walk early; it has to ignore the remaining calls itself.
template <class F>
void ForEachTake(tEVENT* const* events, int32_t count, F visit)
{
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; events[i] && k < Event_GetTakeCount(events[i]); ++k)
            if (tTAKE* take = Event_GetTake(events[i], k))
                visit(take);
}

} // namespace

bool ClipStream_HasGeneratedMedia(tEVENT* const* events, int32_t count)
{
    bool any = false;
    ForEachTake(events, count, [&any](tTAKE* take) {
        any = any || (take->pMedia && (take->pMedia->dwFlags & MEDIAF_GENERATED));
    });
    return any;
}

// Does in memory what a copy and paste does through the stream: the settings are saved out of the
// old generator and loaded into a new one made from the same path. The two media then share no
// settings. The path is read after GeneratorSettings has turned away a null media.
NKRESULT GeneratedMedia_Clone(tPROJECT* project, tMEDIA* media, tMEDIA** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    std::vector<uint8_t> settings;
    int64_t length = 0;
    int32_t width = 0, height = 0;
    NKRESULT hr = GeneratorSettings(media, &settings, &length, &width, &height);
    if (NK_FAILED(hr))
        return hr;
    return MakeGenerated(project, media->szPath, settings, length, width, height, out);
}

// Writes one reference for each media that needs more than its path to come back: generated media
// and files with a confirmed frame rate. References have to follow the events in the block, since
// ClipStream_Read applies each one to the takes it has read so far.
NKRESULT ClipStream_WriteMediaRefs(IStream* stream, tEVENT* const* events, int32_t count, int32_t* written)
{
    if (written)
        *written = 0;
    // Two takes of one media give a single reference. A media is entered before it is known
    // whether it needs one, so those left out are not examined again either.
    std::vector<tMEDIA*> seen;
    NKRESULT hr = NK_S_OK;
    ForEachTake(events, count, [&](tTAKE* take) {
        tMEDIA* m = take->pMedia;
        // After a failed write the remaining visits fall through here, because the walk itself
        // cannot be stopped.
        if (NK_FAILED(hr) || !m || std::find(seen.begin(), seen.end(), m) != seen.end())
            return;
        seen.push_back(m);
        std::vector<uint8_t> settings;
        tCLIPMEDIAREF r = {};
        const tMEDIASTREAM* video = Media_FindStream(m, MEDIASTREAM_VIDEO);
        if (m->dwFlags & MEDIAF_GENERATED) {
            if (NK_FAILED(GeneratorSettings(m, &settings, &r.length, &r.width, &r.height)))
                return;   // a generator that cannot say its settings: the path alone
            r.flags = 2;
        } else if ((m->dwFlags & MEDIAF_RATECONFIRMED) && video && video->video.desc.dFrameRate > 0) {
            // A frame rate the user gave the file goes with it.
            r.flags = 1;
            r.frameRate = video->video.desc.dFrameRate;
        } else {
            return;
        }
        r.kind = CLIPITEM_MEDIAREF;
        // Bytes with the terminator, as for event names: a path of 5 characters gives 12. The
        // reader demands an even number of at least 2.
        r.pathBytes = (uint32_t)((wcslen(m->szPath) + 1) * sizeof(wchar_t));
        r.settingsBytes = (uint32_t)settings.size();
        hr = Stream_WriteExact(stream, &r, sizeof(r));
        if (NK_SUCCEEDED(hr))
            hr = Stream_WriteExact(stream, m->szPath, r.pathBytes);
        if (NK_SUCCEEDED(hr) && !settings.empty())
            hr = Stream_WriteExact(stream, settings.data(), r.settingsBytes);
        // Counted after record, path and settings are all out, so the number matches the complete
        // references in the stream.
        if (NK_SUCCEEDED(hr) && written)
            ++*written;
    });
    return NK_FAILED(hr) ? (NKRESULT)0x8004E009 : NK_S_OK;
}

// The clipboard wants a movable block, and FALSE keeps the stream from freeing it on release, so
// the memory outlives the stream. The caller writes a header first, then the items, and closes
// with ClipStream_EndBlock. On failure nothing is left allocated and the handle is null.
IStream* ClipStream_BeginBlock(SIZE_T bytes, HGLOBAL* block)
{
    *block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes);
    IStream* stream = nullptr;
    if (!*block || FAILED(CreateStreamOnHGlobal(*block, FALSE, &stream))) {
        if (*block)
            GlobalFree(*block);
        *block = nullptr;
        return nullptr;
    }
    return stream;
}

// Takes over both the stream and the block, whatever hr says. The stream is released in every
// case; the block is either returned, and then belongs to the caller, or freed with null as the
// result.
HGLOBAL ClipStream_EndBlock(IStream* stream, HGLOBAL block, tCLIPHEADER* header, int32_t added, int32_t refs,
                            NKRESULT hr)
{
    // The block holds what was written and no more, so that a reader finds where the items end.
    ULARGE_INTEGER end = {};
    if (NK_SUCCEEDED(hr) && NK_SUCCEEDED(Position(stream, &end)))
        stream->SetSize(end);
    // With no items and no ranges the first header stays as it was written, and the block is still
    // returned.
    if (NK_SUCCEEDED(hr) && (added > 0 || header->busRanges > 0 || header->motionRanges > 0)) {
        // The references are items too, so added has to include them. With items at 0, three
        // events and two references, added is 5 and refs is 2. The reader rejects a header whose
        // mediaRefs exceeds its items.
        header->items += added;
        header->mediaRefs = refs;
        // The header goes over the first bytes of the block. This has to come after the end was
        // measured and the size set, since the seek loses the writing position.
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        hr = ClipStream_WriteHeader(stream, *header);
    }
    // The block may have grown and moved under the stream.
    HGLOBAL grown = nullptr;
    // The stream reallocates its memory as it grows, so the handle from ClipStream_BeginBlock may
    // be stale. It must be asked for before the release, while there is still a stream to ask.
    GetHGlobalFromStream(stream, &grown);
    stream->Release();
    if (NK_FAILED(hr)) {
        GlobalFree(grown ? grown : block);
        return nullptr;
    }
    return grown ? grown : block;
}

namespace {

// One kind-50 record and the set behind it; on failure the stream is back where the item began.
NKRESULT WriteRange(IStream* stream, const tENVELOPESET* set, tCLIPEVENTRECORD& r)
{
    // Fills in the fields the two callers share, directly in their record, and leaves the rest to
    // them. A failure gives one result code, whichever of the two writes failed.
    ULARGE_INTEGER at = {};
    NKRESULT hr = Position(stream, &at);
    if (NK_FAILED(hr))
        return hr;
    r.kind = CLIPITEM_ENVRANGE;
    r.groupKey = -1;
    r.rate = 1.0;
    hr = Stream_WriteExact(stream, &r, sizeof(r));
    if (NK_SUCCEEDED(hr))
        hr = ProjIo_WriteObject(const_cast<tENVELOPESET*>(set), OBJKIND_ENVELOPESET, nullptr, stream, 1, nullptr);
    if (NK_FAILED(hr)) {
        SeekTo(stream, at);
        return (NKRESULT)0x8004E009;
    }
    return NK_S_OK;
}

} // namespace

// Leaves the record's flags at 0, which marks the range of a track row; ReadEnvelopeRange refuses
// anything else. These ranges sit among the header's items and not under its busRanges.
NKRESULT ClipStream_WriteEnvelopeRange(IStream* stream, tTRACK* holder, int64_t origin, int64_t length, int32_t sourceRow)
{
    if (!stream || !holder)
        return NK_E_FAIL;
    tCLIPEVENTRECORD r = {};
    r.type = holder->nType;
    r.sourceRow = sourceRow;
    r.start = origin;
    r.length = length;
    return WriteRange(stream, &holder->envelopes, r);
}

// Reuses the event record: type holds the owner, sourceRow the index and zero1 the strip kind. The
// reader accepts strip kinds from 0 to 255 and, for the output, index 0 alone. These items are
// counted in the header's busRanges and stand after all items.
NKRESULT ClipStream_WriteSetRange(IStream* stream, const tENVELOPESET* set, int32_t owner, int32_t index,
                                  int32_t stripKind, int64_t origin, int64_t length)
{
    if (!stream || !set || (owner != BUSENVOWNER_STRIP && owner != BUSENVOWNER_OUTPUT))
        return NK_E_FAIL;
    tCLIPEVENTRECORD r = {};
    r.type = owner;
    r.sourceRow = index;
    r.zero1 = stripKind;
    r.flags = kSetRangeFlag;
    r.start = origin;
    r.length = length;
    return WriteRange(stream, set, r);
}

namespace {

// The head of a kind-50 item of a video track's keys.
tCLIPEVENTRECORD VideoKeyRange(uint32_t flags, int32_t sourceRow, int64_t origin, int64_t length)
{
    // Starts from zeros, which matters: the readers of key ranges refuse a record with a take
    // count, a name or chains.
    tCLIPEVENTRECORD r = {};
    r.kind = CLIPITEM_ENVRANGE;
    r.type = TRACKTYPE_VIDEO;
    r.groupKey = -1;
    r.sourceRow = sourceRow;
    r.flags = flags;
    r.start = origin;
    r.length = length;
    return r;
}

} // namespace

NKRESULT ClipStream_WriteMotionRange(IStream* stream, const tTRACKMOTION* keys, int32_t sourceRow, int64_t origin,
                                     int64_t length)
{
    if (!stream || !keys)
        return NK_E_FAIL;
    ULARGE_INTEGER at = {};
    NKRESULT hr = Position(stream, &at);
    if (NK_FAILED(hr))
        return hr;
    // Two fields take another meaning here: zero1 says whether these are the parent keys, and rate
    // carries the output aspect. The reader needs that aspect above 0 and at most 100.
    tCLIPEVENTRECORD r = VideoKeyRange(kMotionRangeFlag, sourceRow, origin, length);
    r.zero1 = (keys->dwFlags & TRKMOTION_PARENT) ? 1 : 0;
    r.rate = keys->dOutputAspect;
    hr = Stream_WriteExact(stream, &r, sizeof(r));
    // Each list gets its count, even a missing or empty one, because the reader expects one count
    // per list. A count of 0 is followed directly by the next list's count.
    for (int32_t lane = 0; lane < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++lane) {
        const tNKLIST* list = keys->apLists[lane];
        const uint32_t n = list ? static_cast<uint32_t>(list->nCount) : 0;
        hr = Stream_WriteExact(stream, &n, 4);
        if (NK_SUCCEEDED(hr) && n)
            hr = TrackMotion_WriteKeys(stream, list, lane, 0, static_cast<int32_t>(n));
    }
    if (NK_FAILED(hr)) {
        SeekTo(stream, at);
        return (NKRESULT)0x8004E009;
    }
    return NK_S_OK;
}

// Two 32-bit values that announce the effect key ranges. They belong after the motion ranges and
// before the first effect range; ClipStream_Read looks for them just there and stops quietly if
// they are missing.
NKRESULT ClipStream_WriteFxKeyCount(IStream* stream, int32_t count)
{
    const int32_t item[2] = {CLIPITEM_FXKEYCOUNT, count};
    return stream ? Stream_WriteExact(stream, item, sizeof(item)) : NK_E_FAIL;
}

// The record has no field for an effect's class, so the identifier is laid over the bytes of the
// fades, and activeTake holds the number of keys. takeCount stays 0, as the reader demands.
NKRESULT ClipStream_WriteFxKeyRange(IStream* stream, const GUID& clsid, const tNKLIST* keys, int32_t sourceRow,
                                    int64_t origin, int64_t length)
{
    if (!stream || !keys)
        return NK_E_FAIL;
    ULARGE_INTEGER at = {};
    NKRESULT hr = Position(stream, &at);
    if (NK_FAILED(hr))
        return hr;
    tCLIPEVENTRECORD r = VideoKeyRange(kFxKeyRangeFlag, sourceRow, origin, length);
    r.rate = 1.0;
    memcpy(r.fades, &clsid, sizeof(clsid));
    r.activeTake = keys->nCount;
    hr = Stream_WriteExact(stream, &r, sizeof(r));
    // An empty list is the record alone, with a key count of 0, and the reader then loads nothing.
    if (NK_SUCCEEDED(hr) && keys->nCount > 0)
        hr = NkVideoKeyframe_Persist(stream, keys, 0, keys->nCount) < 0 ? (NKRESULT)0x8004E009 : NK_S_OK;
    if (NK_FAILED(hr)) {
        SeekTo(stream, at);
        return (NKRESULT)0x8004E009;
    }
    return NK_S_OK;
}

// Each key owns a state that must be freed before the list that holds the pointers. ReadFxKeyRange
// sets the count to 0 once the states have a new owner, and then just the list itself goes.
void ClipStream_FreeFxKeys(tNKLIST* keys)
{
    for (int32_t k = 0; keys && k < keys->nCount; ++k)
        NkVideoKeyframe_FreeState(&static_cast<tNKVIDEOKEYFRAME*>(keys->pItems)[k]);
    NkList_Destroy(keys);
}

namespace {

// An effect key item's keys, read aside and checked, then handed to the list its holder gives.
NKRESULT ReadFxKeyRange(IStream* stream, PFNCLIPFXKEYHOLDER holderFor, void* context, int64_t origin)
{
    tCLIPEVENTRECORD r = {};
    if (Stream_ReadExact(stream, &r, sizeof(r)) != NK_S_OK || r.kind != CLIPITEM_ENVRANGE)
        return (NKRESULT)0x8004E008;
    // The start is compared with the origin before the two are subtracted. The origin is the
    // header's start, already known not to be negative, so the difference is neither negative nor
    // able to overflow.
    if (r.flags != kFxKeyRangeFlag || r.type != TRACKTYPE_VIDEO || r.takeCount != 0 || r.nameBytes != 0
        || r.chains != 0 || r.zero1 != 0 || r.length < 0 || !Event_IsValidTime(r.length) || r.start < origin
        || !Event_IsValidTime(r.start - origin) || r.sourceRow < 0 || r.sourceRow > 0xffff || r.activeTake < 0
        || static_cast<uint32_t>(r.activeTake) > kMaxFxKeys)
        return NK_E_BADDATA;
    GUID clsid;
    memcpy(&clsid, r.fades, sizeof(clsid));
    tNKLIST* read = nullptr;
    NKRESULT hr = NkList_CreateExZ(&read, sizeof(tNKVIDEOKEYFRAME), 4, 4, 0, 0, nullptr, nullptr) < 0
                      ? NK_E_OUTOFMEMORY : NK_S_OK;
    // The load refuses a count or a state size past the bytes the stream holds.
    if (NK_SUCCEEDED(hr) && r.activeTake > 0)
        hr = NkVideoKeyframe_Load(read, stream, r.activeTake) < 0 ? (NKRESULT)0x8004E008 : NK_S_OK;
    // Key times count from the start of the range, and one exactly at its end is allowed. They are
    // moved to count from the origin: with a range start of 5000 and an origin of 4000, a key at
    // 200 becomes 1200. One bad key fails the whole item.
    for (int32_t k = 0; NK_SUCCEEDED(hr) && k < read->nCount; ++k) {
        tNKVIDEOKEYFRAME& key = static_cast<tNKVIDEOKEYFRAME*>(read->pItems)[k];
        if (key.nTime < 0 || key.nTime > r.length)
            hr = NK_E_BADDATA;
        key.nTime += r.start - origin;
        key.nSavedTime = key.nTime;
        key.dwFlags = 0;
    }
    // The holder is asked after every key has passed, so a damaged item leaves the project's
    // effects alone. A null answer means the effect has no place to go: the keys are dropped and
    // the read goes on.
    tNKLIST* holder = NK_SUCCEEDED(hr) ? holderFor(context, r.sourceRow, clsid) : nullptr;
    if (holder && read->nCount > 0) {
        // The holder takes the states over.
        if (NkList_InsertList(holder, -1, read->pItems, read->nCount) < 0)
            hr = NK_E_OUTOFMEMORY;
        else
            read->nCount = 0;
    }
    // Frees the states when they were not handed over, whether through an error, a missing holder
    // or a failed insert. After a successful insert the count is 0 and the holder's states stay
    // untouched.
    ClipStream_FreeFxKeys(read);
    return hr;
}

const uint32_t kMaxMotionKeys = 1u << 16;   // of one list

// A motion item's keys, read aside and checked, then added to the lists its holder gives.
NKRESULT ReadMotionRange(IStream* stream, PFNCLIPMOTIONHOLDER holderFor, void* context, int64_t origin)
{
    tCLIPEVENTRECORD r = {};
    if (Stream_ReadExact(stream, &r, sizeof(r)) != NK_S_OK || r.kind != CLIPITEM_ENVRANGE)
        return (NKRESULT)0x8004E008;
    // The aspect is tested for being finite first, because a NaN is neither <= 0 nor > 100 and
    // would pass both comparisons.
    if (r.flags != kMotionRangeFlag || r.type != TRACKTYPE_VIDEO || r.takeCount != 0 || r.nameBytes != 0
        || r.chains != 0 || r.length < 0 || !Event_IsValidTime(r.length) || r.start < origin
        || !Event_IsValidTime(r.start - origin) || r.sourceRow < 0 || r.sourceRow > 0xffff
        || (r.zero1 != 0 && r.zero1 != 1) || !isfinite(r.rate) || r.rate <= 0 || r.rate > 100)
        return NK_E_BADDATA;
    // Starts as nulls, so that after an early failure the loop at the end can tell nothing wrong
    // about lists that were never made.
    tNKLIST* read[TRACKMOTION_LISTS] = {};
    NKRESULT hr = NK_S_OK;
    for (int32_t lane = 0; lane < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++lane) {
        uint32_t n = 0;
        hr = Stream_ReadExact(stream, &n, 4) == NK_S_OK ? NK_S_OK : (NKRESULT)0x8004E008;
        if (NK_SUCCEEDED(hr) && n > kMaxMotionKeys)
            hr = NK_E_BADDATA;
        // The list is made even for a count of 0, because the insert below looks at the count of
        // every list.
        if (NK_SUCCEEDED(hr))
            hr = NkList_CreateExZ(&read[lane], sizeof(tTRACKMOTIONKEY), 1, 4, 0, 0, nullptr, nullptr);
        if (NK_SUCCEEDED(hr) && n)
            hr = TrackMotion_ReadKeys(read[lane], lane, stream, n);
        // Every key inside the range it came with.
        for (int32_t k = 0; NK_SUCCEEDED(hr) && read[lane] && k < read[lane]->nCount; ++k) {
            tTRACKMOTIONKEY& key = TrackMotion_Keys(read[lane])[k];
            if (key.nTime < 0 || key.nTime > r.length)
                hr = NK_E_BADDATA;
            key.nTime += r.start - origin;
            key.dwFlags = 0;
        }
    }
    // Asked once, when all lists are read and checked. Without a holder the keys are dropped and
    // the item still counts as read. A list the holder does not have is passed over.
    tTRACKMOTION* holder = NK_SUCCEEDED(hr) ? holderFor(context, r.sourceRow, r.zero1, r.rate) : nullptr;
    for (int32_t lane = 0; holder && lane < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++lane)
        if (holder->apLists[lane] && read[lane]->nCount > 0)
            hr = NkList_InsertList(holder->apLists[lane], -1, read[lane]->pItems, read[lane]->nCount);
    for (tNKLIST* l : read)
        NkList_Destroy(l);
    return hr;
}

// An envelope-range item into the envelopes of its row's holder (its times from the origin).
NKRESULT ReadEnvelopeRange(tPROJECT* project, IStream* stream, PFNCLIPROWHOLDER holderFor, void* context, int64_t origin)
{
    tCLIPEVENTRECORD r = {};
    if (Stream_ReadExact(stream, &r, sizeof(r)) != NK_S_OK || r.kind != CLIPITEM_ENVRANGE)
        return (NKRESULT)0x8004E008;
    if ((r.type != TRACKTYPE_AUDIO && r.type != TRACKTYPE_VIDEO) || r.flags != 0 || r.takeCount != 0 || r.nameBytes != 0
        || r.chains != 0
        || r.length < 0 || r.start < origin || r.sourceRow < 0 || r.sourceRow > 0xffff)
        return NK_E_BADDATA;
    // Unlike the bus, motion and effect ranges, a row without a holder is an error here and ends
    // the read. The set behind the record has not been read at this point, so the stream could not
    // go on to the next item.
    tTRACK* holder = holderFor(context, r.type, r.sourceRow);
    if (!holder || holder->nType != r.type)
        return NK_E_FAIL;
    // The points are read into a set of their own and pasted from there, so a set that fails to
    // read adds no points to the row.
    tENVELOPESET read = {};
    EnvelopeSet_Init(&read, holder);
    tPROJIOARGS args = {};
    args.pProject = project;
    args.pOwner = holder;
    args.pExtra = &read;
    CProjectLock lock(project, 1);
    if (holder->envelopes.dwKind != OBJKIND_ENVELOPESET)
        EnvelopeSet_Init(&holder->envelopes, holder);   // a clip row starts without a set
    NKRESULT hr = ProjIo_ReadObjectEx(OBJKIND_ENVELOPESET, &args, stream, 1, nullptr);
    // The points go where the range began, after the row's events.
    if (NK_SUCCEEDED(hr))
        hr = EnvelopeSet_PastePoints(&holder->envelopes, &read, r.start - origin, -1, 1, 0);
    // Runs after success and failure alike; the paste has left the set read aside still to be
    // cleaned up here.
    EnvelopeSet_Destroy(&read);
    return hr;
}

// A bus row's or the video output's envelope range into the set its holder gives.
NKRESULT ReadSetRange(tPROJECT* project, IStream* stream, PFNCLIPSETHOLDER holderFor, void* context, int64_t origin)
{
    tCLIPEVENTRECORD r = {};
    if (Stream_ReadExact(stream, &r, sizeof(r)) != NK_S_OK || r.kind != CLIPITEM_ENVRANGE)
        return (NKRESULT)0x8004E008;
    if (r.flags != kSetRangeFlag || (r.type != BUSENVOWNER_STRIP && r.type != BUSENVOWNER_OUTPUT) || r.takeCount != 0
        || r.nameBytes != 0 || r.chains != 0 || r.length < 0 || r.start < origin || r.sourceRow < 0
        || r.sourceRow > 0xffff || r.zero1 < 0 || r.zero1 > 0xff || (r.type == BUSENVOWNER_OUTPUT && r.sourceRow != 0))
        return NK_E_BADDATA;
    // The set is read to its end before the holder is asked. A null holder therefore skips the
    // range without an error, with the stream already at the next item.
    tENVELOPESET read = {};
    EnvelopeSet_Init(&read, nullptr);
    tPROJIOARGS args = {};
    args.pProject = project;
    args.pOwner = &read;   // a set that stands alone
    args.pExtra = &read;
    NKRESULT hr = ProjIo_ReadObjectEx(OBJKIND_ENVELOPESET, &args, stream, 1, nullptr);
    tENVELOPESET* holder = NK_SUCCEEDED(hr) ? holderFor(context, r.type, r.sourceRow, r.zero1) : nullptr;
    if (holder) {
        // The lock is that of the project the target set belongs to, and it is held for the paste
        // alone.
        CProjectLock lock(EnvelopeSet_GetProject(holder), 1);
        hr = EnvelopeSet_PastePoints(holder, &read, r.start - origin, -1, 1, 0);
    }
    EnvelopeSet_Destroy(&read);
    return hr;
}

// One media reference: the new generated media (or a file's frame rate) and the path it stands for.
NKRESULT ReadMediaRef(tPROJECT* project, IStream* stream, std::wstring* path, tMEDIA** made, double* frameRate)
{
    *made = nullptr;
    *frameRate = 0;
    tCLIPMEDIAREF r = {};
    if (Stream_ReadExact(stream, &r, sizeof(r)) != NK_S_OK || r.kind != CLIPITEM_MEDIAREF)
        return (NKRESULT)0x8004E008;
    // Both sizes are bounded before they are used to allocate. The path must be whole characters
    // and at least a terminator long, and a frame size of 0 is allowed, since a frame rate
    // reference has none.
    if ((r.flags != 1 && r.flags != 2) || r.pathBytes < 2 || r.pathBytes > MEDIA_PATH_CHARS * sizeof(wchar_t)
        || (r.pathBytes & 1) || r.settingsBytes > kMaxSettings || r.length < 0 || !Event_IsValidTime(r.length)
        || !isfinite(r.frameRate) || r.width < 0 || r.height < 0 || r.width > 2048 || r.height > 2048)
        return NK_E_BADDATA;
    // One character more than announced, for a path that arrives without its terminator: 12 bytes
    // give room for 7 characters, and the last one is set to 0 after the read.
    std::vector<wchar_t> text(r.pathBytes / sizeof(wchar_t) + 1, 0);
    std::vector<uint8_t> settings(r.settingsBytes);
    if (Stream_ReadExact(stream, text.data(), r.pathBytes) != NK_S_OK
        || (r.settingsBytes && Stream_ReadExact(stream, settings.data(), r.settingsBytes) != NK_S_OK))
        return (NKRESULT)0x8004E008;
    text.back() = 0;
    *path = text.data();
    // A rate outside 0 to 1000 becomes 0, which ClipStream_Read takes as nothing to apply. The
    // settings were read above even for this kind, so the stream stands at the next item.
    if (r.flags == 1) {
        *frameRate = r.frameRate > 0 && r.frameRate <= 1000 ? r.frameRate : 0;
        return NK_S_OK;
    }
    return MakeGenerated(project, path->c_str(), settings, r.length, r.width, r.height, made);
}

// The read events' media of the path take the frame rate the copy gave them.
void ConfirmFrameRate(const std::vector<tTRACK*>& holders, const std::wstring& path, double rate)
{
    // Paths are compared without regard to case, as Windows file names are. The confirmed flag is
    // set after the stream has accepted the rate; it is also what makes WriteMediaRefs carry the
    // rate along in a later copy.
    for (tTRACK* t : holders)
        ForEachTake(Track_Events(t), Track_GetEventCount(t), [&](tTAKE* take) {
            tMEDIA* m = take->pMedia;
            tMEDIASTREAM* video = m ? Media_FindStream(m, MEDIASTREAM_VIDEO) : nullptr;
            if (video && !(m->dwFlags & MEDIAF_GENERATED) && _wcsicmp(m->szPath, path.c_str()) == 0
                && NK_SUCCEEDED(Stream_SetFrameRate(video, rate)))
                m->dwFlags |= MEDIAF_RATECONFIRMED;
        });
}

// The read events' takes that show a referenced path show the new media instead.
void RepointTakes(const std::vector<tTRACK*>& holders, const std::wstring& path, tMEDIA* made)
{
    // Takes already on the new media are left alone, as it may bear the very path being looked
    // for. A take that cannot be switched keeps its media, and the read goes on.
    for (tTRACK* t : holders)
        ForEachTake(Track_Events(t), Track_GetEventCount(t), [&](tTAKE* take) {
            if (take->pMedia && take->pMedia != made && _wcsicmp(take->pMedia->szPath, path.c_str()) == 0)
                (void)Take_ReplaceMedia(take, made);
        });
}

} // namespace

namespace {

// One event item into its row; the event is deleted again when the item does not hold together.
NKRESULT ReadEvent(tPROJECT* project, IStream* stream, PFNCLIPROWHOLDER holderFor, void* context,
                   int64_t origin)
{
    tCLIPEVENTRECORD r = {};
    if (Stream_ReadExact(stream, &r, sizeof(r)) != NK_S_OK || r.kind != CLIPITEM_EVENT)
        return (NKRESULT)0x8004E008;
    const bool typeOk = r.type == TRACKTYPE_AUDIO || r.type == TRACKTYPE_VIDEO;
    const bool rateOk = isfinite(r.rate) && r.rate >= 0.25 && r.rate <= 4.0;
    const bool chainsOk = r.chains == 0 || (r.chains == 1 && r.type == TRACKTYPE_VIDEO);
    // The active take is checked just when there are takes, since with none the index has nothing
    // to point at. Everything here is settled before a row is asked for or an event made.
    if (!typeOk || !rateOk || !chainsOk || r.length <= 0 || r.start < origin
        || r.takeCount < 0 || r.takeCount > kMaxTakes || (r.takeCount > 0 && (r.activeTake < 0 || r.activeTake >= r.takeCount))
        || r.nameBytes > (EVENT_NAME_MAX + 1) * sizeof(wchar_t) || r.sourceRow < 0 || r.sourceRow > 0xffff)
        return NK_E_BADDATA;
    wchar_t name[EVENT_NAME_MAX + 2] = {};
    if (r.nameBytes) {
        // An odd byte count cannot fill whole characters. For 11 bytes, 10 are read as 5
        // characters and the last is skipped, which keeps the stream in step with the envelope set
        // that follows.
        const uint32_t even = r.nameBytes & ~1u;
        if (Stream_ReadExact(stream, name, even) != NK_S_OK || (r.nameBytes & 1 && Stream_Skip(stream, 1) != NK_S_OK))
            return (NKRESULT)0x8004E008;
        // The name is ended by the reader and not by trust in the data. With 10 bytes the zero
        // goes to index 5; a name that fills the whole allowance is cut at EVENT_NAME_MAX
        // characters.
        name[EVENT_NAME_MAX + 1] = 0;
        name[even / sizeof(wchar_t) < EVENT_NAME_MAX + 1 ? even / sizeof(wchar_t) : EVENT_NAME_MAX] = 0;
    }
    tTRACK* holder = holderFor(context, r.type, r.sourceRow);
    if (!holder || holder->nType != r.type)
        return NK_E_FAIL;
    tEVENT* e = nullptr;
    // The event is in its row from here on, because the envelopes, takes and properties are read
    // into an existing owner. Each failure below must therefore pass through the delete further
    // down.
    NKRESULT hr = Event_CreateEmpty(&e, project, holder, r.start - origin, r.length);
    if (NK_FAILED(hr) || !e)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    {
        CProjectLock lock(project, 1);
        tPROJIOARGS args = {};
        args.pProject = project;
        args.pOwner = e;
        // Asks for a set that can be written to, which the event may not have had until now. The
        // read fills it in place.
        args.pExtra = Event_EditEnvelopes(e);
        hr = args.pExtra ? ProjIo_ReadObjectEx(OBJKIND_ENVELOPESET, &args, stream, 1, nullptr) : NK_E_OUTOFMEMORY;
        // The writer sends an empty set for an event without envelopes. Dropping it here gives the
        // pasted event none again.
        Event_SyncEnvelopeSpan(e);
        Event_DropEmptyEnvelopes(e);
        for (int32_t i = 0; i < r.takeCount && NK_SUCCEEDED(hr); ++i) {
            tPROJIOARGS take = {};
            take.pProject = project;
            take.pOwner = e;
            // Carries the take's place among its siblings, while nSerial holds the index of the
            // active take, the same for each take of the event.
            take.nIndex = i;
            take.nSerial = r.activeTake;
            hr = ProjIo_ReadObjectEx(OBJKIND_TAKE, &take, stream, 0, nullptr);
            // A take whose media cannot be found stays when it was made; the paste reports it.
            if (hr == NK_E_NOTFOUND && Event_GetTakeCount(e) == i + 1)
                hr = NK_S_OK;
        }
        if (NK_SUCCEEDED(hr))
            hr = ProjIo_ReadObject(r.type == TRACKTYPE_AUDIO ? OBJKIND_AUDIOEVENTPROPS : OBJKIND_VIDEOEVENTPROPS,
                                   project, e, 0, stream, 0, nullptr);
        // The writer's order of chains, from the same table. An event whose properties did not
        // come through has no place for chains and counts as damaged.
        for (int32_t k = 0; r.chains && k < 3 && NK_SUCCEEDED(hr); ++k) {
            tNKLIST** slot = e->props.pVideo ? VideoFx_ChainSlot(kVideoChains[k], e) : nullptr;
            hr = slot ? VideoFxRecord_ReadChain(stream, slot, e, kVideoChains[k], IDS_PERSIST_FILTER) : NK_E_BADDATA;
            // A chain read as empty is no chain.
            if (NK_SUCCEEDED(hr) && slot && *slot && VideoFx_GetCount(*slot) == 0) {
                NkVideoPlugin_DestroyCacheList(*slot);
                *slot = nullptr;
            }
        }
    }
    // The lock's block has ended before the event is deleted. The delete removes whatever parts
    // were already read along with it.
    if (NK_FAILED(hr)) {
        Track_DeleteEvent(project, e, 1);
        return hr;
    }
    // The event's own switches and fades, minus the states that belong to the copy's source.
    e->dwFlags = r.flags & ~(uint32_t)(EVF_SELECTED | EVF_GROUPMATE);
    e->dRate = r.rate;
    // Set from the record and held inside the event, by the same rule as in ClipStream_WriteEvent.
    e->nSnapOffset = r.snapOffset >= 0 && r.snapOffset < r.length ? r.snapOffset : 0;
    // The record holds the fades as plain bytes, so they are copied out before use. A negative
    // fade, or one longer than the event, does not fail the item: the event just keeps the fades
    // it was created with.
    tEVENTFADES fades;
    memcpy(&fades, r.fades, sizeof(fades));
    if (fades.nFadeIn >= 0 && fades.nFadeOut >= 0 && fades.nFadeIn <= r.length && fades.nFadeOut <= r.length) {
        Event_PutFades(e, &fades);
    }
    if (name[0])
        Event_SetName(project, holder, e, name);
    return NK_S_OK;
}

} // namespace

// Reads in a fixed order: header, items, bus ranges, motion ranges, effect key ranges. Nothing
// marks where a section ends except the counts, so a section can be reached just when those before
// it were read or are empty. An error stops the read but does not take back the events already
// made; eventsRead tells how many there are.
NKRESULT ClipStream_Read(tPROJECT* project, IStream* stream, PFNCLIPROWHOLDER holder, void* context,
                         tCLIPHEADER* header, int32_t* eventsRead, PFNCLIPSETHOLDER setHolder,
                         PFNCLIPMOTIONHOLDER motionHolder, PFNCLIPFXKEYHOLDER fxKeyHolder)
{
    if (eventsRead)
        *eventsRead = 0;
    if (!project || !stream || !holder || !header)
        return NK_E_FAIL;
    // Cleared first and filled after the checks, so the caller sees zeros when the header is
    // short, of another kind or out of range.
    memset(header, 0, sizeof(*header));
    tCLIPHEADER h = {};
    if (Stream_ReadExact(stream, &h, sizeof(h)) != NK_S_OK)
        return NK_E_FAIL;
    if (h.kind != CLIPITEM_HEADER)
        return NK_S_OK;   // no header: no items
    // The start must not be negative because each item's start has it subtracted. The references
    // are part of the items, hence their count cannot be larger.
    if (h.items < 0 || h.items > kMaxItems || h.length < 0 || h.start < 0 || h.mediaRefs < 0 || h.mediaRefs > h.items
        || h.busRanges < 0 || h.busRanges > kMaxItems || h.motionRanges < 0 || h.motionRanges > kMaxItems)
        return NK_E_BADDATA;
    *header = h;
    // The rows read into, so that media references can reach the takes read before them.
    std::vector<tTRACK*> holders;
    // Wraps the caller's row callback and notes each row once, in the order of first use.
    // RepointTakes and ConfirmFrameRate later go through just these rows.
    auto collect = [&](int32_t type, int32_t row) -> tTRACK* {
        tTRACK* t = holder(context, type, row);
        if (t && std::find(holders.begin(), holders.end(), t) == holders.end())
            holders.push_back(t);
        return t;
    };
    // The callback type is a plain function pointer, which cannot carry captures. The address of
    // the wrapper goes through the context argument instead, and a lambda without captures unpacks
    // it. Both live on this stack frame, so they must not be kept beyond this call.
    struct tCOLLECT {
        decltype(collect)* fn;
    } c = {&collect};
    PFNCLIPROWHOLDER through = [](void* ctx, int32_t type, int32_t row) { return (*static_cast<tCOLLECT*>(ctx)->fn)(type, row); };
    for (int32_t i = 0; i < h.items; ++i) {
        // Looks at the kind without moving on, because each reader takes the full record, kind
        // included, and checks it again.
        const uint32_t kind = Stream_PeekDword(stream);
        if (kind == CLIPITEM_MEDIAREF) {
            std::wstring path;
            tMEDIA* made = nullptr;
            double rate = 0;
            const NKRESULT hr = ReadMediaRef(project, stream, &path, &made, &rate);
            if (NK_FAILED(hr))
                return hr;
            // Generated media replaces what the takes show, and a rate is applied to the media
            // they already have. With neither, the reference has no effect.
            if (made)
                RepointTakes(holders, path, made);
            else if (rate > 0)
                ConfirmFrameRate(holders, path, rate);
            continue;
        }
        if (kind == CLIPITEM_ENVRANGE) {
            const NKRESULT hr = ReadEnvelopeRange(project, stream, through, &c, h.start);
            if (NK_FAILED(hr))
                return hr;
            continue;
        }
        // The length of an unknown item is not recorded anywhere, so it cannot be skipped and the
        // read has to end.
        if (kind != CLIPITEM_EVENT)
            return NK_E_BADDATA;
        const NKRESULT hr = ReadEvent(project, stream, through, &c, h.start);
        if (NK_FAILED(hr))
            return hr;
        if (eventsRead)
            ++*eventsRead;
    }
    // Without this callback the ranges stay unread and the stream stands in front of them, which
    // is why the later sections are given up too unless the count is 0. The three range callbacks
    // get the caller's own context, not the wrapped one.
    for (int32_t i = 0; setHolder && i < h.busRanges; ++i) {
        const NKRESULT hr = ReadSetRange(project, stream, setHolder, context, h.start);
        if (NK_FAILED(hr))
            return hr;
    }
    // The motion keys follow the bus ranges: reachable only once those were read.
    const bool pastBusRanges = setHolder || h.busRanges == 0;
    for (int32_t i = 0; motionHolder && pastBusRanges && i < h.motionRanges; ++i) {
        const NKRESULT hr = ReadMotionRange(stream, motionHolder, context, h.start);
        if (NK_FAILED(hr))
            return hr;
    }
    // The effect keys follow the motion ranges under a count of their own; a stream of an older
    // build ends before it.
    if (!fxKeyHolder || !pastBusRanges || (!motionHolder && h.motionRanges > 0)
        || Stream_PeekDword(stream) != (uint32_t)CLIPITEM_FXKEYCOUNT)
        return NK_S_OK;
    // The kind has just been seen by the peek, so the pair is read whole and its second value is
    // the number of ranges.
    int32_t count[2] = {};
    if (Stream_ReadExact(stream, count, sizeof(count)) != NK_S_OK)
        return (NKRESULT)0x8004E008;
    if (count[1] < 0 || count[1] > kMaxItems)
        return NK_E_BADDATA;
    // The same origin is used as for the events, so the pasted keys keep their distance to the
    // events that came along.
    for (int32_t i = 0; i < count[1]; ++i) {
        const NKRESULT hr = ReadFxKeyRange(stream, fxKeyHolder, context, h.start);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}
