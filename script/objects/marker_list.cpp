// The project's markers, regions, CD marks and command markers for scripts. One class serves the
// five kinds; each is a view over one of the current project's lists, bound again at every call.
// Items are named by their exact position, or by their number in the kind's own order.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/mem.h"
#include "include/marker.h"
#include "include/project.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// Lets scripts read and edit marker lists through one class whose kind picks the list, the filter
// and the undo record. Reads go through Bind, or through Select when argument 0 is a position. A
// change runs in a fixed order: find the item or the free place, BeginChange to save the undo
// state and lock, edit, then Changed to unlock, flag and note. Keep two countings apart: an index
// into the list, and a number among the items the kind accepts; they can differ in the shared CD
// list.
enum EMARKERKIND : int32_t {
    MKKIND_MARKERS = 1,
    MKKIND_REGIONS,
    MKKIND_CDMARKERS,
    MKKIND_CDREGIONS,
    MKKIND_COMMANDS,
};

// Holds nothing but its kind, so the object stays usable when the current project changes.
class CScriptMarkerList : public CDispatchObject {
public:
    static const tDISPCLASS kClass;
    CScriptMarkerList(IScriptOwner* owner, int32_t k) : CDispatchObject(&kClass, owner), kind(k) {}
    int32_t kind;
};

// The cast is unchecked: it holds because the handlers here are reached through kMarkerTables, the
// table of this class alone.
int32_t KindOf(CDispatchObject* self)
{
    return static_cast<CScriptMarkerList*>(self)->kind;
}

// Both CD kinds share one list, so whoever walks it must filter with Accepts. The default stands
// for command markers, while SaveKindOf's default stands for the CD list: a new kind needs its own
// case in both.
tNKLIST* ListOf(tPROJECT* p, int32_t kind)
{
    switch (kind) {
    case MKKIND_MARKERS: return p->pMarkers;
    case MKKIND_REGIONS: return p->pRegions;
    case MKKIND_CDMARKERS: case MKKIND_CDREGIONS: return p->pCdTracks;
    default: return p->pCommandMarkers;
    }
}

int32_t SaveKindOf(int32_t kind)
{
    switch (kind) {
    case MKKIND_MARKERS: return UNDOSAVE_MARKERS;
    case MKKIND_REGIONS: return UNDOSAVE_REGIONS;
    case MKKIND_COMMANDS: return UNDOSAVE_COMMANDMARKERS;
    default: return UNDOSAVE_CDTRACKS;
    }
}

_nkmarker* At(tNKLIST* list, int32_t i)
{
    return static_cast<_nkmarker**>(list->pItems)[i];
}

// A null list counts as empty, so the loops below need no test of their own.
int32_t Count(const tNKLIST* list)
{
    return list ? list->nCount : 0;
}

// The CD list holds both kinds of CD marks: the region flag tells them apart.
bool Accepts(int32_t kind, const _nkmarker* m)
{
    if (kind == MKKIND_CDMARKERS)
        return !(m->wFlags & 1);
    if (kind == MKKIND_CDREGIONS)
        return (m->wFlags & 1) != 0;
    // The other kinds have a list to themselves, so each item in it belongs to them.
    return true;
}

// The list of the kind in the current project; a failure with its text when there is none.
HRESULT Bind(CDispatchObject* self, tDISPCALL& c, CScriptScope& s, tNKLIST** list)
{
    // The scope comes from the caller because the list belongs to its project and must not be used
    // after it closes.
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    *list = ListOf(s.project, KindOf(self));
    if (!*list)
        return c.Fail(NK_E_FAIL, L"The project has no such list.");
    return S_OK;
}

// Returns an index into the list, not a number of the kind. The match is exact, and a CD region at
// the same position does not hide a CD marker.
int32_t FindByTime(int32_t kind, tNKLIST* list, int64_t time)
{
    for (int32_t i = 0; i < Count(list); ++i)
        if (At(list, i)->nPosition == time && Accepts(kind, At(list, i)))
            return i;
    return -1;
}

// The list and the item at the time the call's first argument names.
HRESULT Select(CDispatchObject* self, tDISPCALL& c, CScriptScope& s, tNKLIST** list, int32_t* index)
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(0, &time));
    SCRIPT_CHECK(Bind(self, c, s, list));
    *index = FindByTime(KindOf(self), *list, time);
    if (*index < 0)
        return c.Fail(NK_E_FAIL, L"No item of the list is at that position.");
    return S_OK;
}

