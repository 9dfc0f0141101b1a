// The Save dialog of Render As and Save As with its template pane: the file types of the file-I/O
// manager (and, for Save As, the project and EDL pseudo-types), the templates the project can use,
// their descriptions and the render options.
#include "render/render.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "project.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/render_res.h"
#include "script/script_host.h"
#include "script/script_xml.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Row values below zero in the type table. Real type indices start at 0, so a check for type >= 0
// separates media types, which have templates and a writer class, from these two.
enum : int32_t {
    PSEUDO_PROJECT = -1,
    PSEUDO_EDL = -2,
};

// The choices the dialogs remember, kept in the preference record (so they outlast the run): the
// folder, extension, type and template shared by Render As and Save As, and the option boxes.
struct tREMEMBERED {
    // Kept without a file name. After a dialog has run it ends in a backslash, because the copy
    // taken from the chosen path includes the separator.
    wchar_t folder[MAX_PATH] = L"";
    wchar_t extension[32] = L"wav";
    // A type index of the file-I/O manager, not a filter row. The dialogs look it up in their
    // table, since the row of a type depends on which types are listed. A value that is not in the
    // table leads to a default type.
    int32_t type = -1;
    // Kept by name, not by index, and compared exactly by Template_ChooseOffered. A template that
    // has moved within its type's list is therefore still found.
    wchar_t templateName[260] = L"";
    int32_t markers = 1;
    int32_t loopOnly = 1;
    int32_t stretch = 0;
};

// N comes from the destination array, so the bound cannot drift from the declaration. wcsncpy adds
// no null when the source fills the count, which is why the last element is set by hand: with N =
// 32 at most 31 characters are kept. A null source gives an empty string.
template <size_t N> void CopyBounded(wchar_t (&to)[N], const wchar_t* from)
{
    wcsncpy(to, from ? from : L"", N - 1);
    to[N - 1] = 0;
}

// The folder, extension and boxes are shared; Render to New Track keeps its own type and template.
void LoadRemembered(tREMEMBERED* r, bool newTrack)
{
    CopyBounded(r->folder, g_Prefs.lastRenderFolder);
    // An empty stored extension counts as never set and becomes wav.
    CopyBounded(r->extension, g_Prefs.lastRenderExtension[0] ? g_Prefs.lastRenderExtension : L"wav");
    r->type = newTrack ? g_Prefs.renderTrackTypeIndex : g_Prefs.renderTypeIndex;
    CopyBounded(r->templateName, newTrack ? g_Prefs.renderTrackTemplate : g_Prefs.renderTemplate);
    // The comparison with zero turns the stored numbers into plain 0 or 1.
    r->markers = g_Prefs.saveMarkers != 0;
    r->loopOnly = g_Prefs.renderLoopOnly != 0;
    r->stretch = g_Prefs.renderStretchVideo != 0;
}

// The mirror of LoadRemembered. The newTrack value must be the one the record was loaded with, or
// one mode's type and template would overwrite the other's.
void StoreRemembered(const tREMEMBERED* r, bool newTrack)
{
    CopyBounded(g_Prefs.lastRenderFolder, r->folder);
    CopyBounded(g_Prefs.lastRenderExtension, r->extension);
    if (newTrack) {
        g_Prefs.renderTrackTypeIndex = r->type;
        CopyBounded(g_Prefs.renderTrackTemplate, r->templateName);
    } else {
        g_Prefs.renderTypeIndex = r->type;
        CopyBounded(g_Prefs.renderTemplate, r->templateName);
    }
    g_Prefs.saveMarkers = r->markers ? 1 : 0;
    g_Prefs.renderLoopOnly = r->loopOnly ? 1 : 0;
    g_Prefs.renderStretchVideo = r->stretch ? 1 : 0;
}

// The state of one open dialog, shared by its runner and its message procedure. The choices gather
// in work, and the caller's target is written only after the dialog has been accepted. The preview
// dialog embeds the same record so that it can use the same template functions.
struct tSAVEDLG {
    tRENDERTARGET* caller;
    // The working copy of the caller's target. The option boxes and the type and template choices
    // change this one, so a cancelled dialog has nothing to undo in the target.
    tRENDERTARGET work;
    bool saveAs;
    // Points at a local variable of the function that runs the dialog, which outlives the dialog
    // because the dialog is modal.
    tREMEMBERED* remembered;
    INkFileIORender* types;
    std::vector<int32_t> table;         // filter row (from 0) -> type index or pseudo-type
    // Runs parallel to table: the same row gives the type in one and its extension in the other.
    std::vector<std::wstring> extensions;
    int32_t row;                        // the selected filter row
    // An owned reference. It is released when the type changes or the dialog's runner ends, unless
    // it has been handed to the target's pClass first.
    INkWriteFileClass* cls;             // the selected row's class, or null
    // The index within the type's own template list, not the combo row. It is -1 for a pseudo-type
    // or when no template is offered.
    int32_t templateIndex;
    // True only for a media type none of whose templates suits the target. A pseudo-type has no
    // template either but leaves this false, so the questions about missing templates are not
    // asked for it.
    bool noTemplate;
    // The template name to look for whenever the list is filled without a wanted index. Empty
    // means that the default rule decides.
    wchar_t preferred[260];
    HWND pane;                          // the template pane, or the preview dialog itself
    bool preview;                       // the preview and prerender dialog
};

// Nulls the caller's pointer as well, so a second call on the same variable does nothing. The type
// change and the cleanup at the end of the runners rely on that.
void Release(INkWriteFileClass*& c)
{
    if (c) {
        c->Release();
        c = nullptr;
    }
}

// Reads a template attribute that is a 32-bit number. A failed read gives 0, so callers cannot
// tell an attribute that is missing from one that is zero, and both count as not having the
// property.
int32_t Attr(INkFileIORender* t, int32_t type, int32_t index, int32_t id)
{
    int32_t v = 0;
    return SUCCEEDED(t->GetTemplateAttribute(type, index, id, &v, sizeof(v))) ? v : 0;
}

bool LoopRegionExists()
{
    return g_MainTrackView && g_MainTrackView->loopLength != 0;
}

// The type of the selected row. A row outside the table yields the negative project pseudo-type,
// so the callers that test for type >= 0 need no range check of their own.
int32_t RowType(const tSAVEDLG* d)
{
    return d->row >= 0 && d->row < static_cast<int32_t>(d->table.size()) ? d->table[d->row] : PSEUDO_PROJECT;
}

} // namespace

// Decides whether a template may appear in the lists. The command that fills the combo, the
// default choice and the check of a wanted index all go through this test, so a template that is
// picked is one that is also listed.
bool Template_IsOffered(INkFileIORender* types, int32_t type, int32_t index, const tRENDERTARGET* target)
{
    // With no video outputs there are no pictures to write, so a template that has video is left
    // out.
    if (!target->nVideoOutputs && Attr(types, type, index, NKFIO_TATTR_VIDEO))
        return false;
    const int32_t layout = Attr(types, type, index, NKFIO_TATTR_CHANNELLAYOUT);
    // Only audio templates are held to a layout here. Because a failed attribute read counts as 0,
    // an audio template whose layout cannot be read is left out too when nMixerType is not 2.
    if (target->nMixerType != 2 && Attr(types, type, index, NKFIO_TATTR_AUDIO) && layout != 1 && layout != 3)
        return false;
    uint32_t size = 0;
    // A template whose size cannot be read, or that reaches the limit itself, is left out: the
    // size must be strictly below the limit.
    if (FAILED(types->GetTemplateSize(type, index, &size)) || size >= NKFIO_TEMPLATE_SIZE_LIMIT)
        return false;
    wchar_t name[260];
    // The name has to be readable as well. FillTemplates later fetches it into a buffer of the
    // same size without looking at the result, and depends on this test having passed.
    return SUCCEEDED(types->GetTemplateName(type, index, name, 260));
}

