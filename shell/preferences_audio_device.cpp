// The Preferences sheet's Audio Device page: the device model, its ports, buffering and its own page.
#include "shell/preferences_internal.h"

#include <math.h>

#include "framework/page_dialog.h"
#include "model/app_state.h"
#include "nktrackbar.h"
#include "resources/prefs_res.h"
#include "shell/app.h"
#include "shell/mainframe_glue.h"
#include "model/bus_routing.h"
#include "nkprintf.h"
#include "transport/transport.h"

namespace {

// ---- Audio Device ----

struct tPORTENTRY {
    int32_t model;    // the model's index
    int32_t type;
    // The model's own port number in playback entries, the waveIn device number in record entries.
    int32_t port;
    int32_t channel;  // record entries: 0 both, 1 left, 2 right
    std::wstring name;
    uint32_t mask = 0;   // playback entries: the speakers the port feeds
};

// State of one Audio Device page, kept on its window as a property from WM_INITDIALOG to
// WM_DESTROY. The device type combo, this models vector and the mixer's model numbers share one
// index, so models has to be filled in the same order as the combo.
struct tAUDIODEVPAGE {
    std::vector<tNKDRIVERMODEL> models;
    std::vector<tPORTENTRY> playback, record;
    // ChooseModel closes this model before it opens the newly selected one.
    int listed = -1;   // the model the lists were built for
    // modelChanged makes the next PSN_APPLY restart the device, and keeps the Advanced button off
    // until then. latencyChanged only makes PSN_APPLY write the two latency fields.
    bool modelChanged = false, latencyChanged = false;
    // Bits gathered until PSN_APPLY hands them to BusModel_SetAudioDevice and clears them: 0x4
    // from the driver's page, 0x1000 from buffering, 0x2000 from the record port, 0x4000 from a
    // playback port.
    uint32_t deviceFlags = 0;
};

// Null before WM_INITDIALOG has set the property and after WM_DESTROY has removed it, so the
// dialog procedure tests the result before using it.
tAUDIODEVPAGE* AudioDevOf(HWND page)
{
    return reinterpret_cast<tAUDIODEVPAGE*>(GetPropW(page, L"TovinAudioDevicePage"));
}

int SelectedModel(HWND page)
{
    // CB_GETCURSEL answers a negative value when nothing is selected, as with an empty model list;
    // callers get -1 and must check it before indexing models.
    const LRESULT sel = SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCURSEL, 0, 0);
    return sel < 0 ? -1 : static_cast<int>(sel);
}

// The mix sample rate of the current project, or 0 without a project or a readable format.
// ShowLatency and the latency trackbar both handle 0 separately, since samples and time cannot be
// converted without a rate.
uint32_t ProjectRate()
{
    WAVEFORMATEX mix = {}, file = {};
    if (!g_CurrentProject || FAILED(BusModel_GetMixFormats(g_CurrentProject, &mix, &file)))
        return 0;
    return mix.nSamplesPerSec;
}

