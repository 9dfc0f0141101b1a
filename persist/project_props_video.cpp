// The Video page of the Project Properties sheet: the templates with their toolbar, frame size,
// field order, pixel aspect, frame rate, rendering options, background and the prerendered-files
// folder; and the project's share of loading and applying them (the preview render context).
#include "persist/project_props.h"
#include "persist/project_props_internal.h"

#include <commctrl.h>
#include <math.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>

#include "media/media.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "include/track.h"
#include "nknumber.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "persist/video_templates.h"
#include "resources/persist_res.h"

using namespace propsheet;

namespace {

// One preset of the frame rate list: the exact rate, and the string resource that is both its
// label and the format its number is printed with.
struct tRATEROW {
    double dRate;
    UINT nLabel;
};
// The list items carry their index in this table as item data, so FillRates, ShowRate and ReadRate
// must agree on it. The NTSC-family rates are kept as fractions: 30000 / 1001 is 29.97002997...,
// and ShowRate compares for equality, so a rounded 29.97 would not select the preset.
const tRATEROW kRates[] = {
    {12.0, IDS_PP_RATE_HALFFILM}, {12.5, IDS_PP_RATE_HALFPAL}, {15000.0 / 1001.0, IDS_PP_RATE_HALFNTSC},
    {15.0, IDS_PP_RATE_MULTIMEDIA}, {24000.0 / 1001.0, IDS_PP_RATE_IVTC}, {24.0, IDS_PP_RATE_FILM},
    {25.0, IDS_PP_RATE_PAL}, {30000.0 / 1001.0, IDS_PP_RATE_NTSC},
};

// Toolbar buttons beside the template list.
const int kToolbarCommands[] = {IDC_PP_SAVETEMPLATE, IDC_PP_DELETETEMPLATE, IDC_PP_MATCHMEDIA};
// Runs parallel to kToolbarCommands: OnVideoNotify finds the command's index there and takes the
// tip with the same index here.
const UINT kToolbarTips[] = {IDS_PP_TIP_SAVETEMPLATE, IDS_PP_TIP_DELETETEMPLATE, IDS_PP_TIP_MATCHMEDIA};

// Values the edit controls held when they got the focus.
struct tVIDEOPAGE {
    // ReadSize compares the control with these texts to tell a real edit from a mere pass through
    // the field. They are refreshed on focus, after each read, and once when the page is filled.
    wchar_t szWidth[32];
    wchar_t szHeight[32];
};

// The state hangs on the window as a property, set in FillVideoPage and freed at WM_DESTROY.
// Before and after that span the result is null.
tVIDEOPAGE* PageState(HWND page)
{
    return static_cast<tVIDEOPAGE*>(GetPropW(page, L"Tovin.VideoPage"));
}

// Cuts the block down to what a template stores. Quality, motion blur, deinterlacing and
// background play no part in matching or saving a template.
tVIDEOTEMPLATE RecordOf(const tPROJVIDEOBLOCK& v)
{
    return VideoTemplate_Make(v.nFieldOrder, v.nWidth, v.nHeight, v.dPixelAspect, v.dFrameRate);
}

// Item data is the link from a list row back to its source: a template position, an index into
// g_VideoTemplates or an index into kRates, depending on the list.
int32_t ItemData(HWND combo, LRESULT item)
{
    return static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, item, 0));
}

// The item whose data is the template position, or -1.
LRESULT ItemOfPosition(HWND combo, int32_t position)
{
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        if (ItemData(combo, i) == position)
            return i;
    return -1;
}

// The row index comes from CB_ADDSTRING and need not equal the position, since a sorted list may
// insert elsewhere; the data is therefore set on the returned row.
LRESULT AddItem(HWND combo, const wchar_t* text, int32_t position)
{
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, at, position);
    return at;
}

// Built-in display texts, then the user templates; "(Untitled)" is deleted on sight.
void FillTemplates(HWND combo)
{
    // Positions form one numbering over both sources: 0 to VIDEOTEMPLATE_BUILTIN - 1 are the
    // built-in rows, and user template n is VIDEOTEMPLATE_BUILTIN + n.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < VIDEOTEMPLATE_BUILTIN; ++i) {
        wchar_t text[160];
        VideoTemplate_FormatName(&g_VideoTemplates[i], text, 160);
        AddItem(combo, text, i);
    }
    const std::wstring untitled = Str(IDS_PP_UNTITLEDTEMPLATE);
    // The loop has no step of its own: after a deletion the next template has moved down into slot
    // n, so n must stay. With A, (Untitled), B, slot 1 is deleted, B is then read at slot 1, and
    // it gets position VIDEOTEMPLATE_BUILTIN + 1.
    for (int32_t n = 0; n < VideoTemplate_Count();) {
        wchar_t name[VIDEOTEMPLATE_NAMEMAX];
        if (VideoTemplate_GetName(n, name, VIDEOTEMPLATE_NAMEMAX) && untitled == name) {
            VideoTemplate_Delete(n);
            continue;
        }
        AddItem(combo, name, VIDEOTEMPLATE_BUILTIN + n);
        ++n;
    }
}