// Fills the filter string, the row-to-type table and the matching extensions from a single built
// list, so that row n means the same type in all three. Returns the number of rows. When the
// manager or its list is not available it returns 0 with the outputs empty and both defaults at
// -1.
int32_t SaveDlg_BuildTypeFilter(std::wstring* filter, std::vector<int32_t>* table, std::vector<std::wstring>* extensions,
                                uint32_t offered, int restrict, int pseudoTypes, int newMedia, int32_t* defaultAudio,
                                int32_t* defaultVideo)
{
    filter->clear();
    table->clear();
    extensions->clear();
    *defaultAudio = *defaultVideo = -1;
    INkFileIOManager* manager = Media_GetFileIOManager();
    INkFileTypeList* list = nullptr;
    if (!manager || FAILED(manager->QueryInterface(IID_INkFileTypeList, reinterpret_cast<void**>(&list))) || !list)
        return 0;
    HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    // Every type of ours makes media a project can use: new-media renders leave none out.
    (void)newMedia;
    if (restrict)
        list->Restrict(offered & (RENDERKIND_AUDIO | RENDERKIND_VIDEO));
    // Save As writes the project or its EDL text, no media.
    if (pseudoTypes) {
        list->Restrict(0x80000000u);
        list->AddPseudoType(NKFIO_PSEUDO_PROJECT, L"Tovin Project File", L"*.tov");
        list->AddPseudoType(NKFIO_PSEUDO_EDL, L"EDL Text File", L"*.txt");
    }
    // The restriction and the pseudo-types have to be set before this call, and the text, count
    // and items are read after it.
    list->Build();
    HGLOBAL text = nullptr;
    if (SUCCEEDED(list->GetFilterText(&text)) && text) {
        const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(text));
        size_t n = 0;
        // The text is a series of null-terminated strings closed by an extra null, so its length
        // cannot be taken with wcslen. The loop stops at the first of two nulls in a row. For "A",
        // null, "*.a", null, null it stops with n = 5.
        while (p[n] || p[n + 1])
            ++n;
        // Both closing nulls are copied too, 7 characters in that example, because the common
        // dialog looks for the double null to find the end of its filter.
        filter->assign(p, n + 2);
        GlobalUnlock(text);
        // GetFilterText hands over the memory block, so it is freed here once its text has been
        // copied.
        GlobalFree(text);
    }
    int32_t count = 0;
    list->GetCount(&count);
    // The rows are read in list order, the order of the filter text. The dialog's one-based filter
    // index minus one can therefore be used directly on the table.
    for (int32_t row = 0; row < count; ++row) {
        int32_t type = 0;
        wchar_t extension[20] = L"";
        list->GetItem(row, &type, extension, 20);
        table->push_back(type);
        extensions->push_back(extension);
    }
    // The callers use both defaults as rows of the table, not as type indices. They stay negative
    // when no row was found, and the callers test for that.
    list->IndexOfClass(CLSID_NkWaveWriter, defaultAudio);
    list->IndexOfClass(CLSID_NkAviWriter, defaultVideo);
    list->Release();
    SetCursor(cursor);
    return count;
}

// Scores each video template against the project's picture format and returns the index with the
// highest score. A template earns 1 point for qualifying, then up to 2 each for width, height,
// frame rate, pixel aspect and nCode, so 11 is a full match. If no template qualifies the result
// is 0, which the caller must still test.
int32_t Template_PickBestVideoMatch(INkFileIORender* types, int32_t type, int32_t count, const tRENDERTARGET* target)
{
    const int32_t W = target->renderBitmap.bmiHeader.biWidth;
    // A bitmap header gives a negative height for rows stored from the top down, so the size is
    // made positive before it is compared.
    const int32_t H = target->renderBitmap.bmiHeader.biHeight < 0 ? -target->renderBitmap.bmiHeader.biHeight
                                                                  : target->renderBitmap.bmiHeader.biHeight;
    // An unset pixel aspect counts as square pixels. Otherwise the project's width would be
    // multiplied by zero and no template could match it.
    const double aspect = target->videoFormat.dPixelAspect > 0 ? target->videoFormat.dPixelAspect : 1.0;
    // Template 0 takes the project's own formats, so it scores too: it wins every tie, where one
    // made for an installed compressor would otherwise come first.
    int32_t best = 0, bestScore = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!Attr(types, type, i, NKFIO_TATTR_VIDEO))
            continue;
        // A project with a master audio output needs a template that carries sound, so a
        // picture-only template is passed over here.
        if (target->bMasterAudio && !Attr(types, type, i, NKFIO_TATTR_AUDIO))
            continue;
        tVIDEOFORMATDESC f = {};
        if (FAILED(types->GetTemplateAttribute(type, i, NKFIO_TATTR_VIDEOFORMAT, &f, sizeof(f))))
            continue;
        const int32_t w = Attr(types, type, i, NKFIO_TATTR_WIDTH), h = Attr(types, type, i, NKFIO_TATTR_HEIGHT);
        int32_t score = 1;
        // Widths are compared as displayed, that is, in pixels times pixel aspect, so two formats
        // with different pixel shapes can still match. The half-pixel tolerance absorbs the
        // rounding of the aspect ratio.
        const double tw = w * f.dPixelAspect, pw = W * aspect;
        // Full width earns 2 and half width earns 1, and the height below is scored the same way.
        // For a 1920x1080 project, a 960x540 template that matches in everything else scores 1 + 1
        // + 1 + 2 + 2 + 2 = 9, against 11 for the full size.
        if (fabs(tw - pw) < 0.5)
            score += 2;
        else if (fabs(tw - pw / 2) < 0.5)
            score += 1;
        if (h == H)
            score += 2;
        else if (h == H / 2)
            score += 1;
        if (fabs(f.dFrameRate - target->videoFormat.dFrameRate) < 1e-6)
            score += 2;
        if (fabs(f.dPixelAspect - aspect) < 1e-6)
            score += 2;
        if (f.nCode == target->videoFormat.nCode)
            score += 2;
        // The comparison is strict, so among equal scores the lowest index stays.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Picks a template when no remembered name applies. The AVI writer with video is scored by format;
// any other type takes the first template with the streams the target needs. The 0 returned when
// nothing fits is only a fallback and may not be an offered template, so Template_ChooseOffered
// checks it again.
int32_t Template_PickDefault(INkFileIORender* types, int32_t type, int32_t count, const tRENDERTARGET* target,
                             INkWriteFileClass* cls)
{
    CLSID id = {};
    uint32_t flags = 0;
    // Without a class the flags stay 0, and the test for missing video below is then skipped.
    if (cls) {
        cls->GetClassId(&id);
        cls->GetStreamFlags(&flags);
    }
    if (target->nVideoOutputs && IsEqualCLSID(id, CLSID_NkAviWriter))
        return Template_PickBestVideoMatch(types, type, count, target);
    for (int32_t i = 0; i < count; ++i) {
        if ((target->dwOffered & RENDERKIND_AUDIO) && !Attr(types, type, i, NKFIO_TATTR_AUDIO))
            continue;
        const int32_t layout = Attr(types, type, i, NKFIO_TATTR_CHANNELLAYOUT);
        if (target->nMixerType != 2 && Attr(types, type, i, NKFIO_TATTR_AUDIO) && layout != 1 && layout != 3)
            continue;
        // A template without video is passed over only when the type can write video and the
        // project has some. For a sound-only type the missing video is no reason to refuse.
        if ((flags & NKFIO_WRITES_VIDEO) && target->nVideoOutputs && !Attr(types, type, i, NKFIO_TATTR_VIDEO))
            continue;
        return i;
    }
    return 0;
}

// Chooses in three steps: the offered template with the preferred name, then the default rule's
// pick if that is offered, then the first offered one. Returns -1 only when the type has no
// offered template at all.
int32_t Template_ChooseOffered(INkFileIORender* types, int32_t type, const tRENDERTARGET* target,
                               INkWriteFileClass* cls, const wchar_t* preferred)
{
    int32_t count = 0;
    types->GetTemplateCount(type, &count);
    int32_t first = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (!Template_IsOffered(types, type, i, target))
            continue;
        // Remembered while the loop goes on looking for the name, so that a fallback is ready
        // without a second pass.
        if (first < 0)
            first = i;
        wchar_t name[260];
        if (preferred && *preferred && SUCCEEDED(types->GetTemplateName(type, i, name, 260)) &&
            wcscmp(name, preferred) == 0)
            return i;
    }
    if (first < 0)
        return -1;
    const int32_t pick = Template_PickDefault(types, type, count, target, cls);
    // Template_PickDefault applies fewer tests than Template_IsOffered: it does not look at the
    // template's size, for instance. Its pick can therefore be one the list leaves out, and the
    // first offered template then takes its place.
    return Template_IsOffered(types, type, pick, target) ? pick : first;
}