// Rebuilds both lists for the model selected in the combo and records it in listed. A caller that
// still needs the model listed before must read it first, as ChooseModel does.
void BuildPortLists(HWND page, tAUDIODEVPAGE* dev)
{
    dev->playback.clear();
    dev->record.clear();
    const int m = SelectedModel(page);
    dev->listed = m;
    if (m >= 0 && m < static_cast<int>(dev->models.size())) {
        const tNKDRIVERMODEL& model = dev->models[m];
        for (int32_t p = 0; p < model.nPorts && p < 64; ++p) {
            wchar_t label[260] = L"";
            uint32_t mask = 0;
            // A port that cannot be read ends the list rather than leaving a gap, so the index of
            // a playback entry equals its port number.
            if (FAILED(Mixer_GetDriverModelPort(m, p, label, 260)))
                break;
            (void)Mixer_GetDriverModelPortMask(m, p, &mask);
            dev->playback.push_back(tPORTENTRY{m, model.nType, p, 0, label, mask});
        }
    }
    // Each record device three times: both channels, the left and the right.
    const std::wstring left = PrefPage_LoadText(IDS_PREF_LEFTCHANNEL), right = PrefPage_LoadText(IDS_PREF_RIGHTCHANNEL);
    // The wave input devices do not depend on the model. With no device skipped, device 2 fills
    // entries 6, 7 and 8: both channels, left, right.
    for (UINT d = 0, n = waveInGetNumDevs(); d < n && d < 128; ++d) {
        WAVEINCAPSW caps = {};
        if (waveInGetDevCapsW(d, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        wchar_t text[300];
        dev->record.push_back(tPORTENTRY{m, 0, static_cast<int32_t>(d), 0, caps.szPname});
        // The loaded text is the format string, and the device name is filled into it. The
        // resulting name is also what FillPortCombo compares with the stored label.
        NkPrintFN(text, 300, left.c_str(), caps.szPname);
        dev->record.push_back(tPORTENTRY{m, 0, static_cast<int32_t>(d), 1, text});
        NkPrintFN(text, 300, right.c_str(), caps.szPname);
        dev->record.push_back(tPORTENTRY{m, 0, static_cast<int32_t>(d), 2, text});
    }
}

// Fills a combo and selects the entry whose name equals the stored label; record entries must
// match the channel too. An empty or unknown label selects the first entry. This only shows a
// choice: the working copy changes in TakePort.
void FillPortCombo(HWND page, int id, const std::vector<tPORTENTRY>& entries, const wchar_t* label, int32_t channel,
                   bool record)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int select = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].name.c_str()));
        // The search goes on after a match, so the last of several equal names is selected.
        if (label[0] && entries[i].name == label && (!record || entries[i].channel == channel))
            select = static_cast<int>(i);
    }
    if (!entries.empty())
        SendMessageW(combo, CB_SETCURSEL, select, 0);
    // With one entry or none there is nothing to choose, so the combo is disabled.
    EnableWindow(combo, entries.size() > 1);
}

// Trackbar steps within the buffering field's range.
int BufferingSteps(const tPREFRANGE* range, double steps)
{
    // Clamps first, then cuts to a whole step: with limits 1 and 50, a value of 70.0 gives 50 and
    // 7.9 gives 7.
    return static_cast<int>(std::max(range->lo, std::min(range->hi, steps)));
}

void ShowBuffering(HWND page, tPREFSHEETCTX* ctx)
{
    // The field's range record also names its trackbar and carries the unit that turns a time into
    // steps.
    const tPREFRANGE* range = PrefPage_FieldRange(10081);
    // A model of type 3 buffers by itself: its own time is shown, in milliseconds, and not edited.
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const int m = SelectedModel(page);
    const bool own = dev && m >= 0 && m < static_cast<int>(dev->models.size()) && dev->models[m].nType == 3;
    for (int id : {IDC_PREF_BUFFERING, IDC_PREF_BUFFERINGTEXT, IDC_PREF_BUFFERINGLABEL})
        EnableWindow(GetDlgItem(page, id), !own);
    if (own) {
        void* out = nullptr;
        int64_t time = 0;
        if (SUCCEEDED(Mixer_GetDriverModelControl(m, IID_INkDriverModelControl2, &out)) && out) {
            auto* c = static_cast<INkDriverModelControl2*>(out);
            if (SUCCEEDED(c->GetBufferTime(&time))) {
                // The driver's time is cut down to whole trackbar steps and clamped, so the bar
                // may show less than the exact time that the text gives.
                SendDlgItemMessageW(page, range->control, NKTRACK_SETPOS, 1,
                                    BufferingSteps(range, trunc(time / range->unit)));
                wchar_t t[32];
                // Three decimals make single milliseconds visible: a time of 100000 reads 0.010.
                swprintf(t, 32, L"%.3f", time / 1e7);
                SetDlgItemTextW(page, IDC_PREF_BUFFERINGTEXT, t);
            }
            // Reached whether or not the time could be read, so the reference is given back on
            // both paths.
            c->Release();
        }
        // Leaves before the lines below, which would replace the driver's own time with the one in
        // the working copy.
        return;
    }
    SendDlgItemMessageW(page, range->control, NKTRACK_SETPOS, 1, BufferingSteps(range, PrefPage_GetShown(ctx->work, range)));
    wchar_t t[32];
    // Two decimals here: an engineLatency of 2000000 reads 0.20.
    swprintf(t, 32, L"%.2f", ctx->work->engineLatency / 1e7);
    SetDlgItemTextW(page, IDC_PREF_BUFFERINGTEXT, t);
}

