// The Trimmer's history: the media a project's Trimmer has shown or been given, most recent first,
// each with the view state it had, in the history box ("(None)" first, then the entries in order).
// Kept per project, never saved: rebuilt from the project's media pool when it becomes current.
#include "preview/trimmer_internal.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>

#include "framework/helpers.h"
#include "include/media.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkkernel.h"
#include "nkui.h"
#include "resources/preview_res.h"
#include "timeline/window_hooks.h"

namespace {

// True as well when no frame window exists yet, since there is then no owning thread to compare
// with. Code that changes the history's order or the box checks this first.
bool OnUiThread()
{
    HWND frame = WindowHook_FrameWindow();
    return !frame || GetWindowThreadProcessId(frame, nullptr) == GetCurrentThreadId();
}

// "name.ext    [drive\\folder\\]" with the file name first, else the display name itself.
std::wstring ItemText(const tTRIMMERENTRY* e)
{
    // With the preference off, the display name is shown whole. Sorting compares this same text,
    // so the preference also decides the sort order.
    if (!g_Prefs.trimmerHistoryNameFirst)
        return e->displayName;
    const wchar_t* name = e->displayName;
    const wchar_t* slash = wcsrchr(name, L'\\');
    if (!slash)
        slash = wcsrchr(name, L'/');
    // A backslash wins over a forward slash, and a name with neither has no folder to move behind
    // it.
    if (!slash)
        return name;
    return std::wstring(slash + 1) + L"    [" + std::wstring(name, slash + 1) + L"]";
}

// The item data is the entry's pointer, which ties a box item to its history entry. The box does
// not own it, so an item has to go when its entry is deleted.
void InsertItem(HWND box, int index, tTRIMMERENTRY* e)
{
    const std::wstring text = ItemText(e);
    const int at = static_cast<int>(SendMessageW(box, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                                 reinterpret_cast<LPARAM>(text.c_str())));
    // CB_INSERTSTRING answers a negative code on failure, and then there is no item to attach the
    // entry to.
    if (at >= 0)
        SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(e));
}

void ResetBox(HWND box)
{
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    // The buffer starts with a usable label in case the string load writes nothing.
    wchar_t none[64] = L"(None)";
    WindowHook_LoadString(IDS_TRIMMER_NONE, none, 64);
    SendMessageW(box, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(none));
    // Zero item data makes ItemEntry return null for "(None)", which is how the other functions
    // recognise it.
    SendMessageW(box, CB_SETITEMDATA, 0, 0);
}

tTRIMMERENTRY* ItemEntry(HWND box, int index)
{
    // CB_ERR is -1 and would pass for a non-null pointer if it were cast. Null therefore means
    // either "(None)" or an index out of range.
    const LRESULT data = SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<tTRIMMERENTRY*>(data);
}

// Counts "(None)" too, so a box showing n entries answers n + 1. Without a box the answer is 0.
int ItemCount(HWND box)
{
    return box ? static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
}

// Deletes every entry, last first.
void DeleteEntries(tTRIMMERHISTORY* h)
{
    EnterCriticalSection(&h->lock);
    for (auto it = h->entries.rbegin(); it != h->entries.rend(); ++it)
        delete *it;
    h->entries.clear();
    LeaveCriticalSection(&h->lock);
}

void DeleteHistory(tTRIMMERHISTORY* h)
{
    if (!h)
        return;
    DeleteEntries(h);
    // DeleteEntries has left the lock by now; a critical section must not be deleted while it is
    // owned.
    DeleteCriticalSection(&h->lock);
    delete h;
}

} // namespace

tTRIMMERHISTORY* TrimmerHistory_Of(tPROJECT* project)
{
    return project ? static_cast<tTRIMMERHISTORY*>(Project_GetTrimmerState(project)) : nullptr;
}

