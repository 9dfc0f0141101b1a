// The Custom Template dialog: the user's own templates of a file type, made from the template the
// Save dialog shows, saved in the type's template folder, and deleted again.
#include "render/render_request.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "model/app_state.h"
#include "render/render_options.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"

namespace {

// The dialog's state. It lives on the stack of CustomTemplateDlg_Run, which is sound because the
// dialog is modal, and CustomProc reaches it through DWLP_USER.
struct tCUSTOMDLG {
    INkFileIORender* types;
    int32_t type;
    int32_t index;          // the template shown, and the one chosen on OK
    uint32_t maxRate;
    uint16_t maxBits;
    bool video;             // the type writes video
    bool changed;           // a save or a delete happened
    // The template as last loaded or saved, not what the controls hold at the moment; ReadValues
    // fetches that.
    tNKCUSTOMTEMPLATE values;
    INkWriteFileClass* cls;     // video types: whose templates keep render options
    CRenderOptions* options;    // the project's options to fall back on
};

// Rates above maxRate are left out of the list: with 48000 the user sees "Project" and the seven
// rates from 8000 to 48000.
const uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// The combo's rows carry their values; row 0 "Project" carries 0.
void AddRow(HWND combo, const wchar_t* text, LPARAM value)
{
    // The value is tied to the row the combo reports, so it stays with its text even if the combo
    // sorts its rows.
    const LRESULT row = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(row), value);
}

// A value with no row selects row 0. A 96000 Hz template shown where the list ends at 48000
// therefore appears as "Project", and saving it then stores 0.
void SelectValue(HWND combo, LPARAM value)
{
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT r = 0; r < n; ++r)
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(r), 0) == value) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(r), 0);
            return;
        }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// No selection reads as 0, the same as "Project".
LPARAM SelectedValue(HWND dlg, int id)
{
    HWND combo = GetDlgItem(dlg, id);
    const LRESULT r = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return r < 0 ? 0 : SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(r), 0);
}

// The counterpart of GetNumber: 0, the project's value, is shown as an empty box. Six significant
// digits are kept, so 30000/1001 appears as 29.97.
void SetNumber(HWND dlg, int id, double v)
{
    wchar_t text[32] = L"";
    if (v > 0)
        _snwprintf(text, 32, L"%.6g", v);
    text[31] = 0;
    SetDlgItemTextW(dlg, id, text);
}

// An empty box is 0 (the project's); text that is not a number is -1, which no check passes.
double GetNumber(HWND dlg, int id)
{
    wchar_t text[32] = L"";
    GetDlgItemTextW(dlg, id, text, 32);
    const wchar_t* p = text;
    while (*p == L' ')
        ++p;
    if (!*p)
        return 0;
    wchar_t* end = nullptr;
    // wcstod leaves end where the number stops. " 720 " gives 720 because just spaces follow,
    // while "720p" stops at the "p" and gives -1.
    const double v = wcstod(p, &end);
    while (end && *end == L' ')
        ++end;
    return end && !*end ? v : -1;
}

// Works from the check boxes and d->index, so it has to run again after either changes. Splitting
// is for types without video, and the video controls need both a type that writes video and a
// ticked box.
void EnableParts(HWND dlg, const tCUSTOMDLG* d)
{
    const bool audio = IsDlgButtonChecked(dlg, IDC_CT_AUDIO) == BST_CHECKED;
    const bool video = d->video && IsDlgButtonChecked(dlg, IDC_CT_VIDEO) == BST_CHECKED;
    for (int id : {IDC_CT_RATE, IDC_CT_BITS, IDC_CT_CHANNELS})
        EnableWindow(GetDlgItem(dlg, id), audio);
    EnableWindow(GetDlgItem(dlg, IDC_CT_SPLIT), audio && !d->video);
    EnableWindow(GetDlgItem(dlg, IDC_CT_VIDEO), d->video);
    for (int id : {IDC_CT_WIDTH, IDC_CT_HEIGHT, IDC_CT_FRAMERATE, IDC_CT_ASPECT, IDC_CT_FIELD, IDC_CT_QUALITY})
        EnableWindow(GetDlgItem(dlg, id), video);
    // The index is tested before the type is asked about it. A built-in template cannot be
    // deleted.
    EnableWindow(GetDlgItem(dlg, IDC_CT_DELETE), d->index >= 0 && d->types->IsCustomTemplate(d->type, d->index) == S_OK);
}