namespace {

// Shows the text for the state FillTemplates has just set, so it has to run after templateIndex
// and noTemplate are final. There are three cases: the template's description, a notice that the
// type has no usable template, or an empty box for a pseudo-type.
void ShowDescription(tSAVEDLG* d)
{
    HWND edit = GetDlgItem(d->pane, IDC_TP_DESCRIPTION);
    wchar_t text[1024] = L"";
    const int32_t type = RowType(d);
    if (type >= 0 && d->templateIndex >= 0 && !d->noTemplate) {
        d->types->GetTemplateDescription(type, d->templateIndex, text, 1024);
        EnableWindow(edit, TRUE);
    } else {
        if (d->noTemplate)
            WindowHook_LoadString(d->preview ? IDS_RENDER_NOPREVIEWTEMPLATES : IDS_RENDER_NOTEMPLATES, text, 1024);
        EnableWindow(edit, FALSE);
    }
    SetWindowTextW(edit, text);
}

// Fills the template combo for the selected type: wanted -1 selects the preferred name.
void FillTemplates(tSAVEDLG* d, int32_t wanted)
{
    HWND combo = GetDlgItem(d->pane, IDC_TP_TEMPLATE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const int32_t type = RowType(d);
    // Both fields are reset before any early return, so nothing of the previous type's choice is
    // left when the new type has no templates.
    d->templateIndex = -1;
    d->noTemplate = false;
    if (type < 0) {
        EnableWindow(combo, FALSE);
        ShowDescription(d);
        return;
    }
    // Comes before the templates are tested and scored, since those steps read the formats held in
    // the working target.
    RenderTarget_SetTypeFormats(&d->work, type);
    int32_t count = 0;
    d->types->GetTemplateCount(type, &count);
    // The command line renders a type in the template chosen here by the same rule.
    const int32_t pick = wanted >= 0 && Template_IsOffered(d->types, type, wanted, &d->work)
                             ? wanted
                             : Template_ChooseOffered(d->types, type, &d->work, d->cls, d->preferred);
    for (int32_t i = 0; i < count; ++i) {
        if (!Template_IsOffered(d->types, type, i, &d->work))
            continue;
        wchar_t name[260];
        d->types->GetTemplateName(type, i, name, 260);
        const LRESULT row = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The template's own index travels as item data. The combo row cannot stand for it,
        // because refused templates are skipped and the list is sorted.
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(row), i);
    }
    const int32_t items = static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (items <= 0) {
        d->noTemplate = true;
        EnableWindow(combo, FALSE);
        d->types->SelectTemplate(type, 0);
        ShowDescription(d);
        return;
    }
    // The sorted list moves rows about as they are added: the picked template's row is looked up.
    int32_t selectedRow = -1;
    for (int32_t r = 0; r < items; ++r)
        if (SendMessageW(combo, CB_GETITEMDATA, r, 0) == pick)
            selectedRow = r;
    if (selectedRow < 0)
        selectedRow = 0;
    EnableWindow(combo, TRUE);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selectedRow), 0);
    d->templateIndex = static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selectedRow), 0));
    // The selection is made in the file-I/O object as well as in the combo, so that later steps
    // which take only the type work with this template.
    if (FAILED(d->types->SelectTemplate(type, d->templateIndex))) {
        wchar_t name[260] = L"", format[128] = L"The template '%s' cannot be loaded.", text[400];
        d->types->GetTemplateName(type, d->templateIndex, name, 260);
        WindowHook_LoadString(IDS_RENDER_TEMPLATEFAILED, format, 128);
        _snwprintf(text, 400, format, name);
        // _snwprintf writes no null when the text fills the buffer, so the last element is set by
        // hand.
        text[399] = 0;
        MessageBoxW(d->pane, text, L"Render", MB_OK | MB_ICONEXCLAMATION);
        d->types->SelectTemplate(type, 0);
        d->templateIndex = 0;
    }
    ShowDescription(d);
}

bool Markers(INkWriteFileClass* c)
{
    uint32_t attributes = 0;
    return SUCCEEDED(c->GetAttributes(&attributes)) && (attributes & NKFIO_ATTR_MARKERS);
}

// Sets the option controls from the chosen kind and the writer class, so dwChosen and cls have to
// be up to date before the call. It changes only what is shown and leaves the values in work
// alone.
void UpdateBoxes(tSAVEDLG* d)
{
    const uint32_t kind = d->work.dwChosen;
    const bool media = kind == RENDERKIND_AUDIO || kind == RENDERKIND_VIDEO || kind == 3;
    struct {
        int id;
        bool enabled;
        int32_t value;
    } boxes[] = {
        {IDC_TP_COPYTRIM, kind == RENDERKIND_PROJECT, d->work.bCopyAndTrim},
        {IDC_TP_LOOPONLY, media && LoopRegionExists(), d->work.bLoopRegion},
        {IDC_TP_STRETCH, (kind & RENDERKIND_VIDEO) != 0 && media, d->work.bStretch},
        {IDC_TP_MARKERS, media && d->cls && Markers(d->cls), d->work.bMarkers},
        {IDC_TP_NETWORK, true, d->work.bNetRender},
    };
    for (const auto& b : boxes) {
        EnableWindow(GetDlgItem(d->pane, b.id), b.enabled);
        // A disabled box is shown unchecked although work keeps its value, so the tick comes back
        // when a type that supports the option is selected again. The markers box differs: for a
        // media type without marker support it still shows the stored choice, greyed.
        const bool shows = b.enabled || (b.id == IDC_TP_MARKERS && media);
        CheckDlgButton(d->pane, b.id, shows && b.value ? BST_CHECKED : BST_UNCHECKED);
    }
    // Custom templates need the class to answer exactly S_OK. Any other success code counts as no,
    // which is why SUCCEEDED is not used.
    EnableWindow(GetDlgItem(d->pane, IDC_TP_CUSTOM), media && d->cls && d->cls->AllowsCustomTemplates() == S_OK);
    EnableWindow(GetDlgItem(d->pane, IDC_TP_ABOUT), d->cls && d->cls->HasAboutBox() == S_OK);
}

// The name box takes the selected type's extension.
void PutExtension(tSAVEDLG* d)
{
    HWND dlg = GetParent(d->pane);
    if (d->row < 0 || d->row >= static_cast<int32_t>(d->extensions.size()))
        return;
    wchar_t name[MAX_PATH] = L"";
    SendMessageW(dlg, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(name));
    // The name box may still be empty at this point. The base name then comes from the target's
    // path, so that the extension has something to follow.
    if (!name[0]) {
        const wchar_t* base = wcsrchr(d->work.szPath, L'\\');
        wcsncpy(name, base ? base + 1 : d->work.szPath, MAX_PATH - 1);
        name[MAX_PATH - 1] = 0;
    }
    // The old extension is cut before the new one goes on, so a change of type turns mix.wav into
    // mix.avi and not into mix.wav.avi.
    if (wchar_t* dot = wcsrchr(name, L'.'))
        *dot = 0;
    if (!name[0])
        return;
    const size_t room = MAX_PATH - wcslen(name) - 2;
    wcscat(name, L".");
    wcsncat(name, d->extensions[d->row].c_str(), room);
    // Depending on its style, the common dialog holds the file name in a combo box (cmb13) or in
    // an edit control (edt1). The text is sent to both ids, so the one that exists receives it.
    SendMessageW(dlg, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(name));
    SendMessageW(dlg, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name));
}