// Shows the latency from the working copy. The trackbar counts samples while pref10442 holds units
// of 100 ns, so the position depends on the project's rate; without a rate the controls are
// disabled even in manual mode.
void ShowLatency(HWND page, tPREFSHEETCTX* ctx)
{
    const uint32_t rate = ProjectRate();
    const bool manual = !ctx->work->pref10441;
    for (int id : {IDC_PREF_LATENCY, IDC_PREF_LATENCYTEXT, IDC_PREF_LATENCYLABEL})
        EnableWindow(GetDlgItem(page, id), manual && rate > 0);
    CheckDlgButton(page, IDC_PREF_AUTOLATENCY, ctx->work->pref10441 ? BST_CHECKED : BST_UNCHECKED);
    // At 48000 samples per second a pref10442 of 100000 gives 480, and the text below reads "480
    // (10.0 ms)".
    const int32_t samples = PrefPage_RoundToInt(static_cast<double>(ctx->work->pref10442) * rate / 1e7);
    // The bar covers one second either way, -48000 to 48000 at that rate. The cast comes before
    // the minus because negating the unsigned rate would wrap to a large positive number.
    SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETMIN, 0, -static_cast<int32_t>(rate));
    SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETMAX, 0, static_cast<int32_t>(rate));
    SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETPOS, 1, samples);
    wchar_t t[64];
    swprintf(t, 64, L"%d (%.1f ms)", samples, ctx->work->pref10442 / 1e4);
    SetDlgItemTextW(page, IDC_PREF_LATENCYTEXT, t);
}

// Models of these types place their pairs themselves: each combo shows the pair its speakers take.
bool FixedPorts(const tAUDIODEVPAGE* dev, int model)
{
    // The range test also turns away the -1 that SelectedModel gives when nothing is selected.
    return model >= 0 && model < static_cast<int>(dev->models.size()) &&
           (dev->models[model].nType == 11 || dev->models[model].nType == 12);
}

// Has to run after FillPortCombo, which sets the selection and enables the combo again. Without an
// entry of exactly this mask that selection stays, and the combo is disabled all the same.
void FixPortCombo(HWND page, int id, const std::vector<tPORTENTRY>& entries, uint32_t mask)
{
    HWND combo = GetDlgItem(page, id);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].mask == mask) {
            // Selecting from code sends no CBN_SELCHANGE, so the working copy does not learn of it
            // here; ChooseModel calls TakePort for that.
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            break;
        }
    EnableWindow(combo, FALSE);
}

// A model's control of either kind: the first when it has it, else the later one.
INkDriverModelControl* ModelControl(int model)
{
    // The caller owns the returned reference and must release it.
    void* out = nullptr;
    if (SUCCEEDED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl, &out)) && out)
        return static_cast<INkDriverModelControl*>(out);
    if (SUCCEEDED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl2, &out)) && out)
        return static_cast<INkDriverModelControl2*>(out);
    return nullptr;
}

// Opens or closes the model's device; 1 when the model has no control of its own.
HRESULT AudioDevice_OpenClose(int model, bool open)
{
    INkDriverModelControl* c = ModelControl(model);
    // The 1 is a success code to FAILED, so ChooseModel treats a model without a control as opened
    // or closed.
    if (!c)
        return 1;
    const HRESULT hr = open ? c->Open() : c->Close();
    c->Release();
    return hr;
}

HRESULT AudioDevice_Open(int model)
{
    return AudioDevice_OpenClose(model, true);
}

HRESULT AudioDevice_Close(int model)
{
    return AudioDevice_OpenClose(model, false);
}

// The model's property page after its mode is set; null when it has none.
IPropertyPage* DriverPageOf(int model, bool advanced)
{
    INkDriverModelControl* c = ModelControl(model);
    if (!c)
        return nullptr;
    IPropertyPage* page = nullptr;
    (void)c->SetMode(advanced ? 0x8001 : 1);
    // Clearing the pointer lets callers test it alone. A page that is returned carries its own
    // reference, which the caller releases after the control's is given back here.
    if (FAILED(c->GetPropertyPage(&page)))
        page = nullptr;
    c->Release();
    return page;
}