// The template's own options, else the project's.
tRENDEROPTIONS ShownOptions(const tCUSTOMDLG* d, const wchar_t* name)
{
    tRENDEROPTIONS r = {};
    uint32_t size = sizeof(r);
    // The order matters: the project's options fill the record first, and the template's own,
    // where it has any, then replace them.
    if (d->options)
        d->options->GetFallback(&r, &size);
    if (d->cls && name[0])
        (void)RenderOptions_LoadForTemplate(d->cls, name, &r);
    // The quality combo has rows for 1 to 4. Anything else, such as the 0 of a record nobody
    // filled, becomes 3, "Good".
    if (r.nQuality < 1 || r.nQuality > 4)
        r.nQuality = 3;
    return r;
}

void ShowValues(HWND dlg, tCUSTOMDLG* d)
{
    const tNKCUSTOMTEMPLATE& v = d->values;
    // A built-in template is the start of a new one: the name is the user's to give.
    const bool own = d->index >= 0 && d->types->IsCustomTemplate(d->type, d->index) == S_OK;
    SetDlgItemTextW(dlg, IDC_CT_NAME, own ? v.szName : L"");
    SetDlgItemTextW(dlg, IDC_CT_DESCRIPTION, own ? v.szDescription : L"");
    CheckDlgButton(dlg, IDC_CT_AUDIO, v.bAudio ? BST_CHECKED : BST_UNCHECKED);
    SelectValue(GetDlgItem(dlg, IDC_CT_RATE), static_cast<LPARAM>(v.nRate));
    // Float has its own row value, 33, so that it cannot be mistaken for a plain bit count.
    // ReadValues turns 33 back into bFloat with 32 bits.
    SelectValue(GetDlgItem(dlg, IDC_CT_BITS), v.bFloat ? 33 : v.wBits);
    SelectValue(GetDlgItem(dlg, IDC_CT_CHANNELS), v.nChannels);
    CheckDlgButton(dlg, IDC_CT_SPLIT, v.nSplitCount > 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_CT_VIDEO, v.bVideo ? BST_CHECKED : BST_UNCHECKED);
    SetNumber(dlg, IDC_CT_WIDTH, v.nWidth);
    SetNumber(dlg, IDC_CT_HEIGHT, v.nHeight);
    SetNumber(dlg, IDC_CT_FRAMERATE, v.dFrameRate);
    SetNumber(dlg, IDC_CT_ASPECT, v.dPixelAspect);
    SelectValue(GetDlgItem(dlg, IDC_CT_FIELD), v.nFieldOrder);
    // The quality is not part of the template's values; it comes from the render options stored
    // under the template's name.
    SelectValue(GetDlgItem(dlg, IDC_CT_QUALITY), ShownOptions(d, v.szName).nQuality);
    // Last, because it reads the check boxes set above.
    EnableParts(dlg, d);
}

void ReadValues(HWND dlg, const tCUSTOMDLG* d, tNKCUSTOMTEMPLATE* v)
{
    // Whatever belongs to an unticked part stays 0, even if its disabled controls still show
    // values.
    memset(v, 0, sizeof(*v));
    GetDlgItemTextW(dlg, IDC_CT_NAME, v->szName, NKFIO_CUSTOM_NAME_CHARS + 1);
    GetDlgItemTextW(dlg, IDC_CT_DESCRIPTION, v->szDescription, 256);
    v->bAudio = IsDlgButtonChecked(dlg, IDC_CT_AUDIO) == BST_CHECKED;
    if (v->bAudio) {
        v->nRate = static_cast<uint32_t>(SelectedValue(dlg, IDC_CT_RATE));
        const LPARAM bits = SelectedValue(dlg, IDC_CT_BITS);
        v->bFloat = bits == 33;
        v->wBits = static_cast<uint16_t>(bits == 33 ? 32 : bits);
        v->nChannels = static_cast<uint16_t>(SelectedValue(dlg, IDC_CT_CHANNELS));
        // A ticked box is stored as 2, and ShowValues ticks it for any count above 1.
        v->nSplitCount = !d->video && IsDlgButtonChecked(dlg, IDC_CT_SPLIT) == BST_CHECKED ? 2 : 0;
    }
    v->bVideo = d->video && IsDlgButtonChecked(dlg, IDC_CT_VIDEO) == BST_CHECKED;
    if (v->bVideo) {
        const double w = GetNumber(dlg, IDC_CT_WIDTH), h = GetNumber(dlg, IDC_CT_HEIGHT);
        // The range is tested before the cast, since converting a double that does not fit an
        // int32_t is undefined. 720.5 becomes 720, while 100000 or more becomes -1, as does text
        // that is no number.
        v->nWidth = w >= 0 && w < 100000 ? static_cast<int32_t>(w) : -1;
        v->nHeight = h >= 0 && h < 100000 ? static_cast<int32_t>(h) : -1;
        v->dFrameRate = GetNumber(dlg, IDC_CT_FRAMERATE);
        v->dPixelAspect = GetNumber(dlg, IDC_CT_ASPECT);
        v->nFieldOrder = static_cast<int32_t>(SelectedValue(dlg, IDC_CT_FIELD));
    }
}