// Brings everything that depends on the type in line with a new row: the class, the kind, the
// name's extension, the boxes and the templates. The order matters, since UpdateBoxes reads the
// kind and class set here and FillTemplates hands the class to the default rule.
void OnTypeChange(tSAVEDLG* d, int32_t row)
{
    d->row = row;
    Release(d->cls);
    const int32_t type = RowType(d);
    if (type == PSEUDO_PROJECT) {
        d->work.dwChosen = RENDERKIND_PROJECT;
    } else if (type == PSEUDO_EDL) {
        d->work.dwChosen = RENDERKIND_EDL;
    } else if (SUCCEEDED(d->types->GetClass(type, &d->cls)) && d->cls) {
        uint32_t flags = 0;
        d->cls->GetStreamFlags(&flags);
        // The kind is what the type can write, cut down to what the project offers, with audio
        // always allowed. A type that writes audio and video, used with a project that offers only
        // audio, gives audio alone.
        d->work.dwChosen = flags & (d->work.dwOffered | RENDERKIND_AUDIO);
        // A type that shares nothing with the offer keeps its full set of streams, so the kind
        // does not become zero and switch off the media options.
        if (!d->work.dwChosen)
            d->work.dwChosen = flags;
    }
    PutExtension(d);
    UpdateBoxes(d);
    FillTemplates(d, -1);
}

// The row whose type writes files of the extension (the selected row first), or -1.
int32_t RowOfExtension(const tSAVEDLG* d, const wchar_t* extension)
{
    if (!extension || !extension[0])
        return -1;
    // Several types can write the same extension. Testing the selected row first keeps the user's
    // type when the name already fits it, where a plain search could switch to an earlier row.
    if (d->row >= 0 && d->row < static_cast<int32_t>(d->extensions.size()) &&
        _wcsicmp(d->extensions[static_cast<size_t>(d->row)].c_str(), extension) == 0)
        return d->row;
    for (size_t i = 0; i < d->extensions.size(); ++i)
        if (_wcsicmp(d->extensions[i].c_str(), extension) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// At OK the file's name and its type agree, so that what is written is what the name says: an
// extension that names a listed type switches to that type; any other (or none) gets the selected
// type's extension after it, and the OK is pressed again on that name so the dialog asks about
// replacing the file the name now gives. False when this OK is to be refused.
bool MatchNameAndType(tSAVEDLG* d, const OPENFILENAMEW* ofn)
{
    HWND dlg = GetParent(d->pane);
    if (d->row < 0 || d->row >= static_cast<int32_t>(d->extensions.size()) || !ofn->lpstrFile)
        return true;
    const wchar_t* path = ofn->lpstrFile;
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    const wchar_t* dot = wcsrchr(name, L'.');
    const int32_t row = RowOfExtension(d, dot ? dot + 1 : nullptr);
    if (row >= 0) {
        if (row != d->row) {
            // CB_SETCURSEL sends no selection notice, so the dialog does not report this change
            // and OnTypeChange is called by hand. After it d->row, not the dialog's filter index,
            // says which type was chosen.
            SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
            OnTypeChange(d, row);
        }
        return true;
    }
    std::wstring named(path);
    // Trailing dots are removed first, so that "mix." becomes "mix.wav" and not "mix..wav".
    while (!named.empty() && named.back() == L'.')
        named.pop_back();
    named += L'.';
    named += d->extensions[static_cast<size_t>(d->row)];
    // The buffer for the file name holds MAX_PATH characters including the null. A longer
    // completed name would not fit, so this OK goes on with the name as typed.
    if (named.size() >= MAX_PATH)
        return true;
    SendMessageW(dlg, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(named.c_str()));
    SendMessageW(dlg, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(named.c_str()));
    // Posted, not sent: the current OK has to end as refused before the next one starts. On that
    // second pass the extension belongs to the selected row, so the function returns true and the
    // dialog goes on.
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    return false;
}

// A private message the pane posts to itself, so that the focus moves only after the dialog has
// finished its own start-up work.
constexpr UINT kFocusName = WM_APP + 1;

// The hook procedure of the template pane, which is a child of the common dialog: the dialog's own
// controls are reached through GetParent, the pane's directly. It changes the tSAVEDLG record as
// the user works and leaves it ready for RunFileDialog to read once the dialog has closed.
UINT_PTR CALLBACK PaneHook(HWND pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tSAVEDLG* d = reinterpret_cast<tSAVEDLG*>(GetWindowLongPtrW(pane, DWLP_USER));
    switch (msg) {
    case kFocusName: {
        HWND dlg = GetParent(pane);
        HWND name = GetDlgItem(dlg, cmb13);
        SetFocus(name ? name : GetDlgItem(dlg, edt1));
        return TRUE;
    }
    case WM_INITDIALOG: {
        const OPENFILENAMEW* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        // The dialog passes its OPENFILENAME here, and lCustData in it carries the state. It is
        // stored with the window because the later messages do not bring it along.
        d = reinterpret_cast<tSAVEDLG*>(ofn->lCustData);
        SetWindowLongPtrW(pane, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
        d->pane = pane;
        // These values are read again each time the dialog opens. When RunFileDialog shows it once
        // more after a question, the boxes come back as they were at the last accepted OK, since
        // that OK wrote them to remembered.
        d->work.bMarkers = d->remembered->markers;
        // A remembered wish for the loop region counts only while a region exists; otherwise the
        // whole project is rendered.
        d->work.bLoopRegion = d->remembered->loopOnly && LoopRegionExists();
        d->work.bNetRender = 0;
        // The filter index starts at 1 and the table at 0. This first call also loads the class
        // and fills the templates for the type shown at the start.
        OnTypeChange(d, static_cast<int32_t>(ofn->nFilterIndex) - 1);
        return TRUE;
    }
    case WM_NOTIFY: {
        // Notices that arrive before WM_INITDIALOG has stored the state find a null pointer and
        // are left alone.
        if (!d)
            break;
        const OFNOTIFYW* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
        if (n->hdr.code == CDN_TYPECHANGE) {
            OnTypeChange(d, static_cast<int32_t>(n->lpOFN->nFilterIndex) - 1);
        } else if (n->hdr.code == CDN_INITDONE) {
            // Repeated here because the dialog's controls are complete only at this notice, while
            // the first call was made during the creation of the pane.
            PutExtension(d);
            // The pane's first control (the Template box) took the focus as its dialog was made:
            // a path typed at once goes to the file name.
            PostMessageW(pane, kFocusName, 0, 0);
        } else if (n->hdr.code == CDN_FILEOK) {
            if (!MatchNameAndType(d, n->lpOFN)) {
                // To refuse an OK the hook must both set the message result and return nonzero.
                // With either one missing the common dialog would close.
                SetWindowLongPtrW(pane, DWLP_MSGRESULT, 1);
                return 1;
            }
            // A type that needs installing or a template that cannot be written refuses the OK.
            const int32_t type = RowType(d);
            uint32_t attributes = 0;
            INkFileIOManager* manager = Media_GetFileIOManager();
            if (type >= 0 && d->cls && manager) {
                // Asked before the template is validated, since a type that still has to be
                // installed cannot be tested. The OK is refused even after the wizard has run, so
                // the user confirms again.
                if (d->cls->GetAttributes(&attributes) == NKFIO_E_NEEDSINSTALL) {
                    NkShowFioInstallWizard(pane, manager, type, 0);
                    SetWindowLongPtrW(pane, DWLP_MSGRESULT, 1);
                    return 1;
                }
                if (FAILED(NkFioValidateTemplate(pane, manager, type, 1))) {
                    SetWindowLongPtrW(pane, DWLP_MSGRESULT, 1);
                    return 1;
                }
            }
            d->remembered->markers = d->work.bMarkers;
            d->remembered->loopOnly = d->work.bLoopRegion;
            d->remembered->stretch = d->work.bStretch;
            SetWindowLongPtrW(pane, DWLP_MSGRESULT, 0);
        }
        return 0;
    }
    case WM_COMMAND: {
        if (!d)
            break;
        const int id = LOWORD(wParam);
        if (id == IDC_TP_TEMPLATE && HIWORD(wParam) == CBN_SELCHANGE) {
            HWND combo = GetDlgItem(pane, IDC_TP_TEMPLATE);
            const LRESULT row = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            // The new index is passed as wanted, which rebuilds the list, selects the template in
            // the file-I/O object and updates the description in one path. With no selection
            // CB_GETCURSEL gives -1 and nothing changes.
            if (row >= 0)
                FillTemplates(d, static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)));
            return TRUE;
        }
        const bool on = IsDlgButtonChecked(pane, id) == BST_CHECKED;
        switch (id) {
        case IDC_TP_COPYTRIM: d->work.bCopyAndTrim = on; return TRUE;
        case IDC_TP_LOOPONLY: d->work.bLoopRegion = on; return TRUE;
        case IDC_TP_STRETCH: d->work.bStretch = on; return TRUE;
        case IDC_TP_MARKERS: d->work.bMarkers = on; return TRUE;
        case IDC_TP_NETWORK: d->work.bNetRender = on; return TRUE;
        case IDC_TP_ABOUT:
            if (d->cls)
                d->cls->ShowAbout(GetParent(pane));
            return TRUE;
        case IDC_TP_CUSTOM: {
            const int32_t type = RowType(d);
            int32_t index = d->templateIndex;
            if (type < 0 || !d->cls || d->cls->AllowsCustomTemplates() != S_OK)
                return TRUE;
            const NKRESULT hr = CustomTemplateDlg_Run(GetParent(pane), d->types, type, &index, 192000, 24);
            // The list is filled again even after a cancel if the index moved, because the
            // templates may have been edited before the dialog was left.
            if (hr == NK_S_OK || index != d->templateIndex) {
                FillTemplates(d, index);
                // A template the project cannot use is left out of the list.
                if (hr == NK_S_OK && d->templateIndex != index) {
                    wchar_t text[300] = L"";
                    WindowHook_LoadString(IDS_RENDER_CUSTOMFILTERED, text, 300);
                    MessageBoxW(GetParent(pane), text, L"Custom Template", MB_OK | MB_ICONEXCLAMATION);
                }
            }
            return TRUE;
        }
        }
        break;
    }
    }
    return 0;
}

// Tells whether the path belongs to a medium in the current project's pool. The lookup must both
// succeed and return an entry. RunFileDialog uses this to keep a render from being written over a
// file the project itself plays.
bool IsProjectMedia(const wchar_t* path)
{
    tPROJECT* p = g_CurrentProject;
    tMEDIA* media = nullptr;
    return p && NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, path, &media)) && media;
}

} // namespace

