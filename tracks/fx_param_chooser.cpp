/*
 * Lets the user pick, in a dialog with one tab for each plug-in of a track's or bus's chain, the
 * parameters that get an automation envelope, and turns the checks into envelopes. RunChooser
 * leads every run: a build function collects plug-ins and parameters, MarkExisting checks those
 * that already have an envelope, Show runs the dialog, and Apply edits the envelope set. Of the
 * shared list the dialog changes only the checked vectors, so a cancelled run leaves the envelopes
 * as they were. The project is locked for the reading and the applying, not while the dialog is
 * open.
 */
#include "tracks/fx_param_chooser.h"

#include <windows.h>
#include <commctrl.h>
#include <medparam.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/envelope_set.h"
#include "model/fx_envelope_filter.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklang.h"
#include "nkmetric.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/plugins_res.h"
#include "resources/tracks_res.h"
#include "timeline/window_hooks.h"
#include "nkprintf.h"

namespace {

const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};

// The dialog's size in the plug-in store (width, height).
const int32_t kSizeMetric = 103;
// The project's change bits of a changed automation (the bus form adds the strip's).
const uint32_t kChangedAutomation = 0x1000000 | 0x800;
const uint32_t kChangedStrip = 0x2000;
// A check toggled by the mouse or the keyboard, carried out once the list's own message is done.
const UINT WM_FXPC_TOGGLE = WM_APP + 1;

// One row of a tab. oldKind comes from MarkExisting; found and newKind are worked out by Apply and
// mean nothing before it runs.
struct tFXPARAMITEM {
    DWORD        param;        // the plug-in's parameter number
    int32_t      oldKind;      // the envelope's kind when the chooser opened, 0 none
    int32_t      newKind;
    tENVELOPE*   found;
    wchar_t      label[32];
    MP_PARAMINFO info;
};

// One tab. It has no destructor, so a vector may move it without touching the count on info; the
// list that holds it gives the reference back.
struct tFXPARAMPLUGIN {
    wchar_t name[260];
    GUID    clsid;
    int32_t chainIndex;
    bool    automatable;                   // it answers IMediaParamInfo
    std::vector<tFXPARAMITEM> params;
    std::vector<int32_t> checked;          // one per item, non-zero when checked
    IMediaParamInfo* info;                 // counted
};

// Owns the info reference of each plug-in in it. A copy would release them twice, so it is passed
// by pointer.
struct tFXPARAMCHOOSERLIST {
    std::vector<tFXPARAMPLUGIN> plugins;
    tENVELOPESET* set = nullptr;
    int32_t filter = FXFILTER_ALL;
    wchar_t title[260] = {};

    ~tFXPARAMCHOOSERLIST()
    {
        for (tFXPARAMPLUGIN& p : plugins)
            if (p.info)
                p.info->Release();
    }
};

// Lives on Show's stack for the length of the modal call; the dialog reaches it through DWLP_USER.
struct tCHOOSERDLG {
    tFXPARAMCHOOSERLIST* list;
    int32_t tab;
    HWND dialog;
    bool filling;        // the list's checks are set by us
    const wchar_t* caption;
};

void LoadText(UINT id, const wchar_t* fallback, wchar_t* text, int capacity)
{
    // The capacity must be at least 1. wcsncpy writes no terminator when the fallback fills the
    // buffer, hence the zero set last.
    if (WindowHook_LoadString(id, text, capacity) <= 0)
        wcsncpy(text, fallback, (size_t)capacity - 1);
    text[capacity - 1] = 0;
}

