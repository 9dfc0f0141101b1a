// The Preferences sheet's MIDI and Sync pages, and the advanced sync pages on the same working copy.
#include "shell/preferences_internal.h"

#include "model/app_state.h"
#include "resources/prefs_res.h"
#include "shell/app_loop.h"
#include "shell/mainframe_glue.h"
#include "model/bus_routing.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"

namespace {

// The replacement port source set by Preferences_SetMidiPorts. Null means that the ports are read
// from the engine through EnginePort.
PFNPREFMIDIPORT s_MidiPorts = nullptr;
// ---- MIDI ----

int EnginePort(int output, int index, wchar_t* name, int capacity)
{
    // A missing port and one whose name cannot be read both count as not found. The loops over the
    // ports stop at the first such index.
    if (output) {
        INkMidiOutPort* port = ExtCtl_GetMidiOut(index);
        return port && SUCCEEDED(port->GetName(name, capacity)) ? 1 : 0;
    }
    INkMidiInPort* port = ExtCtl_GetMidiIn(index);
    return port && SUCCEEDED(port->GetName(name, capacity)) ? 1 : 0;
}

} // namespace

// The one way this code reads a port name, whichever source is in use. The name is emptied before
// the call and terminated after it, so the caller has a valid string even when nothing was found.
// The capacity must be at least 1.
int PrefPage_MidiPort(int output, int index, wchar_t* name, int capacity)
{
    name[0] = 0;
    const int found = (s_MidiPorts ? s_MidiPorts : EnginePort)(output, index, name, capacity);
    name[capacity - 1] = 0;
    return found;
}

namespace {

// Fills a list with the ports, each checked from its flag; "(None)" in a disabled list without any.
void MidiFill(HWND page, tPREFSHEETCTX* ctx, int output)
{
    // The value of output, 1 or 0, picks the list and is also the first index into midiFlags.
    HWND list = GetDlgItem(page, output ? IDC_PREF_MIDIOUT : IDC_PREF_MIDIIN);
    ListView_DeleteAllItems(list);
    wchar_t name[32];
    int n = 0;
    // Ports are numbered without gaps, so the first index not found ends the list. 128 is the
    // number of flags kept per direction.
    for (; n < 128 && PrefPage_MidiPort(output, n, name, 32); ++n) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = n;
        item.pszText = name;
        ListView_InsertItem(list, &item);
        // Each tick sends LVN_ITEMCHANGED to the page. MidiShow holds midiReady at false
        // meanwhile, so these are not taken for choices of the user.
        ListView_SetCheckState(list, n, ctx->midiFlags[output][n] != 0);
    }
    if (n == 0) {
        // Setting the styles without LVS_EX_CHECKBOXES removes the boxes, so the "(None)" row has
        // nothing to tick.
        ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        const std::wstring none = PrefPage_LoadText(IDS_PREF_NONE);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<wchar_t*>(none.c_str());
        ListView_InsertItem(list, &item);
        EnableWindow(list, FALSE);
    }
    // For the last column this style widens it to fill the rest of the list, and this list has
    // only the one.
    ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE_USEHEADER);
}

// Both lists are filled with midiReady off, since the notifications arrive during the calls. It
// must be on again at the end, or the user's clicks would be ignored.
void MidiShow(HWND page, tPREFSHEETCTX* ctx)
{
    ctx->midiReady = false;
    MidiFill(page, ctx, 1);
    MidiFill(page, ctx, 0);
    ctx->midiReady = true;
}

} // namespace

// The flags go to the sync engine, which switches the ports when the routing is rebuilt.
void PrefPage_MidiApplyPorts(tPREFSHEETCTX* ctx)
{
    // Both the MIDI page and SyncApply call this while applying. The flag is cleared at the end,
    // so the second call does nothing and the routing is rebuilt once.
    if (!ctx->portsChanged)
        return;
    // All flags of both directions are handed over, not only the changed ones, and this happens
    // before the rebuild that acts on them.
    for (int output = 0; output < 2; ++output)
        for (int i = 0; i < 128; ++i)
            MidiSync_SetPortFlag(output, i, ctx->midiFlags[output][i]);
    // Without a project there is no routing to rebuild, so the engine, if there is one, is told
    // directly to switch its ports.
    if (g_CurrentProject)
        (void)BusModel_RebuildRouting(g_CurrentProject);
    else if (CMidiSyncEngine* engine = MidiSync_Get())
        (void)engine->ApplyPortEnables();
    ctx->portsChanged = false;
}