// Enables the Advanced button by fetching the driver's page and releasing it at once. While a
// model change waits to be applied the page is not even asked for, and the button stays off until
// PSN_APPLY clears modelChanged and calls this again.
void ShowAdvanced(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    bool offers = false;
    if (!dev->modelChanged)
        if (IPropertyPage* p = DriverPageOf(SelectedModel(page), ctx->advanced)) {
            offers = true;
            p->Release();
        }
    EnableWindow(GetDlgItem(page, IDC_PREF_AUDIOADVANCED), offers);
}

// Brings every control but the model combo in line with the working copy. The order matters: the
// lists are built for the selected model, then the combos filled from them, and only then may the
// fixed pairs override the selection.
void AudioDeviceShow(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    BuildPortLists(page, dev);
    tPREFS* w = ctx->work;
    FillPortCombo(page, IDC_PREF_FRONTPORT, dev->playback, w->defaultMasterPortLabel, 0, false);
    FillPortCombo(page, IDC_PREF_REARPORT, dev->playback, w->defaultRearSurround, 0, false);
    FillPortCombo(page, IDC_PREF_CENTERPORT, dev->playback, w->defaultCenterLFE, 0, false);
    if (FixedPorts(dev, SelectedModel(page))) {
        // Each mask is a pair of neighbouring bits: 3 for the front combo, 48 for the rear and 12
        // for the center, so the rear pair lies above the center pair.
        FixPortCombo(page, IDC_PREF_FRONTPORT, dev->playback, 3);
        FixPortCombo(page, IDC_PREF_REARPORT, dev->playback, 48);
        FixPortCombo(page, IDC_PREF_CENTERPORT, dev->playback, 12);
    }
    FillPortCombo(page, IDC_PREF_RECORDPORT, dev->record, w->defaultRecordPortLabel, w->defaultRecordChannel, true);
    ShowBuffering(page, ctx);
    ShowLatency(page, ctx);
    ShowAdvanced(page, ctx);
}

// ---- The device model's own page, in the "Advanced Audio Configuration" dialog ----

struct tDRIVERPAGEDLG {
    // Borrowed: AudioDevicePage_ShowDriverPage holds the reference, and the dialog only activates
    // and deactivates the page.
    IPropertyPage* page;
    SIZE size;
};

INT_PTR CALLBACK DriverPageDlg_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // The structure is on the caller's stack, which is fine because the dialog is modal and
        // ends before the caller goes on. The pointer is kept for WM_COMMAND, which has to
        // deactivate the page.
        auto* d = reinterpret_cast<tDRIVERPAGEDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // Keeps the area for the page at least 120 by 40, however small a size the page reports.
        const SIZE size = {std::max<LONG>(d->size.cx, 120), std::max<LONG>(d->size.cy, 40)};
        RECT page = PageDlg_Layout(dialog, size, IDC_PREF_DRIVERPAGEAREA, IDC_PREF_DRIVERPAGESEP);
        HWND ok = GetDlgItem(dialog, IDOK);
        if (d->page && SUCCEEDED(d->page->Activate(dialog, &page, TRUE)))
            (void)d->page->Show(SW_SHOW);
        PrefPage_CentreSheet(dialog);
        SetFocus(ok);
        // FALSE tells the dialog manager to leave the focus where it was just set; TRUE would let
        // it choose a control itself.
        return FALSE;
    }
    case WM_COMMAND:
        // The page is deactivated before EndDialog, while the parent window it was activated in
        // still exists.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            auto* d = reinterpret_cast<tDRIVERPAGEDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (d && d->page)
                (void)d->page->Deactivate();
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// 1 when the model's page changed something (the model then commits it).
int AudioDevicePage_ShowDriverPage(HWND owner, tPREFSHEETCTX* ctx, int model)
{
    // Held for the whole run, because the page works on this object; DriverPageOf takes and
    // releases a reference of its own.
    INkDriverModelControl* control = ModelControl(model);
    if (!control)
        return 0;
    IPropertyPage* page = DriverPageOf(model, ctx->advanced);
    if (!page) {
        control->Release();
        return 0;
    }
    // The site is a local object, so the page must be made to drop it with SetPageSite(nullptr)
    // before this function returns.
    CPrefPropPageSite site(nullptr);   // tells no page: the dialog's result carries the change
    int result = 0;
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    IUnknown* object = control;
    // Each step needs the one before to succeed. The page information also supplies the size by
    // which the dialog is laid out.
    if (SUCCEEDED(page->SetPageSite(&site)) && SUCCEEDED(page->GetPageInfo(&info)) &&
        SUCCEEDED(page->SetObjects(1, &object))) {
        tDRIVERPAGEDLG d = {page, info.size};
        // A dialog that could not be made gives 0 or -1. IDOK is 1 and IDCANCEL is 2, so the test
        // passes whichever button closed it.
        if (DialogBoxParamW(Frame_GetResourceModule(), MAKEINTRESOURCEW(IDD_PREF_AUDIODRIVERPAGE), owner,
                            DriverPageDlg_DlgProc, reinterpret_cast<LPARAM>(&d)) > 0) {
            // Either sign of a change is enough: the site was told of it, or the page still calls
            // itself dirty.
            result = site.dirty || page->IsPageDirty() == S_OK ? 1 : 0;
            if (result) {
                INkDriverModelControl2* later = nullptr;
                // Commit belongs to the later kind of control. A model without it skips this step,
                // and the change is still reported to the caller.
                if (SUCCEEDED(control->QueryInterface(IID_INkDriverModelControl2, reinterpret_cast<void**>(&later))) &&
                    later) {
                    (void)later->Commit();
                    later->Release();
                }
            }
        }
        (void)page->SetObjects(0, nullptr);
    }
    // The strings of a PROPPAGEINFO belong to whoever asked for it. The structure started zeroed
    // and CoTaskMemFree accepts null, so this also holds when GetPageInfo was not reached.
    for (LPOLESTR text : {info.pszTitle, info.pszDocString, info.pszHelpFile})
        CoTaskMemFree(text);
    (void)page->SetPageSite(nullptr);
    page->Release();
    control->Release();
    return result;
}