// One plug-in's entry: its name by class id and, when it offers them, its parameters.
NKRESULT AddPlugIn(tFXPARAMCHOOSERLIST* list, IUnknown* object, const GUID* knownClsid, int32_t index)
{
    tFXPARAMPLUGIN p = {};
    p.chainIndex = index;
    IPersist* persist = nullptr;
    // The object's own class id comes first; knownClsid serves only when there is no object or it
    // has no IPersist.
    if (object && SUCCEEDED(object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
        if (FAILED(persist->GetClassID(&p.clsid)))
            p.clsid = GUID{};
        persist->Release();
    } else if (knownClsid) {
        p.clsid = *knownClsid;
    }
    if (!PlugInTree_GetAudioPlugInName(p.name, p.clsid, 260))
        LoadText(IDS_PLUGINS_UNREGISTERED2, L"(Unregistered)", p.name, 260);
    if (object && SUCCEEDED(object->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(&p.info))) && p.info) {
        p.automatable = true;
        DWORD count = 0;
        const HRESULT hr = p.info->GetParamCount(&count);
        if (FAILED(hr)) {
            // p is not in the list yet, so the list's destructor will not release this reference.
            p.info->Release();
            return hr;
        }
        // A parameter the plug-in cannot describe is left out; the others stay choosable.
        for (DWORD n = 0; n < count && n < 4096; ++n) {
            tFXPARAMITEM item = {};
            if (FAILED(p.info->GetParamInfo(n, &item.info)))
                continue;
            // The number is stored because skipped parameters shift the rows: if parameter 1
            // cannot be described, row 1 holds parameter 2.
            item.param = n;
            wcsncpy(item.label, item.info.szLabel, 31);
            item.label[31] = 0;
            if (!item.label[0])
                swprintf(item.label, 32, L"Parameter %lu", (unsigned long)n + 1);
            p.params.push_back(item);
        }
        p.checked.assign(p.params.size(), 0);
    } else {
        // Null keeps the list's destructor from releasing a pointer that a failed query may have
        // left behind.
        p.info = nullptr;
    }
    // Plug-ins that lack IMediaParamInfo are added too, so that they get a tab, which then shows
    // the no-automation text.
    list->plugins.push_back(std::move(p));
    return NK_S_OK;
}

NKRESULT BuildForTrack(tFXPARAMCHOOSERLIST* list, tTRACK* track)
{
    wchar_t format[64];
    LoadText(IDS_FXWND_TRACKN, L"Track %d", format, 64);
    NkPrintFN(list->title, 260, format, track->nDisplayNumber);
    for (int32_t i = 0; i < TrackFx_GetCount(track); ++i) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(track, i);
        // The pointer is read from the chain entry and not released here. An entry without an
        // object still gets a tab, its name looked up by the stored class id.
        IUnknown* object = e ? (e->pFilter ? e->pFilter : static_cast<IUnknown*>(e->pPlugIn)) : nullptr;
        const NKRESULT hr = AddPlugIn(list, object, e ? &e->clsid : nullptr, i);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

NKRESULT BuildForBus(tFXPARAMCHOOSERLIST* list, tPROJECT* project, tMIXERSTRIP* strip)
{
    if (!BusModel_GetStripName(project, strip->nKind, strip->nIndex, list->title, 260))
        list->title[0] = 0;
    const int32_t count = BusFx_GetCount(strip);
    for (int32_t i = 0; i < count; ++i) {
        IUnknown* object = BusFx_GetAt(strip, i);
        const NKRESULT hr = AddPlugIn(list, object, nullptr, i);
        // The reference from BusFx_GetAt ends here, before the failure test, so that both ways out
        // give it back. AddPlugIn holds its own on the parameter interface.
        if (object)
            object->Release();
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// at and owner are written only on a hit. The result points into params, so it holds only while
// that vector does not grow.
tFXPARAMITEM* FindItem(tFXPARAMCHOOSERLIST* list, int32_t plugIn, uint32_t param, size_t* at, tFXPARAMPLUGIN** owner)
{
    for (tFXPARAMPLUGIN& p : list->plugins) {
        if (p.chainIndex != plugIn)
            continue;
        for (size_t k = 0; k < p.params.size(); ++k)
            if (p.params[k].param == param) {
                *at = k;
                *owner = &p;
                return &p.params[k];
            }
    }
    return nullptr;
}

// The envelopes that exist: their parameters start checked.
void MarkExisting(tFXPARAMCHOOSERLIST* list)
{
    tENVELOPESET* set = list->set;
    list->filter = EnvelopeSet_GetFxFilter(set);
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        const tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!e || !EnvelopeKind_IsPlugIn(e->nKind))
            continue;
        size_t at = 0;
        tFXPARAMPLUGIN* owner = nullptr;
        tFXPARAMITEM* item = FindItem(list, e->nEffectId, e->dwParamIndex, &at, &owner);
        // If two envelopes drive one parameter, the first wins. The second stays unlisted, and
        // Apply then keeps it with its kind.
        if (item && !item->oldKind) {
            item->oldKind = e->nKind;
            owner->checked[at] = 1;
        }
    }
}

// The value a new envelope starts at: the plug-in's own, else the neutral value, within the range.
float StartValue(const tFXPARAMPLUGIN& p, const tFXPARAMITEM& item)
{
    float value = item.info.mpdNeutralValue;
    IMediaParams* params = nullptr;
    if (p.info && SUCCEEDED(p.info->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(&params))) && params) {
        MP_DATA now = 0;
        if (SUCCEEDED(params->GetParam(item.param, &now)))
            value = now;
        params->Release();
    }
    // A range given backwards is put in order, as std::clamp needs the lower bound first: a
    // minimum of 1, a maximum of 0 and a value of 1.5 give 1.
    return std::clamp(value, std::min(item.info.mpdMinValue, item.info.mpdMaxValue),
                      std::max(item.info.mpdMinValue, item.info.mpdMaxValue));
}