INT_PTR CALLBACK MidiPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        // At WM_INITDIALOG lParam points to the PROPSHEETPAGE structure, through which the page
        // gets its sheet context. The other messages use the ctx fetched at the top and test it
        // for null.
        ctx = PrefPage_Adopt(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam));
        const std::wstring port = PrefPage_LoadText(IDS_PREF_PORT);
        for (int id : {IDC_PREF_MIDIOUT, IDC_PREF_MIDIIN}) {
            HWND list = GetDlgItem(page, id);
            // The check box style must be set before MidiShow fills the lists, because the ticks
            // depend on it.
            ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
            LVCOLUMNW col = {};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 120;
            col.pszText = const_cast<wchar_t*>(port.c_str());
            ListView_InsertColumn(list, 0, &col);
        }
        MidiShow(page, ctx);
        return TRUE;
    }
    case WM_COMMAND:
        if (ctx && LOWORD(wParam) == IDC_PREF_MIDIDEFAULTALL && HIWORD(wParam) == BN_CLICKED) {
            // The default is every port off, in both directions. The flags are cleared first, then
            // the lists are rebuilt from them.
            memset(ctx->midiFlags, 0, sizeof(ctx->midiFlags));
            MidiShow(page, ctx);
            ctx->portsChanged = true;
            PrefPage_MarkChanged(page, ctx, 0);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if ((hdr->idFrom == IDC_PREF_MIDIOUT || hdr->idFrom == IDC_PREF_MIDIIN) && hdr->code == LVN_ITEMCHANGED) {
            const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
            const int output = hdr->idFrom == IDC_PREF_MIDIOUT ? 1 : 0;
            // Lets only ticks by the user through. Changes during filling, changes that carry no
            // state image, such as a selection, indexes outside the flag array and the disabled
            // "(None)" list all stop here.
            if (!ctx->midiReady || !(lv->uChanged & LVIF_STATE) || !(lv->uNewState & LVIS_STATEIMAGEMASK) ||
                lv->iItem < 0 || lv->iItem >= 128 || !IsWindowEnabled(hdr->hwndFrom))
                return TRUE;
            // The state image number sits in bits 12 to 15, with 1 for unticked and 2 for ticked.
            // 0x2000 >> 12 is 2, less 1 gives the flag 1; 0x1000 gives 0.
            const int flag = static_cast<int>(((lv->uNewState & LVIS_STATEIMAGEMASK) >> 12) - 1);
            if (flag != ctx->midiFlags[output][lv->iItem]) {
                ctx->midiFlags[output][lv->iItem] = flag;
                ctx->portsChanged = true;
                PrefPage_MarkChanged(page, ctx, 0);
            }
            return TRUE;
        }
        // The sheet's own PSN_ codes come from the parent window. The test keeps notifications of
        // child controls out of the switch below.
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            // The record is applied before the ports are switched.
            PrefSheet_Apply(ctx);
            PrefPage_MidiApplyPorts(ctx);
            // A dialog procedure cannot return a notification's result directly. It stores it in
            // DWLP_MSGRESULT and returns TRUE to say that it is valid.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
        case PSN_SETACTIVE:
            // 0 lets the page lose or take the activation.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

namespace {

// ---- Sync ----

const int32_t kSmpteCodes[] = {5, 1, 2, 3, 4};

// Frames per second for a stored format code. Codes 2 and 5, like any unknown one, give
// 30000/1001, about 29.97, so the result is never zero and can be divided by.
double SmpteRate(int32_t code)
{
    switch (code) {
    case 1:
        return 30.0;
    case 3:
        return 25.0;
    case 4:
        return 24.0;
    default:
        return 30000.0 / 1001.0;
    }
}

// One device choice of the Sync page: its combo, its frame-rate combo and the preferences it keeps.
struct tSYNCGROUP {
    // rate and rateLabel are 0 for a device without a frame rate; format is then null and must not
    // be called.
    int combo, rate, rateLabel;
    int output;
    // The accessors return pointers into the record they are given, so one constant table serves
    // for reading and for writing the working copy.
    wchar_t* (*name)(tPREFS*);
    int32_t* (*index)(tPREFS*);
    int32_t* (*format)(tPREFS*);
    // The other users of the same port (their indices).
    int32_t* (*other1)(tPREFS*);
    // May be null, as may other1. ChooseSyncDevice tests both before calling them.
    int32_t* (*other2)(tPREFS*);
};

// MTC output and clock output name each other and the control surface output as other users. MTC
// input shares its direction only with the control surface input, so its last entry is null.
const tSYNCGROUP kSyncGroups[] = {
    {IDC_PREF_MTCOUTDEVICE, IDC_PREF_MTCOUTRATE, IDC_PREF_MTCOUTRATELABEL, 1,
     [](tPREFS* p) { return p->mtcOutputDeviceName; }, [](tPREFS* p) { return &p->mtcOutputDevice; },
     [](tPREFS* p) { return &p->mtcOutputSMPTEFormat; }, [](tPREFS* p) { return &p->mclkOutputDevice; },
     [](tPREFS* p) { return &p->ctrlSurfaceOutputDevice; }},
    {IDC_PREF_CLOCKDEVICE, 0, 0, 1, [](tPREFS* p) { return p->mclkOutputDeviceName; },
     [](tPREFS* p) { return &p->mclkOutputDevice; }, nullptr, [](tPREFS* p) { return &p->mtcOutputDevice; },
     [](tPREFS* p) { return &p->ctrlSurfaceOutputDevice; }},
    {IDC_PREF_MTCINDEVICE, IDC_PREF_MTCINRATE, IDC_PREF_MTCINRATELABEL, 0,
     [](tPREFS* p) { return p->mtcInputDeviceName; }, [](tPREFS* p) { return &p->mtcInputDevice; },
     [](tPREFS* p) { return &p->mtcInputSMPTEFormat; }, [](tPREFS* p) { return &p->ctrlSurfaceInputDevice; },
     nullptr},
};

void FillSyncRate(HWND page, tPREFSHEETCTX* ctx, const tSYNCGROUP& g)
{
    // The clock group has no rate combo. Leaving here also keeps its null format function from
    // being called.
    if (!g.rate)
        return;
    HWND combo = GetDlgItem(page, g.rate);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const bool named = g.name(ctx->work)[0] != 0;
    EnableWindow(combo, named);
    EnableWindow(GetDlgItem(page, g.rateLabel), named);
    // Without a device the combo is disabled. For an output it shows "(None)", for the input it
    // stays empty.
    if (!named) {
        if (g.output) {
            const std::wstring none = PrefPage_LoadText(IDS_PREF_NONE);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
        }
        return;
    }
    // Row i shows string IDS_PREF_SMPTEFIRST + i and stands for kSmpteCodes[i], so the strings and
    // the codes must keep the same order. A stored code that is not in the table selects row 0
    // without changing the record.
    int select = 0;
    for (int i = 0; i < 5; ++i) {
        const std::wstring t = PrefPage_LoadText(IDS_PREF_SMPTEFIRST + i);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        if (kSmpteCodes[i] == *g.format(ctx->work))
            select = i;
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

} // namespace

// "(None)", then every port of the direction made available on the MIDI page: the lists the Sync
// page and the control surface choose from. The row of the stored name (its port in *port), 0 when
// no available port carries it.
int PrefPage_FillAvailablePorts(HWND combo, const tPREFSHEETCTX* ctx, int output, const wchar_t* stored, int* port)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::wstring none = PrefPage_LoadText(IDS_PREF_NONE);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
    // -1 as item data marks the row that stands for no port.
    SendMessageW(combo, CB_SETITEMDATA, 0, static_cast<LPARAM>(-1));
    *port = -1;
    int select = 0;
    wchar_t name[kSyncNameChars];
    // Ports that are off are skipped, so row and port number differ, and the port travels as item
    // data. With ports 0 and 2 available, row 1 carries 0 and row 2 carries 2.
    for (int i = 0; i < 128 && PrefPage_MidiPort(output, i, name, kSyncNameChars); ++i) {
        if (!ctx->midiFlags[output][i])
            continue;
        // The list text is cut to 31 characters, while the comparison below uses the name as it
        // was read.
        wchar_t shown[32];
        wcsncpy(shown, name, 31);
        shown[31] = 0;
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
        SendMessageW(combo, CB_SETITEMDATA, at, i);
        // An empty stored name matches nothing. When several available ports carry the stored
        // name, the last one is selected, since the loop goes on.
        if (stored[0] && wcscmp(stored, name) == 0) {
            select = static_cast<int>(at);
            *port = i;
        }
    }
    return select;
}

namespace {

// The combo: "(None)", then every available port; a stored name no available port carries is cleared.
void FillSyncGroup(HWND page, tPREFSHEETCTX* ctx, const tSYNCGROUP& g)
{
    HWND combo = GetDlgItem(page, g.combo);
    // Points into the working copy, so clearing it below changes the record.
    wchar_t* stored = g.name(ctx->work);
    if (!stored[0] && !g.output)
        *g.index(ctx->work) = -1;
    int port = -1;
    const int select = PrefPage_FillAvailablePorts(combo, ctx, g.output, stored, &port);
    if (select && !g.output)
        *g.index(ctx->work) = port;
    // Row 0 is "(None)". The name has to be cleared before FillSyncRate, which takes an empty name
    // as the sign that there is no device.
    if (!select)
        stored[0] = 0;
    SendMessageW(combo, CB_SETCURSEL, select, 0);
    FillSyncRate(page, ctx, g);
}

// Not a pure display function: FillSyncGroup may clear names and set the input's index in the
// working copy. The names are therefore looked at in a second pass, after all groups have settled,
// to decide on the Advanced button.
void SyncShow(HWND page, tPREFSHEETCTX* ctx)
{
    for (const tSYNCGROUP& g : kSyncGroups)
        FillSyncGroup(page, ctx, g);
    bool any = false;
    for (const tSYNCGROUP& g : kSyncGroups)
        any = any || g.name(ctx->work)[0] != 0;
    EnableWindow(GetDlgItem(page, IDC_PREF_SYNCADVANCED), any);
}

// Records what SyncApply has to do. ports adds the port flags to it; false leaves a portsChanged
// that was set earlier as it is.
void MarkSync(HWND page, tPREFSHEETCTX* ctx, bool ports)
{
    ctx->syncChanged = true;
    if (ports)
        ctx->portsChanged = true;
    PrefPage_MarkChanged(page, ctx, 0);
}

// Moves a group to the chosen device in steps: release the old port, forget it, then take the new
// one. If MTC output and clock both use port 2 and MTC output moves to port 3, port 2 stays on
// because the clock's index still names it.
void ChooseSyncDevice(HWND page, tPREFSHEETCTX* ctx, const tSYNCGROUP& g)
{
    tPREFS* w = ctx->work;
    g.name(w)[0] = 0;
    // A reference into the working copy. The old number is needed for the release below, so it is
    // overwritten only after that.
    int32_t& index = *g.index(w);
    // The old port stays available while another user holds it.
    if (index >= 0 && index < 128 && !(g.other1 && *g.other1(w) == index) && !(g.other2 && *g.other2(w) == index))
        ctx->midiFlags[g.output][index] = 0;
    index = -1;
    HWND combo = GetDlgItem(page, g.combo);
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Row 0, "(None)", and CB_ERR both give -1, which leaves the group without a device.
    const int port = sel > 0 ? static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, sel, 0)) : -1;
    wchar_t name[kSyncNameChars];
    // The name is read again from the port, because the list shows a cut version. If the port can
    // no longer be read, the group stays without a device.
    if (port >= 0 && PrefPage_MidiPort(g.output, port, name, kSyncNameChars)) {
        wcsncpy(g.name(w), name, kSyncNameChars - 1);
        g.name(w)[kSyncNameChars - 1] = 0;
        index = port;
        ctx->midiFlags[g.output][port] = 1;
    }
    MarkSync(page, ctx, true);
    FillSyncRate(page, ctx, g);
    // All groups are filled again, since a port that was just switched off must disappear from the
    // other combos too.
    SyncShow(page, ctx);
}

// The MIDI sync engine takes the ports and the settings.
void SyncApply(tPREFSHEETCTX* ctx)
{
    // The port flags go first, so that the sync settings are applied with the chosen ports already
    // switched.
    PrefPage_MidiApplyPorts(ctx);
    if (ctx->syncChanged)
        Transport_ApplySyncSettings();
    ctx->syncChanged = false;
}

const uint32_t kSyncDefaults[] = {10317, 10319, 10320, 10321, 10322, 10328, 10331, 10333, 10338, 10339, 10340,
                                  10323, 10324, 10325, 10330, 10332, 10334, 10335, 10337, 10341, 10342, 10343,
                                  10344};

// Clears the devices and resets the metrics, and marks the page only if something really changed.
// The port flags themselves are left as they are.
void SyncDefaultAll(HWND page, tPREFSHEETCTX* ctx)
{
    tPREFS* w = ctx->work;
    bool differs = false;
    for (const tSYNCGROUP& g : kSyncGroups) {
        // Name and index are both tested, as either alone can hold a leftover of an earlier
        // choice.
        if (g.name(w)[0] || *g.index(w) != -1) {
            g.name(w)[0] = 0;
            *g.index(w) = -1;
            ctx->portsChanged = true;
            differs = true;
        }
    }
    // Taken after the devices were cleared, so the comparison below sees only what the metric
    // resets changed. The devices have already been counted in differs.
    tPREFS before = *w;
    for (uint32_t m : kSyncDefaults)
        Prefs_ResetMetric(w, m);
    differs = differs || memcmp(&before, w, sizeof(tPREFS)) != 0;
    SyncShow(page, ctx);
    // The loop above has set portsChanged where it was needed, so false is passed here.
    if (differs)
        MarkSync(page, ctx, false);
    SetFocus(GetDlgItem(page, IDC_PREF_SYNCDEFAULTALL));
}

// ---- The advanced sync pages (table pages on the same working copy) ----

int32_t FrameMs(const tPREFS* p, int frames)
{
    // Four frames are 160 ms at 25 frames per second and 133 ms at 29.97.
    return PrefPage_RoundToInt(frames * 1000.0 / SmpteRate(p->mtcInputSMPTEFormat));
}

// The second field has a moving lower limit: its function replaces lo by the length of four frames
// at the current input rate, so the limit changes with the rate chosen on the Sync page.
const tNUMFIELD kMtcInputNums[] = {
    {10321, NUM_SECONDS, 1, 100, 0, 0, nullptr, nullptr, nullptr},
    {10322, NUM_SECONDS, 1, 1, 0, 0, nullptr, nullptr,
     [](const tPREFS* p, int32_t* lo, int32_t*) { *lo = FrameMs(p, 4); }},
    // The delay is a whole number of frames of the input's rate.
    {10319, NUM_SECONDS, 34, 134, 0, 0, nullptr,
     [](tPREFS* p, int32_t v) {
         const double rate = SmpteRate(p->mtcInputSMPTEFormat);
         // The extra millisecond makes up for the fraction lost in whole milliseconds. Two frames
         // at 29.97 last 66.7 ms; 66 alone would give 1.98 and be cut to 1, while 67 gives 2.008
         // and so 2.
         const int64_t frames = static_cast<int64_t>((v + 1) / 1000.0 * rate);
         // Stored in units of 100 ns, rounded to the nearest. An entry of 100 ms at 25 frames per
         // second is cut to 2 frames and stored as 800000, which is 80 ms.
         p->mtcInputFrameOffSet = static_cast<int64_t>(frames / rate * 1e7 + 0.5);
     },
     nullptr},
    {10563, NUM_INT, 1, 4, 0, 0, nullptr, nullptr, nullptr},
};
const tCHECKFIELD kMtcInputChecks[] = {
    {IDC_PREF_FREEWHEEL, [](const tPREFS* p) { return p->mtcInputFreeWheel != 0; },
     [](tPREFS* p, bool on) { p->mtcInputFreeWheel = on; }, 0},
};

// The delay and quarter-frame fields need a device, and the freewheel fields need the freewheel
// switch as well.
void MtcInputShow(HWND page, tPREFSHEETCTX* ctx)
{
    const bool device = ctx->work->mtcInputDeviceName[0] != 0;
    const bool wheel = device && ctx->work->mtcInputFreeWheel;
    // Clears the tick on screen only. The record keeps its value, which shows again once a device
    // is chosen.
    if (!device)
        CheckDlgButton(page, IDC_PREF_FREEWHEEL, BST_UNCHECKED);
    EnableWindow(GetDlgItem(page, IDC_PREF_FREEWHEEL), device);
    for (int id : {IDC_PREF_FREEWHEELTIME, IDC_PREF_FREEWHEELTIMESPIN, IDC_PREF_FREEWHEELSLACK,
                   IDC_PREF_FREEWHEELSLACKSPIN})
        EnableWindow(GetDlgItem(page, id), wheel);
    for (int id : {IDC_PREF_SYNCDELAY, IDC_PREF_SYNCDELAYSPIN, IDC_PREF_QFADJUST, IDC_PREF_QFADJUSTSPIN})
        EnableWindow(GetDlgItem(page, id), device);
}

bool MtcInputCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (id == IDC_PREF_FREEWHEEL && code == BN_CLICKED) {
        // Stored here before MtcInputShow runs, because that function takes the enabled state from
        // the record.
        ctx->work->mtcInputFreeWheel = IsDlgButtonChecked(page, id) == BST_CHECKED;
        MtcInputShow(page, ctx);
        MarkSync(page, ctx, false);
        return true;
    }
    // Typing in a number field only notes that the sync settings need applying. The text itself is
    // left to the common page procedure, hence the false below.
    if (code == EN_CHANGE)
        ctx->syncChanged = true;
    return false;
}