// Counts the accepted items that stand before the position. In a CD list of marker, region,
// marker, the last one has number 1 as a CD marker. An item of the other kind at the same position
// may end the loop first, but the count is the same.
int32_t NumberOfTime(int32_t kind, tNKLIST* list, int64_t time)
{
    int32_t n = 0;
    for (int32_t i = 0; i < Count(list); ++i) {
        if (At(list, i)->nPosition == time)
            return n;
        n += Accepts(kind, At(list, i)) ? 1 : 0;
    }
    return -1;
}

// The lowest number no marker or region carries.
uint32_t NewNumber(tPROJECT* p, int32_t kind)
{
    // Markers and regions draw from one set of numbers, so both lists are searched: markers 1 and
    // 3 with region 2 give 4, and markers 1 and 3 alone give 2. The other kinds get 0.
    if (kind != MKKIND_MARKERS && kind != MKKIND_REGIONS)
        return 0;
    for (uint32_t n = 1;; ++n)
        if (!MarkerList_FindByNumber(p->pMarkers, n) && !MarkerList_FindByNumber(p->pRegions, n))
            return n;
}

// Must run before the first write to an item, since the undo record has to hold the list as it
// was. After it succeeds, a method has to reach Changed or unlock by itself.
HRESULT BeginChange(CDispatchObject* self, CScriptScope& s)
{
    (void)EditTx_SaveMarkers(s.project, -1, SaveKindOf(KindOf(self)));
    return s.Lock();
}

HRESULT Changed(CDispatchObject* self, CScriptScope& s)
{
    // The lock is given up before the note goes out. The scope's project is still used on the next
    // line.
    s.Unlock();
    Model_OrChanges(s.project, PRJCHG_MARKERS);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetKind(CDispatchObject* self, tDISPCALL& c)
{
    return c.ReturnInt32(KindOf(self));
}

HRESULT GetCount(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tNKLIST* list = nullptr;
    SCRIPT_CHECK(Bind(self, c, s, &list));
    int32_t n = 0;
    // The list's own count would be too high for the CD kinds, so the accepted items are counted
    // one by one.
    for (int32_t i = 0; i < Count(list); ++i)
        n += Accepts(KindOf(self), At(list, i)) ? 1 : 0;
    return c.ReturnInt32(n);
}

HRESULT GetPosition(CDispatchObject* self, tDISPCALL& c)
{
    int32_t number = 0;
    SCRIPT_CHECK(c.Int32(0, &number));
    CScriptScope s;
    tNKLIST* list = nullptr;
    SCRIPT_CHECK(Bind(self, c, s, &list));
    // Here i runs over the list and n over the accepted items. For CD markers in marker, region,
    // marker, number 1 skips the region and finds index 2. A negative or too large number runs
    // through to the failure.
    for (int32_t i = 0, n = 0; i < Count(list); ++i) {
        if (!Accepts(KindOf(self), At(list, i)))
            continue;
        if (n++ == number)
            return c.ReturnInt64(At(list, i)->nPosition);
    }
    return c.Fail(NK_E_FAIL, L"The list has no item of that number.");
}

HRESULT GetNumber(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    return c.ReturnInt32(NumberOfTime(KindOf(self), list, At(list, index)->nPosition));
}

HRESULT GetLength(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    return c.ReturnInt64(At(list, index)->nLength);
}

HRESULT SetLength(CDispatchObject* self, tDISPCALL& c)
{
    int64_t length = 0;
    SCRIPT_CHECK(c.Int64(1, &length));
    const int32_t kind = KindOf(self);
    const bool region = kind == MKKIND_REGIONS || kind == MKKIND_CDREGIONS;
    // Regions need a length above 0, markers and CD markers exactly 0, and command markers take 0
    // or more: 0 is refused for a region, 5 for a marker, and both pass for a command.
    if (length < 0 || (region && length == 0) || (!region && kind != MKKIND_COMMANDS && length != 0))
        return c.Fail(E_INVALIDARG, region ? L"A region's length is more than 0." : L"A marker has no length.");
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    SCRIPT_CHECK(BeginChange(self, s));
    At(list, index)->nLength = length;
    return Changed(self, s);
}

HRESULT SetPosition(CDispatchObject* self, tDISPCALL& c)
{
    int64_t to = 0;
    SCRIPT_CHECK(c.Int64(1, &to));
    if (to < 0)
        return c.Fail(E_INVALIDARG, L"A position is 0 or later.");
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    // A taken position ends the call with success and no undo record. The item's own position
    // counts as taken too, so moving it to where it stands changes nothing.
    if (FindByTime(KindOf(self), list, to) >= 0)
        return c.ReturnInt32(index);
    SCRIPT_CHECK(BeginChange(self, s));
    // The pointer is kept because the sort may move the item to another index, after which the old
    // index could name a different marker.
    _nkmarker* m = At(list, index);
    m->nPosition = to;
    MarkerList_Sort(list);
    const int32_t now = MarkerList_IndexOf(list, m);
    Changed(self, s);
    return c.ReturnInt32(now);
}

HRESULT GetName(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    return c.ReturnText(At(list, index)->szName);
}

HRESULT SetName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(1, &name));
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    SCRIPT_CHECK(BeginChange(self, s));
    _nkmarker* renamed = nullptr;
    if (NK_FAILED(MarkerList_SetName(list, index, name.c_str(), &renamed))) {
        // This path does not reach Changed, so it gives up the lock itself and sends no note.
        s.Unlock();
        return c.Fail(NK_E_FAIL, L"The name could not be set.");
    }
    return Changed(self, s);
}