// Runs the driver's page between closing and reopening the selected device, then shows the page
// anew, since ports and buffer time may differ afterwards.
void RunAdvanced(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const int model = SelectedModel(page);
    (void)AudioDevice_Close(model);
    // The device must not close under its own page when the dialog takes the focus.
    const uint32_t closeOnFocusLoss = ctx->live->closePortsOnFocusLoss;
    // This changes the live record, not the working copy, so the saved value is put back as soon
    // as the dialog returns.
    ctx->live->closePortsOnFocusLoss = 0;
    const int changed = AudioDevicePage_ShowDriverPage(page, ctx, model);
    ctx->live->closePortsOnFocusLoss = closeOnFocusLoss;
    (void)AudioDevice_Open(model);
    if (changed) {
        // Set before AudioDeviceShow below, so ShowAdvanced turns the button off until the change
        // is applied.
        dev->modelChanged = true;
        dev->deviceFlags |= 0x4;
        PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
    }
    // While this is set the page's WM_COMMAND handler returns at once, so filling the controls is
    // not taken for input by the user.
    ctx->initialising = true;
    AudioDeviceShow(page, ctx);
    ctx->initialising = false;
}

// A device that cannot play the project's format is named; applying goes on either way.
void CheckDeviceFormat(HWND page, int model)
{
    void* out = nullptr;
    if (SUCCEEDED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl, &out)) && out) {
        // Only the presence of this control matters: a model that has it is not checked further,
        // and the reference is given back.
        static_cast<IUnknown*>(out)->Release();
        return;
    }
    WAVEFORMATEX mix = {}, file = {};
    if (!g_CurrentProject || FAILED(BusModel_GetMixFormats(g_CurrentProject, &mix, &file)))
        return;
    if (FAILED(Mixer_GetDriverModelControl(model, IID_INkDriverModelControl2, &out)) || !out)
        return;
    auto* c = static_cast<INkDriverModelControl2*>(out);
    wchar_t name[260] = L"";
    const HRESULT hr = c->CheckFormat(&file, name, 260);
    c->Release();
    // Anything but S_OK leads to the notice, other success codes included.
    if (hr == S_OK)
        return;
    // The driver filled this buffer, so its end is forced before the name is formatted into the
    // text.
    name[259] = 0;
    wchar_t text[600];
    NkPrintFN(text, 600, PrefPage_LoadText(IDS_PREF_DEVICEFORMAT).c_str(), name);
    Frame_MsgBox(page, MB_OK | MB_ICONEXCLAMATION, text);
}