namespace {

enum : int { SAVEDLG_RENDER = 0, SAVEDLG_SAVEAS = 1, SAVEDLG_NEWTRACK = 2 };

// The common body of the file dialogs. It builds the filter, picks the first type, shows the
// dialog until a name is accepted or the user gives up, and then moves the result into the target.
// On cancel, or when an error is returned, the target keeps its contents.
NKRESULT RunFileDialog(HWND owner, tRENDERTARGET* target, int mode, int restrict, const wchar_t* ownTitle = nullptr)
{
    if (!target)
        return NK_E_POINTER;
    const bool saveAs = mode == SAVEDLG_SAVEAS;
    const bool newTrack = mode == SAVEDLG_NEWTRACK;
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return NK_E_NOTINSTALLED;
    tSAVEDLG d = {};
    d.caller = target;
    d.work = *target;
    // The working copy does not carry the target's class along. The class of the selected row is
    // held in d.cls and joins the target only at the end.
    d.work.pClass = nullptr;
    d.saveAs = saveAs != 0;
    tREMEMBERED remembered;
    LoadRemembered(&remembered, newTrack);
    d.remembered = &remembered;
    d.types = types;
    // The filter: every type that renders; Save As lists the project and EDL text only.
    std::wstring filter;
    int32_t defaultAudio = -1, defaultVideo = -1;
    SaveDlg_BuildTypeFilter(&filter, &d.table, &d.extensions, target->dwOffered, restrict, saveAs, newTrack,
                            &defaultAudio, &defaultVideo);
    if (d.table.empty()) {
        types->Release();
        return NK_E_NOTINSTALLED;
    }
    // The first type shown.
    int32_t row = 0;
    // Save As starts on the first row. The remembered type is a media type, which its list does
    // not contain.
    if (!saveAs) {
        row = -1;
        for (size_t i = 0; i < d.table.size(); ++i)
            if (d.table[i] == d.remembered->type)
                row = static_cast<int32_t>(i);
        if (row >= 0) {
            // The remembered template is used only together with its own type. When that type is
            // not listed the name stays empty, and the default rule picks the template.
            wcscpy(d.preferred, d.remembered->templateName);
        } else if (newTrack) {
            // A new track of the project's kind: AVI with video, else Wave.
            const wchar_t* wanted = target->nVideoOutputs ? L"avi" : L"wav";
            for (size_t i = 0; i < d.extensions.size() && row < 0; ++i)
                if (_wcsicmp(d.extensions[i].c_str(), wanted) == 0)
                    row = static_cast<int32_t>(i);
            // Used when no listed type has the wanted extension: the AVI writer's row if there are
            // video outputs, then the wave writer's, then the first row.
            if (row < 0)
                row = target->nVideoOutputs && defaultVideo >= 0 ? defaultVideo : (defaultAudio >= 0 ? defaultAudio : 0);
        } else {
            row = target->nVideoOutputs && defaultVideo >= 0 ? defaultVideo : (defaultAudio >= 0 ? defaultAudio : 0);
        }
    }
    d.row = row;
    // The name: the target's base name with the type's extension, in the remembered folder.
    wchar_t file[MAX_PATH] = L"";
    const wchar_t* base = wcsrchr(target->szPath, L'\\');
    // The cut at MAX_PATH - 40 leaves room for the dot and the extension of up to 20 characters
    // added below.
    wcsncpy(file, base ? base + 1 : target->szPath, MAX_PATH - 40);
    if (wchar_t* dot = wcsrchr(file, L'.'))
        *dot = 0;
    if (!file[0])
        wcscpy(file, L"Untitled");
    wcscat(file, L".");
    wcsncat(file, d.extensions[static_cast<size_t>(row)].c_str(), 20);
    wchar_t folder[MAX_PATH] = L"";
    if (d.remembered->folder[0]) {
        wcscpy(folder, d.remembered->folder);
    } else if (base) {
        const size_t n = static_cast<size_t>(base - target->szPath);
        // Without a remembered folder the target's own folder is used, up to but not including the
        // backslash: D:\Songs\mix.tov gives D:\Songs.
        wcsncpy(folder, target->szPath, n);
        folder[n] = 0;
    }
    wchar_t title[64] = L"";
    WindowHook_LoadString(saveAs ? IDS_SAVEAS_TITLE : newTrack ? IDS_RENDER_NEWTRACK_TITLE : IDS_RENDER_TITLE, title,
                          64);
    if (ownTitle && ownTitle[0])
        wcsncpy(title, ownTitle, 63);
    NKRESULT result = NK_E_CANCELLED;
    // Each continue opens the dialog again on the same state. The file buffer still holds the
    // accepted path and d.row the last type, so the user goes on from the earlier choices.
    for (;;) {
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner;
        ofn.hInstance = GetModuleHandleW(nullptr);
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(d.row + 1);
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
        ofn.lpstrTitle = title[0] ? title : nullptr;
        ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                    OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_TEMPLATEPANE);
        ofn.lpfnHook = PaneHook;
        ofn.lCustData = reinterpret_cast<LPARAM>(&d);
        // A cancel and a failure of the dialog both end here, and both return NK_E_CANCELLED.
        if (!GetSaveFileNameW(&ofn)) {
            CommDlgExtendedError();
            break;
        }
        // The pane's row: the type the name's extension chose at OK, else the one shown.
        const int32_t type = RowType(&d);
        if (type >= 0 && d.noTemplate && newTrack)
            continue;   // a new track needs a template: the dialog again at once
        if (type >= 0 && d.noTemplate && !saveAs) {
            wchar_t text[300] = L"";
            WindowHook_LoadString(IDS_RENDER_NOTEMPLATE, text, 300);
            // Either answer prevents a render without a template: OK goes back to the dialog to
            // choose another type, and Cancel gives up.
            if (MessageBoxW(owner, text, title, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                break;
            continue;
        }
        // Writing to a file the project uses would destroy its source while it is being read. OK
        // returns to the dialog for another name. The project and EDL types are not tested.
        if (type >= 0 && IsProjectMedia(file)) {
            wchar_t text[400] = L"";
            WindowHook_LoadString(IDS_RENDER_SAMENAME, text, 400);
            if (MessageBoxW(owner, text, title, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                break;
            continue;
        }
        // The folder, type, extension and template are remembered for next time.
        if (const wchar_t* name = wcsrchr(file, L'\\')) {
            // The backslash is included in the count: for D:\Songs\mix.wav, n is 9 and the folder
            // becomes D:\Songs\.
            const size_t n = static_cast<size_t>(name - file) + 1;
            wcsncpy(d.remembered->folder, file, n);
            d.remembered->folder[n] = 0;
        }
        wchar_t keepPath[MAX_PATH];
        wcscpy(keepPath, file);
        // The reference is taken out of d.cls, so the Release after the loop cannot drop it. It
        // then either moves into the target's pClass or is released a few lines below.
        INkWriteFileClass* cls = d.cls;
        d.cls = nullptr;
        RenderTarget_Free(target);
        *target = d.work;
        wcscpy(target->szPath, keepPath);
        target->pClass = nullptr;
        // A project or EDL choice leaves the remembered type and template as they are, so a Save
        // As does not disturb the next render.
        if (type >= 0 && cls) {
            d.remembered->type = type;
            wcsncpy(d.remembered->extension, d.extensions[static_cast<size_t>(d.row)].c_str(), 31);
            wchar_t name[260] = L"";
            types->GetTemplateName(type, d.templateIndex, name, 260);
            wcscpy(d.remembered->templateName, name);
            // The type's template is also recorded in the file-I/O object, for code that starts
            // from the type alone.
            types->RememberTemplate(type, name);
            target->pClass = cls;
            target->nTemplate = d.templateIndex;
            cls = nullptr;
        }
        if (cls)
            cls->Release();
        result = NK_S_OK;
        break;
    }
    // The option boxes are remembered at OK, the rest once a name was taken.
    StoreRemembered(&remembered, newTrack);
    Release(d.cls);
    types->Release();
    return result;
}

} // namespace

NKRESULT SaveRender_FileDialog(HWND owner, tRENDERTARGET* target, int saveAs)
{
    return RunFileDialog(owner, target, saveAs ? SAVEDLG_SAVEAS : SAVEDLG_RENDER, 0);
}

// Uses the new-track memory for the type and template. A nonzero restrict limits the list to types
// that write the kinds the target offers.
NKRESULT SaveRender_NewTrackFileDialog(tPROJECT*, HWND owner, tRENDERTARGET* target, int restrict)
{
    return RunFileDialog(owner, target, SAVEDLG_NEWTRACK, restrict);
}

// Runs in new-track mode with its own title, so it shares that mode's remembered type and template
// and insists on a usable template as well. The list is always limited to the offered kinds.
NKRESULT SaveRender_MediaFileDialog(HWND owner, tRENDERTARGET* target, const wchar_t* title)
{
    return RunFileDialog(owner, target, SAVEDLG_NEWTRACK, 1, title);
}

// Asks for the name of a project or EDL file and saves nothing itself. The kind and the copy
// choice are cleared at the start, so they are 0 unless a name was accepted. A cancel is returned
// as NK_E_CANCELLED and leaves path unchanged. The buffer at path must hold MAX_PATH characters.
NKRESULT SaveRender_SaveAsDialog(tPROJECT* project, HWND owner, wchar_t* path, uint32_t* chosenKind, int* copyMedia)
{
    if (chosenKind)
        *chosenKind = 0;
    if (copyMedia)
        *copyMedia = 0;
    if (!project || !path)
        return NK_E_POINTER;
    tRENDERTARGET target = {};
    // An empty path falls back to the project's own, which supplies the suggested name. The target
    // was zeroed, so a copy of MAX_PATH - 1 characters is always terminated.
    wcsncpy(target.szPath, path[0] ? path : project->szPath, MAX_PATH - 1);
    RenderTarget_InitFromProject(project, &target, 1);
    target.dwChosen = RENDERKIND_PROJECT;
    const NKRESULT hr = SaveRender_FileDialog(owner, &target, 1);
    if (hr == NK_S_OK) {
        wcsncpy(path, target.szPath, MAX_PATH - 1);
        path[MAX_PATH - 1] = 0;
        if (chosenKind)
            *chosenKind = target.dwChosen;
        if (copyMedia)
            *copyMedia = target.bCopyAndTrim;
    }
    RenderTarget_Free(&target);
    return hr;
}

// The whole Render As command: it stops the transport, asks for the file and passes the job to the
// network or the local queue. chosenKind is set only once a project or EDL was chosen or a render
// was successfully handed on, so zero tells the caller that nothing was started. path is changed
// as soon as a name is accepted, even if a later step fails.
NKRESULT SaveRender_Run(tPROJECT* project, HWND owner, wchar_t* path, uint32_t* chosenKind, int* copyMedia)
{
    if (chosenKind)
        *chosenKind = 0;
    if (copyMedia)
        *copyMedia = 0;
    if (!project || !path)
        return NK_E_POINTER;
    Transport_StopAllEntry(1, 1);
    tRENDERTARGET target = {};
    wcsncpy(target.szPath, path[0] ? path : project->szPath, MAX_PATH - 1);
    NKRESULT hr = RenderTarget_InitFromProject(project, &target, 0);
    // An empty project is a success code, not a failure, so it needs its own test to end the
    // command before the dialog appears.
    if (NK_FAILED(hr) || hr == NK_S_NOTHINGTORENDER) {
        RenderTarget_Free(&target);
        return hr;
    }
    // Set here because the pane loads the markers and loop boxes from the remembered choices but
    // takes the stretch box from the target.
    target.bStretch = g_Prefs.renderStretchVideo != 0;
    hr = SaveRender_FileDialog(owner, &target, 0);
    // A cancel is turned into NK_S_FALSE, whereas SaveRender_SaveAsDialog passes NK_E_CANCELLED
    // on.
    if (hr == NK_E_CANCELLED) {
        RenderTarget_Free(&target);
        return NK_S_FALSE;
    }
    if (NK_FAILED(hr)) {
        RenderTarget_Free(&target);
        return hr;
    }
    wcsncpy(path, target.szPath, MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    // Repaints the owner at once, so the area the dialog covered is not left stale while the
    // render is being set up.
    if (owner)
        RedrawWindow(owner, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // These kinds are not rendered here. The kind and the copy choice are returned, and the
    // writing is left to the caller.
    if (target.dwChosen == RENDERKIND_PROJECT || target.dwChosen == RENDERKIND_EDL) {
        if (chosenKind)
            *chosenKind = target.dwChosen;
        if (copyMedia)
            *copyMedia = target.bCopyAndTrim;
        RenderTarget_Free(&target);
        return NK_S_OK;
    }
    if (target.bNetRender) {
        // The render nodes render it (the chosen template is the type's remembered one now).
        tSCRIPTNETRENDER net;
        net.output = target.szPath;
        net.markers = target.bMarkers != 0;
        // The renderer is named by its class id. Without a class the request is not made, and the
        // error is returned.
        hr = target.pClass ? static_cast<NKRESULT>(target.pClass->GetClassId(&net.renderer)) : NK_E_NOTINSTALLED;
        if (NK_SUCCEEDED(hr))
            hr = ScriptHost_RequestNetRender(project, &net, target.bLoopRegion != 0);
        if (chosenKind && NK_SUCCEEDED(hr))
            *chosenKind = target.dwChosen;
        RenderTarget_Free(&target);
        return hr;
    }
    tRENDERREQUEST request = {};
    // Kept in a local because the target is freed before the result is known.
    const uint32_t kind = target.dwChosen;
    // The request is built from the target, so the target can be freed only after this call. From
    // here on the job depends on the request alone.
    hr = RenderRequest_FromTarget(&target, &request);
    RenderTarget_Free(&target);
    if (NK_SUCCEEDED(hr)) {
        hr = RenderJob_Queue(project, &request);
    } else {
        // Clears up a request that was only partly built. After RenderJob_Queue has been called
        // the request is no longer touched here.
        RenderRequest_Free(&request);
    }
    if (chosenKind && NK_SUCCEEDED(hr))
        *chosenKind = kind;
    return hr;
}

namespace {

struct tCOPYMEDIA {
    int trim;
    double extra;   // seconds
};

// Turns the typed text into a valid length and writes it back, so that the box shows the value
// that will be used. The value is held between 0 and 30 and rounded to tenths: 2.26 becomes
// floor(22.6 + 0.5) / 10 = 2.3. Text that is no number reads as 0.
void ReadExtra(HWND dlg, tCOPYMEDIA* c)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(dlg, IDC_CM_EXTRA, text, 64);
    double v = _wtof(text);
    v = v < 0 ? 0 : v > 30 ? 30 : v;
    c->extra = floor(v * 10 + 0.5) / 10;
    _snwprintf(text, 64, L"%.1f", c->extra);
    text[63] = 0;
    SetDlgItemTextW(dlg, IDC_CM_EXTRA, text);
}

void EnableExtra(HWND dlg, bool on)
{
    for (int id : {IDC_CM_EXTRA, IDC_CM_SPIN, IDC_CM_EXTRALABEL})
        EnableWindow(GetDlgItem(dlg, id), on);
}

// The procedure of the copy-media dialog. It edits the tCOPYMEDIA record directly, also before OK,
// so the caller must ignore the record when the result is not IDOK.
INT_PTR CALLBACK CopyMediaProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tCOPYMEDIA* c = reinterpret_cast<tCOPYMEDIA*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        c = reinterpret_cast<tCOPYMEDIA*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        CheckRadioButton(dlg, IDC_CM_COPY, IDC_CM_TRIM, c->trim ? IDC_CM_TRIM : IDC_CM_COPY);
        // The spin control counts whole tenths of a second, so 0 to 300 covers the 0 to 30 seconds
        // ReadExtra allows, and a length of 2.0 is position 20.
        SendDlgItemMessageW(dlg, IDC_CM_SPIN, UDM_SETRANGE32, 0, 300);
        SendDlgItemMessageW(dlg, IDC_CM_SPIN, UDM_SETPOS32, 0, static_cast<LPARAM>(c->extra * 10 + 0.5));
        wchar_t text[64];
        _snwprintf(text, 64, L"%.1f", c->extra);
        text[63] = 0;
        SetDlgItemTextW(dlg, IDC_CM_EXTRA, text);
        EnableExtra(dlg, c->trim != 0);
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
        if (h->idFrom == IDC_CM_SPIN && h->code == UDN_DELTAPOS) {
            const NMUPDOWN* ud = reinterpret_cast<const NMUPDOWN*>(lParam);
            // Reads the box first, so that a step starts from what the user has just typed. From
            // 2.0, a delta of 1 writes 2.1, and the second ReadExtra stores it.
            ReadExtra(dlg, c);
            double v = c->extra + ud->iDelta * 0.1;
            v = v < 0 ? 0 : v > 30 ? 30 : v;
            wchar_t text[64];
            _snwprintf(text, 64, L"%.1f", v);
            text[63] = 0;
            SetDlgItemTextW(dlg, IDC_CM_EXTRA, text);
            ReadExtra(dlg, c);
            // A nonzero result stops the spin control from moving its own position, since the text
            // box holds the value.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CM_COPY:
        case IDC_CM_TRIM:
            c->trim = LOWORD(wParam) == IDC_CM_TRIM;
            EnableExtra(dlg, c->trim != 0);
            return TRUE;
        case IDC_CM_EXTRA:
            if (HIWORD(wParam) == EN_KILLFOCUS)
                ReadExtra(dlg, c);
            return TRUE;
        case IDOK:
            // Pressing Enter accepts the dialog without taking the focus from the edit box, so
            // EN_KILLFOCUS may not have come and the text is read here.
            ReadExtra(dlg, c);
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// Returns 1 on OK and 0 otherwise, and then leaves both values alone. Null pointers are allowed:
// the dialog starts with trimming on and 2.0 seconds, and that result is not reported.
int CopyMediaDlg_Run(HWND owner, int* trim, double* extraSeconds)
{
    tCOPYMEDIA c = {trim ? *trim : 1, extraSeconds ? *extraSeconds : 2.0};
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_COPYMEDIA), owner,
                                      CopyMediaProc, reinterpret_cast<LPARAM>(&c));
    if (r != IDOK)
        return 0;
    if (trim)
        *trim = c.trim;
    // The length applies only to trimming. After a plain copy the caller keeps its earlier value
    // for the next time.
    if (extraSeconds && c.trim)
        *extraSeconds = c.extra;
    return 1;
}

// ---- the preview and prerender template dialog ----

namespace {

// Embeds the save dialog's state so that FillTemplates and ShowDescription serve this dialog too.
// They find their controls through s.pane, which is the dialog itself here, so its template
// controls must keep the IDC_TP_ ids.
struct tPREVIEWDLG {
    tSAVEDLG s;
    uint32_t words[4];   // PREVIEWDLG_*
};

bool Word(const tPREVIEWDLG* p, int i)
{
    return p->words[i] != 0;
}

// The types, each listed as its filter text ("name (patterns)"), with the index into the table.
void PreviewDlg_FillTypes(tPREVIEWDLG* p, HWND dlg)
{
    tSAVEDLG* d = &p->s;
    const bool prerender = Word(p, PREVIEWDLG_PRERENDER);
    // Prerendering replaces pictures, so it limits the types to video even when the caller did not
    // ask for that.
    const bool videoOnly = prerender || Word(p, PREVIEWDLG_VIDEOONLY);
    std::wstring filter;
    int32_t defaultAudio = -1, defaultVideo = -1;
    SaveDlg_BuildTypeFilter(&filter, &d->table, &d->extensions, videoOnly ? RENDERKIND_VIDEO : d->work.dwOffered,
                            videoOnly, 0, Word(p, PREVIEWDLG_NEWMEDIA), &defaultAudio, &defaultVideo);
    HWND combo = GetDlgItem(dlg, IDC_PV_TYPE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The filter text: a description and a pattern list for each row, each ended by a null.
    std::vector<std::wstring> parts;
    // Splits the double-null text into its strings. Row i has its description at 2 * i and its
    // patterns at 2 * i + 1, so the second type's name is parts[2]. The loop ends at the empty
    // string that closes the list.
    for (size_t at = 0; at < filter.size() && filter[at];) {
        const size_t end = filter.find(L'\0', at);
        parts.push_back(filter.substr(at, end - at));
        at = end == std::wstring::npos ? filter.size() : end + 1;
    }
    for (size_t i = 0; i < d->table.size(); ++i) {
        // If the text has fewer parts than the table has rows, the extension stands in as the
        // name, so that every type still gets a line.
        const std::wstring name = 2 * i < parts.size() ? parts[2 * i] : d->extensions[i];
        const LRESULT row = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The table index goes in as item data, so the order of the combo's rows need not match
        // the table.
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(i));
    }
    // want is a table index throughout: the remembered type first, then the video or audio
    // default, then 0. It is turned into a combo row only by comparing item data.
    int32_t want = -1;
    for (size_t i = 0; i < d->table.size(); ++i)
        if (d->table[i] == d->remembered->type)
            want = static_cast<int32_t>(i);
    if (want < 0)
        want = (d->work.nVideoOutputs || prerender) && defaultVideo >= 0 ? defaultVideo : defaultAudio;
    if (want < 0)
        want = 0;
    const int32_t rows = static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    int32_t selected = rows > 0 ? 0 : -1;
    for (int32_t r = 0; r < rows; ++r)
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(r), 0) == want)
            selected = r;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // d->row holds the table index, not the combo row, because RowType and the extensions are
    // looked up with it.
    d->row = selected >= 0 ? static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0))
                           : -1;
}

// The counterpart of OnTypeChange, without a file name to adjust. The old class is released before
// the new one is requested, because GetClass overwrites the pointer.
void PreviewDlg_TypeChanged(tPREVIEWDLG* p, HWND dlg)
{
    tSAVEDLG* d = &p->s;
    HWND combo = GetDlgItem(dlg, IDC_PV_TYPE);
    const LRESULT row = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    d->row = row >= 0 ? static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)) : -1;
    Release(d->cls);
    // Tested here because RowType would answer an empty selection with the project pseudo-type.
    const int32_t type = d->row >= 0 ? RowType(d) : -1;
    if (type >= 0 && SUCCEEDED(d->types->GetClass(type, &d->cls)) && d->cls) {
        uint32_t flags = 0;
        d->cls->GetStreamFlags(&flags);
        // All streams the type writes are taken. Unlike the save dialog, this is not cut down to
        // what the project offers.
        d->work.dwChosen = flags;
    }
    FillTemplates(d, -1);
    EnableWindow(GetDlgItem(dlg, IDC_TP_CUSTOM), d->cls && d->cls->AllowsCustomTemplates() == S_OK);
}

