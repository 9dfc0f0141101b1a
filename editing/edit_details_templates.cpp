// Edit Details: the built-in and user templates of each view, their store, and the layout they give
// the grid.
#include "editing/edit_details_internal.h"

namespace editdetails {

namespace {

// Supplies the column layouts of the Edit Details grid, from fixed lists in code and from up to 14
// named user templates per view kept in a metric store. A template index counts the built-ins
// first and the user slots after them, and the combo's item data, the window and the preferences
// share that numbering. ApplyTemplate turns the index into a layout, falls back to the first
// built-in when a stored one fails its checks, then rebuilds the grid and refills the combo.
// SaveTemplate and DeleteTemplate find their target by the name in the combo and keep the used
// slots of a view without gaps, because reading stops at the first empty slot.
constexpr int kTemplateSlots = 14;

} // namespace

// ---- Templates ----

namespace {

// Pairs of column id and starting width, shared by the events and selected events views. The list
// also decides which ids a stored template of those views may hold: once an id is taken out here,
// LoadUserTemplate removes the user templates that still name it.
const std::vector<tLAYOUTCOL> kEventFields = {{1, 64},   {4, 96},   {5, 96},   {6, 96},  {26, 144}, {29, 192},
                                              {30, 96},  {7, 112},  {8, 112},  {28, 192}, {33, 96},  {13, 64},
                                              {10, 40},  {16, 40},  {12, 56},  {17, 80}, {18, 96}};

} // namespace

// The first entry of a view's list has two further roles: ApplyTemplate falls back to it, and
// LoadUserTemplate checks stored columns against it. It must therefore hold every column the view
// can show. An unknown view gets an empty list, and the returned reference stays valid because the
// lists are static.
const std::vector<tBUILTIN>& BuiltinsOf(int view)
{
    static const std::vector<tBUILTIN> none = {};
    static const std::vector<tBUILTIN> events = {
        {IDS_ED_ALL_FIELDS, kEventFields, 1},
        {IDS_ED_ACTIVE_TAKES, {{1, 56}, {4, 96}, {5, 96}, {6, 96}, {29, 192}, {30, 96}, {7, 112}, {8, 112}, {28, 192}}, 1}};
    // Sort column 0 stands for no column; LoadUserTemplate likewise accepts 0 without looking for
    // it among the columns.
    static const std::vector<tBUILTIN> selected = {{IDS_ED_ALL_FIELDS, kEventFields, 0}};
    static const std::vector<tBUILTIN> markers = {{IDS_ED_ALL_FIELDS, {{56, 96}, {61, 192}}, 56}};
    static const std::vector<tBUILTIN> regions = {{IDS_ED_ALL_FIELDS, {{57, 96}, {58, 96}, {59, 96}, {61, 192}}, 57}};
    static const std::vector<tBUILTIN> commands = {
        {IDS_ED_ALL_FIELDS, {{56, 96}, {62, 192}, {63, 192}, {64, 192}}, 56}};
    static const std::vector<tBUILTIN> keyframes = {{IDS_ED_ALL_FIELDS, {{56, 96}, {61, 192}}, 56}};
    static const std::vector<tBUILTIN> cd = {
        {IDS_ED_ALL_FIELDS, {{73, 64}, {74, 64}, {56, 96}, {58, 96}, {59, 96}, {75, 192}, {76, 40}, {77, 40}, {78, 192}}, 56}};
    switch (view) {
    case EDVIEW_EVENTS: return events;
    case EDVIEW_SELECTEDEVENTS: return selected;
    case EDVIEW_MARKERS: return markers;
    case EDVIEW_REGIONS: return regions;
    case EDVIEW_COMMANDS: return commands;
    case EDVIEW_KEYFRAMES: return keyframes;
    case EDVIEW_CDTRACKS: return cd;
    default: return none;
    }
}

// A missing or empty string resource gives the fallback, so callers get usable text even when the
// resource can't be loaded.
std::wstring LoadText(UINT id, const wchar_t* fallback)
{
    wchar_t text[300] = {};
    if (WindowHook_LoadString(id, text, 300) <= 0)
        return fallback;
    return text;
}

namespace {

// The result is both shown in the combo and compared with typed names, so the names refused for
// saving are those of the loaded language.
std::wstring BuiltinName(const tBUILTIN& b)
{
    return b.nameId == IDS_ED_ACTIVE_TAKES ? LoadText(b.nameId, L"Active takes") : LoadText(b.nameId, L"All fields");
}

} // namespace

HNKMETRIC s_Store = nullptr;

namespace {

// Views count from 1 and take 14 consecutive metrics: view 1 has 0 to 13, view 2 has 14 to 27, so
// view 2, slot 3 is 17. Changing the slot count would make stored templates turn up under other
// views.
int SlotMetric(int view, int slot)
{
    return (view - 1) * kTemplateSlots + slot;
}

// An empty result covers a null store, a view below 1 and a slot without a name alike. Callers
// rely on this and don't check the store before asking for names.
std::wstring SlotName(HNKMETRIC store, int view, int slot)
{
    wchar_t name[260] = {};
    if (!store || view < 1 || NkGetMetricString(store, SlotMetric(view, slot), name, 260) <= 0)
        return L"";
    return name;
}

// The user template names of a view: slots from 0 up to the first without a name.
std::vector<std::wstring> UserNames(HNKMETRIC store, int view)
{
    std::vector<std::wstring> names;
    for (int k = 0; k < kTemplateSlots; ++k) {
        std::wstring n = SlotName(store, view, k);
        if (n.empty())
            break;
        names.push_back(n);
    }
    return names;
}

// Removes a slot: the ones behind it move down by one.
void RemoveSlot(HNKMETRIC store, int view, int slot)
{
    int k = slot;
    for (; k + 1 < kTemplateSlots; ++k) {
        const std::wstring next = SlotName(store, view, k + 1);
        if (next.empty())
            break;
        uint8_t block[400] = {};
        const int32_t bytes = NkGetMetricBinary(store, SlotMetric(view, k + 1), block, sizeof(block));
        NkSetMetricString(store, SlotMetric(view, k), next.c_str());
        NkSetMetricBinary(store, SlotMetric(view, k), block, bytes);
    }
    NkDeleteMetric(store, SlotMetric(view, k), NKMETRIC_ANY);
}

bool SameNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Text made up of white space comes back empty, which saving and deleting treat as no name.
std::wstring Trimmed(std::wstring s)
{
    while (!s.empty() && iswspace(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && iswspace(s[i]))
        ++i;
    return s.substr(i);
}

} // namespace

// ---- Layout and templates ----

namespace {

// Rebuilds the columns from the layout with drawing switched off, so the grid doesn't repaint for
// each change. Column i of the grid is entry i of the layout, and PresentLayout depends on that
// match.
void ApplyColumns(tEDITDETAILS* w)
{
    SendMessageW(w->grid, WM_SETREDRAW, FALSE, 0);
    // Deleting column 0 moves the next one into its place; the message returns FALSE once no
    // column is left, which ends the loop.
    while (SendMessageW(w->grid, LVM_DELETECOLUMN, 0, 0))
        ;
    for (size_t i = 0; i < w->layout.size(); ++i) {
        const tEDCOLUMN* col = ColumnOf(w->layout[i].id);
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<wchar_t*>(col ? col->header : L"!Bogus!");
        c.cx = w->layout[i].width;
        c.iSubItem = static_cast<int>(i);
        SendMessageW(w->grid, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
    }
    // The arrow belongs to a column header, so it is set after the new columns exist.
    ShowSortArrow(w);
    SendMessageW(w->grid, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w->grid, nullptr, TRUE);
}

// A user template is read from its slot and checked against the view's "All fields": a column of
// another view, a column twice, or a sort column not among the columns drops the template.
bool LoadUserTemplate(int view, int slot, std::vector<tLAYOUTCOL>* layout, int* sortColumn, bool* ascending)
{
    CTemplateStore store;
    if (!store.get() || slot < 0 || slot >= kTemplateSlots || SlotName(store.get(), view, slot).empty())
        return false;
    uint8_t block[400] = {};
    const int32_t bytes = NkGetMetricBinary(store.get(), SlotMetric(view, slot), block, sizeof(block));
    // Needs a view with at least one built-in, whose first entry lists the permitted columns.
    const std::vector<tLAYOUTCOL>& all = BuiltinsOf(view).front().columns;
    // The block is two 32-bit values, sort column and direction, then 4 bytes per column. Three
    // columns make 20 bytes: 12 after the header, divisible by 4, giving 3. A bare header of 8
    // bytes is refused, since a template needs a column.
    bool ok = bytes >= 8 && (bytes - 8) % 4 == 0 && (bytes - 8) / 4 <= static_cast<int>(all.size()) && bytes > 8;
    std::vector<tLAYOUTCOL> read;
    int32_t sort = 0, up = 1;
    if (ok) {
        memcpy(&sort, block, 4);
        memcpy(&up, block + 4, 4);
        for (int i = 8; i + 4 <= bytes && ok; i += 4) {
            uint16_t id = 0, width = 0;
            memcpy(&id, block + i, 2);
            memcpy(&width, block + i + 2, 2);
            const bool inView = std::any_of(all.begin(), all.end(), [id](const tLAYOUTCOL& c) { return c.id == id; });
            const bool twice = std::any_of(read.begin(), read.end(), [id](const tLAYOUTCOL& c) { return c.id == id; });
            ok = inView && !twice;
            // The stored 16-bit width is cut to 2000, so a huge value can't push the other columns
            // out of reach.
            read.push_back({id, std::min<int>(width, 2000)});
        }
        ok = ok && (sort == 0 || std::any_of(read.begin(), read.end(), [sort](const tLAYOUTCOL& c) { return c.id == sort; }));
    }
    // A refused template is deleted, and those behind it move down a slot. The output parameters
    // are left as they were, and the caller picks the fallback.
    if (!ok) {
        RemoveSlot(store.get(), view, slot);
        return false;
    }
    *layout = read;
    *sortColumn = sort;
    *ascending = up != 0;
    return true;
}

void FillTemplateCombo(tEDITDETAILS* w)
{
    if (!w->templates)
        return;
    SendMessageW(w->templates, CB_RESETCONTENT, 0, 0);
    const std::vector<tBUILTIN>& builtins = BuiltinsOf(w->view);
    // The template index goes into the item data, so it doesn't depend on where the combo places
    // the string.
    auto add = [w](const std::wstring& name, int data) {
        const LRESULT i = SendMessageW(w->templates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageW(w->templates, CB_SETITEMDATA, i, data);
    };
    for (size_t i = 0; i < builtins.size(); ++i)
        add(BuiltinName(builtins[i]), static_cast<int>(i));
    CTemplateStore store;
    const std::vector<std::wstring> names = UserNames(store.get(), w->view);
    // User templates are numbered after the built-ins: the events view has two, so its slot 0 is
    // index 2.
    for (size_t k = 0; k < names.size(); ++k)
        add(names[k], static_cast<int>(builtins.size() + k));
    for (int i = 0; i < static_cast<int>(SendMessageW(w->templates, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<int>(SendMessageW(w->templates, CB_GETITEMDATA, i, 0)) == w->templateIndex)
            SendMessageW(w->templates, CB_SETCURSEL, i, 0);
}

// The saved number includes the count of built-ins. Adding a built-in to a view would shift what a
// saved user index refers to.
void StoreTemplateIndex(tEDITDETAILS* w)
{
    if (w->view >= 0 && w->view < 20)
        g_Prefs.editDetailsTemplates[w->view] = static_cast<uint32_t>(w->templateIndex);
}

} // namespace

// Loads the present template (falling back to "All fields") and hands its columns to the grid.
void ApplyTemplate(tEDITDETAILS* w)
{
    const std::vector<tBUILTIN>& builtins = BuiltinsOf(w->view);
    const int builtinCount = static_cast<int>(builtins.size());
    bool loaded = false;
    // In the events view, index 3 minus two built-ins gives slot 1.
    if (w->templateIndex >= builtinCount)
        loaded = LoadUserTemplate(w->view, w->templateIndex - builtinCount, &w->layout, &w->sortColumn, &w->ascending);
    if (!loaded) {
        if (w->templateIndex >= builtinCount || w->templateIndex < 0)
            w->templateIndex = 0;
        if (builtins.empty()) {
            w->layout.clear();
            w->sortColumn = 0;
        } else {
            w->layout = builtins[static_cast<size_t>(w->templateIndex)].columns;
            w->sortColumn = builtins[static_cast<size_t>(w->templateIndex)].sortColumn;
        }
        w->ascending = true;
    }
    StoreTemplateIndex(w);
    // The layout is set even when there is no grid yet.
    if (w->grid)
        ApplyColumns(w);
    // Filled last, because a failed load may have removed a slot and reset the index that is to be
    // selected.
    FillTemplateCombo(w);
}

namespace {

// The layout as the grid shows it now: its column order and widths.
std::vector<tLAYOUTCOL> PresentLayout(tEDITDETAILS* w)
{
    const int n = static_cast<int>(w->layout.size());
    std::vector<int> order(static_cast<size_t>(n));
    // Starts as 0, 1, 2 and so on, so the layout's own order remains if the grid doesn't fill the
    // array.
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    if (n > 0)
        SendMessageW(w->grid, LVM_GETCOLUMNORDERARRAY, n, reinterpret_cast<LPARAM>(order.data()));
    std::vector<tLAYOUTCOL> out;
    // The array lists column indices from left to right. With ids 56 and 61 and the second dragged
    // to the front, it holds 1, 0 and the result is 61, 56.
    for (int i : order)
        if (i >= 0 && i < n)
            out.push_back({w->layout[static_cast<size_t>(i)].id,
                           static_cast<int>(SendMessageW(w->grid, LVM_GETCOLUMNWIDTH, i, 0))});
    return out;
}

std::wstring ComboText(HWND combo)
{
    wchar_t text[260] = {};
    GetWindowTextW(combo, text, 260);
    return Trimmed(text);
}

} // namespace

void Tell(tEDITDETAILS* w, UINT id, const wchar_t* fallback, const std::wstring& argument, UINT icon)
{
    std::wstring text = LoadText(id, fallback);
    if (!argument.empty()) {
        // Plain replacement of the first placeholder, not printf formatting, so a percent sign in
        // a template name stays ordinary text.
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos)
            text.replace(at, 2, argument);
    }
    WindowHook_MsgBox(w->hwnd, MB_OK | icon, text.c_str());
}

void SaveTemplate(tEDITDETAILS* w)
{
    const std::wstring name = ComboText(w->templates);
    if (name.empty() || w->view < 1)
        return;
    const std::vector<tBUILTIN>& builtins = BuiltinsOf(w->view);
    for (const tBUILTIN& b : builtins)
        if (SameNoCase(BuiltinName(b), name)) {
            Tell(w, IDS_ED_CANT_SAVE_BUILTIN, L"Can't modify the built-in '%s' template. Please rename it before saving.",
                 BuiltinName(b), MB_ICONEXCLAMATION);
            return;
        }
    CTemplateStore store;
    if (!store.get())
        return;
    const std::vector<std::wstring> names = UserNames(store.get(), w->view);
    int slot = -1;
    // A name that differs just in case reuses its slot, and the new spelling replaces the old one.
    for (size_t k = 0; k < names.size() && slot < 0; ++k)
        if (SameNoCase(names[k], name))
            slot = static_cast<int>(k);
    // A new name goes right behind the last used slot, which keeps the names without gaps.
    if (slot < 0 && static_cast<int>(names.size()) < kTemplateSlots)
        slot = static_cast<int>(names.size());
    if (slot < 0)
        return;   // every slot holds another name
    // Must match the layout LoadUserTemplate reads: sort column, direction, then id and width
    // pairs of 16 bits each.
    std::vector<uint8_t> block(8);
    const int32_t sort = w->sortColumn, up = w->ascending ? 1 : 0;
    memcpy(block.data(), &sort, 4);
    memcpy(block.data() + 4, &up, 4);
    for (const tLAYOUTCOL& c : PresentLayout(w)) {
        if (c.width <= 0)
            continue;   // a column dragged shut is left out
        const uint16_t id = static_cast<uint16_t>(c.id), width = static_cast<uint16_t>(std::min(c.width, 0xFFFF));
        block.insert(block.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 2);
        block.insert(block.end(), reinterpret_cast<const uint8_t*>(&width), reinterpret_cast<const uint8_t*>(&width) + 2);
    }
    NkSetMetricString(store.get(), SlotMetric(w->view, slot), name.c_str());
    NkSetMetricBinary(store.get(), SlotMetric(w->view, slot), block.data(), static_cast<int32_t>(block.size()));
    // With two built-ins and slot 2 the index becomes 4. It is set before the combo is refilled so
    // that the saved template comes up selected.
    w->templateIndex = static_cast<int>(builtins.size()) + slot;
    StoreTemplateIndex(w);
    FillTemplateCombo(w);
}

void DeleteTemplate(tEDITDETAILS* w)
{
    const std::wstring name = ComboText(w->templates);
    if (name.empty() || w->view < 1)
        return;
    for (const tBUILTIN& b : BuiltinsOf(w->view))
        if (SameNoCase(BuiltinName(b), name)) {
            Tell(w, IDS_ED_CANT_DELETE_BUILTIN, L"Can't delete the built-in '%s' template.", BuiltinName(b),
                 MB_ICONEXCLAMATION);
            return;
        }
    {
        // The block ends the store object's life before ApplyTemplate, which creates its own where
        // it needs one.
        CTemplateStore store;
        const std::vector<std::wstring> names = UserNames(store.get(), w->view);
        const auto it = std::find(names.begin(), names.end(), name);   // the exact name
        if (it == names.end())
            return;
        RemoveSlot(store.get(), w->view, static_cast<int>(it - names.begin()));
    }
    // The old index could now mean the template that moved into the freed slot, so the view goes
    // back to its first built-in.
    w->templateIndex = 0;
    ApplyTemplate(w);
}

} // namespace editdetails
