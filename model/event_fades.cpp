// Event fades: most events of a project hold one of a few fade records, so they share read-only
// copies of them; an event gets a record of its own only when its values are written in place.
#include "model/event.h"

#include <cstring>

namespace {

// The shared records live as long as the process, so a pointer to one is never left dangling and
// needs no count; once the table is full, new values get records of their own.
constexpr int32_t kSharedMax = 4096;
constexpr uint32_t kBuckets = 8192;

tEVENTFADES g_Shared[kSharedMax];
int32_t g_Next[kSharedMax];     // the next record in its bucket, -1 none
int32_t g_Heads[kBuckets];      // first record + 1, 0 none; published with release order
int32_t g_Count;                // written under the lock
SRWLOCK g_Lock = SRWLOCK_INIT;
// A loader's events mostly repeat the last two values met (the new event's and the file's). Any
// thread may replace either: what is read is always some published record, checked before use.
const tEVENTFADES* g_Recent[2];
uint32_t g_Turn;

bool IsShared(const tEVENTFADES* f)
{
    return f >= g_Shared && f < g_Shared + kSharedMax;
}

uint32_t Hash(const tEVENTFADES& f)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&f);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof(f); ++i)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

// Records are never changed once published, so readers walk the chains without the lock.
const tEVENTFADES* Find(const tEVENTFADES& v, uint32_t bucket)
{
    for (int32_t i = __atomic_load_n(&g_Heads[bucket], __ATOMIC_ACQUIRE) - 1; i >= 0; i = g_Next[i])
        if (std::memcmp(&g_Shared[i], &v, sizeof(v)) == 0)
            return &g_Shared[i];
    return nullptr;
}

tEVENTFADES* NewPrivate(const tEVENTFADES& v)
{
    auto* f = static_cast<tEVENTFADES*>(HeapAlloc(GetProcessHeap(), 0, sizeof(tEVENTFADES)));
    if (f)
        *f = v;
    return f;
}

void FreePrivate(const tEVENTFADES* f)
{
    if (f && !IsShared(f))
        HeapFree(GetProcessHeap(), 0, const_cast<tEVENTFADES*>(f));
}

} // namespace

const tEVENTFADES* EventFades_Share(const tEVENTFADES* v)
{
    if (!v)
        return nullptr;
    for (const tEVENTFADES*& slot : g_Recent)
        if (const tEVENTFADES* recent = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
            recent && std::memcmp(recent, v, sizeof(*v)) == 0)
            return recent;
    const uint32_t bucket = Hash(*v) % kBuckets;
    const tEVENTFADES* found = Find(*v, bucket);
    if (!found) {
        AcquireSRWLockExclusive(&g_Lock);
        found = Find(*v, bucket);
        if (!found && g_Count < kSharedMax) {
            int32_t i = g_Count++;
            g_Shared[i] = *v;
            g_Next[i] = g_Heads[bucket] - 1;
            __atomic_store_n(&g_Heads[bucket], i + 1, __ATOMIC_RELEASE);
            found = &g_Shared[i];
        }
        ReleaseSRWLockExclusive(&g_Lock);
    }
    if (found)
        __atomic_store_n(&g_Recent[__atomic_fetch_add(&g_Turn, 1u, __ATOMIC_RELAXED) & 1], found, __ATOMIC_RELEASE);
    return found;
}

tEVENTFADES* Event_EditFades(tEVENT* e)
{
    static tEVENTFADES s_Lost;   // where writes go when not even 64 bytes are left
    if (e->pFades && !IsShared(e->pFades))
        return const_cast<tEVENTFADES*>(e->pFades);
    tEVENTFADES values{};
    if (e->pFades)
        values = *e->pFades;
    tEVENTFADES* own = NewPrivate(values);
    if (!own) {
        s_Lost = values;
        return &s_Lost;
    }
    e->pFades = own;
    return own;
}

void Event_PutFades(tEVENT* e, const tEVENTFADES* fades)
{
    if (!e || !fades || (e->pFades && std::memcmp(e->pFades, fades, sizeof(*fades)) == 0))
        return;
    if (const tEVENTFADES* shared = EventFades_Share(fades)) {
        FreePrivate(e->pFades);
        e->pFades = shared;
    } else {
        *Event_EditFades(e) = *fades;
    }
}

void Event_ReleaseFades(tEVENT* e)
{
    if (!e)
        return;
    FreePrivate(e->pFades);
    e->pFades = nullptr;
}

bool Event_OwnsFades(const tEVENT* e)
{
    return e && e->pFades && !IsShared(e->pFades);
}

void Event_SetFadeFlagBits(tEVENT* e, uint32_t bits, int on)
{
    if (!e || !e->pFades)
        return;
    uint32_t flags = on ? (e->pFades->dwFlags | bits) : (e->pFades->dwFlags & ~bits);
    if (flags == e->pFades->dwFlags)
        return;
    tEVENTFADES f = *e->pFades;
    f.dwFlags = flags;
    Event_PutFades(e, &f);
}