// Saves what the dialog shows; false (after saying why) when the file type refuses it.
bool Save(HWND dlg, tCUSTOMDLG* d)
{
    // Read into a local record, so that a refused save leaves d's index and values as they were.
    tNKCUSTOMTEMPLATE v;
    ReadValues(dlg, d, &v);
    int32_t index = -1;
    if (FAILED(d->types->SaveCustomTemplate(d->type, &v, &index))) {
        wchar_t text[400] = L"The template cannot be saved.";
        WindowHook_LoadString(IDS_RENDER_CUSTOMINVALID, text, 400);
        MessageBoxW(dlg, text, L"Custom Template", MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dlg, IDC_CT_NAME));
        return false;
    }
    // The type says where the template now stands in its list, and Delete and the caller go by
    // this index from here on.
    d->index = index;
    d->values = v;
    d->changed = true;
    // The render options beside the template, under its name.
    if (d->cls && d->options && v.bVideo) {
        // Starting from the options shown for this name keeps every setting the dialog has no
        // control for; just the quality is taken from the dialog.
        tRENDEROPTIONS r = ShownOptions(d, v.szName);
        r.dwVersion = RENDEROPTIONS_VERSION;
        r.cbSize = sizeof(r);
        r.nQuality = static_cast<int32_t>(SelectedValue(dlg, IDC_CT_QUALITY));
        // The preset is written only after the options object has accepted the record. A failure
        // here does not undo the saved template or change the result.
        if (NK_SUCCEEDED(d->options->SetData(&r, sizeof(r))))
            (void)d->options->SavePreset(d->cls, v.szName, &r, sizeof(r));
    }
    // The template shown is now the one just saved, so whether Delete is available has to be
    // worked out again.
    EnableParts(dlg, d);
    return true;
}