HRESULT GetCommand(CDispatchObject* self, tDISPCALL& c)
{
    if (KindOf(self) != MKKIND_COMMANDS)
        return c.Fail(NK_E_FAIL, L"Only command markers carry a command.");
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    wchar_t type[COMMANDMARKER_PART_MAX + 1] = L"", parameter[COMMANDMARKER_PART_MAX + 1] = L"";
    CommandMarker_SplitText(type, COMMANDMARKER_PART_MAX + 1, parameter, COMMANDMARKER_PART_MAX + 1,
                            At(list, index)->pszSecond ? At(list, index)->pszSecond : L"");
    auto* out = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!out)
        return E_OUTOFMEMORY;
    out->AddText(L"Type", type);
    out->AddText(L"Parameter", parameter);
    return c.ReturnObject(out);
}

HRESULT SetCommand(CDispatchObject* self, tDISPCALL& c)
{
    if (KindOf(self) != MKKIND_COMMANDS)
        return c.Fail(NK_E_FAIL, L"Only command markers carry a command.");
    std::wstring type, parameter;
    SCRIPT_CHECK(c.Text(1, &type));
    SCRIPT_CHECK(c.Text(2, &parameter));
    // Serves as a buffer of fixed size: the join writes into it and fails when type and parameter
    // do not fit. The resize below then cuts it at the first zero.
    std::wstring joined(COMMANDMARKER_TEXT_MAX, L'\0');
    if (NK_FAILED(CommandMarker_JoinText(joined.data(), COMMANDMARKER_TEXT_MAX, type.c_str(), parameter.c_str())))
        return c.Fail(E_INVALIDARG, L"The command does not fit a command marker.");
    joined.resize(wcslen(joined.c_str()));
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    // Includes the terminator: 5 characters take (5 + 1) * 2 = 12 bytes where wchar_t has 2.
    const size_t bytes = (joined.size() + 1) * sizeof(wchar_t);
    // The marker's text is freed with Mem_Free, so its replacement must come from Mem_Alloc.
    // Allocating before BeginChange means that running out of memory leaves the marker as it was.
    auto* text = static_cast<wchar_t*>(Mem_Alloc(bytes));
    if (!text)
        return E_OUTOFMEMORY;
    std::memcpy(text, joined.c_str(), bytes);
    SCRIPT_CHECK(BeginChange(self, s));
    _nkmarker* m = At(list, index);
    // The old text may go only now, after BeginChange has saved the list for undo.
    Mem_Free(m->pszSecond);
    m->pszSecond = text;
    return Changed(self, s);
}