// One radio button and the two switches it stands for. The values must be 0 or 1, as PairsShow
// compares them with the result of a test.
struct tPAIR {
    int id;
    uint32_t a, b;
};
// A pair that is in neither row of its table leaves all three buttons clear, for example 0 and 1
// for the full-frame messages.
const tPAIR kFullFrameRows[] = {{IDC_PREF_FFNEVER, 0, 0}, {IDC_PREF_FFPLAY, 1, 0}, {IDC_PREF_FFALWAYS, 1, 1}};
// Unlike the full-frame rows, the "always" choice here sets only the second switch, so a pair of 1
// and 1 matches no row.
const tPAIR kSppRows[] = {{IDC_PREF_SPPNEVER, 0, 0}, {IDC_PREF_SPPPLAY, 1, 0}, {IDC_PREF_SPPALWAYS, 0, 1}};

// Any non-zero switch counts as 1. Without a device all three buttons are cleared and disabled,
// while the stored pair stays unchanged. The tables passed in must have exactly three rows.
void PairsShow(HWND page, const tPAIR* rows, uint32_t a, uint32_t b, bool enabled)
{
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(page, rows[i].id, rows[i].a == (a != 0) && rows[i].b == (b != 0) && enabled ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(page, rows[i].id), enabled);
    }
}