// OK: the type and template are remembered for the mode; false keeps the dialog open.
bool PreviewDlg_Accept(tPREVIEWDLG* p, HWND dlg, INT_PTR* result)
{
    tSAVEDLG* d = &p->s;
    wchar_t title[64] = L"";
    GetWindowTextW(dlg, title, 64);
    if (d->noTemplate) {
        wchar_t text[300] = L"";
        WindowHook_LoadString(IDS_RENDER_NOTEMPLATE, text, 300);
        // OK goes back to the dialog to choose another type. Cancel closes it with result 1, as
        // the Cancel button does.
        if (MessageBoxW(dlg, text, title, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK)
            return false;
        *result = 1;
        return true;
    }
    const int32_t type = d->row >= 0 ? RowType(d) : -1;
    if (type < 0 || !d->cls)
        return false;
    HWND combo = GetDlgItem(dlg, IDC_TP_TEMPLATE);
    const LRESULT row = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    d->templateIndex = row >= 0 ? static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)) : -1;
    d->remembered->stretch = d->work.bStretch;
    d->remembered->type = type;
    wchar_t name[260] = L"";
    if (d->templateIndex >= 0)
        d->types->GetTemplateName(type, d->templateIndex, name, 260);
    wcscpy(d->remembered->templateName, name);
    // KEEPLAST stops only this record of the type's template. The choice still goes into
    // remembered, and PreviewDlg_Run stores it for the mode.
    if (!Word(p, PREVIEWDLG_KEEPLAST) && name[0])
        d->types->RememberTemplate(type, name);
    uint32_t flags = 0;
    d->cls->GetStreamFlags(&flags);
    d->work.dwChosen = flags;
    *result = 0;
    return true;
}