// Returns NK_S_OK for a new entry placed first and NK_S_FALSE when the path is already known,
// which leaves the order alone. *index is the zero-based place in the entries, one less than the
// box item, and is not written on failure. A project without a history gets one first, and that
// already fills in its pool's media.
NKRESULT TrimmerHistory_Add(tPROJECT* project, tMEDIA* media, const wchar_t* path, int* index)
{
    tTRIMMERHISTORY* h = TrimmerHistory_Of(project);
    if (!h && project && Trimmer_ResetHistory(project) == NK_S_OK)
        h = TrimmerHistory_Of(project);
    if (!h || !path || !OnUiThread())
        return NK_E_FAIL;
    EnterCriticalSection(&h->lock);
    NKRESULT hr = NK_S_OK;
    // Paths match regardless of case, so C:\A.wav and c:\a.WAV share one entry.
    for (size_t i = 0; i < h->entries.size(); ++i)
        if (_wcsicmp(h->entries[i]->path, path) == 0) {
            *index = static_cast<int>(i);
            hr = NK_S_FALSE;
            break;
        }
    if (hr == NK_S_OK) {
        auto* e = new (std::nothrow) tTRIMMERENTRY();
        if (!e) {
            hr = NK_E_OUTOFMEMORY;
        } else {
            // The entry is zero-initialised, and zero would mean TRIMSEL_BOTH, so "none to apply"
            // has to be set explicitly.
            e->selectMode = -1;
            // At most 259 of the 260 characters are written, so the zeroed last one still
            // terminates a long path.
            wcsncpy(e->path, path, 259);
            if (!media || NK_FAILED(Media_GetName(media, e->displayName, 260, 3)) || !e->displayName[0])
                wcsncpy(e->displayName, path, 259);
            h->entries.insert(h->entries.begin(), e);
            *index = 0;
            tTRIMMER* t = Trimmer_Get();
            // The box lists the current project's history only; an entry added to another project
            // shows up when the box is next filled for it.
            if (t && t->history && TrimmerHistory_Of(g_CurrentProject) == h) {
                InsertItem(t->history, 1, e);
                // The new item pushes the shown one down by one, for example from 2 to 3. An index
                // of 0 stays on "(None)".
                if (t->historyIndex >= 1)
                    ++t->historyIndex;
            }
        }
    }
    LeaveCriticalSection(&h->lock);
    return hr;
}

void Trimmer_ClearHistory(tPROJECT* project)
{
    tTRIMMERHISTORY* h = TrimmerHistory_Of(project);
    if (!h)
        return;
    // Detached before it is freed, so TrimmerHistory_Of can no longer hand out the deleted
    // history.
    Project_SetTrimmerState(project, nullptr);
    DeleteHistory(h);
    tTRIMMER* t = Trimmer_Get();
    if (t && t->history) {
        SendMessageW(t->history, CB_RESETCONTENT, 0, 0);
        t->historyIndex = 0;
    }
}

// Replaces the project's history with a fresh one built from its media pool. Each media is added
// at the front, so a pool of A, B, C yields C, B, A.
NKRESULT Trimmer_ResetHistory(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    Trimmer_ClearHistory(project);
    auto* h = new (std::nothrow) tTRIMMERHISTORY();
    if (!h)
        return NK_E_OUTOFMEMORY;
    InitializeCriticalSection(&h->lock);
    // Must come before the loop below: TrimmerHistory_Add calls this function when the project has
    // no history, and would otherwise start over.
    Project_SetTrimmerState(project, h);
    tTRIMMER* t = Trimmer_Get();
    // The box is reduced to "(None)" while the history is still empty; the additions below then
    // insert their own items.
    if (t && t->history && project == g_CurrentProject)
        TrimmerHistory_FillBox(t, 0);
    const tMEDIAPOOL* pool = &project->mediaPool;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n)) {
        int index = 0;
        if (n->pMedia)
            (void)TrimmerHistory_Add(project, n->pMedia, n->pMedia->szPath, &index);
    }
    return NK_S_OK;
}

