// The smaller project-wide records: envelopes (kind 64) and envelope sets (65), event groups (42),
// prerendered files (70), the pending ripple (72) and the summary (69). Every count a record declares is checked
// against the bytes left in its chunk before anything is made for it.
#include "persist/chunk_ids.h"
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "framework/mem.h"
#include "include/event.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/ripple.h"
#include "nklist.h"

#include <string.h>
#include <wchar.h>

namespace {

using namespace recfield;

// ---- envelope ----

const uint32_t kEnvelope = 56;
// A stored point is time (8 bytes), value, curve and flags (4 each), then 4 bytes that stay 0.
const uint32_t kPoint = 24;

// Writes the 56-byte fixed part and then the points. The size field covers the fixed part alone,
// and the count at offset 24 tells how much follows: 3 points make 56 + 3 * 24 = 128 bytes.
NKRESULT EnvelopePersist(void* object, void*, IStream* stream, int)
{
    tENVELOPE* e = static_cast<tENVELOPE*>(object);
    if (!e || e->dwKind != OBJKIND_ENVELOPE)
        return NK_E_INVALIDARG;
    // An envelope without points is refused before a byte goes out, since EnvelopeRead takes a
    // count of 0 for bad data.
    int32_t n = Envelope_GetCount(e);
    const tNKENVELOPE_PT* points = Envelope_Points(e);
    if (n < 1 || !points)
        return NK_E_UNEXPECTED;
    uint8_t rec[kEnvelope] = {};
    Put32(rec + 0, kEnvelope);
    Put32(rec + 4, e->dwFlags);
    Put32(rec + 8, static_cast<uint32_t>(e->nKind));
    PutF(rec + 12, e->fMin);
    PutF(rec + 16, e->fMax);
    PutF(rec + 20, e->fDefault);
    Put32(rec + 24, static_cast<uint32_t>(n));
    Put32(rec + 28, e->dwParamIndex);
    Put32(rec + 32, static_cast<uint32_t>(e->nEffectId));
    Put(rec + 36, e->clsidPlugIn);
    Put32(rec + 52, kPoint);
    NKRESULT hr = Stream_WriteExact(stream, rec, kEnvelope);
    // Points go out in blocks, so that a long envelope costs few writes.
    const int32_t kBlock = 256;
    uint8_t block[kBlock * kPoint];
    // 600 points go out as blocks of 256, 256 and 88. The first failed write ends the loop and its
    // result is returned.
    for (int32_t i = 0; i < n && NK_SUCCEEDED(hr); i += kBlock) {
        int32_t m = n - i < kBlock ? n - i : kBlock;
        // The block is reused, and the last 4 bytes of each point are not set below, so it is
        // cleared to keep leftover memory out of the stream.
        memset(block, 0, static_cast<size_t>(m) * kPoint);
        for (int32_t k = 0; k < m; ++k) {
            const tNKENVELOPE_PT& pt = points[i + k];
            uint8_t* p = block + k * kPoint;
            Put(p, pt.nTime);
            PutF(p + 8, pt.fValue);
            Put32(p + 12, static_cast<uint32_t>(pt.nCurve));
            // ENVPTF_MOVED is the one point flag that is stored; the others are dropped here, and
            // the reader masks them again.
            Put32(p + 16, pt.dwFlags & ENVPTF_MOVED);
        }
        hr = Stream_WriteExact(stream, block, static_cast<uint32_t>(m) * kPoint);
    }
    return hr;
}

// Reads both forms of the record, collects the points in a temporary array, builds the envelope
// from it and puts that into the owner set. The set gets the envelope only after the whole record
// has been read.
NKRESULT EnvelopeRead(IStream* stream, int, tPROJIOARGS* args)
{
    tENVELOPESET* set = static_cast<tENVELOPESET*>(args->pOwner);
    if (!set || set->dwKind != OBJKIND_ENVELOPESET)
        return NK_E_INVALIDARG;
    uint32_t size = Stream_PeekDword(stream);
    // The size alone tells the forms apart. A size of 48 or less means the older form, for which
    // 48 bytes are taken; a size of 49 to 55 is read as the newer form with the missing fields 0,
    // and bytes beyond 56 are skipped.
    bool older = size <= 48;
    uint8_t rec[kEnvelope] = {};
    uint32_t take = older ? 48 : (size < kEnvelope ? size : kEnvelope);
    NKRESULT hr = Stream_ReadExact(stream, rec, take);
    if (NK_SUCCEEDED(hr) && !older && size > take)
        hr = Stream_Skip(stream, size - take);
    if (NK_FAILED(hr))
        return hr;
    uint32_t n = Get32(rec + 24);
    // This has to come before the check of the bytes left, where n - 1 would wrap round for a
    // count of 0. The check in turn bounds the allocation by what the stream can hold.
    if (n < 1)
        return NK_E_BADDATA;
    // The older form holds its first point in the fixed part and 16 bytes for each further one.
    hr = older ? Stream_CheckLeft(stream, n - 1, 16) : Stream_CheckLeft(stream, n, kPoint);
    if (NK_FAILED(hr))
        return hr;
    tNKENVELOPE_PT* points = static_cast<tNKENVELOPE_PT*>(Mem_Alloc(static_cast<size_t>(n) * sizeof(tNKENVELOPE_PT)));
    if (!points)
        return NK_E_OUTOFMEMORY;
    memset(points, 0, static_cast<size_t>(n) * sizeof(tNKENVELOPE_PT));
    // In the older form bytes 32 to 47 hold the first point; the newer form keeps the effect id
    // and the start of the plug-in id there. With 3 points the older record takes 48 + 2 * 16 = 80
    // bytes.
    if (older) {
        points[0].nTime = Get<int64_t>(rec + 32);
        points[0].fValue = GetF(rec + 40);
        points[0].nCurve = static_cast<int32_t>(Get32(rec + 44));
    }
    for (uint32_t i = older ? 1 : 0; i < n && NK_SUCCEEDED(hr); ++i) {
        uint8_t p[kPoint];
        hr = Stream_ReadExact(stream, p, older ? 16 : kPoint);
        if (NK_FAILED(hr))
            break;
        points[i].nTime = Get<int64_t>(p);
        points[i].fValue = GetF(p + 8);
        points[i].nCurve = static_cast<int32_t>(Get32(p + 12));
        points[i].dwFlags = older ? 0 : Get32(p + 16) & ENVPTF_MOVED;
    }
    tENVELOPE* e = nullptr;
    int32_t kind = static_cast<int32_t>(Get32(rec + 8));
    if (NK_SUCCEEDED(hr))
        hr = Envelope_Create(&e, GetF(rec + 12), GetF(rec + 16), GetF(rec + 20), kind, static_cast<int32_t>(n), points);
    // The array goes before hr is looked at, so that a failed read and a failed create release it
    // too.
    Mem_Free(points);
    if (NK_FAILED(hr))
        return hr;
    e->dwFlags = Get32(rec + 4);
    // Held until the function returns, so the insert and the fields set after it happen under one
    // lock.
    CProjectLock lock(EnvelopeSet_GetProject(set), 1);
    hr = EnvelopeSet_Insert(set, e, -1);
    // Only NK_S_OK counts as inserted. With another result, even a success code, the envelope is
    // still ours to free, and pOut is left alone.
    if (hr != NK_S_OK) {
        Envelope_Free(e);
        return hr;
    }
    // For the older form these offsets hold point data, so the fields keep what Envelope_Create
    // gave them.
    if (!older) {
        e->dwParamIndex = Get32(rec + 28);
        e->nEffectId = static_cast<int32_t>(Get32(rec + 32));
        e->clsidPlugIn = Get<GUID>(rec + 36);
    }
    args->pOut = e;
    return NK_S_OK;
}

// ---- envelope set ----

const uint32_t kEnvSet = 72;

// The size field covers the 72 fixed bytes only. When deep is set, the envelope count and the
// envelope records follow it; nothing in the fixed part says so, so the reader must be called with
// the same deep.
NKRESULT EnvSetPersist(void* object, void*, IStream* stream, int deep)
{
    tENVELOPESET* set = static_cast<tENVELOPESET*>(object);
    if (!set || set->dwKind != OBJKIND_ENVELOPESET)
        return NK_E_INVALIDARG;
    uint8_t rec[kEnvSet] = {};
    Put32(rec + 0, kEnvSet);
    Put(rec + 8, set->nTimeOffset);
    Put(rec + 16, set->nSpan);
    Put(rec + 24, set->rcLane);
    Put(rec + 40, set->nLaneTime);
    Put(rec + 48, set->nLaneSpan);
    Put32(rec + 56, static_cast<uint32_t>(set->nHotEnvelope));
    Put32(rec + 60, set->dwSelCount);
    Put32(rec + 64, static_cast<uint32_t>(set->nChangeCount));
    NKRESULT hr = Stream_WriteExact(stream, rec, kEnvSet);
    if (NK_SUCCEEDED(hr) && deep) {
        uint32_t count = static_cast<uint32_t>(EnvelopeSet_GetCount(set));
        hr = Stream_WriteExact(stream, &count, 4);
        // The envelopes are written by a direct call, not through the registered kind, so a writer
        // registered in place of EnvelopePersist is not used here.
        for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i)
            hr = EnvelopePersist(EnvelopeSet_GetAt(set, static_cast<int32_t>(i)), set, stream, 0);
    }
    return hr;
}