INT_PTR CALLBACK PreviewDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREVIEWDLG* p = reinterpret_cast<tPREVIEWDLG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        p = reinterpret_cast<tPREVIEWDLG*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        // Has to be set before the lists are filled, since FillTemplates and ShowDescription look
        // up their controls through it.
        p->s.pane = dlg;
        const bool prerender = Word(p, PREVIEWDLG_PRERENDER);
        wchar_t text[64] = L"";
        if (WindowHook_LoadString(prerender ? IDS_RENDER_PRERENDER_TITLE : IDS_RENDER_PREVIEW_TITLE, text, 64))
            SetWindowTextW(dlg, text);
        if (WindowHook_LoadString(prerender ? IDS_RENDER_PRERENDERAS : IDS_RENDER_PREVIEWAS, text, 64))
            SetDlgItemTextW(dlg, IDC_PV_TYPELABEL, text);
        const bool loop = LoopRegionExists();
        EnableWindow(GetDlgItem(dlg, IDC_TP_LOOPONLY), loop);
        // The loop choice is dropped when no region exists, so the disabled box and the value
        // returned agree.
        p->s.work.bLoopRegion = loop && p->s.work.bLoopRegion;
        CheckDlgButton(dlg, IDC_TP_LOOPONLY, p->s.work.bLoopRegion ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, IDC_PV_STRETCH, p->s.work.bStretch ? BST_CHECKED : BST_UNCHECKED);
        PreviewDlg_FillTypes(p, dlg);
        // Reads the selection PreviewDlg_FillTypes has just made, so it must come second. It has
        // to be called because selecting a row by message sends no CBN_SELCHANGE.
        PreviewDlg_TypeChanged(p, dlg);
        Dlg_CenterOverOwner(dlg);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!p)
            break;
        const int id = LOWORD(wParam);
        if (id == IDC_PV_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
            PreviewDlg_TypeChanged(p, dlg);
            return TRUE;
        }
        if (id == IDC_TP_TEMPLATE && HIWORD(wParam) == CBN_SELCHANGE) {
            HWND combo = GetDlgItem(dlg, IDC_TP_TEMPLATE);
            const LRESULT row = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            if (row >= 0)
                FillTemplates(&p->s, static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)));
            return TRUE;
        }
        switch (id) {
        case IDC_TP_LOOPONLY:
            p->s.work.bLoopRegion = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
            return TRUE;
        case IDC_PV_STRETCH:
            p->s.work.bStretch = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
            return TRUE;
        case IDC_TP_CUSTOM: {
            const int32_t type = p->s.row >= 0 ? RowType(&p->s) : -1;
            int32_t index = p->s.templateIndex;
            if (type < 0 || !p->s.cls || p->s.cls->AllowsCustomTemplates() != S_OK)
                return TRUE;
            const NKRESULT hr = CustomTemplateDlg_Run(dlg, p->s.types, type, &index, 192000, 24);
            if (hr == NK_S_OK || index != p->s.templateIndex)
                FillTemplates(&p->s, index);
            return TRUE;
        }
        case IDOK: {
            INT_PTR result = 1;
            // Accept returning false leaves the dialog open; otherwise result carries the code to
            // close with, 0 for a valid choice.
            if (PreviewDlg_Accept(p, dlg, &result))
                EndDialog(dlg, result);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dlg, 1);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

} // namespace