tTRIMMERENTRY* TrimmerHistory_Current(tTRIMMER* t)
{
    if (!t || !t->history || t->historyIndex <= 0)
        return nullptr;
    return ItemEntry(t->history, t->historyIndex);
}

// Rebuilds the items and the box's selection only. It neither opens media nor changes
// historyIndex, so callers whose selection may move set that themselves.
void TrimmerHistory_FillBox(tTRIMMER* t, int select)
{
    if (!t->history)
        return;
    ResetBox(t->history);
    if (tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject)) {
        EnterCriticalSection(&h->lock);
        // Item 0 is "(None)", so entry k sits at item k + 1.
        int i = 1;
        for (tTRIMMERENTRY* e : h->entries)
            if (e)
                InsertItem(t->history, i++, e);
        LeaveCriticalSection(&h->lock);
    }
    if (select < 0 || select >= ItemCount(t->history))
        select = 0;
    SendMessageW(t->history, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

NKRESULT TrimmerHistory_RefreshBox()
{
    tTRIMMER* t = Trimmer_Get();
    const tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
    if (!t || !t->history || !h || h->entries.empty())
        return NK_S_FALSE;
    // CB_GETCURSEL answers -1 without a selection, which counts as "(None)" here.
    const int selected = std::max(0, static_cast<int>(SendMessageW(t->history, CB_GETCURSEL, 0, 0)));
    TrimmerHistory_FillBox(t, selected);
    // Read back from the box, because FillBox falls back to 0 when the old index is out of range.
    t->historyIndex = static_cast<int>(SendMessageW(t->history, CB_GETCURSEL, 0, 0));
    return NK_S_OK;
}

// Can be called again to replace the box. The entries belong to the project's history, so
// destroying the old window loses only its items, and the selection is carried over.
void TrimmerHistory_CreateBox(tTRIMMER* t, HWND parent)
{
    int keep = 0;
    if (t->history) {
        keep = std::max(0, static_cast<int>(SendMessageW(t->history, CB_GETCURSEL, 0, 0)));
        DestroyWindow(t->history);
    }
    HFONT font = NkGetUIFont(100);
    // For a drop-down combo box the height of 300 includes the opened list, not just the closed
    // field.
    t->history = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"COMBOBOX", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL,
                                 0, 0, 100, 300, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(TRIMMERID_HISTORY)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!t->history)
        return;
    SendMessageW(t->history, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SendMessageW(t->history, CB_LIMITTEXT, 260, 0);
    TrimmerHistory_FillBox(t, keep);
}

// Shows the media of a box item; item 0, or one without an entry, empties the Trimmer. The item's
// place in the history stays as it is, unlike with TrimmerHistory_SelectItem.
void TrimmerHistory_OpenItem(tTRIMMER* t, int index)
{
    if (index < 0)
        return;
    tTRIMMERENTRY* e = index > 0 ? ItemEntry(t->history, index) : nullptr;
    if (!e) {
        Trimmer_SetMedia(t, nullptr, 0, 0, nullptr, 0);
        t->historyIndex = index;
        return;
    }
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    tMEDIA* media = nullptr;
    NKRESULT hr = NK_E_FAIL;
    if (pool) {
        // The project lock covers only the lookup or opening of the file and is released before
        // the Trimmer switches media.
        CProjectLock lock(g_CurrentProject, 1);
        hr = MediaPool_FindOrOpen(pool, e->path, &media, 0, nullptr);
    }
    if (NK_SUCCEEDED(hr) && media)
        Trimmer_SetMedia(t, media, e->audioStream, e->videoStream, e, 0);
    // Set only after Trimmer_SetMedia has returned, so TrimmerHistory_Current still goes by the
    // old index during that call. The index moves even when the file could not be opened, while
    // the media shown stays.
    t->historyIndex = index;
    SendMessageW(t->history, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Handles a choice from the box: the entry moves to the top of both box and history, then opens.
// An index without an item does nothing.
void TrimmerHistory_SelectItem(tTRIMMER* t, int w)
{
    HWND box = t->history;
    if (!box)
        return;
    tTRIMMERENTRY* e = ItemEntry(box, w);
    if (w == 0 && !e) {
        SendMessageW(box, CB_SETCURSEL, 0, 0);
        TrimmerHistory_OpenItem(t, 0);
        return;
    }
    if (!e)
        return;
    if (w > 1) {
        // The chosen media moves to the top.
        SendMessageW(box, CB_DELETESTRING, static_cast<WPARAM>(w), 0);
        InsertItem(box, 1, e);
        tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
        bool moved = false;
        if (h && OnUiThread()) {
            EnterCriticalSection(&h->lock);
            // The list is reordered only if it agrees with the box about e. With w = 3 and entries
            // A, B, C, entries[2] is C and the order becomes C, A, B.
            if (static_cast<int>(h->entries.size()) >= w && h->entries[static_cast<size_t>(w - 1)] == e) {
                h->entries.erase(h->entries.begin() + (w - 1));
                h->entries.insert(h->entries.begin(), e);
                moved = true;
            }
            LeaveCriticalSection(&h->lock);
        }
        w = moved ? 1 : 0;
    }
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(w), 0);
    TrimmerHistory_OpenItem(t, w);
}

// Exchanges two entries, given by box index, in the box and in the history, then opens the one now
// at the lower index. "(None)" cannot take part, as it has no entry.
void TrimmerHistory_SwapItems(tTRIMMER* t, int i, int j)
{
    if (i == j || !OnUiThread())
        return;
    if (i > j)
        std::swap(i, j);
    HWND box = t->history;
    tTRIMMERENTRY* a = ItemEntry(box, i);
    tTRIMMERENTRY* b = ItemEntry(box, j);
    if (!a || !b)
        return;
    // Comes before the items change, because TrimmerHistory_Current looks the entry up by index
    // and would find another one afterwards.
    Trimmer_SaveCurrentEntry(t);
    // The higher item goes first so that i stays valid, and the inserts run upwards for the same
    // reason. For 1 and 3 of A, B, C: B remains, C goes in at 1, A at 3, giving C, B, A.
    SendMessageW(box, CB_DELETESTRING, static_cast<WPARAM>(j), 0);
    SendMessageW(box, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
    InsertItem(box, i, b);
    InsertItem(box, j, a);
    if (tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject)) {
        EnterCriticalSection(&h->lock);
        if (static_cast<int>(h->entries.size()) >= j)
            std::swap(h->entries[static_cast<size_t>(i - 1)], h->entries[static_cast<size_t>(j - 1)]);
        LeaveCriticalSection(&h->lock);
    }
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    TrimmerHistory_OpenItem(t, i);
}

// Steps through the entries by swapping each in turn with the top one, so the rest keep their
// order. With A, B, C, going forward shows B (B, A, C), then C (C, B, A), then B again.
void TrimmerHistory_Cycle(tTRIMMER* t, bool forward)
{
    const int n = ItemCount(t->history);
    if (n <= 1)
        return;
    const int selected = static_cast<int>(SendMessageW(t->history, CB_GETCURSEL, 0, 0));
    // With a single entry there is nothing to swap; it is opened if "(None)" is selected.
    if (n == 2) {
        if (selected <= 0)
            TrimmerHistory_SelectItem(t, 1);
        return;
    }
    // From "(None)" the first or the last entry is opened as a normal choice, and the next step
    // starts a new cycle.
    if (selected <= 0) {
        TrimmerHistory_SelectItem(t, forward ? 1 : n - 1);
        t->cycleActive = false;
        return;
    }
    int p;
    if (!t->cycleActive) {
        p = forward ? 2 : n - 1;
    } else {
        // Put the pair back, then step.
        TrimmerHistory_SwapItems(t, 1, t->cyclePosition);
        // Positions run from 2 to n - 1 and wrap within that range, since item 1 is the place
        // swapped into. With n = 4, forward goes 2, 3, 2.
        p = forward ? (t->cyclePosition >= n - 1 ? 2 : t->cyclePosition + 1)
                    : (t->cyclePosition <= 2 ? n - 1 : t->cyclePosition - 1);
    }
    TrimmerHistory_SwapItems(t, 1, p);
    t->cycleActive = true;
    t->cyclePosition = p;
}

// Removes the selected entry, or with current false all of them. Marker saving comes first because
// it needs the entry, and its failure does not stop the removal.
void TrimmerHistory_Remove(tTRIMMER* t, bool current)
{
    tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
    HWND box = t->history;
    if (!h || !box || h->entries.empty())
        return;
    const int selected = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    if (selected < 0)
        return;
    if (selected > 0 && g_Prefs.saveTrimmerMarkers)
        (void)Trimmer_SaveMarkers(t, false, ItemEntry(box, selected));
    if (current) {
        if (selected == 0)
            return;
        tTRIMMERENTRY* e = ItemEntry(box, selected);
        // The Trimmer moves to the item above before the entry goes, and e is freed only once
        // neither the box nor the list refers to it.
        TrimmerHistory_OpenItem(t, selected - 1);
        SendMessageW(box, CB_DELETESTRING, static_cast<WPARAM>(selected), 0);
        EnterCriticalSection(&h->lock);
        h->entries.erase(std::remove(h->entries.begin(), h->entries.end(), e), h->entries.end());
        LeaveCriticalSection(&h->lock);
        delete e;
        if (ItemCount(box) > 1 && SendMessageW(box, CB_GETCURSEL, 0, 0) == 0)
            TrimmerHistory_OpenItem(t, 1);
    } else {
        if (selected > 0)
            TrimmerHistory_OpenItem(t, 0);
        // The items hold pointers to the entries, so the box is emptied before they are deleted.
        ResetBox(box);
        SendMessageW(box, CB_SETCURSEL, 0, 0);
        DeleteEntries(h);
        t->historyIndex = 0;
    }
    Trimmer_UpdateToolbar(t);
}

void TrimmerHistory_Sort(tTRIMMER* t, bool descending)
{
    tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
    HWND box = t->history;
    if (!h || !box || h->entries.empty())
        return;
    const int selected = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    if (selected < 0)
        return;
    // Remembered by pointer, because its index changes with the sort.
    tTRIMMERENTRY* keep = selected > 0 ? ItemEntry(box, selected) : nullptr;
    EnterCriticalSection(&h->lock);
    // Entries with equal text keep their relative order in either direction.
    std::stable_sort(h->entries.begin(), h->entries.end(), [&](const tTRIMMERENTRY* a, const tTRIMMERENTRY* b) {
        const int c = _wcsicmp(ItemText(a).c_str(), ItemText(b).c_str());
        return descending ? c > 0 : c < 0;
    });
    int at = 0;
    // Finds the selected entry's new box index, one above its place in the list; it stays 0 for
    // "(None)". The media shown is not reopened.
    for (size_t i = 0; i < h->entries.size(); ++i)
        if (h->entries[i] == keep)
            at = static_cast<int>(i) + 1;
    LeaveCriticalSection(&h->lock);
    TrimmerHistory_FillBox(t, at);
    t->historyIndex = at;
}

// The index is zero-based among the entries, so 0 is the most recent media and not "(None)". A
// path too long for the buffer is cut and still counts as success.
bool Trimmer_GetHistoryPath(int index, wchar_t* path, int capacity)
{
    tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
    if (!h || index < 0 || !path || capacity <= 0)
        return false;
    EnterCriticalSection(&h->lock);
    const bool ok = index < static_cast<int>(h->entries.size());
    if (ok) {
        wcsncpy(path, h->entries[static_cast<size_t>(index)]->path, static_cast<size_t>(capacity - 1));
        path[capacity - 1] = 0;
    }
    LeaveCriticalSection(&h->lock);
    return ok;
}
