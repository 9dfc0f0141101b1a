// Event fades: most events of a project hold one of a few fade records, so they share read-only
// copies of them; an event gets a record of its own only when its values are written in place.
#include "model/event.h"
#include "model/shared_records.h"

#include <cstring>

namespace {

CSharedRecords<tEVENTFADES, 4096, 8192> g_Shared;

bool IsShared(const tEVENTFADES* f)
{
    return g_Shared.Holds(f);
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
    return v ? g_Shared.Share(*v) : nullptr;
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
