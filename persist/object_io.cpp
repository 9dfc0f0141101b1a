// Object stream records: the writer and reader of each object kind, chosen by the kind code.
#include "persist/persist_internal.h"

#include "include/event.h"
#include "include/track.h"

#include <initializer_list>
#include <string.h>
#include <atomic>

namespace {

// Size of the table, not the highest kind: valid kinds are 1 to 127, and slot 0 stays empty
// because registration refuses it.
const int32_t kKinds = 128;

struct tKINDENTRY {
    PFNPROJIOWRITE pfnWrite;
    PFNPROJIOREAD pfnRead;
    int32_t nOwnerRule;
};

// Static storage starts zeroed, so an unregistered kind has null functions and the rule
// PROJIO_OWNER_NONE.
tKINDENTRY g_Kinds[kKinds];
std::atomic<LONG> g_Registered;   // release store when marked, acquire load

// Succeeds without touching the stream. A kind without content still needs a function here, since
// a null writer makes ProjIo_WriteObject fail.
NKRESULT WriteNothing(void*, void*, IStream*, int)
{
    return NK_S_OK;
}

NKRESULT ReadNothing(IStream*, int, tPROJIOARGS*)
{
    return NK_S_OK;
}

// Every rule but PROJIO_OWNER_NONE refuses a null owner. PROJIO_OWNER_ANY has no case of its own
// and reaches the default, which accepts whatever kind the owner has.
bool OwnerFits(int32_t rule, const void* owner)
{
    if (rule == PROJIO_OWNER_NONE)
        return true;
    if (!owner)
        return false;
    // Relies on the owner starting with its 32-bit kind code; an object laid out otherwise would
    // be judged by unrelated bytes.
    int32_t kind = *static_cast<const int32_t*>(owner);
    switch (rule) {
    case PROJIO_OWNER_TRACK: return kind == OBJKIND_TRACK;
    case PROJIO_OWNER_EVENT: return kind == OBJKIND_EVENT;
    case PROJIO_OWNER_TRACKOREVENT: return kind == OBJKIND_TRACK || kind == OBJKIND_EVENT;
    case PROJIO_OWNER_ENVSET: return kind == OBJKIND_TRACK || kind == OBJKIND_EVENT || kind == OBJKIND_ENVELOPESET;
    default: return true;
    }
}

// A seek by zero from the current place reports the position without moving. On failure *pos is
// left unset.
NKRESULT Position(IStream* stream, uint64_t* pos)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &at);
    if (FAILED(hr))
        return hr;
    *pos = at.QuadPart;
    return NK_S_OK;
}

void EnsureRegistered()
{
    if (!g_Registered.load(std::memory_order_acquire))
        Persist_RegisterRecords();
}

} // namespace

// A kind out of range is ignored without a report. This must not call EnsureRegistered, because it
// runs during the registration itself.
void ProjIo_RegisterKind(int32_t kind, PFNPROJIOWRITE writer, PFNPROJIOREAD reader, int32_t ownerRule)
{
    if (kind <= 0 || kind >= kKinds)
        return;
    g_Kinds[kind].pfnWrite = writer;
    g_Kinds[kind].pfnRead = reader;
    g_Kinds[kind].nOwnerRule = ownerRule;
}

int ProjIo_HasKind(int32_t kind)
{
    EnsureRegistered();
    return kind > 0 && kind < kKinds && g_Kinds[kind].pfnWrite && g_Kinds[kind].pfnRead;
}

void ProjIo_GetKind(int32_t kind, PFNPROJIOWRITE* writer, PFNPROJIOREAD* reader, int32_t* ownerRule)
{
    EnsureRegistered();
    // Tells only that the index is in range. An unregistered kind in range gives the same answer
    // through its zeroed entry: null functions and no owner rule.
    bool known = kind > 0 && kind < kKinds;
    if (writer)
        *writer = known ? g_Kinds[kind].pfnWrite : nullptr;
    if (reader)
        *reader = known ? g_Kinds[kind].pfnRead : nullptr;
    if (ownerRule)
        *ownerRule = known ? g_Kinds[kind].nOwnerRule : PROJIO_OWNER_NONE;
}