void MtcOutputShow(HWND page, tPREFSHEETCTX* ctx)
{
    PairsShow(page, kFullFrameRows, ctx->work->mtcOutputSendFFMsgs, ctx->work->mtcOutputAlwaysOpen,
              ctx->work->mtcOutputDeviceName[0] != 0);
}

bool MtcOutputCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    for (const tPAIR& r : kFullFrameRows)
        if (r.id == id && code == BN_CLICKED) {
            // Both switches are written together, so the record always holds a pair from the table
            // after a click. MtcOutputShow then clears the other buttons.
            ctx->work->mtcOutputSendFFMsgs = r.a;
            ctx->work->mtcOutputAlwaysOpen = r.b;
            MtcOutputShow(page, ctx);
            MarkSync(page, ctx, false);
            return true;
        }
    return false;
}

void ClockShow(HWND page, tPREFSHEETCTX* ctx)
{
    const bool device = ctx->work->mclkOutputDeviceName[0] != 0;
    // 0xFA is the MIDI Start message and 0xFB is Continue. The box is ticked only for Start, so
    // any other stored value shows as unticked.
    CheckDlgButton(page, IDC_PREF_CLOCKSTART, device && ctx->work->mclkOutputStartMsg == 0xFA ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(page, IDC_PREF_CLOCKSTART), device);
    PairsShow(page, kSppRows, ctx->work->mclkOutputStartSPP, ctx->work->mclkOutputSendSPP, device);
}