// Fills the set given in pExtra, while pOwner names the object it belongs to. The old contents are
// destroyed before the record is looked at, so a failure leaves the set empty or partly filled,
// not as it was.
NKRESULT EnvSetRead(IStream* stream, int deep, tPROJIOARGS* args)
{
    tENVELOPESET* set = static_cast<tENVELOPESET*>(args->pExtra);
    if (!set)
        return NK_E_INVALIDARG;
    // The owner is the track or event; a set that stands alone keeps the owner it has.
    void* owner = args->pOwner;
    // Track, event and set all start with their kind as an int32, which is what lets an untyped
    // owner be tested.
    if (!owner || *static_cast<const int32_t*>(owner) == OBJKIND_ENVELOPESET)
        owner = set->pOwner;
    // The set may belong to a project already: it changes under the project's lock.
    CProjectLock oldLock(EnvelopeSet_GetProject(set), 1);
    EnvelopeSet_Destroy(set);
    EnvelopeSet_Init(set, owner);
    // After EnvelopeSet_Init the owner, and with it the project, may be another one, so the lock
    // is taken anew. Both stay held to the end, and EnvelopeRead locks once more inside them, so
    // the lock has to nest.
    CProjectLock newLock(EnvelopeSet_GetProject(set), 1);
    uint32_t size = Stream_PeekDword(stream);
    // The 64-byte form ends before the change count. A record of another size leaves the set as
    // EnvelopeSet_Init made it, and the call still succeeds.
    if (size != 72 && size != 64)
        return NK_S_OK;
    uint8_t rec[kEnvSet] = {};
    NKRESULT hr = Stream_ReadExact(stream, rec, size);
    if (NK_FAILED(hr))
        return hr;
    set->nTimeOffset = Get<int64_t>(rec + 8);
    set->nSpan = Get<int64_t>(rec + 16);
    set->rcLane = Get<RECT>(rec + 24);
    set->nLaneTime = Get<int64_t>(rec + 40);
    set->nLaneSpan = Get<int64_t>(rec + 48);
    set->nHotEnvelope = static_cast<int32_t>(Get32(rec + 56));
    set->dwSelCount = Get32(rec + 60);
    // Provisional: the stored count goes in last, after the inserts, so that nothing they do to it
    // remains.
    set->nChangeCount = 1;
    // The set was written because it had an envelope list; it gets one again, so that it is
    // written again as it was.
    hr = NkList_CreateExZ(&set->pEnvelopes, 4, 4, 4, 0, 0, nullptr, nullptr);
    if (NK_FAILED(hr))
        return hr;
    if (deep) {
        uint32_t count = 0;
        hr = Stream_ReadExact(stream, &count, 4);
        // 48 bytes is the least an envelope record takes, the older form with a single point.
        if (NK_SUCCEEDED(hr))
            hr = Stream_CheckLeft(stream, count, 48);
        for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
            // Each envelope gets a copy of the arguments, so that the owner, index and pOut set
            // for it do not reach the caller's.
            tPROJIOARGS a = *args;
            a.pOwner = set;
            a.nIndex = static_cast<int32_t>(i);
            hr = EnvelopeRead(stream, 0, &a);
        }
        if (NK_FAILED(hr))
            return hr;
    }
    // A 64-byte record carries no count and gets 0.
    set->nChangeCount = size == 72 ? static_cast<int32_t>(Get32(rec + 64)) : 0;
    return hr;
}