// The checks into envelopes: cleared ones go, checked ones are numbered from 301 in list order (an
// effect envelope the chooser does not list keeps its kind, which the numbering passes over), new
// ones are made. True when the set changed. The caller holds the project lock exclusively.
bool Apply(tFXPARAMCHOOSERLIST* list, tPROJECT* project)
{
    tENVELOPESET* set = list->set;
    bool changed = false;
    for (tFXPARAMPLUGIN& p : list->plugins)
        for (size_t k = 0; k < p.params.size(); ++k)
            if (!p.checked[k] && p.params[k].oldKind) {
                // Cleared envelopes go first, while oldKind still names them and before the free
                // kinds are counted below.
                EnvelopeSet_RemoveKind(set, nullptr, p.params[k].oldKind);
                changed = true;
            }
    std::set<tENVELOPE*> listed;
    int32_t existing = 0;
    for (tFXPARAMPLUGIN& p : list->plugins)
        for (size_t k = 0; k < p.params.size(); ++k) {
            tFXPARAMITEM& item = p.params[k];
            // The lookup by old kind must come before any renumbering. An envelope that has gone
            // since the dialog opened gives null here and is treated below like a newly checked
            // one.
            item.found = p.checked[k] && item.oldKind ? EnvelopeSet_Find(set, item.oldKind) : nullptr;
            if (item.found) {
                listed.insert(item.found);
                ++existing;
            }
        }
    std::set<int32_t> kept;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set); ++i) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (e && EnvelopeKind_IsPlugIn(e->nKind) && !listed.count(e))
            kept.insert(e->nKind);
    }
    // The kinds run out at 400: envelopes that exist always get one, new ones while kinds are left.
    int32_t fresh = ENVKIND_PLUGIN_LAST - ENVKIND_PLUGIN_FIRST + 1 - (int32_t)kept.size() - existing;
    // The kinds 301 to 400 are 100 in number: 2 kept and 3 existing leave 95 for new envelopes. If
    // 302 is kept, three checked items get 301, 303 and 304.
    int32_t next = ENVKIND_PLUGIN_FIRST;
    for (tFXPARAMPLUGIN& p : list->plugins)
        for (size_t k = 0; k < p.params.size(); ++k) {
            tFXPARAMITEM& item = p.params[k];
            item.newKind = 0;
            // An existing envelope is numbered even when fresh is used up, since its place was set
            // aside in the count; a new one is then left out.
            if (!p.checked[k] || (!item.found && fresh <= 0))
                continue;
            while (kept.count(next))
                ++next;
            item.newKind = next++;
            if (!item.found)
                --fresh;
        }
    for (tFXPARAMPLUGIN& p : list->plugins)
        for (tFXPARAMITEM& item : p.params)
            if (item.found && item.found->nKind != item.newKind) {
                // Two envelopes may share a kind for a moment, as when 301 and 302 change places,
                // so the loop goes by the found pointers and not by lookup.
                item.found->nKind = item.newKind;
                changed = true;
            }
    for (tFXPARAMPLUGIN& p : list->plugins)
        for (size_t k = 0; k < p.params.size(); ++k) {
            tFXPARAMITEM& item = p.params[k];
            // New envelopes come after the renumbering, when no listed envelope still holds the
            // kind they are given.
            if (!p.checked[k] || item.found || !item.newKind)
                continue;
            const float range[3] = {item.info.mpdMinValue, item.info.mpdMaxValue, item.info.mpdNeutralValue};
            if (NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, item.newKind, item.param, range, p.chainIndex,
                                                            p.clsid, StartValue(p, item))))
                changed = true;
        }
    if (changed)
        set->nChangeCount = Model_BumpCounter(set->nChangeCount, 1);
    // A filter other than "all" is reset on the next line, which alone counts as a change; a
    // stored 0 does not.
    changed |= list->filter != FXFILTER_ALL && list->filter != 0;
    EnvelopeSet_SetFxFilter(set, FXFILTER_ALL);
    return changed;
}