bool ClockCommand(HWND page, tPREFSHEETCTX* ctx, int id, int code)
{
    if (code != BN_CLICKED)
        return false;
    if (id == IDC_PREF_CLOCKSTART) {
        // The box has already toggled itself when the click arrives, so its new state is read and
        // nothing has to be redrawn.
        ctx->work->mclkOutputStartMsg = IsDlgButtonChecked(page, id) == BST_CHECKED ? 0xFA : 0xFB;
        MarkSync(page, ctx, false);
        return true;
    }
    for (const tPAIR& r : kSppRows)
        if (r.id == id) {
            ctx->work->mclkOutputStartSPP = r.a;
            ctx->work->mclkOutputSendSPP = r.b;
            ClockShow(page, ctx);
            MarkSync(page, ctx, false);
            return true;
        }
    return false;
}

// The advanced pages have no defaults button and no init function. Their fields are reset from the
// Sync page, by SyncDefaultAll.
const tPAGEDEF kMtcInputPage = {kMtcInputNums, 4, kMtcInputChecks, 1, nullptr, 0, 0, nullptr, 0, nullptr,
                                MtcInputShow, nullptr, MtcInputCommand, false};
const tPAGEDEF kMtcOutputPage = {nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0, nullptr,
                                 MtcOutputShow, nullptr, MtcOutputCommand, false};