// Reads count items of itemSize bytes (at most 8) and appends them to the list in order.
NKRESULT ReadListItems(IStream* stream, tNKLIST* list, uint32_t count, uint32_t itemSize)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Cleared for each item, so that a 4-byte item leaves the other 4 bytes 0.
        uint64_t item = 0;
        NKRESULT hr = Stream_ReadExact(stream, &item, itemSize);
        // A missing list is an error only once there is an item to put in it; with a count of 0 it
        // passes.
        if (NK_SUCCEEDED(hr))
            hr = list ? NkList_InsertList(list, -1, &item, 1) : NK_E_UNEXPECTED;
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// ---- event group ----

NKRESULT GroupPersist(void* object, void*, IStream* stream, int)
{
    tEVENTGROUP* group = static_cast<tEVENTGROUP*>(object);
    if (!group)
        return NK_E_POINTER;
    // A group without a member list is written like an empty one, with a count of 0.
    uint32_t n = group->pMembers ? static_cast<uint32_t>(group->pMembers->nCount) : 0;
    uint8_t rec[16] = {};
    Put32(rec + 0, 16);
    Put32(rec + 4, group->dwFlags);
    Put32(rec + 8, n);
    NKRESULT hr = Stream_WriteExact(stream, rec, 16);
    // The list's memory goes out as it stands, so its items must be 8 bytes each, the size
    // GroupRead asks for.
    if (NK_SUCCEEDED(hr) && n)
        hr = Stream_WriteExact(stream, group->pMembers->pItems, n * 8);
    return hr;
}