// Lists the models and selects the one in the working copy. The first with the stored type and
// name wins, else the last of that type, else the first model. If models 1 and 3 have the type but
// neither has the name, 3 is selected. Callers follow with AudioDeviceShow, because the port lists
// depend on the selection.
void FillModels(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    HWND combo = GetDlgItem(page, IDC_PREF_DEVICETYPE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    dev->models.clear();
    int select = -1, lastOfType = -1;
    tNKDRIVERMODEL model = {};
    // Any answer other than S_OK ends the list, and at most 64 models are taken.
    for (int32_t i = 0; i < 64 && Mixer_EnumDriverModels(i, &model) == S_OK; ++i) {
        dev->models.push_back(model);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model.szName));
        if (model.nType == ctx->work->mixerDriverModel) {
            lastOfType = i;
            if (select < 0 && wcscmp(model.szName, ctx->work->mixerDriverModelName) == 0)
                select = i;
        }
    }
    if (select < 0)
        select = lastOfType >= 0 ? lastOfType : 0;
    // An empty list leaves nothing selected, and SelectedModel then answers -1.
    if (!dev->models.empty())
        SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// Stores the playback or record entry a combo shows.
void TakePort(HWND page, tPREFSHEETCTX* ctx, int id)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const LRESULT sel = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    tPREFS* w = ctx->work;
    if (id == IDC_PREF_RECORDPORT) {
        // Without a valid selection nothing is stored and the page is not marked as changed.
        if (sel < 0 || sel >= static_cast<LRESULT>(dev->record.size()))
            return;
        const tPORTENTRY& e = dev->record[sel];
        w->defaultRecordPort = e.port;
        w->defaultRecordChannel = e.channel;
        // wcsncpy adds no terminator when it cuts a name at 63 characters, so the last element is
        // set by hand.
        wcsncpy(w->defaultRecordPortLabel, e.name.c_str(), 63);
        w->defaultRecordPortLabel[63] = 0;
        dev->deviceFlags |= 0x2000;
    } else {
        if (sel < 0 || sel >= static_cast<LRESULT>(dev->playback.size()))
            return;
        const tPORTENTRY& e = dev->playback[sel];
        int32_t* port = id == IDC_PREF_FRONTPORT ? &w->defaultMasterPort
                        : id == IDC_PREF_REARPORT ? &w->defaultRearPort
                                                   : &w->defaultCenterPort;
        wchar_t* label = id == IDC_PREF_FRONTPORT ? w->defaultMasterPortLabel
                         : id == IDC_PREF_REARPORT ? w->defaultRearSurround
                                                    : w->defaultCenterLFE;
        *port = e.port;
        wcsncpy(label, e.name.c_str(), 63);
        label[63] = 0;
        dev->deviceFlags |= 0x4000;
        // A playback entry carries its model's type; if the working copy holds another, the type
        // follows the port and the device is restarted on the next apply.
        if (e.type != w->mixerDriverModel) {
            w->mixerDriverModel = e.type;
            dev->modelChanged = true;
        }
    }
    PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
}