const tPAGEDEF kClockPage = {nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0, nullptr,
                             ClockShow, nullptr, ClockCommand, false};

// The advanced pages: applying hands the sync settings on, Cancel returns to the copy they found.
INT_PTR AdvancedSyncProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const tPAGEDEF& d)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    if (msg == WM_NOTIFY && ctx && reinterpret_cast<const NMHDR*>(lParam)->hwndFrom == GetParent(page)) {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        // One snapshot serves all advanced pages. Each page that gets the reset copies the same
        // data back, so repeating it does no harm.
        if (code == PSN_RESET) {
            if (ctx->advancedSnapshot)
                memcpy(ctx->work, ctx->advancedSnapshot, sizeof(tPREFS));
            return TRUE;
        }
        if (code == PSN_APPLY) {
            // The common procedure runs first, then the settings go to the engine. Renewing the
            // snapshot comes last, so a later Cancel returns to what was applied and not to the
            // state at opening.
            const INT_PTR r = PrefPage_PageProc(page, msg, wParam, lParam, d);
            SyncApply(ctx);
            if (ctx->advancedSnapshot)
                memcpy(ctx->advancedSnapshot, ctx->work, sizeof(tPREFS));
            return r;
        }
        // The page is filled again on each activation, because another page of the sheet may have
        // changed the shared working copy. The message then goes on to the common procedure.
        if (code == PSN_SETACTIVE) {
            PrefPage_ShowPage(page, ctx, d);
        }
    }
    return PrefPage_PageProc(page, msg, wParam, lParam, d);
}