NKRESULT GroupRead(IStream* stream, int, tPROJIOARGS* args)
{
    if (Stream_PeekDword(stream) != 16)
        return NK_E_RECORDSIZE;
    uint8_t rec[16];
    NKRESULT hr = Stream_ReadExact(stream, rec, 16);
    if (NK_FAILED(hr))
        return hr;
    uint32_t n = Get32(rec + 8);
    // Checked before the group is made, so a count the stream cannot hold adds no group to the
    // project.
    hr = Stream_CheckLeft(stream, n, 8);
    if (NK_FAILED(hr))
        return hr;
    tPROJECT* p = args->pProject;
    hr = Project_CreateEventGroups(p);
    tEVENTGROUP* group = nullptr;
    if (NK_SUCCEEDED(hr))
        hr = EventGroup_Create(p, Get32(rec + 4), &group, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Set before the members are read: if that fails, the caller still gets the group with the
    // members read so far.
    args->pOut = group;
    return ReadListItems(stream, group->pMembers, n, 8);
}

// ---- prerendered file ----

NKRESULT PrerenderPersist(void* object, void*, IStream* stream, int)
{
    tPRERENDERFILE* entry = static_cast<tPRERENDERFILE*>(object);
    if (!entry)
        return NK_E_POINTER;
    // An entry that was never rendered names no file: it writes nothing.
    if (!entry->dwStamp || !entry->szPath[0])
        return NK_S_FALSE;
    // The path follows the 48 fixed bytes and is not counted in the record's size; its own size
    // stands at offset 16. It cannot be 0 here, as an empty path has already returned, and the
    // reader refuses 0.
    uint32_t pathSize = Stream_TextSize(entry->szPath);
    uint8_t rec[48] = {};
    Put32(rec + 0, 48);
    Put32(rec + 4, 2);
    Put32(rec + 8, entry->adwId[0]);
    Put32(rec + 12, entry->adwId[1]);
    Put32(rec + 16, pathSize);
    Put(rec + 24, entry->nStart);
    Put(rec + 32, entry->nLength);
    Put32(rec + 40, entry->dwStamp);
    NKRESULT hr = Stream_WriteExact(stream, rec, 48);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, entry->szPath, pathSize);
    return hr;
}

