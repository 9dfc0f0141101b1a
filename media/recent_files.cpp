// The recent-projects list of the File menu: kept in the preference store, shown after a separator at
// the end of the File menu, most recent first.
#include "media/media_frame.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "include/prefs.h"
#include "notbuilt.h"

// Keeps the recently opened projects in three places that must agree: the item array, the entries
// at the end of the File menu and the numbered values of the preference store. Loading reads the
// store into the array and appends menu entries; adding, removing and opening change the array and
// the menu; only saving writes the store, after which it clears the menu and frees the array. An
// item's array index fixes both its menu command and its displayed number, so a change of order
// has to be followed by rewriting the affected entries. The store must be set before loading, and
// the opener before an entry is opened.
tRECENTFILES g_RecentFiles;

namespace {

// Null until RecentFiles_SetOpener is called; RecentFiles_Open then takes the result of
// Service_NotBuilt instead.
PFNRECENTOPEN s_Open;

// Takes the first popup of the menu bar, so File has to stay first. A null result is fine for the
// menu helpers below, which then do nothing, and the list works without a menu.
HMENU FileMenu(HWND frame)
{
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    return bar ? GetSubMenu(bar, 0) : nullptr;
}

bool Enabled()
{
    return g_Prefs.enableRecentFiles != 0;
}

int32_t MaxItems()
{
    uint32_t n = g_Prefs.maxRecentFiles;
    if (n < 1)
        n = 1;
    // The comparison is made unsigned, so a huge stored number is cut to RECENTFILE_MAXITEMS
    // instead of turning negative in the cast; 0 has already become 1.
    return n > static_cast<uint32_t>(RECENTFILE_MAXITEMS) ? RECENTFILE_MAXITEMS : static_cast<int32_t>(n);
}

// The capacity is fixed when the array is allocated. A changed maximum takes effect only after
// FreeItems, that is at the next load or after a save.
bool Reserve(tRECENTFILES* list)
{
    if (list->items)
        return true;
    int32_t capacity = MaxItems();
    // The application's own list, not a model record: it lives outside the model's record count.
    list->items = static_cast<tRECENTFILE*>(calloc(static_cast<size_t>(capacity), sizeof(tRECENTFILE)));
    if (!list->items)
        return false;
    list->capacity = capacity;
    list->count = 0;
    return true;
}

// The frame and the store stay set, so the list can be loaded again afterwards.
void FreeItems(tRECENTFILES* list)
{
    free(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

void EntryText(const tRECENTFILES* list, int32_t index, wchar_t* text, int32_t limit)
{
    RecentFiles_FormatItem(static_cast<uint32_t>(index + 1), list->items[index].path, text, limit);
}

void AppendSeparator(HMENU menu)
{
    if (menu)
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

void AppendEntry(HMENU menu, const tRECENTFILES* list, int32_t index)
{
    if (!menu)
        return;
    wchar_t text[270];
    EntryText(list, index, text, 270);
    // The command is the base plus the array index, which is how a menu choice leads back to its
    // item.
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(RECENTFILE_COMMAND + index), text);
}

void RewriteEntries(HMENU menu, const tRECENTFILES* list, int32_t upTo)
{
    if (!menu)
        return;
    for (int32_t i = 0; i < upTo && i < list->count; ++i) {
        wchar_t text[270];
        EntryText(list, i, text, 270);
        UINT id = static_cast<UINT>(RECENTFILE_COMMAND + i);
        // Entries are replaced by command, so they keep their place in the menu and only the text
        // changes.
        ModifyMenuW(menu, id, MF_BYCOMMAND | MF_STRING, id, text);
    }
}

void DeleteTrailingSeparator(HMENU menu)
{
    if (!menu)
        return;
    int n = GetMenuItemCount(menu);
    if (n <= 0)
        return;
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_FTYPE;
    // The type is checked first so that an ordinary last item is never deleted. The recent entries
    // must be gone by then, or the separator is not the last item.
    if (GetMenuItemInfoW(menu, static_cast<UINT>(n - 1), TRUE, &mii) && (mii.fType & MFT_SEPARATOR))
        DeleteMenu(menu, static_cast<UINT>(n - 1), MF_BYPOSITION);
}

void DeleteEntries(HMENU menu, int32_t from)
{
    if (!menu)
        return;
    // Runs up to the maximum rather than the current count, so it also works after the count has
    // changed; deleting a command that is absent merely fails.
    for (int32_t i = from; i < RECENTFILE_MAXITEMS; ++i)
        DeleteMenu(menu, static_cast<UINT>(RECENTFILE_COMMAND + i), MF_BYCOMMAND);
}

} // namespace

void RecentFiles_FormatItem(uint32_t number, const wchar_t* path, wchar_t* text, int32_t limit)
{
    if (!text || limit <= 0)
        return;
    text[0] = 0;
    // The ampersand makes the number's first digit the access key. A negative result means that
    // the prefix did not fit, and the text is left empty.
    int32_t n = swprintf(text, static_cast<size_t>(limit), L"&%u ", number);
    if (n < 0) {
        text[0] = 0;
        return;
    }
    if (limit > 270)
        limit = 270;
    const wchar_t* shown = path ? path : L"";
    if (!g_Prefs.recentFullPaths) {
        const wchar_t* slash = wcsrchr(shown, L'\\');
        if (slash)
            shown = slash + 1;
    }
    for (; *shown && n < limit - 1; ++shown) {
        // A literal ampersand is doubled so that the menu shows it: with short names, item 1 at
        // "C:\a\R&D.x" becomes "&1 R&&D.x". When only one of the pair would fit, the text ends
        // before it, as a single one would mark an access key.
        if (*shown == L'&') {
            if (n + 2 > limit - 1)
                break;
            text[n++] = L'&';
        }
        text[n++] = *shown;
    }
    text[n] = 0;
}

void RecentFiles_Load(HWND frame, tRECENTFILES* list)
{
    if (!list)
        return;
    FreeItems(list);
    list->frame = frame;
    if (!Enabled())
        return;
    if (!Reserve(list)) {
        // Switching the preference off makes the other functions treat the list as disabled
        // instead of trying the allocation again.
        g_Prefs.enableRecentFiles = 0;
        MessageBoxW(frame, L"Out of memory.", nullptr, MB_OK | MB_ICONERROR);
        return;
    }
    if (!list->store)
        return;
    HMENU menu = FileMenu(frame);
    for (int32_t i = 0; i < list->capacity; ++i) {
        // Item i uses two numbers, the path at 2 * i and its mark right after it, so item 3 has
        // offsets 6 and 7. A missing or different mark ends the list, while an unreadable or empty
        // path is only skipped; the items after it close up because count, not i, picks the slot.
        int32_t pathMetric = RECENTFILE_METRIC + 2 * i;
        if (NkDoesMetricExist(list->store, pathMetric + 1, NKMETRIC_NUMBER) != 0 ||
            NkGetMetric(list->store, pathMetric + 1) != RECENTFILE_MARK)
            break;
        tRECENTFILE item = {static_cast<uint32_t>(RECENTFILE_MARK), {}};
        if (NkDoesMetricExist(list->store, pathMetric, NKMETRIC_TEXT) != 0 ||
            NK_FAILED(NkGetMetricString(list->store, pathMetric, item.path, 260)))
            continue;
        item.path[259] = 0;
        if (!item.path[0])
            continue;
        if (list->count == 0)
            AppendSeparator(menu);
        list->items[list->count] = item;
        AppendEntry(menu, list, list->count);
        ++list->count;
    }
}

void RecentFiles_Rebuild(HWND frame, tRECENTFILES* list)
{
    RecentFiles_Load(frame, list);
}

void RecentFiles_Save(tRECENTFILES* list)
{
    if (!list)
        return;
    if (list->store) {
        // The list replaces what the store holds: an item written over in place, what is left of a
        // longer list deleted. A snapshot tells what is there, sparing a registry visit for each
        // value that already holds its item or is absent.
        HNKMETRIC present = nullptr;
        if (NK_FAILED(NkMetric_OpenSnapshot(&present, list->store)))
            present = nullptr;
        // With recent files disabled nothing is kept, so the loop deletes the stored items. The
        // same happens when an empty list is saved, and since saving empties the list, load it
        // again before another save.
        const int32_t kept = Enabled() ? list->count : 0;
        for (int32_t i = 0; i < RECENTFILE_MAXITEMS * 2; ++i) {
            const int32_t pathMetric = RECENTFILE_METRIC + 2 * i;
            if (i < kept) {
                const wchar_t* path = list->items[i].path;
                const int32_t mark = static_cast<int32_t>(list->items[i].mark);
                // The size includes the terminator: a path of 2 characters counts as 6 bytes.
                const int32_t bytes = static_cast<int32_t>((wcslen(path) + 1) * sizeof(wchar_t));
                // Without a snapshot the values are written unconditionally; with one, a result of
                // 0 means that the value already matches and the write is skipped.
                if (!present || NkMetric_Holds(present, pathMetric, NKMETRIC_TEXT, path, bytes) != 0)
                    NkSetMetricString(list->store, pathMetric, path);
                if (!present || NkMetric_Holds(present, pathMetric + 1, NKMETRIC_NUMBER, &mark, 4) != 0)
                    NkSetMetric(list->store, pathMetric + 1, mark);
                continue;
            }
            if (!present || NkDoesMetricExist(present, pathMetric, NKMETRIC_TEXT) == 0)
                NkDeleteMetric(list->store, pathMetric, NKMETRIC_TEXT);
            if (!present || NkDoesMetricExist(present, pathMetric + 1, NKMETRIC_NUMBER) == 0)
                NkDeleteMetric(list->store, pathMetric + 1, NKMETRIC_NUMBER);
        }
        NkMetric_Close(present);
    }
    HMENU menu = FileMenu(list->frame);
    // The separator was added with the first item, so with an empty list a separator at the end of
    // the menu is not this list's and stays. This must run before FreeItems sets the count to 0.
    if (menu && list->count > 0) {
        DeleteEntries(menu, 0);
        DeleteTrailingSeparator(menu);
    }
    FreeItems(list);
}

NKRESULT RecentFiles_Find(const wchar_t* path, int32_t* index, const tRECENTFILES* list)
{
    if (index)
        *index = -1;
    if (!path || !list)
        return NK_E_INVALIDARG;
    for (int32_t i = 0; i < list->count; ++i) {
        // Paths are compared as text without regard to case, so two different spellings of one
        // file count as two items.
        if (_wcsicmp(list->items[i].path, path) == 0) {
            if (index)
                *index = i;
            return NK_S_OK;
        }
    }
    return NK_E_NOTFOUND;
}

void RecentFiles_Add(HWND frame, const wchar_t* path, tRECENTFILES* list)
{
    if (!list || !path || !path[0] || !Enabled())
        return;
    // A path already listed keeps its place here; moving it to the front is left to
    // RecentFiles_Open.
    if (RecentFiles_Find(path, nullptr, list) == NK_S_OK || !Reserve(list))
        return;
    if (frame)
        list->frame = frame;
    HMENU menu = FileMenu(frame);
    if (list->count == 0)
        AppendSeparator(menu);
    bool grows = list->count < list->capacity;
    // In a full list the last item is overwritten: with capacity 4 and 4 items, 3 move down. With
    // 2 items both move and the count becomes 3.
    int32_t moved = grows ? list->count : list->capacity - 1;
    memmove(&list->items[1], &list->items[0], sizeof(tRECENTFILE) * static_cast<size_t>(moved));
    list->items[0].mark = static_cast<uint32_t>(RECENTFILE_MARK);
    wcsncpy(list->items[0].path, path, 259);
    list->items[0].path[259] = 0;
    if (grows) {
        ++list->count;
        // The menu gains one entry at the end, and the rewrite below then gives all entries their
        // shifted texts.
        AppendEntry(menu, list, list->count - 1);
    }
    RewriteEntries(menu, list, list->count);
}

NKRESULT RecentFiles_Remove(HWND frame, const wchar_t* path, tRECENTFILES* list)
{
    if (!list || !Enabled() || list->count == 0)
        return NK_S_OK;
    int32_t index;
    if (RecentFiles_Find(path, &index, list) != NK_S_OK)
        return NK_E_FAIL;
    memmove(&list->items[index], &list->items[index + 1],
            sizeof(tRECENTFILE) * static_cast<size_t>(list->count - index - 1));
    --list->count;
    HMENU menu = FileMenu(frame);
    // The later items have new indexes, so their entries are deleted and appended again under new
    // commands and numbers. Removing index 1 of 4 deletes the last three entries and appends two.
    // Appending keeps the order because the list stands at the end of the menu.
    DeleteEntries(menu, index);
    for (int32_t i = index; i < list->count; ++i)
        AppendEntry(menu, list, i);
    if (list->count == 0)
        DeleteTrailingSeparator(menu);
    return NK_S_OK;
}

NKRESULT RecentFiles_Open(HWND frame, int32_t index, tRECENTFILES* list)
{
    if (!list || !Enabled()) {
        MessageBeep(0);
        return NK_E_FAIL;
    }
    if (index < 0 || index >= list->count)
        return NK_E_INVALIDARG;
    // The copy is needed because the move to the front overwrites slot index. That index is used
    // again after the opener returns, so the opener must not reorder the list; adding this same
    // path there changes nothing, as RecentFiles_Add ignores listed paths.
    tRECENTFILE item = list->items[index];
    NKRESULT result = s_Open ? s_Open(item.path) : Service_NotBuilt();
    // A cancelled open (the save question of the current project) leaves the list as it was.
    if (result == NK_E_CANCELLED)
        return result;
    if (result != NK_S_OK) {
        RecentFiles_Remove(frame, item.path, list);
        return result;
    }
    // Only the items before index move down one slot: opening index 2 shifts items 0 and 1, and
    // just the first three menu entries need new texts.
    memmove(&list->items[1], &list->items[0], sizeof(tRECENTFILE) * static_cast<size_t>(index));
    list->items[0] = item;
    RewriteEntries(FileMenu(frame), list, index + 1);
    return NK_S_OK;
}

NKRESULT RecentFiles_OpenEntry(HWND frame, int index, tRECENTFILES* list)
{
    return RecentFiles_Open(frame, index, list);
}

void RecentFiles_SetOpener(PFNRECENTOPEN open)
{
    s_Open = open;
}