// Settings no template matches become the "(Untitled)" template at the end.
void SelectMatchingTemplate(HWND combo, tPROJPROPSHEET* s)
{
    // Run this after FillTemplates, which has removed an older "(Untitled)" from the store; the
    // new one is then appended at the end of both store and list.
    const tVIDEOTEMPLATE record = RecordOf(s->video);
    int32_t position = VideoTemplate_FindRecord(&record, true);
    if (position < 0) {
        position = VIDEOTEMPLATE_BUILTIN + VideoTemplate_Count();
        const NKRESULT written = VideoTemplate_Write(position - VIDEOTEMPLATE_BUILTIN, Str(IDS_PP_UNTITLEDTEMPLATE).c_str(),
                                                     &record);
        // When the store refuses the record, the list falls back to position 0. The settings in
        // s->video themselves stay as loaded; only nTemplate and the selection are affected.
        if (NK_FAILED(written))
            position = 0;
        else
            AddItem(combo, Str(IDS_PP_UNTITLEDTEMPLATE).c_str(), position);
    }
    s->video.nTemplate = position;
    SendMessageW(combo, CB_SETCURSEL, ItemOfPosition(combo, position), 0);
}

void FillAspects(HWND combo)
{
    // Offers each distinct pixel aspect of the built-in templates once. The item data is the index
    // of the first template with that aspect, through which ShowAspect and ReadAspect get the
    // unrounded value back.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < VIDEOTEMPLATE_BUILTIN; ++i) {
        const double aspect = g_VideoTemplates[i].dPixelAspect;
        bool seen = false;
        // Looks back over the earlier rows. With aspects 1.0, 0.9, 1.0 the third row finds the
        // first within 0.0001 and is left out.
        for (int j = 0; j < i && !seen; ++j)
            seen = fabs(g_VideoTemplates[j].dPixelAspect - aspect) < 0.0001;
        if (seen)
            continue;
        wchar_t name[128], text[160];
        // Square pixels get a name of their own, as the name of the first template that has them
        // would say nothing about the shape.
        if (aspect == 1.0)
            Model_LoadString(IDS_PP_SQUARE, name, 128);
        else
            VideoTemplate_RowName(&g_VideoTemplates[i], name, 128);
        NkPrintFN(text, 160, L"$.4f (%s)", aspect, name);
        AddItem(combo, text, i);
    }
}

void FillRates(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
        wchar_t text[64];
        // The label is itself the format string, so a translated label must keep its placeholder
        // for the rate.
        NkPrintFN(text, 64, Str(kRates[i].nLabel).c_str(), kRates[i].dRate);
        AddItem(combo, text, i);
    }
}

void ShowAspect(HWND page, double aspect)
{
    // Selects the item within 0.0001 of the value, or shows the number as free text. The item data
    // indexes g_VideoTemplates, so FillAspects must have filled the list.
    HWND combo = GetDlgItem(page, IDC_PP_PIXELASPECT);
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        if (fabs(g_VideoTemplates[ItemData(combo, i)].dPixelAspect - aspect) < 0.0001) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            return;
        }
    }
    // The selection is cleared first because clearing it also empties the edit part; done the
    // other way round, the number would be wiped.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    NkSetDlgItemText(page, IDC_PP_PIXELASPECT, L"$.4f", aspect);
}

void ShowRate(HWND page, double rate)
{
    HWND combo = GetDlgItem(page, IDC_PP_FRAMERATE);
    for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
        // Equality is wanted here, unlike the tolerance for aspects: 29.97 and 30000 / 1001 are
        // different rates. A stored 29.97 therefore appears as typed text, 29.970000, not as the
        // NTSC item.
        if (kRates[i].dRate == rate) {
            SendMessageW(combo, CB_SETCURSEL, ItemOfPosition(combo, i), 0);
            return;
        }
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    NkSetDlgItemText(page, IDC_PP_FRAMERATE, L"$.6f", rate);
}

// The values of the record in the controls (the template list as it is).
void ShowValues(HWND page, tPROJPROPSHEET* s)
{
    // While the flag is up, the page procedure drops WM_COMMAND, so filling the controls is not
    // taken for user input. The flag is cleared at the end, not restored: a caller that raised it
    // itself finds it down after this call.
    s->bInitialising = 1;
    const tPROJVIDEOBLOCK& v = s->video;
    NkSetDlgItemText(page, IDC_PP_WIDTH, L"$u", v.nWidth);
    NkSetDlgItemText(page, IDC_PP_HEIGHT, L"$u", v.nHeight);
    SendDlgItemMessageW(page, IDC_PP_FIELDORDER, CB_SETCURSEL, std::clamp(v.nFieldOrder, 0, 2), 0);
    ShowAspect(page, v.dPixelAspect);
    ShowRate(page, v.dFrameRate);
    // Quality counts from 1 in the settings and from 0 in the list: quality 3 selects item 2, and
    // OnVideoCommand adds the 1 back. The clamps only guard the selection; the stored value is not
    // altered.
    SendDlgItemMessageW(page, IDC_PP_QUALITY, CB_SETCURSEL, std::clamp(v.nQuality - 1, 0, 3), 0);
    SendDlgItemMessageW(page, IDC_PP_MOTIONBLUR, CB_SETCURSEL, std::clamp(v.nMotionBlur, 0, 5), 0);
    SendDlgItemMessageW(page, IDC_PP_DEINTERLACE, CB_SETCURSEL, std::clamp(v.nDeinterlace, 0, 2), 0);
    ShowFolder(page, IDC_PP_PREFOLDER, IDC_PP_PREFREE, s->szPrerenderFolder);
    s->bInitialising = 0;
}