INT_PTR CALLBACK MtcInputPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AdvancedSyncProc(page, msg, wParam, lParam, kMtcInputPage);
}
INT_PTR CALLBACK MtcOutputPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AdvancedSyncProc(page, msg, wParam, lParam, kMtcOutputPage);
}
INT_PTR CALLBACK ClockOutputPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AdvancedSyncProc(page, msg, wParam, lParam, kClockPage);
}

} // namespace

// The pages the named devices call for (bit 0 MTC input, 1 MTC output, 3 clock output).
uint32_t PrefPage_AdvancedSyncPages(const tPREFS* p)
{
    // MTC input together with the clock output gives 0x9. Without any named device the result is
    // 0, for which PrefPage_CreateAdvancedSync opens no sheet.
    return (p->mtcInputDeviceName[0] ? 0x1u : 0u) | (p->mtcOutputDeviceName[0] ? 0x2u : 0u) |
           (p->mclkOutputDeviceName[0] ? 0x8u : 0u);
}

// Builds a modeless sheet from the pages in the mask and returns its window, or null on failure.
// The caller runs the message loop, destroys the sheet and frees the snapshot left in ctx.
HWND PrefPage_CreateAdvancedSync(HWND owner, tPREFSHEETCTX* ctx, uint32_t which)
{
    struct tADV {
        uint32_t bit;
        UINT title, tmpl;
        DLGPROC proc;
    };
    const tADV all[] = {{0x1, IDS_PREF_MTCINPUT, IDD_PREF_MTCINPUT, MtcInputPage_DlgProc},
                        {0x2, IDS_PREF_MTCOUTPUT, IDD_PREF_MTCOUTPUT, MtcOutputPage_DlgProc},
                        {0x8, IDS_PREF_CLOCKOUTPUT, IDD_PREF_CLOCKOUTPUT, ClockOutputPage_DlgProc}};
    std::vector<HPROPSHEETPAGE> pages;
    for (const tADV& a : all) {
        if (!(which & a.bit))
            continue;
        wchar_t title[32] = L"";
        Frame_LoadString(a.title, title, 32);
        PROPSHEETPAGEW psp = {};
        psp.dwSize = sizeof(psp);
        psp.dwFlags = PSP_USETITLE;
        psp.hInstance = Frame_GetResourceModule();
        psp.pszTemplate = MAKEINTRESOURCEW(a.tmpl);
        psp.pfnDlgProc = a.proc;
        psp.pszTitle = title;
        // The pages receive the same context as the main sheet, so they edit the same working
        // copy.
        psp.lParam = reinterpret_cast<LPARAM>(ctx);
        if (HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp))
            pages.push_back(h);
    }
    if (pages.empty())
        return nullptr;
    // Releases a snapshot left from an earlier call before the pointer is overwritten; free
    // accepts null.
    free(ctx->advancedSnapshot);
    ctx->advancedSnapshot = static_cast<tPREFS*>(malloc(sizeof(tPREFS)));
    if (!ctx->advancedSnapshot)
        return nullptr;
    // Taken before the sheet exists, so that Cancel also undoes anything its pages change while
    // they are being set up.
    memcpy(ctx->advancedSnapshot, ctx->work, sizeof(tPREFS));
    const std::wstring caption = PrefPage_LoadText(IDS_PREF_ADVANCEDSYNC);
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof(psh);
    // A modeless PropertySheet call returns the window handle at once, which allows the sheet to
    // be centred before it is shown.
    psh.dwFlags = PSH_MODELESS | PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = Frame_GetResourceModule();
    psh.pszCaption = caption.c_str();
    psh.nPages = static_cast<UINT>(pages.size());
    psh.phpage = pages.data();
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&psh));
    // Failure is reported as -1, so a test for null alone would not be enough.
    if (!sheet || sheet == reinterpret_cast<HWND>(-1))
        return nullptr;
    PrefPage_CentreSheet(sheet);
    ShowWindow(sheet, SW_SHOW);
    return sheet;
}