NKRESULT PrerenderRead(IStream* stream, int, tPROJIOARGS* args)
{
    if (Stream_PeekDword(stream) != 48)
        return NK_E_RECORDSIZE;
    uint8_t rec[48];
    NKRESULT hr = Stream_ReadExact(stream, rec, 48);
    if (NK_FAILED(hr))
        return hr;
    uint32_t pathSize = Get32(rec + 16);
    if (!pathSize)
        return NK_E_BADDATA;
    wchar_t path[PROJECT_PATH_MAX];
    hr = Stream_ReadWideStringField(pathSize, stream, path);
    if (NK_FAILED(hr))
        return hr;
    // By now the record has been read to its end, so without a list it can be dropped and the next
    // one still starts in the right place.
    tNKLIST* list = args->pProject->apPrerender[0];
    if (!list)
        return NK_S_OK;
    int64_t start = Get<int64_t>(rec + 24);
    int64_t length = Get<int64_t>(rec + 32);
    // One entry per range: a later record of the same range replaces the file of the former.
    tPRERENDERFILE* entry = nullptr;
    for (int32_t i = 0; i < list->nCount && !entry; ++i) {
        auto* e = static_cast<tPRERENDERFILE**>(list->pItems)[i];
        if (e->nStart == start && e->nLength == length)
            entry = e;
    }
    if (!entry) {
        void* block = nullptr;
        hr = NkList_AllocItem(list, sizeof(tPRERENDERFILE), &block);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(list, -1, nullptr, -1);
        if (NK_FAILED(hr))
            return hr;
        entry = static_cast<tPRERENDERFILE*>(block);
        // Clearing also matters for the path: wcsncpy below adds no NUL when it copies its full
        // PROJECT_PATH_MAX - 1 characters.
        memset(entry, 0, sizeof(*entry));
        entry->nKind = OBJKIND_PRERENDERFILE;
    }
    // Entry ids belong to the running cache; from a project file they start again at 0.
    bool fromFile = args->pExtra != nullptr;
    entry->adwId[0] = fromFile ? 0 : Get32(rec + 8);
    entry->adwId[1] = fromFile ? 0 : Get32(rec + 12);
    entry->nStart = start;
    entry->nLength = length;
    entry->nEnd = start + length;
    entry->dwStamp = Get32(rec + 40);
    entry->dwFlags &= ~0x8u;
    wcsncpy(entry->szPath, path, PROJECT_PATH_MAX - 1);
    // pszName points into the entry's own szPath, so it must be set again whenever the path
    // changes. For C:\\a\\b.wav it names b.wav; a path without a backslash is its own name.
    const wchar_t* name = wcsrchr(entry->szPath, L'\\');
    entry->pszName = name ? name + 1 : entry->szPath;
    args->pOut = entry;
    return NK_S_OK;
}

// ---- ripple state ----

tNKLIST* RippleList(tRIPPLESTATE* s, int i)
{
    // Writer and reader both go through this order, and kRippleItem is indexed the same way, so
    // the three must change together.
    return i == 0 ? s->pTracks : i == 1 ? s->pStayEvents : s->pFollowEvents;
}

const uint32_t kRippleItem[3] = {4, 8, 8};