// The counterpart of RecordOf. A field added to one belongs in the other, or a template just
// chosen would no longer match its own settings.
void TakeTemplate(tPROJVIDEOBLOCK& v, const tVIDEOTEMPLATE& t)
{
    v.nWidth = t.nWidth;
    v.nHeight = t.nHeight;
    v.nFieldOrder = t.nFieldOrder;
    v.dPixelAspect = t.dPixelAspect;
    v.dFrameRate = t.dFrameRate;
}

// A template chosen from the list: its values, or nothing when a user template cannot be read.
void ChooseTemplate(HWND page, tPROJPROPSHEET* s, int32_t position)
{
    // The record is read in full before the settings are touched, so a failed read leaves both
    // page and settings as they were.
    tVIDEOTEMPLATE t;
    if (position >= 0 && position < VIDEOTEMPLATE_BUILTIN)
        t = g_VideoTemplates[position];
    else if (!VideoTemplate_Read(position - VIDEOTEMPLATE_BUILTIN, &t))
        return;
    s->video.nTemplate = position;
    TakeTemplate(s->video, t);
    ShowValues(page, s);
    Changed(page, s);
}

// Width or height typed: 8 to 2048, written back as read.
void ReadSize(HWND page, tPROJPROPSHEET* s, int id, bool always)
{
    tVIDEOPAGE* st = PageState(page);
    wchar_t text[32] = L"";
    GetDlgItemTextW(page, id, text, 32);
    // Text equal to what the field held at focus or at the last read is not parsed again, so
    // leaving an untouched field neither rewrites it nor marks the page as changed.
    const wchar_t* before = id == IDC_PP_WIDTH ? st->szWidth : st->szHeight;
    if (!always && wcscmp(text, before) == 0)
        return;
    // A reference into the settings, so that one path serves both fields; the comparison further
    // down needs the old value still in place.
    int32_t& value = id == IDC_PP_WIDTH ? s->video.nWidth : s->video.nHeight;
    const int32_t read = NkTextToLongTokenEx(text, value, 8, 2048, nullptr);
    s->bInitialising = 1;
    NkSetDlgItemText(page, id, L"%d", read);
    // The text is read back from the control into the saved state, so that a following Apply sees
    // the corrected text as unchanged.
    GetDlgItemTextW(page, id, id == IDC_PP_WIDTH ? st->szWidth : st->szHeight, 32);
    s->bInitialising = 0;
    if (read != value) {
        value = read;
        Changed(page, s);
    }
}

// The aspect of the item chosen (picked), or of the typed text when no item is selected.
void ReadAspect(HWND page, tPROJPROPSHEET* s, bool picked)
{
    HWND combo = GetDlgItem(page, IDC_PP_PIXELASPECT);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    double aspect = s->video.dPixelAspect;
    // On a selection change the edit part may still show the old text, so the value comes from the
    // item. On losing the focus with an item selected the stored value stays: with 0.90915 stored
    // and an item of 0.9091 shown for it, merely leaving the field would otherwise change the
    // setting.
    if (at >= 0) {
        if (picked)
            aspect = g_VideoTemplates[ItemData(combo, at)].dPixelAspect;
    } else {
        wchar_t text[64] = L"";
        GetWindowTextW(combo, text, 64);
        aspect = NkTextToDoubleTokenEx(text, aspect, 0.5, 3.0, nullptr, NKNUMBER_CLAMP);
    }
    if (aspect != s->video.dPixelAspect) {
        s->video.dPixelAspect = aspect;
        Changed(page, s);
    }
    // Shown again even when nothing changed, which replaces unreadable or out-of-range text by the
    // value in force and turns a typed number into its matching item.
    s->bInitialising = 1;
    ShowAspect(page, s->video.dPixelAspect);
    s->bInitialising = 0;
}