// Switches devices at once, not at Apply: the old one is closed and the new one opened before the
// working copy is touched. That order lets a failed open fall back on the model still stored
// there.
void ChooseModel(HWND page, tPREFSHEETCTX* ctx)
{
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    const int m = SelectedModel(page);
    if (m < 0 || m >= static_cast<int>(dev->models.size()))
        return;
    // The listed model lets go of its device and the new one takes it; one that will not open
    // gives the device back to the old one.
    const int previous = dev->listed;
    if (previous >= 0 && previous != m && FAILED(AudioDevice_Close(previous)))
        return;
    if (FAILED(AudioDevice_Open(m))) {
        if (previous >= 0)
            (void)AudioDevice_Open(previous);
        ctx->initialising = true;
        // The working copy still names the old model, so refilling moves the combo back to it.
        FillModels(page, ctx);
        AudioDeviceShow(page, ctx);
        ctx->initialising = false;
        return;
    }
    tPREFS* w = ctx->work;
    w->mixerDriverModel = dev->models[m].nType;
    wcsncpy(w->mixerDriverModelName, dev->models[m].szName, 259);
    w->mixerDriverModelName[259] = 0;
    // Back on the live model, its ports come back too.
    const bool live = w->mixerDriverModel == ctx->live->mixerDriverModel &&
                      wcscmp(w->mixerDriverModelName, ctx->live->mixerDriverModelName) == 0;
    // Port numbers mean something only within their model, so a model other than the live one
    // starts at port 0.
    w->defaultMasterPort = live ? ctx->live->defaultMasterPort : 0;
    w->defaultRearPort = live ? ctx->live->defaultRearPort : 0;
    w->defaultCenterPort = live ? ctx->live->defaultCenterPort : 0;
    w->defaultRecordPort = live ? ctx->live->defaultRecordPort : 0;
    w->defaultRecordChannel = live ? ctx->live->defaultRecordChannel : 0;
    // The labels below are looked up in the new model's list, so it has to be built first.
    BuildPortLists(page, dev);
    auto labelOf = [&](int32_t port) -> std::wstring {
        for (const tPORTENTRY& e : dev->playback)
            if (e.port == port)
                return e.name;
        // A port missing from the list gets an empty label, for which FillPortCombo selects the
        // first entry.
        return L"";
    };
    wcsncpy(w->defaultMasterPortLabel, labelOf(w->defaultMasterPort).c_str(), 63);
    wcsncpy(w->defaultRearSurround, labelOf(w->defaultRearPort).c_str(), 63);
    wcsncpy(w->defaultCenterLFE, labelOf(w->defaultCenterPort).c_str(), 63);
    dev->modelChanged = true;
    AudioDeviceShow(page, ctx);
    // These combos were set by speaker mask, not from the stored ports, so what they show is
    // copied back into the working copy.
    if (FixedPorts(dev, m))
        for (int id : {IDC_PREF_FRONTPORT, IDC_PREF_REARPORT, IDC_PREF_CENTERPORT})
            TakePort(page, ctx, id);
    PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
}

} // namespace