// The fields are packed without padding: three 8-byte values from 4, flags at 28, three counts
// from 32, two 8-byte values from 44 and the kind at 60, which ends at 64. The items of the lists
// follow in RippleList order.
NKRESULT RipplePersist(void* object, void*, IStream* stream, int)
{
    tRIPPLESTATE* s = static_cast<tRIPPLESTATE*>(object);
    if (!s)
        return NK_E_POINTER;
    uint8_t rec[64] = {};
    Put32(rec + 0, 64);
    Put(rec + 4, s->nStart);
    Put(rec + 12, s->nSecond);
    Put(rec + 20, s->nAmount);
    Put32(rec + 28, s->dwFlags);
    for (int i = 0; i < 3; ++i) {
        tNKLIST* l = RippleList(s, i);
        // A missing list is stored as count 0, and the loop below writes nothing for it.
        Put32(rec + 32 + 4 * i, l ? static_cast<uint32_t>(l->nCount) : 0);
    }
    Put(rec + 44, s->nSavedFirst);
    Put(rec + 52, s->nSavedSecond);
    Put32(rec + 60, static_cast<uint32_t>(s->nKind));
    NKRESULT hr = Stream_WriteExact(stream, rec, 64);
    for (int i = 0; i < 3 && NK_SUCCEEDED(hr); ++i) {
        tNKLIST* l = RippleList(s, i);
        if (l && l->nCount)
            hr = Stream_WriteExact(stream, l->pItems, static_cast<uint32_t>(l->nCount) * kRippleItem[i]);
    }
    return hr;
}

// Reads into the state in pExtra when there is one, else into the project's own. That state is
// untouched until the counts have been checked against the stream.
NKRESULT RippleRead(IStream* stream, int, tPROJIOARGS* args)
{
    tRIPPLESTATE* s = args->pExtra ? static_cast<tRIPPLESTATE*>(args->pExtra) : &args->pProject->ripple;
    uint8_t rec[64] = {};
    NKRESULT hr = Stream_ReadExact(stream, rec, 4);
    if (NK_FAILED(hr))
        return hr;
    uint32_t size = Get32(rec);
    // A record with nothing after its size is accepted and leaves the state as it is.
    if (size <= 4)
        return NK_S_OK;
    // Only the first 64 bytes mean anything; a short fixed part leaves the rest 0.
    uint32_t take = (size < 64 ? size : 64) - 4;
    // A read that comes up short is not refused here: the bytes not delivered stay 0. A size of
    // 40, for example, gives 36 bytes and a third count of 0.
    ULONG got = 0;
    if (FAILED(stream->Read(rec + 4, take, &got)))
        return NK_E_BADDATA;
    if (got == take && size > 64) {
        hr = Stream_Skip(stream, size - 64);
        if (NK_FAILED(hr))
            return hr;
    }
    uint32_t counts[3] = {Get32(rec + 32), Get32(rec + 36), Get32(rec + 40)};
    // Summed in 64 bits, as three large 32-bit counts could wrap. Counts of 3, 2 and 1 need 12 +
    // 16 + 8 = 36 bytes.
    uint64_t bytes = 0;
    for (int i = 0; i < 3; ++i)
        bytes += static_cast<uint64_t>(counts[i]) * kRippleItem[i];
    hr = Stream_CheckLeft(stream, bytes, 1);
    if (NK_FAILED(hr))
        return hr;
    // From here on the old state is gone; a failure while reading the lists leaves the new one
    // partly filled.
    Ripple_Free(s);
    hr = Ripple_Init(s);
    if (NK_FAILED(hr))
        return hr;
    s->nStart = Get<int64_t>(rec + 4);
    s->nSecond = Get<int64_t>(rec + 12);
    s->nAmount = Get<int64_t>(rec + 20);
    s->dwFlags = Get32(rec + 28);
    s->nSavedFirst = Get<int64_t>(rec + 44);
    s->nSavedSecond = Get<int64_t>(rec + 52);
    s->nKind = static_cast<int32_t>(Get32(rec + 60));
    for (int i = 0; i < 3 && NK_SUCCEEDED(hr); ++i)
        hr = ReadListItems(stream, RippleList(s, i), counts[i], kRippleItem[i]);
    return hr;
}

// ---- summary ----
// u32 item count, then per item its four-character id, the byte size of its text (with NUL) and
// the text.