// Lets the user pick the type and template for a preview or prerender. Returns 0 when the target
// has been filled in, and 1 for a cancel, a null target or missing types, in which case the target
// is unchanged.
int PreviewDlg_Run(HWND owner, const uint32_t words[4], tRENDERTARGET* target)
{
    if (!target)
        return 1;
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return 1;
    tPREVIEWDLG p = {};
    for (int i = 0; i < 4; ++i)
        p.words[i] = words ? words[i] : 0;
    const bool prerender = p.words[PREVIEWDLG_PRERENDER] != 0;
    tREMEMBERED remembered;
    // Loads the shared choices, then replaces the type and template with the mode's own. For the
    // same reason StoreRemembered is not used at the end: it would write these over the ones of
    // Render As.
    LoadRemembered(&remembered, false);
    remembered.type = prerender ? g_Prefs.prerenderTypeIndex : g_Prefs.previewTypeIndex;
    CopyBounded(remembered.templateName, prerender ? g_Prefs.prerenderTemplate : g_Prefs.previewTemplate);
    tSAVEDLG& d = p.s;
    d.caller = target;
    d.work = *target;
    d.work.pClass = nullptr;
    d.remembered = &remembered;
    d.types = types;
    d.preview = true;
    wcscpy(d.preferred, remembered.templateName);
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PREVIEWTEMPLATE), owner,
                                      PreviewDlgProc, reinterpret_cast<LPARAM>(&p));
    if (r == 0) {
        // The mode's own type and template; the stretch choice is shared with Render As.
        if (prerender) {
            g_Prefs.prerenderTypeIndex = remembered.type;
            CopyBounded(g_Prefs.prerenderTemplate, remembered.templateName);
        } else {
            g_Prefs.previewTypeIndex = remembered.type;
            CopyBounded(g_Prefs.previewTemplate, remembered.templateName);
        }
        g_Prefs.renderStretchVideo = remembered.stretch ? 1 : 0;
        RenderTarget_Free(target);
        *target = d.work;
        // The class reference passes to the target. d.cls is cleared next, so the Release below
        // does nothing after an accepted dialog and frees the class only after a cancel.
        target->pClass = d.cls;
        target->nTemplate = d.templateIndex;
        d.cls = nullptr;
    }
    Release(d.cls);
    types->Release();
    return r == 0 ? 0 : 1;
}