INT_PTR CALLBACK CustomProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tCUSTOMDLG* d = reinterpret_cast<tCUSTOMDLG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tCUSTOMDLG*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        // These limits go with the buffers in ReadValues: 255 characters and the terminator fill
        // the 256 of the description. Change both together.
        SendDlgItemMessageW(dlg, IDC_CT_NAME, EM_LIMITTEXT, NKFIO_CUSTOM_NAME_CHARS, 0);
        SendDlgItemMessageW(dlg, IDC_CT_DESCRIPTION, EM_LIMITTEXT, 255, 0);
        HWND rate = GetDlgItem(dlg, IDC_CT_RATE);
        AddRow(rate, L"Project", 0);
        for (uint32_t r : kRates)
            if (r <= d->maxRate)
                AddRow(rate, std::to_wstring(r).c_str(), static_cast<LPARAM>(r));
        HWND bits = GetDlgItem(dlg, IDC_CT_BITS);
        AddRow(bits, L"Project", 0);
        AddRow(bits, L"16", 16);
        if (d->maxBits >= 24)
            AddRow(bits, L"24", 24);
        AddRow(bits, L"32 (float)", 33);
        HWND channels = GetDlgItem(dlg, IDC_CT_CHANNELS);
        AddRow(channels, L"Project", 0);
        AddRow(channels, L"Mono", 1);
        AddRow(channels, L"Stereo", 2);
        AddRow(channels, L"5.1 Surround", 6);
        HWND field = GetDlgItem(dlg, IDC_CT_FIELD);
        AddRow(field, L"None (progressive)", 0);
        AddRow(field, L"Upper field first", 1);
        AddRow(field, L"Lower field first", 2);
        HWND quality = GetDlgItem(dlg, IDC_CT_QUALITY);
        // The values run from 1 for "Draft" to 4 for "Best", the range ShownOptions enforces.
        int32_t q = 1;
        for (const wchar_t* name : {L"Draft", L"Preview", L"Good", L"Best"})
            AddRow(quality, name, q++);
        // All the lists must be filled by now, because SelectValue looks for its value among the
        // rows.
        ShowValues(dlg, d);
        return TRUE;
    }
    case WM_COMMAND:
        // Controls can send WM_COMMAND before WM_INITDIALOG has stored the pointer.
        if (!d)
            break;
        switch (LOWORD(wParam)) {
        case IDC_CT_AUDIO:
        case IDC_CT_VIDEO:
            EnableParts(dlg, d);
            return TRUE;
        case IDC_CT_SAVE:
            Save(dlg, d);
            return TRUE;
        case IDC_CT_DELETE:
            if (d->index >= 0 && d->types->IsCustomTemplate(d->type, d->index) == S_OK &&
                SUCCEEDED(d->types->DeleteCustomTemplate(d->type, d->index))) {
                // The preset goes by the name in d->values, so it must be deleted before the
                // values of template 0 replace that name below.
                if (d->cls && d->options)
                    (void)d->options->DeletePreset(d->cls, d->values.szName);
                d->changed = true;
                d->index = 0;
                d->types->GetTemplateValues(d->type, 0, &d->values);
                ShowValues(dlg, d);
            }
            return TRUE;
        case IDOK:
            // OK saves as well; when the type refuses the template, the dialog stays open for the
            // user to correct it.
            if (Save(dlg, d))
                EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            // Saves and deletes already made are not taken back. The changed flag tells
            // CustomTemplateDlg_Run about them.
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

NKRESULT CustomTemplateDlg_Run(HWND owner, INkFileIORender* types, int32_t type, int32_t* index, uint32_t maxRate,
                               uint16_t maxBits)
{
    if (!types || !index)
        return NK_E_POINTER;
    tCUSTOMDLG d = {};
    d.types = types;
    d.type = type;
    d.index = *index;
    // 0 means no limit from the caller: 192000 lets in every entry of kRates, and 24 bits brings
    // in the "24" row.
    d.maxRate = maxRate ? maxRate : 192000;
    d.maxBits = maxBits ? maxBits : 24;
    INkWriteFileClass* c = nullptr;
    if (FAILED(types->GetClass(type, &c)) || !c)
        return NK_E_INVALIDARG;
    uint32_t flags = 0;
    // If the call fails, flags stays 0 and the type is treated as one without video.
    c->GetStreamFlags(&flags);
    d.video = (flags & NKFIO_WRITES_VIDEO) != 0;
    d.options = RenderOptions_Create();
    // Without an options page for this type, d.cls stays null, and the dialog neither loads, saves
    // nor deletes render options with its templates.
    if (d.options && d.options->PageCount(c) > 0) {
        d.cls = c;
        if (g_CurrentProject)
            (void)RenderOptions_InitFromProject(g_CurrentProject, d.options);
    }
    // An index the type does not know falls back to the values of template 0, so the dialog opens
    // with something to start from.
    if (FAILED(types->GetTemplateValues(type, d.index >= 0 ? d.index : 0, &d.values)))
        types->GetTemplateValues(type, 0, &d.values);
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CUSTOMTEMPLATE), owner,
                                      CustomProc, reinterpret_cast<LPARAM>(&d));
    if (d.options)
        d.options->Release();
    // Released after the dialog has closed, because d.cls may point to the same object.
    c->Release();
    // A save or a delete changed the list: the pane shows the template the dialog ended on.
    if (r == IDOK || d.changed)
        *index = d.index;
    // NK_S_FALSE does not mean nothing happened: after a save followed by Cancel the list has
    // changed and *index may be new.
    return r == IDOK ? NK_S_OK : NK_S_FALSE;
}