// Works as ReadAspect does, with one more step for typed text that is the label of a preset.
void ReadRate(HWND page, tPROJPROPSHEET* s, bool picked)
{
    HWND combo = GetDlgItem(page, IDC_PP_FRAMERATE);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    double rate = s->video.dFrameRate;
    if (at >= 0) {
        if (picked)
            rate = kRates[ItemData(combo, at)].dRate;
    } else {
        wchar_t text[64] = L"";
        GetWindowTextW(combo, text, 64);
        // A label typed or pasted in full gives the preset's exact rate. Parsing its number
        // instead would give the rounded one, which ShowRate would not recognise as the preset.
        const LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        if (item >= 0)
            rate = kRates[ItemData(combo, item)].dRate;
        else
            rate = NkTextToDoubleTokenEx(text, rate, 0.05, 100.0, nullptr, NKNUMBER_CLAMP);
    }
    if (rate != s->video.dFrameRate) {
        s->video.dFrameRate = rate;
        Changed(page, s);
    }
    s->bInitialising = 1;
    ShowRate(page, s->video.dFrameRate);
    s->bInitialising = 0;
}

// The typed texts, taken as Apply takes them.
void ReadTexts(HWND page, tPROJPROPSHEET* s)
{
    // Called before Save and Apply, since neither makes sure that the field being edited has lost
    // the focus. Each reader leaves an unchanged value alone, so calling this again is harmless.
    ReadSize(page, s, IDC_PP_WIDTH, false);
    ReadSize(page, s, IDC_PP_HEIGHT, false);
    ReadAspect(page, s, false);
    ReadRate(page, s, false);
}

// The template list's text with leading backslashes removed.
void TypedName(HWND page, wchar_t* name, int capacity)
{
    wchar_t text[VIDEOTEMPLATE_NAMEMAX] = L"";
    GetDlgItemTextW(page, IDC_PP_TEMPLATE, text, VIDEOTEMPLATE_NAMEMAX);
    // A name made of backslashes alone comes out empty, which SaveTemplate reports as a missing
    // name.
    const wchar_t* from = text;
    while (*from == L'\\')
        ++from;
    wcsncpy(name, from, capacity - 1);
    // wcsncpy writes no terminator when the source fills the buffer, so the last character is set
    // here.
    name[capacity - 1] = 0;
}

bool IsBuiltInText(const wchar_t* name)
{
    // Compares with the formatted texts FillTemplates puts in the list, so a built-in row left
    // selected is recognised by the text in the edit part.
    for (const tVIDEOTEMPLATE& row : g_VideoTemplates) {
        wchar_t text[160];
        VideoTemplate_FormatName(&row, text, 160);
        if (wcscmp(text, name) == 0)
            return true;
    }
    return false;
}

// The resource string is the format and the name its argument. The button pressed is returned,
// which the callers compare with IDOK when they offer a Cancel.
int Ask(HWND page, UINT id, const wchar_t* name, UINT style)
{
    wchar_t text[600];
    NkPrintFN(text, 600, Str(id).c_str(), name);
    return MsgBox(page, style, text);
}