// ---- The dialog ----

const tNKHELPID kHelp[] = {
    {IDC_FXPC_OK, 2},
    {IDC_FXPC_CANCEL, 3},
    {IDC_FXPC_BOX, IDH_FXPC_TABS},
    {IDC_FXPC_TABS, IDH_FXPC_TABS},
    {IDC_FXPC_LIST, IDH_FXPC_LIST},
    {IDC_FXPC_SELECTALL, IDH_FXPC_SELECTALL},
    {IDC_FXPC_SELECTNONE, IDH_FXPC_SELECTNONE},
    {0, 0},
};

INT_PTR RunTemplate(UINT id, HWND owner, DLGPROC proc, LPARAM data)
{
    // The language module's dialog, or the program's own when no language module is loaded.
    if (HNKLANG lang = NkApp_GetLanguage())
        return NkDialogBoxParam(lang, id, owner, proc, data);
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner, proc, data);
}

struct tCLEARWARN {
    const wchar_t* label;
};

INT_PTR CALLBACK ClearWarnProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* w = reinterpret_cast<const tCLEARWARN*>(lParam);
        wchar_t format[320], question[64], text[512];
        LoadText(IDS_FXPC_CLEARWARN,
                 L"Clearing the check box will delete the '%s' automation envelope.  If you want to hide this "
                 L"envelope without removing it, use the FX Automation drop-down list in the track header.",
                 format, 320);
        LoadText(IDS_FXPC_CONTINUE, L"Do you want to continue?", question, 64);
        // The label stands for the format's "%s".
        std::wstring first = format;
        // Only the placeholder is replaced, and the result goes to swprintf as an argument, so a
        // percent sign in the label is not read as a format.
        const size_t at = first.find(L"%s");
        if (at != std::wstring::npos)
            first.replace(at, 2, w->label);
        // The longest text fits: 319 characters of format less the 2 of the placeholder, 31 of
        // label, 2 line breaks and 63 of question make 413.
        swprintf(text, 512, L"%ls\n\n%ls", first.c_str(), question);
        SetDlgItemTextW(dialog, IDC_FXPC_WARNTEXT, text);
        SendDlgItemMessageW(dialog, IDC_FXPC_WARNICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_EXCLAMATION)), 0);
        wchar_t dontAsk[64];
        LoadText(IDS_FXPC_DONTASK, L"&Do not show this message again", dontAsk, 64);
        SetDlgItemTextW(dialog, IDC_FXPC_DONTASK, dontAsk);
        Dlg_CenterOverOwner(dialog);
        // No is the preset answer; returning FALSE keeps the dialog manager from moving the focus.
        SetFocus(GetDlgItem(dialog, IDNO));
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO || LOWORD(wParam) == IDCANCEL) {
            // The box's "do not ask" holds only for an answer given.
            if (LOWORD(wParam) != IDCANCEL && IsDlgButtonChecked(dialog, IDC_FXPC_DONTASK) == BST_CHECKED)
                g_Prefs.noWarnFxAutomationDisable = 1;
            // Cancel counts as No, so the caller needs to test only for IDYES.
            EndDialog(dialog, LOWORD(wParam) == IDYES ? IDYES : IDNO);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Whether a row may change: checking always may; clearing a parameter that had an envelope asks
// unless the user said not to.
bool MayChange(tCHOOSERDLG* d, int row, bool nowChecked)
{
    // The tab and row must be valid; Toggle and SelectAll see to that. A parameter checked only in
    // this session has no oldKind and is cleared without asking.
    const tFXPARAMPLUGIN& p = d->list->plugins[(size_t)d->tab];
    if (!nowChecked || g_Prefs.noWarnFxAutomationDisable || !p.params[(size_t)row].oldKind)
        return true;
    tCLEARWARN w = {p.params[(size_t)row].label};
    // If the question cannot be shown, the result is not IDYES and the row keeps its check.
    return RunTemplate(IDD_FXPARAMCLEARWARN, d->dialog, ClearWarnProc, reinterpret_cast<LPARAM>(&w)) == IDYES;
}

HWND Item(tCHOOSERDLG* d, int id)
{
    return GetDlgItem(d->dialog, id);
}

void SetRowCheck(tCHOOSERDLG* d, int row, bool on)
{
    tFXPARAMPLUGIN& p = d->list->plugins[(size_t)d->tab];
    p.checked[(size_t)row] = on ? 1 : 0;
    // The list sends LVN_ITEMCHANGING from inside this call, and ChooserProc refuses check changes
    // unless filling is set.
    d->filling = true;
    ListView_SetCheckState(Item(d, IDC_FXPC_LIST), row, on ? TRUE : FALSE);
    d->filling = false;
}

// Runs from a posted message, so the tab and row are tested against what is shown now, not at the
// time of the click.
void Toggle(tCHOOSERDLG* d, int row)
{
    if (d->tab < 0 || d->tab >= (int)d->list->plugins.size())
        return;
    const tFXPARAMPLUGIN& p = d->list->plugins[(size_t)d->tab];
    if (row < 0 || row >= (int)p.params.size())
        return;
    const bool on = p.checked[(size_t)row] != 0;
    if (MayChange(d, row, on))
        SetRowCheck(d, row, !on);
}

// Works everything out from the client size and the dialog's font, so it can run again after a
// resize, a tab change or a settings change.
void Layout(tCHOOSERDLG* d)
{
    HWND dialog = d->dialog;
    RECT c;
    GetClientRect(dialog, &c);
    InflateRect(&c, -2, -2);
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    const int w = std::max<int>(tm.tmAveCharWidth, 1), h = std::max<int>(tm.tmHeight, 1);
    // The least button size is 55 by 14 dialog units: an average character width of 6 and a height
    // of 13 give 82 by 22 pixels. The loop then enlarges it until the longest of the four texts
    // fits.
    int bw = w * 55 / 4, bh = h * 14 / 8;
    for (int id : {IDC_FXPC_OK, IDC_FXPC_CANCEL, IDC_FXPC_SELECTALL, IDC_FXPC_SELECTNONE}) {
        wchar_t text[64];
        const int n = GetDlgItemTextW(dialog, id, text, 64);
        SIZE size = {};
        GetTextExtentPoint32W(dc, text, n, &size);
        bw = std::max<int>(bw, size.cx + 12);
        bh = std::max<int>(bh, size.cy + 4);
    }
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    HWND tabs = Item(d, IDC_FXPC_TABS);
    RECT tab = {};
    const int tabHeight = TabCtrl_GetItemRect(tabs, 0, &tab) ? tab.bottom - tab.top + 4 : h + 10;
    const RECT box = {c.left, c.top, c.right, c.top + tabHeight + 8};
    HDWP dwp = BeginDeferWindowPos(9);
    // The nine windows move in one batch. DeferWindowPos returns null when it fails, and the
    // remaining windows are then skipped.
    auto place = [&dwp](HWND hwnd, int x, int y, int cx, int cy) {
        if (dwp)
            dwp = DeferWindowPos(dwp, hwnd, nullptr, x, y, std::max(cx, 0), std::max(cy, 0),
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(Item(d, IDC_FXPC_BOX), box.left, box.top, box.right - box.left, box.bottom - box.top);
    const int tabLeft = box.left + 4, tabWidth = box.right - box.left - 8;
    place(tabs, tabLeft, box.top + (box.bottom - box.top - tabHeight) / 2, tabWidth, tabHeight);
    // The two texts share one place, because ShowTab shows just one of them.
    for (int id : {IDC_FXPC_HINT, IDC_FXPC_NOAUTOMATION})
        place(Item(d, id), tabLeft, box.bottom + 2, tabWidth, h);
    const int bx = c.right - 5 - bw;
    int y = box.bottom + 2 * h + 5;
    const int top = y;
    const int ids[] = {IDC_FXPC_OK, IDC_FXPC_CANCEL, IDC_FXPC_SELECTALL, IDC_FXPC_SELECTNONE};
    for (int i = 0; i < 4; ++i) {
        if (i == 2)
            y += 3 * h / 8;
        // A button that would cross the bottom edge gets no height, so it disappears instead of
        // being cut off.
        place(Item(d, ids[i]), bx, y, bw, y + bh > c.bottom ? 0 : bh);
        y += bh + h / 2;
    }
    HWND list = Item(d, IDC_FXPC_LIST);
    place(list, tabLeft, top, bx - 5 - tabLeft, c.bottom - (h + 10) - top);
    if (dwp)
        EndDeferWindowPos(dwp);
    // The list has its new size only once the batch has ended, so its single column is fitted
    // here.
    RECT lc;
    GetClientRect(list, &lc);
    ListView_SetColumnWidth(list, 0, std::max<int>(lc.right - lc.left, 10));
    InvalidateRect(tabs, nullptr, TRUE);
}

// The current tab's hint, and its check list filled (hidden for a plug-in without parameters).
void ShowTab(tCHOOSERDLG* d)
{
    // A tab out of range gives null, which is handled like a plug-in without automation.
    const tFXPARAMPLUGIN* p = d->tab >= 0 && d->tab < (int)d->list->plugins.size() ? &d->list->plugins[(size_t)d->tab]
                                                                                    : nullptr;
    const bool automatable = p && p->automatable;
    ShowWindow(Item(d, IDC_FXPC_HINT), automatable ? SW_SHOWNA : SW_HIDE);
    ShowWindow(Item(d, IDC_FXPC_NOAUTOMATION), automatable ? SW_HIDE : SW_SHOWNA);
    HWND list = Item(d, IDC_FXPC_LIST);
    // The stored checks must get past the refusal in LVN_ITEMCHANGING while the rows are filled.
    d->filling = true;
    ListView_DeleteAllItems(list);
    if (automatable) {
        // The row and the index into params are the same number, which Toggle, MayChange and
        // SelectAll rely on.
        for (size_t k = 0; k < p->params.size(); ++k) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = (int)k;
            item.pszText = const_cast<wchar_t*>(p->params[k].label);
            const int at = (int)SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            ListView_SetCheckState(list, at, p->checked[k] ? TRUE : FALSE);
        }
        if (!p->params.empty())
            ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    d->filling = false;
    ShowWindow(list, automatable ? SW_SHOWNA : SW_HIDE);
    for (int id : {IDC_FXPC_SELECTALL, IDC_FXPC_SELECTNONE})
        EnableWindow(Item(d, id), automatable && !p->params.empty());
    // Selecting a tab by message sends no TCN_SELCHANGE, so this does not lead back into ShowTab.
    TabCtrl_SetCurSel(Item(d, IDC_FXPC_TABS), d->tab);
    Layout(d);
}

void SelectAll(tCHOOSERDLG* d, bool on)
{
    if (d->tab < 0 || d->tab >= (int)d->list->plugins.size())
        return;
    const tFXPARAMPLUGIN& p = d->list->plugins[(size_t)d->tab];
    for (int row = 0; row < (int)p.params.size(); ++row) {
        if ((p.checked[(size_t)row] != 0) == on)
            continue;
        // Clearing asks for each row that had an envelope; a No keeps that row and the loop goes
        // on.
        if (on || MayChange(d, row, true))
            SetRowCheck(d, row, on);
    }
}

void InitDialog(tCHOOSERDLG* d)
{
    HWND dialog = d->dialog;
    SetWindowTextW(dialog, d->caption);
    wchar_t text[128];
    LoadText(IDS_FXPC_HINT, L"Select the plug-in parameters that you want to automate using track envelopes.", text,
             128);
    SetDlgItemTextW(dialog, IDC_FXPC_HINT, text);
    LoadText(IDS_FXPC_NOAUTOMATION, L"This plug-in does not support automation.", text, 128);
    SetDlgItemTextW(dialog, IDC_FXPC_NOAUTOMATION, text);
    HWND list = Item(d, IDC_FXPC_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    HWND tabs = Item(d, IDC_FXPC_TABS);
    // Tabs are inserted in list order, so the tab index serves as the index into plugins.
    for (size_t i = 0; i < d->list->plugins.size(); ++i) {
        wchar_t name[32];
        PlugInName_GetDisplayName(d->list->plugins[i].name, name, 32);
        TCITEMW item = {};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = name;
        item.lParam = (LPARAM)i;
        SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    ShowTab(d);
    SetFocus(Item(d, IDC_FXPC_OK));
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored it; messages can arrive earlier, hence the tests of d
    // below.
    auto* d = reinterpret_cast<tCHOOSERDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tCHOOSERDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // Set before SetWindowPos, whose WM_SIZE leads into Layout, which needs the handle.
        d->dialog = dialog;
        // The size it had when it was last closed, else one from the frame's, centred over the frame.
        HWND frame = WindowHook_FrameWindow();
        RECT area = {};
        if (frame) {
            GetClientRect(frame, &area);
            MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&area), 2);
        } else {
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        }
        int32_t size[2] = {};
        int32_t bytes = 0;
        HNKMETRIC store = PlugInStore_Get();
        // A stored size counts only if it is exactly two 32-bit values, both positive. Otherwise a
        // frame of 1200 by 900 gives 600 by 600, and one of 800 by 300 gives the least size, 512
        // by 256.
        if (!store || NkGetMetricBinaryEx(store, kSizeMetric, size, sizeof(size), &bytes) < 0 || bytes != 8
            || size[0] <= 0 || size[1] <= 0) {
            size[0] = std::max<int32_t>((area.right - area.left) / 2, 512);
            size[1] = std::max<int32_t>((area.bottom - area.top) * 2 / 3, 256);
        }
        // Centring works on the sum of the edges: an area from 100 to 1300 and a width of 600 give
        // a left edge of 400.
        RECT r = {(area.left + area.right - size[0]) / 2, (area.top + area.bottom - size[1]) / 2, 0, 0};
        r.right = r.left + size[0];
        r.bottom = r.top + size[1];
        NkForceRectOntoDesktop(&r, 0, 0);
        SetWindowPos(dialog, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        InitDialog(d);
        return FALSE;
    }
    // The size is saved after OK and Cancel alike, measured over the whole window, as SetWindowPos
    // takes it.
    case WM_DESTROY:
        if (d) {
            RECT r;
            HNKMETRIC store = PlugInStore_Get();
            if (store && GetWindowRect(dialog, &r)) {
                const int32_t size[2] = {r.right - r.left, r.bottom - r.top};
                NkSetMetricBinary(store, kSizeMetric, size, sizeof(size));
            }
        }
        return FALSE;
    case WM_SIZE:
        if (d)
            Layout(d);
        return TRUE;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        if (d)
            Layout(d);
        return FALSE;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 360;
        info->ptMinTrackSize.y = 220;
        return TRUE;
    }
    case WM_HELP:
        NkHelp_DialogHelp(dialog, lParam, kHelp);
        return TRUE;
    case WM_FXPC_TOGGLE:
        if (d)
            Toggle(d, (int)wParam);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (!d || !nm)
            return FALSE;
        if (nm->idFrom == IDC_FXPC_TABS && nm->code == TCN_SELCHANGE) {
            const int tab = TabCtrl_GetCurSel(nm->hwndFrom);
            if (tab >= 0 && tab != d->tab) {
                d->tab = tab;
                ShowTab(d);
            }
            return TRUE;
        }
        if (nm->idFrom != IDC_FXPC_LIST)
            return FALSE;
        if (nm->code == LVN_ITEMCHANGING) {
            // The checks change only through Toggle (which may ask first), never by the list itself.
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // Check boxes are state images: going from unchecked (0x1000) to checked (0x2000)
            // leaves 0x3000 after the XOR, within the mask. Selection and focus changes leave
            // nothing there and pass.
            const bool checkChanges = (change->uChanged & LVIF_STATE)
                                      && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK);
            // The refusal goes through DWLP_MSGRESULT; the return value of a dialog procedure only
            // says that the message was handled.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, checkChanges && !d->filling ? TRUE : FALSE);
            return TRUE;
        }
        // A quick second click arrives as NM_DBLCLK, so both codes are taken and a fast pair
        // toggles twice. A click on the label leaves the check alone.
        if (nm->code == NM_CLICK || nm->code == NM_DBLCLK) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            LVHITTESTINFO hit = {};
            hit.pt = click->ptAction;
            const int row = ListView_HitTest(nm->hwndFrom, &hit);
            if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON))
                PostMessageW(dialog, WM_FXPC_TOGGLE, (WPARAM)row, 0);
            return TRUE;
        }
        // The list's own reaction to the space bar is refused above, so the focused row is toggled
        // from here.
        if (nm->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_SPACE) {
            const int row = ListView_GetNextItem(nm->hwndFrom, -1, LVNI_FOCUSED);
            if (row >= 0)
                PostMessageW(dialog, WM_FXPC_TOGGLE, (WPARAM)row, 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDC_FXPC_OK:
            // 1 and 2 are the results Show accepts; 0 and -1 are left for a dialog that could not
            // run.
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
        case IDC_FXPC_CANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        case IDC_FXPC_SELECTALL:
            SelectAll(d, true);
            return TRUE;
        case IDC_FXPC_SELECTNONE:
            SelectAll(d, false);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_MENUSELECT:
        if (HWND frame = WindowHook_FrameWindow())
            SendMessageW(frame, msg, wParam, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}

// Shows the dialog: 1 confirmed, 2 cancelled, else the failure.
NKRESULT Show(HWND owner, tFXPARAMCHOOSERLIST* list, int32_t initialTab)
{
    wchar_t name[128], caption[400];
    LoadText(IDS_FXPC_TITLE, L"FX Automation Chooser", name, 128);
    swprintf(caption, 400, L"%ls - %ls", name, list->title);
    const int32_t count = (int32_t)list->plugins.size();
    // A chain without plug-ins has nothing to choose from.
    if (count == 0)
        return 2;
    // An initialTab out of range opens the first tab.
    tCHOOSERDLG d = {list, initialTab >= 0 && initialTab < count ? initialTab : 0, nullptr, false, caption};
    const INT_PTR r = RunTemplate(IDD_FXPARAMCHOOSER, owner, ChooserProc, reinterpret_cast<LPARAM>(&d));
    if (r == 1 || r == 2)
        return (NKRESULT)r;
    // A dialog that could not be shown changes nothing.
    return (NKRESULT)HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_CANNOT_MAKE);
}

// Builds the chain's list, shows the chooser and applies a confirmed choice as one undo step
// whose before-image the caller saves.
template <class Build, class SaveBefore>
NKRESULT RunChooser(HWND owner, tPROJECT* project, tENVELOPESET* set, int32_t initialTab, Build build,
                    SaveBefore saveBefore, uint32_t changes)
{
    tFXPARAMCHOOSERLIST list;
    list.set = set;
    NKRESULT hr = build(&list);
    if (NK_FAILED(hr))
        return hr;
    {
        // The lock covers only the reading; holding it through Show would keep the project locked
        // for as long as the dialog is open.
        CProjectLock lock(project, 0);
        MarkExisting(&list);
    }
    hr = Show(owner, &list, initialTab);
    // Cancel and an empty chain both end here as NK_S_FALSE, before an undo step is begun.
    if (hr != 1)
        return NK_FAILED(hr) ? hr : NK_S_FALSE;
    (void)EditTx_Begin(project, EDITKIND_TRACKFXAUTOMATION, nullptr);
    // The before-image has to be saved before Apply edits the set, or undo would bring back the
    // edited state.
    saveBefore();
    bool changed;
    {
        CProjectLock lock(project, 1);
        changed = Apply(&list, project);
    }
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, changed ? 0 : 1);
    // The change bits are set after the lock is released, even when Apply changed nothing.
    Project_OrChanges(project, changes);
    return NK_S_OK;
}

} // namespace

// Only audio tracks are accepted, and the project is the track's own.
NKRESULT FxParamChooser_RunForTrack(HWND owner, tTRACK* track, tENVELOPESET* set, int32_t initialTab)
{
    if (!track || !set || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    tPROJECT* project = track->pProject;
    return RunChooser(
        owner, project, set, initialTab, [track](tFXPARAMCHOOSERLIST* list) { return BuildForTrack(list, track); },
        [project, track] { (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKENVELOPES, 0); }, kChangedAutomation);
}

// Works on g_CurrentProject, so the strip must belong to the project that is current.
NKRESULT FxParamChooser_RunForBus(HWND owner, tMIXERSTRIP* strip, tENVELOPESET* set, int32_t initialTab)
{
    tPROJECT* project = g_CurrentProject;
    if (!strip || !set || !project)
        return NK_E_INVALIDARG;
    return RunChooser(
        owner, project, set, initialTab,
        [project, strip](tFXPARAMCHOOSERLIST* list) { return BuildForBus(list, project, strip); },
        [project, strip] { EditTx_SaveBus(project, strip->nKind, strip->nIndex, UNDOSAVE_STRIPCHANGED); },
        kChangedAutomation | kChangedStrip);
}