NKRESULT SummaryPersist(void* object, void*, IStream* stream, int)
{
    tPROJECTSUMMARY* s = static_cast<tPROJECTSUMMARY*>(object);
    if (!s)
        return NK_E_POINTER;
    uint32_t count = 0;
    // The count comes first in the record, so the items with text are counted beforehand. The test
    // must match the one that skips items below, or the reader would expect a different number of
    // them.
    for (int32_t i = 0; i < s->nCount; ++i)
        if (Stream_TextSize(s->pItems[i].pszText))
            ++count;
    NKRESULT hr = Stream_WriteExact(stream, &count, 4);
    for (int32_t i = 0; i < s->nCount && NK_SUCCEEDED(hr); ++i) {
        uint32_t head[2] = {s->pItems[i].dwId, Stream_TextSize(s->pItems[i].pszText)};
        if (!head[1])
            continue;
        hr = Stream_WriteExact(stream, head, 8);
        if (NK_SUCCEEDED(hr))
            hr = WriteText(stream, s->pItems[i].pszText, head[1]);
    }
    return hr;
}

NKRESULT SummaryRead(IStream* stream, int, tPROJIOARGS* args)
{
    tPROJECTSUMMARY* s = &args->pProject->summary;
    uint32_t count = 0;
    NKRESULT hr = Stream_ReadExact(stream, &count, 4);
    if (NK_SUCCEEDED(hr))
        hr = Stream_CheckLeft(stream, count, 8);
    if (NK_FAILED(hr))
        return hr;
    Summary_Free(s);
    const uint32_t kMaxChars = 1024;
    wchar_t text[kMaxChars + 1];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t head[2];
        hr = Stream_ReadExact(stream, head, 8);
        if (NK_SUCCEEDED(hr))
            hr = Stream_ReadWString(stream, text, kMaxChars + 1, head[1]);
        if (NK_SUCCEEDED(hr))
            hr = Summary_SetItem(s, head[0], text);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

} // namespace

// Tells whether envelopes and sets would still be written by the functions above: both kinds must
// have them registered, and neither chunk id may have a writer of its own. The pointers start as
// null, so a lookup that sets nothing counts as not registered.
bool Persist_WritesEnvelopesAsBuilt()
{
    PFNPROJIOWRITE envelope = nullptr, set = nullptr;
    PFNCHUNKWRITE envelopeChunk = nullptr, setChunk = nullptr;
    ProjIo_GetKind(OBJKIND_ENVELOPE, &envelope, nullptr, nullptr);
    ProjIo_GetKind(OBJKIND_ENVELOPESET, &set, nullptr, nullptr);
    ProjectFile_GetChunk(&CHUNKID_ENVELOPE, &envelopeChunk, nullptr);
    ProjectFile_GetChunk(&CHUNKID_ENVSET, &setChunk, nullptr);
    return envelope == EnvelopePersist && set == EnvSetPersist && !envelopeChunk && !setChunk;
}

// The same test for the readers. It matters because EnvSetRead calls EnvelopeRead directly and
// would pass over a reader registered in its place.
bool Persist_ReadsEnvelopesAsBuilt()
{
    PFNPROJIOREAD envelope = nullptr, set = nullptr;
    PFNCHUNKREAD envelopeChunk = nullptr, setChunk = nullptr;
    ProjIo_GetKind(OBJKIND_ENVELOPE, nullptr, &envelope, nullptr);
    ProjIo_GetKind(OBJKIND_ENVELOPESET, nullptr, &set, nullptr);
    ProjectFile_GetChunk(&CHUNKID_ENVELOPE, nullptr, &envelopeChunk);
    ProjectFile_GetChunk(&CHUNKID_ENVSET, nullptr, &setChunk);
    return envelope == EnvelopeRead && set == EnvSetRead && !envelopeChunk && !setChunk;
}

void Persist_RegisterProjectRecords()
{
    ProjIo_RegisterKind(OBJKIND_ENVELOPE, EnvelopePersist, EnvelopeRead, PROJIO_OWNER_ENVSET);
    ProjIo_RegisterKind(OBJKIND_ENVELOPESET, EnvSetPersist, EnvSetRead, PROJIO_OWNER_ENVSET);
    // This kind and the three after it need no owner: their readers work on the project, or on
    // pExtra for the ripple, and do not look at pOwner.
    ProjIo_RegisterKind(OBJKIND_EVENTGROUP, GroupPersist, GroupRead, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_PRERENDERFILE, PrerenderPersist, PrerenderRead, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_RIPPLESTATE, RipplePersist, RippleRead, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_SUMMARY, SummaryPersist, SummaryRead, PROJIO_OWNER_NONE);
}