INT_PTR CALLBACK AudioDevicePage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    tAUDIODEVPAGE* dev = AudioDevOf(page);
    switch (msg) {
    case WM_INITDIALOG:
        ctx = PrefPage_Adopt(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam));
        dev = new (std::nothrow) tAUDIODEVPAGE();
        if (!dev)
            return TRUE;
        // Must come before FillModels and AudioDeviceShow, which fetch the state through this
        // property.
        SetPropW(page, L"TovinAudioDevicePage", dev);
        ctx->initialising = true;
        if (const tPREFRANGE* range = PrefPage_FieldRange(10081)) {
            SendDlgItemMessageW(page, range->control, NKTRACK_SETMIN, 0, static_cast<LPARAM>(range->lo));
            SendDlgItemMessageW(page, range->control, NKTRACK_SETMAX, 0, static_cast<LPARAM>(range->hi));
            SendDlgItemMessageW(page, range->control, NKTRACK_SETDEFAULT, 0, PrefPage_GetShown(&g_DefaultPrefs, range));
        }
        SendDlgItemMessageW(page, IDC_PREF_LATENCY, NKTRACK_SETDEFAULT, 0, 0);
        FillModels(page, ctx);
        AudioDeviceShow(page, ctx);
        ctx->initialising = false;
        return TRUE;
    case WM_COMMAND: {
        if (!ctx || !dev || ctx->initialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDC_PREF_DEVICETYPE && code == CBN_SELCHANGE) {
            ChooseModel(page, ctx);
            return TRUE;
        }
        if ((id == IDC_PREF_FRONTPORT || id == IDC_PREF_REARPORT || id == IDC_PREF_CENTERPORT ||
             id == IDC_PREF_RECORDPORT) &&
            code == CBN_SELCHANGE) {
            TakePort(page, ctx, id);
            return TRUE;
        }
        if (id == IDC_PREF_AUDIOADVANCED && code == BN_CLICKED) {
            RunAdvanced(page, ctx);
            return TRUE;
        }
        if (id == IDC_PREF_AUTOLATENCY && code == BN_CLICKED) {
            // Only the working copy changes here; PSN_APPLY carries the value to the live record.
            ctx->work->pref10441 = IsDlgButtonChecked(page, id) == BST_CHECKED;
            dev->latencyChanged = true;
            ShowLatency(page, ctx);
            return TRUE;
        }
        if (id == IDC_PREF_DEVICEDEFAULTS && code == BN_CLICKED) {
            // Resets the fields one by one, then normalises the record before the controls are
            // refilled from it.
            for (uint32_t m : {10081u, 10459u, 10271u, 10636u, 10480u, 10274u, 10243u, 10673u, 10524u, 10525u, 10633u,
                               10632u, 10635u, 10634u, 10441u, 10442u})
                Prefs_ResetMetric(ctx->work, m);
            NormalizePreferencesAlias(ctx->work);
            ctx->initialising = true;
            FillModels(page, ctx);
            AudioDeviceShow(page, ctx);
            ctx->initialising = false;
            dev->modelChanged = true;
            PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
            return TRUE;
        }
        return FALSE;
    }
    case WM_HSCROLL: {
        if (!ctx || !dev)
            return FALSE;
        HWND bar = reinterpret_cast<HWND>(lParam);
        const int id = GetDlgCtrlID(bar);
        const int pos = static_cast<int>(SendMessageW(bar, NKTRACK_GETPOS, 0, 0));
        const tPREFRANGE* buffering = PrefPage_FieldRange(10081);
        if (id == buffering->control) {
            // Several bar messages may leave the value as it was; only a real change sets the flag
            // and marks the page.
            const int64_t before = ctx->work->engineLatency;
            PrefPage_SetShown(ctx->work, buffering, pos);
            if (ctx->work->engineLatency != before) {
                // The buffer time follows the latency: 2000000 with a multiplier of 4 gives
                // 4000000.
                ctx->work->engineBufferTime = ctx->work->engineLatency * ctx->work->mixerCircbufMultiplier / 2;
                dev->deviceFlags |= 0x1000;
                ShowBuffering(page, ctx);
                PrefPage_MarkChanged(page, ctx, CHG_AUDIO);
            }
            return TRUE;
        }
        if (id == IDC_PREF_LATENCY) {
            const uint32_t rate = ProjectRate();
            // The reverse of the conversion in ShowLatency: 480 samples at 48000 give 100000.
            // Adding 0.5 before floor rounds to the nearest unit for negative positions too; -1 at
            // 44100 gives -227. A rate of 0 stores 0 instead of dividing by it.
            ctx->work->pref10442 = rate ? static_cast<int64_t>(floor(static_cast<double>(pos) / rate * 1e7 + 0.5)) : 0;
            dev->latencyChanged = true;
            ShowLatency(page, ctx);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!ctx || !dev)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only notifications from the property sheet itself are handled, not those of controls on
        // the page.
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            // Comes first because the device calls below take the model and its name from the live
            // record.
            PrefSheet_Apply(ctx);
            if (dev->modelChanged || dev->deviceFlags) {
                const int model = SelectedModel(page);
                CheckDeviceFormat(page, model);
                (void)AudioDevice_Close(model);
                if (g_CurrentProject)
                    (void)BusModel_SetAudioDevice(g_CurrentProject, ctx->live->mixerDriverModel,
                                                  ctx->live->mixerDriverModelName,
                                                  static_cast<int32_t>(ctx->live->midiDriverType), dev->deviceFlags);
                (void)AudioDevice_Open(model);
                // Cleared so that another Apply without new changes does not restart the device.
                dev->modelChanged = false;
                dev->deviceFlags = 0;
            }
            if (dev->latencyChanged) {
                // Latency alone does not mark the page changed: it goes to the live record here.
                ctx->live->pref10441 = ctx->work->pref10441;
                ctx->live->pref10442 = ctx->work->pref10442;
                // Without an open store the values still hold in the live record, but are not
                // saved here.
                if (g_hPrefStore)
                    SavePreferences(ctx->live);
                dev->latencyChanged = false;
            }
            // Follows the clearing of modelChanged, so the Advanced button can come back for the
            // applied model.
            ShowAdvanced(page, ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_SETACTIVE:
        case PSN_KILLACTIVE:
            // Zero accepts the activation and, for PSN_KILLACTIVE, lets the user leave the page.
            // TRUE tells the sheet to read this stored result.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DESTROY:
        // dev is null when its allocation failed in WM_INITDIALOG. The property goes before the
        // delete, so later messages to this window find null instead of a freed pointer.
        if (dev) {
            RemovePropW(page, L"TovinAudioDevicePage");
            delete dev;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