INT_PTR CALLBACK SyncPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG:
        ctx = PrefPage_Adopt(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam));
        // Commands that arrive while the combos are being filled are ignored by the WM_COMMAND
        // branch. PSN_SETACTIVE does the same.
        ctx->initialising = true;
        SyncShow(page, ctx);
        ctx->initialising = false;
        return TRUE;
    case WM_COMMAND: {
        if (!ctx || ctx->initialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        for (const tSYNCGROUP& g : kSyncGroups) {
            if (g.combo == id && code == CBN_SELCHANGE) {
                ChooseSyncDevice(page, ctx, g);
                return TRUE;
            }
            // The test of g.rate keeps the clock group, whose rate id is 0, from matching a
            // control with id 0 and calling its null format function.
            if (g.rate && g.rate == id && code == CBN_SELCHANGE && g.name(ctx->work)[0]) {
                const LRESULT sel = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
                // Choosing the rate that is already stored is no change. The range check covers
                // CB_ERR and keeps the index inside kSmpteCodes.
                if (sel >= 0 && sel < 5 && *g.format(ctx->work) != kSmpteCodes[sel]) {
                    *g.format(ctx->work) = kSmpteCodes[sel];
                    MarkSync(page, ctx, false);
                }
                return TRUE;
            }
        }
        if (id == IDC_PREF_SYNCDEFAULTALL && code == BN_CLICKED) {
            SyncDefaultAll(page, ctx);
            return TRUE;
        }
        if (id == IDC_PREF_SYNCADVANCED && code == BN_CLICKED) {
            if (HWND sheet = PrefPage_CreateAdvancedSync(page, ctx, PrefPage_AdvancedSyncPages(ctx->work))) {
                // Returns when the advanced sheet is done. The window may still exist at that
                // point, so it is destroyed here if need be.
                App_RunModalLoop(sheet, 0, 1, nullptr, nullptr, GetDlgItem(page, IDC_PREF_SYNCADVANCED));
                if (IsWindow(sheet))
                    DestroyWindow(sheet);
            }
            // Only freed once the sheet is gone, because its pages read the snapshot on Cancel and
            // write it on Apply. This also covers a sheet that could not be opened.
            free(ctx->advancedSnapshot);
            ctx->advancedSnapshot = nullptr;
            // The working copy may have been changed or restored by the advanced pages, so the
            // groups are shown afresh.
            SyncShow(page, ctx);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            // The record is applied before the ports and the sync settings that SyncApply hands
            // on.
            PrefSheet_Apply(ctx);
            SyncApply(ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_SETACTIVE:
            ctx->initialising = true;
            // The MIDI page may have switched ports on or off in the meantime, which changes what
            // the device combos can offer.
            SyncShow(page, ctx);
            ctx->initialising = false;
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// Replaces the source of the port names for all lists; null brings back the engine's ports. Lists
// that are already filled are not refreshed.
void Preferences_SetMidiPorts(PFNPREFMIDIPORT ports)
{
    s_MidiPorts = ports;
}

int Preferences_MidiPortName(int output, int index, wchar_t* name, int capacity)
{
    return PrefPage_MidiPort(output, index, name, capacity);
}