void SaveTemplate(HWND page, tPROJPROPSHEET* s)
{
    // A toolbar button does not take the focus, so a value still being typed has not been read
    // yet; without this the template would be saved with the previous one.
    ReadTexts(page, s);
    wchar_t name[VIDEOTEMPLATE_NAMEMAX];
    TypedName(page, name, VIDEOTEMPLATE_NAMEMAX);
    const std::wstring untitled = Str(IDS_PP_UNTITLEDTEMPLATE);
    if (!*name) {
        MsgBox(page, MB_OK | MB_ICONWARNING, Str(IDS_PP_TPL_NONAME).c_str());
        return;
    }
    if (untitled == name) {
        Ask(page, IDS_PP_TPL_RENAMEUNTITLED, name, MB_OK | MB_ICONWARNING);
        return;
    }
    if (IsBuiltInText(name)) {
        Ask(page, IDS_PP_TPL_BUILTIN, name, MB_OK | MB_ICONWARNING);
        return;
    }
    const tVIDEOTEMPLATE record = RecordOf(s->video);
    // The name is settled; now the contents. A record equal to an existing template is saved only
    // after a confirmation, with one message for a built-in and another for a user template.
    const int32_t match = VideoTemplate_FindRecord(&record, true);
    if (match >= 0 && match < VIDEOTEMPLATE_BUILTIN) {
        wchar_t row[128];
        VideoTemplate_RowName(&g_VideoTemplates[match], row, 128);
        if (Ask(page, IDS_PP_TPL_SAMEBUILTIN, row, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
    } else if (match >= VIDEOTEMPLATE_BUILTIN) {
        wchar_t other[VIDEOTEMPLATE_NAMEMAX] = L"";
        VideoTemplate_GetName(match - VIDEOTEMPLATE_BUILTIN, other, VIDEOTEMPLATE_NAMEMAX);
        // No question when the equal template bears the same name, as the overwrite question
        // follows for it, or when it is the "(Untitled)" entry SelectMatchingTemplate made, which
        // the refill below removes.
        if (wcscmp(other, name) != 0 && untitled != other &&
            Ask(page, IDS_PP_TPL_SAMEUSER, other, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
    }
    HWND combo = GetDlgItem(page, IDC_PP_TEMPLATE);
    const int32_t existing = VideoTemplate_FindByName(name);
    // The old entry goes before the count is taken for the new one. With three templates,
    // replacing slot 1 leaves two, and the record is written to slot 2, the new end.
    if (existing >= 0) {
        if (Ask(page, IDS_PP_TPL_OVERWRITE, name, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
        VideoTemplate_Delete(existing);
    }
    const NKRESULT written = VideoTemplate_Write(VideoTemplate_Count(), name, &record);
    if (NK_FAILED(written)) {
        MsgBox(page, MB_OK | MB_ICONWARNING, Str(IDS_PP_TPL_SAVEFAILED).c_str());
        return;
    }
    // The list again from the store: positions after a deleted template moved down.
    s->bInitialising = 1;
    FillTemplates(combo);
    // Looked up after the refill, because FillTemplates may have deleted "(Untitled)". From A,
    // (Untitled), a new B is written to slot 2 but ends in slot 1, so its position is
    // VIDEOTEMPLATE_BUILTIN + 1.
    const int32_t position = VIDEOTEMPLATE_BUILTIN + VideoTemplate_FindByName(name);
    if (written == NK_S_FALSE)
        AddItem(combo, name, position);
    SendMessageW(combo, CB_SETCURSEL, ItemOfPosition(combo, position), 0);
    s->bInitialising = 0;
    s->video.nTemplate = position;
    ShowValues(page, s);
    Changed(page, s);
}

void DeleteTemplate(HWND page, tPROJPROPSHEET* s)
{
    HWND combo = GetDlgItem(page, IDC_PP_TEMPLATE);
    wchar_t name[VIDEOTEMPLATE_NAMEMAX];
    TypedName(page, name, VIDEOTEMPLATE_NAMEMAX);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // With no row selected the position is -1, which the test below refuses together with the
    // built-in rows. The typed text must be deletable as well as the selected row.
    const int32_t position = at >= 0 ? ItemData(combo, at) : -1;
    if (IsBuiltInText(name) || Str(IDS_PP_UNTITLEDTEMPLATE) == name || position < VIDEOTEMPLATE_BUILTIN) {
        Ask(page, IDS_PP_TPL_NODELETE, name, MB_OK | MB_ICONWARNING);
        return;
    }
    VideoTemplate_Delete(position - VIDEOTEMPLATE_BUILTIN);
    s->bInitialising = 1;
    FillTemplates(combo);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    s->bInitialising = 0;
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the first template has to be applied by hand. The
    // page's settings thus change to it after a deletion.
    ChooseTemplate(page, s, 0);
}

// "Match Media Settings": the frame size, field order, aspect and rate of a media file's video.
void MatchMedia(HWND page, tPROJPROPSHEET* s)
{
    wchar_t path[MAX_PATH] = L"";
    // A missing hook, a cancelled choice and an empty path all end here without a message.
    if (!g_Hooks.pfnChooseMediaFile || !g_Hooks.pfnChooseMediaFile(page, path, MAX_PATH) || !*path)
        return;
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    tMEDIA* media = nullptr;
    if (!pool || NK_FAILED(MediaPool_FindOrOpen(pool, path, &media, 0, nullptr)) || !media)
        return;
    // The reference is held while the stream's format is read, and given back on both branches at
    // the end.
    MediaPool_AddRef(pool, media, 0);
    const tMEDIASTREAM* video = Media_FindStream(media, MEDIASTREAM_VIDEO);
    if (video && !Stream_IsOffline(video) && video->video.pFormat) {
        const BITMAPINFOHEADER& h = video->video.pFormat->bmiHeader;
        s->video.nWidth = std::clamp<int32_t>(h.biWidth, 8, 2048);
        // A top-down bitmap has a negative height: -1080 is taken as 1080. Larger frames are cut
        // to the page's limit, so 3840 by 2160 becomes 2048 by 2048.
        s->video.nHeight = std::clamp<int32_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight, 8, 2048);
        const int32_t code = video->video.desc.nCode;
        // Field order, aspect and rate are taken only where the file gives a usable value;
        // otherwise the project's present setting stays.
        if (code >= 0 && code <= 2)
            s->video.nFieldOrder = code;
        if (video->video.desc.dPixelAspect > 0.0)
            s->video.dPixelAspect = video->video.desc.dPixelAspect;
        if (video->video.desc.dFrameRate > 0.0)
            s->video.dFrameRate = video->video.desc.dFrameRate;
        ShowValues(page, s);
        Changed(page, s);
    } else {
        MsgBox(page, MB_OK | MB_ICONWARNING, Str(IDS_PP_MATCHMEDIA_NOVIDEO).c_str());
    }
    MediaPool_Release(pool, media, 0, nullptr, 0);
}

HWND CreateTemplateBar(HWND page)
{
    HWND combo = GetDlgItem(page, IDC_PP_TEMPLATE);
    RECT rc;
    GetWindowRect(combo, &rc);
    // From screen to page coordinates; the rectangle is passed as two points, which converts both
    // corners.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER |
                                   CCS_NOPARENTALIGN,
                               rc.right + 4, rc.top, 90, rc.bottom - rc.top, page,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PP_TEMPLATEBAR)), nullptr, nullptr);
    if (!bar)
        return nullptr;
    // The control needs the structure size before the first button is added. The CCS styles above
    // keep it from placing itself along the page's top edge.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_LOADIMAGES, IDB_STD_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
    const int images[] = {STD_FILESAVE, STD_DELETE, STD_FIND};
    TBBUTTON buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        buttons[i].iBitmap = images[i];
        buttons[i].idCommand = kToolbarCommands[i];
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON;
    }
    SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
    // Centred on the template list.
    const DWORD size = static_cast<DWORD>(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0));
    // Room for three buttons and a small margin: a button 23 wide and 22 high gives 73 by 22.
    // Beside a list from 10 to 31 the bar starts at (10 + 31 - 22) / 2 = 9.
    const int h = HIWORD(size), w = LOWORD(size) * 3 + 4;
    SetWindowPos(bar, nullptr, rc.right + 4, (rc.top + rc.bottom - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    return bar;
}

void FillVideoPage(HWND page, tPROJPROPSHEET* s)
{
    s->bInitialising = 1;
    // Attached before the controls are filled, because ReadSize and the focus handling use it
    // without a null test.
    SetPropW(page, L"Tovin.VideoPage", new tVIDEOPAGE());
    CreateTemplateBar(page);
    HWND combo = GetDlgItem(page, IDC_PP_TEMPLATE);
    // One less than the buffer size, which leaves room for the terminator in the name buffers of
    // this file.
    SendMessageW(combo, CB_LIMITTEXT, VIDEOTEMPLATE_NAMEMAX - 1, 0);
    FillTemplates(combo);
    SelectMatchingTemplate(combo, s);
    FillList(GetDlgItem(page, IDC_PP_FIELDORDER), IDS_PP_FIELD_FIRST, 3, s->video.nFieldOrder);
    FillAspects(GetDlgItem(page, IDC_PP_PIXELASPECT));
    FillRates(GetDlgItem(page, IDC_PP_FRAMERATE));
    FillList(GetDlgItem(page, IDC_PP_QUALITY), IDS_PP_RQUALITY_FIRST, 4, s->video.nQuality - 1);
    FillList(GetDlgItem(page, IDC_PP_MOTIONBLUR), IDS_PP_BLUR_FIRST, 6, s->video.nMotionBlur);
    FillList(GetDlgItem(page, IDC_PP_DEINTERLACE), IDS_PP_DEINT_FIRST, 3, s->video.nDeinterlace);
    ShowValues(page, s);
    tVIDEOPAGE* st = PageState(page);
    // Taken after ShowValues has written the fields, so an Apply without a visit to them finds
    // nothing to read.
    GetDlgItemTextW(page, IDC_PP_WIDTH, st->szWidth, 32);
    GetDlgItemTextW(page, IDC_PP_HEIGHT, st->szHeight, 32);
    s->bInitialising = 0;
}

void OnVideoCommand(HWND page, tPROJPROPSHEET* s, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    switch (id) {
    case IDC_PP_TEMPLATE:
        if (code == CBN_SELCHANGE) {
            const LRESULT at = SendMessageW(control, CB_GETCURSEL, 0, 0);
            // Only a choice from the list changes settings. Typing in this box merely enters a
            // name for Save.
            if (at >= 0)
                ChooseTemplate(page, s, ItemData(control, at));
        }
        return;
    case IDC_PP_WIDTH:
    case IDC_PP_HEIGHT:
        if (code == EN_SETFOCUS)
            GetDlgItemTextW(page, id, id == IDC_PP_WIDTH ? PageState(page)->szWidth : PageState(page)->szHeight, 32);
        else if (code == EN_KILLFOCUS)
            ReadSize(page, s, id, false);
        return;
    case IDC_PP_FIELDORDER:
        if (code == CBN_SELCHANGE) {
            s->video.nFieldOrder = Selection(page, id);
            Changed(page, s);
        }
        return;
    case IDC_PP_PIXELASPECT:
    case IDC_PP_FRAMERATE:
        // Typing marks the page as changed but is not parsed yet; correcting half a number such as
        // "2" on the way to "25" would disturb the entry. The text is read when the focus leaves
        // or on Apply.
        if (code == CBN_EDITCHANGE) {
            Changed(page, s);
        } else if (code == CBN_SELCHANGE || code == CBN_KILLFOCUS) {
            const bool picked = code == CBN_SELCHANGE;
            id == IDC_PP_PIXELASPECT ? ReadAspect(page, s, picked) : ReadRate(page, s, picked);
        }
        return;
    case IDC_PP_QUALITY:
        if (code == CBN_SELCHANGE) {
            s->video.nQuality = Selection(page, id) + 1;
            Changed(page, s);
        }
        return;
    case IDC_PP_MOTIONBLUR:
        if (code == CBN_SELCHANGE) {
            s->video.nMotionBlur = Selection(page, id);
            Changed(page, s);
        }
        return;
    case IDC_PP_DEINTERLACE:
        if (code == CBN_SELCHANGE) {
            s->video.nDeinterlace = Selection(page, id);
            Changed(page, s);
        }
        return;
    case IDC_PP_PREBROWSE:
        if (code == BN_CLICKED)
            BrowseFolder(page, s, s->szPrerenderFolder, IDC_PP_PREFOLDER, IDC_PP_PREFREE, IDS_PP_PREVIEWFOLDER);
        return;
    case IDC_PP_SAVETEMPLATE:
        SaveTemplate(page, s);
        return;
    case IDC_PP_DELETETEMPLATE:
        DeleteTemplate(page, s);
        return;
    case IDC_PP_MATCHMEDIA:
        MatchMedia(page, s);
        return;
    default:
        DefaultsClicked(page, s, wParam);
    }
}

bool OnVideoNotify(HWND page, tPROJPROPSHEET* s, NMHDR* n)
{
    if (n->code == TTN_GETDISPINFOW) {
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(n);
        for (int i = 0; i < 3; ++i) {
            // The tooltip control loads the string itself, from the module and resource id given
            // here.
            if (static_cast<int>(n->idFrom) == kToolbarCommands[i]) {
                tip->hinst = GetModuleHandleW(nullptr);
                tip->lpszText = MAKEINTRESOURCEW(kToolbarTips[i]);
            }
        }
        return true;
    }
    // Apply can come while a field still has the focus, so the texts are read before PageNotify
    // handles the notification.
    if (n->code == PSN_APPLY)
        ReadTexts(page, s);
    return PageNotify(page, s, n, &s->bVideoApplied);
}

} // namespace

namespace propsheet {

// Fills the video share of the sheet from the project's video context 0. It serves both to open
// the sheet and, in ApplyVideo, to learn what the project holds, so both sides of that comparison
// are read alike.
void LoadVideo(tPROJECT* p, tPROJPROPSHEET* s)
{
    s->bVideoSwitch = p->bVideoSwitch;
    s->dVideoSwitchValue = p->dFrameRate2;
    tPROJVIDEOBLOCK& v = s->video;
    const int32_t index = Project_GetVideoCtxIndex(p, 0);
    int32_t pixelType = 0;
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    VideoCtx_GetFormat(p, index, &pixelType, &timing, &size);
    v.nPixelType = pixelType;
    v.nWidth = size.cx;
    v.nHeight = size.cy;
    v.nFieldOrder = std::clamp(timing.nCode, 0, 2);
    v.dPixelAspect = timing.dPixelAspect;
    v.dFrameRate = timing.dFrameRate;
    v.dExtra = timing.dExtra;
    VideoCtx_GetRenderOptions(p, index, &v.nOption1, &v.dOption2, &v.nMotionBlur);
    v.nDeinterlace = VideoCtx_GetDeinterlaceMethod(p, index);
    // Only a placeholder: the position is found by SelectMatchingTemplate once the page exists.
    v.nTemplate = 0;
    v.nQuality = VideoCtx_GetQuality(p, index, 1);
    VideoCtx_GetColor(p, index, VIDEOCOLOR_BACKGROUND, &v.background);
}

void SetPreviewVideo(tPROJECT* p, const tPROJVIDEOBLOCK& v)
{
    const int32_t index = Project_GetVideoCtxIndex(p, 0);
    // One rebuild for every setting: the context is held until the last one is in.
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(p, index, 1);
    tVIDEOFORMATDESC timing = {};
    // The present timing is read first, so members this page does not set are handed back as they
    // were.
    VideoCtx_GetFormat(p, index, nullptr, &timing, nullptr);
    timing.nCode = v.nFieldOrder;
    timing.dPixelAspect = v.dPixelAspect;
    timing.dFrameRate = v.dFrameRate;
    timing.dExtra = v.dExtra;
    const SIZE size = {v.nWidth, v.nHeight};
    (void)VideoCtx_SetFormat(p, index, v.nPixelType, &timing, &size, v.dFrameRate);
    (void)VideoCtx_SetRenderOptions(p, index, v.nOption1, v.dOption2, v.nMotionBlur);
    (void)VideoCtx_SetDeinterlaceMethod(p, index, v.nDeinterlace);
    (void)VideoCtx_SetColor(p, index, VIDEOCOLOR_BACKGROUND, &v.background);
    (void)VideoCtx_SetQuality(p, index, v.nQuality, 1);
    // A failed acquire does not stop the settings from being made; there is just nothing to
    // release then.
    if (ctx)
        (void)VideoCtx_Release(p, ctx, 1, 1);
}

// Track boxes keep their place in the picture when its shape changes: every video track's own
// motion is rescaled to the new display aspect, its before-image kept with the settings'.
void RescaleTrackMotion(tPROJECT* p, double aspect)
{
    // Written as a negated comparison so that NaN is refused too, along with zero and negative
    // aspects.
    if (!(aspect > 0.0) || !p->pTracks)
        return;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
        // Tracks without motion, or already at this aspect, are passed over, which spares them an
        // undo record and a new change count.
        if (!t || t->nType != TRACKTYPE_VIDEO || !(t->block.video.motion.dwFlags & TRKMOTION_PRESENT) ||
            t->block.video.motion.dOutputAspect == aspect)
            continue;
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_VIDEOBLOCK, 0);
        // The before-image has to be saved before this point. The lock covers one track at a time
        // and ends with the loop pass.
        CProjectLock lock(p, 1);
        TrackMotion_RescaleToOutput(&t->block.video.motion, aspect);
        t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    }
}