HRESULT Add(CDispatchObject* self, tDISPCALL& c)
{
    int64_t time = 0, length = 0;
    SCRIPT_CHECK(c.Int64(0, &time));
    SCRIPT_CHECK(c.Int64(1, &length, 0));
    const int32_t kind = KindOf(self);
    const bool region = kind == MKKIND_REGIONS || kind == MKKIND_CDREGIONS;
    if (time < 0 || length < 0)
        return c.Fail(E_INVALIDARG, L"A position and a length are 0 or more.");
    // The two sides must agree: a region with length 0 and a marker with length 100 are both
    // refused. Command markers are exempt and take either.
    if (region != (length > 0) && kind != MKKIND_COMMANDS)
        return c.Fail(E_INVALIDARG, region ? L"A region's length is more than 0." : L"A marker has no length.");
    CScriptScope s;
    tNKLIST* list = nullptr;
    SCRIPT_CHECK(Bind(self, c, s, &list));
    // Adding at a position the kind already uses makes nothing new: the script gets the number of
    // the item there, and the length it passed is ignored.
    if (FindByTime(kind, list, time) >= 0)
        return c.ReturnInt32(NumberOfTime(kind, list, time));
    void* cd = nullptr;
    if (kind == MKKIND_CDMARKERS) {
        // Allocated ahead of the insertion, so that lack of memory is found before anything is
        // saved, locked or changed.
        cd = Mem_Alloc(sizeof(tMARKERCDDATA));
        if (!cd)
            return E_OUTOFMEMORY;
        std::memset(cd, 0, sizeof(tMARKERCDDATA));
        static_cast<tMARKERCDDATA*>(cd)->dwFlags = 1;
    }
    SCRIPT_CHECK(BeginChange(self, s));
    _nkmarker* made = nullptr;
    if (NK_FAILED(MarkerList_Insert(list, time, length, NewNumber(s.project, kind), nullptr, nullptr, &made)) || !made) {
        Mem_Free(cd);
        s.Unlock();
        return c.Fail(NK_E_FAIL, L"The item could not be added.");
    }
    if (kind == MKKIND_COMMANDS)
        made->wFlags = 0;
    // Only CD markers have this block; from here on it hangs on the inserted item.
    if (cd) {
        made->dwType = MARKER_TYPE_CD;
        made->pCdData = cd;
    }
    // Asked after the insertion, because the new item's number depends on where it landed in the
    // list.
    const int32_t number = NumberOfTime(kind, list, time);
    Changed(self, s);
    return c.ReturnInt32(number);
}

HRESULT Remove(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tNKLIST* list = nullptr;
    int32_t index = -1;
    SCRIPT_CHECK(Select(self, c, s, &list, &index));
    SCRIPT_CHECK(BeginChange(self, s));
    MarkerList_Delete(list, index);
    return Changed(self, s);
}

// Each row ties a script name and member id to its handler, and the null row ends the table. The
// ids are how IDispatch callers name a member, so they must stay unique.
const tDISPMEMBER kMarkerMembers[] = {
    {L"GetKind", 3, GetKind, nullptr},
    {L"GetCount", 4, GetCount, nullptr},
    {L"GetPosition", 5, GetPosition, nullptr},
    {L"GetNumber", 6, GetNumber, nullptr},
    {L"GetLength", 7, GetLength, nullptr},
    {L"SetLength", 8, SetLength, nullptr},
    {L"SetPosition", 9, SetPosition, nullptr},
    {L"GetName", 10, GetName, nullptr},
    {L"SetName", 11, SetName, nullptr},
    {L"GetCommand", 12, GetCommand, nullptr},
    {L"SetCommand", 13, SetCommand, nullptr},
    {L"Add", 14, Add, nullptr},
    {L"Remove", 15, Remove, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const tDISPMEMBER* const kMarkerTables[] = {kMarkerMembers, nullptr};

}  // namespace

const tDISPCLASS CScriptMarkerList::kClass = {L"MarkerList", kMarkerTables, &IID_IScriptMarkerList};

CDispatchObject* ScriptMarkerList_Create(IScriptOwner* owner, int32_t kind)
{
    // Kinds outside 1 to 5 are refused here because ListOf would otherwise treat a 0 or a 6 as
    // command markers. The caller gets null for this as well as for lack of memory.
    if (kind < MKKIND_MARKERS || kind > MKKIND_COMMANDS)
        return nullptr;
    return new (std::nothrow) CScriptMarkerList(owner, kind);
}