void Persist_MarkRegistered();
void Persist_MarkRegistered()
{
    // Raised first so that a registration function asking for a kind on this thread does not
    // re-enter Persist_RegisterRecords, which would wait for itself to finish.
    g_Registered.store(1, std::memory_order_release);
    // Track blocks of types 4 and 5 and their event properties have no content.
    for (int32_t kind : {OBJKIND_TRACKBLOCK4, OBJKIND_TRACKBLOCK5})
        ProjIo_RegisterKind(kind, WriteNothing, ReadNothing, PROJIO_OWNER_TRACK);
    for (int32_t kind : {OBJKIND_EVENTPROPS4, OBJKIND_EVENTPROPS5})
        ProjIo_RegisterKind(kind, WriteNothing, ReadNothing, PROJIO_OWNER_EVENT);
}

NKRESULT ProjIo_WriteObject(void* object, int32_t kind, void* extra, IStream* stream, int deep, uint64_t* written)
{
    // Cleared before any check, so every failure leaves the count at 0.
    if (written)
        *written = 0;
    EnsureRegistered();
    if (!stream)
        return NK_E_POINTER;
    if (kind <= 0 || kind >= kKinds || !g_Kinds[kind].pfnWrite)
        return NK_E_UNEXPECTED;
    // The stream's position is asked only for a caller that wants the count.
    uint64_t start = 0;
    NKRESULT hr = written ? Position(stream, &start) : NK_S_OK;
    if (NK_FAILED(hr))
        return hr;
    hr = g_Kinds[kind].pfnWrite(object, extra, stream, deep);
    // Success codes other than NK_S_OK count too and are returned unchanged. A body written from
    // position 100 to 148 gives 48.
    if (NK_SUCCEEDED(hr) && written) {
        uint64_t end = 0;
        NKRESULT p = Position(stream, &end);
        // The body is already in the stream here, yet the call fails, because the caller asked for
        // a count that cannot be given.
        if (NK_FAILED(p))
            return p;
        *written = end - start;
    }
    return hr;
}

NKRESULT ProjIo_ReadObjectEx(int32_t kind, tPROJIOARGS* args, IStream* stream, int deep, uint64_t* read)
{
    EnsureRegistered();
    if (!args || !args->pProject || !stream)
        return NK_E_INVALIDARG;
    // The range is tested before the table is indexed; the owner check below depends on that.
    if (kind <= 0 || kind >= kKinds || !g_Kinds[kind].pfnRead)
        return NK_E_UNEXPECTED;
    if (!OwnerFits(g_Kinds[kind].nOwnerRule, args->pOwner))
        return NK_E_INVALIDARG;
    uint64_t start = 0;
    NKRESULT hr = Position(stream, &start);
    if (NK_FAILED(hr))
        return hr;
    hr = g_Kinds[kind].pfnRead(stream, deep, args);
    // Runs after a failed read too, so the count covers what the reader consumed before it
    // stopped.
    if (read) {
        uint64_t end = 0;
        // Added: a caller reading several objects keeps one running count.
        if (NK_SUCCEEDED(Position(stream, &end)) && end >= start)
            *read += end - start;
    }
    return hr;
}

NKRESULT ProjIo_ReadObject(int32_t kind, tPROJECT* project, void* owner, int32_t index, IStream* stream, int deep,
                           uint64_t* read)
{
    // Zeroed, so the reader sees a serial of 0 and a null extra. What it hands back in the record
    // is dropped on return.
    tPROJIOARGS args = {};
    args.pProject = project;
    args.pOwner = owner;
    args.nIndex = index;
    return ProjIo_ReadObjectEx(kind, &args, stream, deep, read);
}