void ApplyVideo(tPROJECT* p, tPROJPROPSHEET* s)
{
    // What the project holds now, read as the page reads it: only a difference is applied.
    tPROJPROPSHEET now = {};
    LoadVideo(p, &now);
    tPROJVIDEOBLOCK mine = s->video, theirs = now.video;
    // The template position is a matter of the list, not a project setting, so it must not count
    // as a difference.
    mine.nTemplate = theirs.nTemplate = 0;
    // The blocks are compared byte by byte. A field added to the block needs both reading in
    // LoadVideo and writing in SetPreviewVideo, or an edit to it would look like a difference
    // again at each Apply.
    const bool videoChanged = memcmp(&mine, &theirs, sizeof mine) != 0 || now.bVideoSwitch != s->bVideoSwitch ||
                              now.dVideoSwitchValue != s->dVideoSwitchValue;
    const bool folderChanged = wcscmp(s->szPrerenderFolder, p->szPrerenderFolder) != 0;
    if (!videoChanged && !folderChanged)
        return;
    // The ruler's frame rate follows the video's when the user changed the video settings.
    const bool rateChanged = videoChanged && Project_GetTimeFormat(p)->dFrameRate != s->video.dFrameRate;
    // Comes after the early return, so an Apply without changes leaves no undo entry, and before
    // the first change, so the saved state is the old one.
    SaveSettingsOnce(s, UNDOSAVE_VIDEOSETTINGS);
    if (videoChanged) {
        if (g_Hooks.pfnPauseRenderers)
            g_Hooks.pfnPauseRenderers();
        Project_BumpChangeCount(p, 1);
        SetPreviewVideo(p, s->video);
        // The aspect is asked of the context after the new format is in, so it is the new display
        // aspect the tracks are scaled to.
        RescaleTrackMotion(p, VideoCtx_GetDisplayAspect(p, Project_GetVideoCtxIndex(p, 0)));
        CProjectLock lock(p, 1);
        p->bVideoSwitch = s->bVideoSwitch;
        p->dFrameRate2 = s->dVideoSwitchValue;
    }
    // A change to any video setting brings the ruler into line if the two rates differ: with the
    // ruler at 25 and video at 30, changing only the quality sets the ruler to 30. A change of
    // folder alone leaves it.
    if (rateChanged) {
        (void)Project_SetFrameRate(p, s->video.dFrameRate);
        // The sheet's own ruler values follow, so they do not keep the rate just replaced.
        s->ruler.dFrameRate = s->video.dFrameRate;
        if (p == g_CurrentProject && g_Hooks.pfnSetAppTimeFormat)
            g_Hooks.pfnSetAppTimeFormat(Project_GetTimeFormat(p));
        App_OrChanges(&g_PendingChanges, 0x80);
    }
    if (folderChanged) {
        CProjectLock lock(p, 1);
        wcsncpy(p->szPrerenderFolder, s->szPrerenderFolder, PROJECT_PATH_MAX - 1);
    }
    // The renderers resume only now, after rate and folder are in as well; pause and resume hang
    // on the same condition and must stay paired.
    if (videoChanged) {
        if (g_Hooks.pfnResumeRenderers)
            g_Hooks.pfnResumeRenderers();
        App_OrChanges(&g_PendingChanges, 0x8000);
        if (g_Hooks.pfnPreviewChanged)
            g_Hooks.pfnPreviewChanged(p);
    }
    s->bDirty = 0;
    s->bSomethingApplied = 1;
}

} // namespace propsheet

INT_PTR CALLBACK ProjectProps_VideoPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        FillVideoPage(page, InitPage(page, lParam));
        return TRUE;
    }
    tPROJPROPSHEET* s = SheetOf(page);
    switch (msg) {
    case WM_COMMAND:
        // Notifications also arrive while the page is being filled, by its own writes to the
        // controls; they are dropped here.
        if (s && !s->bInitialising)
            OnVideoCommand(page, s, wParam, lParam);
        return FALSE;
    case WM_NOTIFY:
        return s && OnVideoNotify(page, s, reinterpret_cast<NMHDR*>(lParam)) ? TRUE : FALSE;
    case WM_DESTROY:
        // PageState may be null if the page was never filled, which delete accepts. The property
        // is removed so that no later lookup finds the freed state.
        delete PageState(page);
        RemovePropW(page, L"Tovin.VideoPage");
        return FALSE;
    }
    return FALSE;
}
