// Make Movie: a wizard that renders the project to a movie file, alone or with a web page that
// plays it, and the page writer.
#include "render/make_movie.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <mapi.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "framework/helpers.h"
#include "include/jobs.h"
#include "include/prefs.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_summary.h"
#include "nkfileio.h"
#include "nkfilewrite.h"
#include "nkcd.h"
#include "render/cd.h"
#include "render/external_media.h"
#include "render/movie_settings.h"
#include "render/vcd.h"
#include "render/print_tape.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/cd_res.h"
#include "resources/command_ids.h"
#include "resources/missing_media_res.h"
#include "resources/render_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

// A success code, as its high bit is clear: NK_FAILED does not catch it, so it has to be compared
// by name.
#define NK_S_NOTHINGDONE ((NKRESULT)0x4E001)

namespace {

// The first call returns a size that counts the terminating null, so the string is made one
// shorter: "abc" gives 4 and a string of 3. The second call writes that null over the string's own
// terminator. Characters the system code page lacks are replaced, so the result can differ from
// the wide text.
std::string Ansi(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// Cuts the running program's path after its last separator. The separator stays, because callers
// append a file name directly.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *const_cast<wchar_t*>(Str_FileNamePart(path)) = 0;
    return path;
}

int AskFormat(HWND owner, const wchar_t* format, const wchar_t* path, UINT style)
{
    wchar_t text[900];
    _snwprintf(text, 900, format, path);
    // _snwprintf writes no terminator when the text fills the buffer, which a long path can cause.
    text[899] = 0;
    return WindowHook_MsgBox(owner, style, text);
}

int Ask(HWND owner, UINT id, const wchar_t* path, UINT style)
{
    wchar_t format[300] = L"";
    WindowHook_LoadString(id, format, 300);
    return AskFormat(owner, format, path, style);
}

// Names match without regard to case. A name that is not known, a null project and an unset
// summary item all give an empty text, so the token simply vanishes from the page.
std::wstring TokenValue(tPROJECT* project, const std::string& name, const wchar_t* movie, int width, int height)
{
    struct {
        const char* name;
        uint32_t id;
    } const kItems[] = {{"Title", SUMMARY_ID('I', 'N', 'A', 'M')},     {"Artist", SUMMARY_ID('I', 'A', 'R', 'T')},
                        {"Engineer", SUMMARY_ID('I', 'E', 'N', 'G')},  {"Comments", SUMMARY_ID('I', 'C', 'M', 'T')},
                        {"Copyright", SUMMARY_ID('I', 'C', 'O', 'P')}};
    for (const auto& item : kItems)
        if (_stricmp(name.c_str(), item.name) == 0) {
            const wchar_t* text = project ? Summary_GetItem(Project_GetSummary(project), item.id) : nullptr;
            return text ? text : L"";
        }
    if (_stricmp(name.c_str(), "MovieFile") == 0)
        return Str_FileNamePart(movie);
    if (_stricmp(name.c_str(), "Width") == 0)
        return std::to_wstring(width);
    if (_stricmp(name.c_str(), "Height") == 0)
        return std::to_wstring(height + 75);
    // The page's Height is 75 more than the movie's: a movie 240 high gives "315". Width is passed
    // on unchanged.
    return L"";
}

} // namespace

// Picks the template by the movie's extension: "clip.mov" gives MovieViewermov.htm, in the letter
// case the path used, while "clip.avi" or a name without a dot gives MovieViewerWMV.htm.
std::wstring WebPage_TemplatePath(const wchar_t* movie)
{
    const wchar_t* dot = movie ? wcsrchr(Str_FileNamePart(movie), L'.') : nullptr;
    std::wstring type = L"WMV";
    if (dot && (_wcsicmp(dot + 1, L"MOV") == 0 || _wcsicmp(dot + 1, L"RM") == 0))
        type = dot + 1;
    return ProgramFolder() + L"MovieViewer" + type + L".htm";
}

// The extension becomes part of the name, so movies of different types with one base name get
// pages of their own: "clip.wmv" gives "clip_wmv.htm" and "clip.mov" gives "clip_mov.htm".
std::wstring WebPage_PagePath(const wchar_t* movie)
{
    std::wstring page = movie ? movie : L"";
    const size_t name = page.size() - wcslen(Str_FileNamePart(page.c_str()));
    const size_t dot = page.rfind(L'.');
    // A dot in a folder name must not be touched. In "C:\v1.2\clip" the last dot is at 5 and the
    // name starts at 8, so the path stays and becomes "C:\v1.2\clip.htm".
    if (dot != std::wstring::npos && dot >= name)
        page[dot] = L'_';
    return page + L".htm";
}

// Fills the template's $$Name$$ tokens and puts the page beside the movie. pagePath needs room for
// MAX_PATH characters. Declining to overwrite gives E_ABORT, which the wizard treats as no error;
// the other failures give an error code, most of them after a message.
NKRESULT WebPage_Write(tPROJECT* project, HWND owner, int width, int height, const wchar_t* movie, wchar_t* pagePath)
{
    if (!movie || !*movie || !pagePath)
        return NK_E_POINTER;
    const std::wstring templ = WebPage_TemplatePath(movie), page = WebPage_PagePath(movie);
    // Asked before anything is opened or written, so a No leaves the disk as it was.
    if (GetFileAttributesW(page.c_str()) != INVALID_FILE_ATTRIBUTES &&
        Ask(owner, 17579, page.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return E_ABORT;
    FILE* in = _wfopen(templ.c_str(), L"rb");
    if (!in) {
        Ask(owner, 17628, templ.c_str(), MB_OK | MB_ICONERROR);
        return NK_E_FAIL;
    }
    // Written beside and put in place whole, so a failure leaves no half page.
    const std::wstring partial = page + L".part";
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (!out) {
        fclose(in);
        Ask(owner, 17629, page.c_str(), MB_OK | MB_ICONERROR);
        return NK_E_FAIL;
    }
    std::string text;
    for (int c; (c = fgetc(in)) != EOF;)
        text += static_cast<char>(c);
    fclose(in);
    std::string result;
    for (size_t at = 0; at < text.size();) {
        // Token pairs are found from left to right. In "<b>$$Title$$</b>" open is 3 and close is
        // 10, the name is "Title", and the scan goes on at 12 with "</b>". Text put in for a token
        // is not scanned again, so a title that contains $$ stays as typed.
        const size_t open = text.find("$$", at);
        if (open == std::string::npos) {
            result.append(text, at, std::string::npos);
            break;
        }
        result.append(text, at, open - at);
        const size_t close = text.find("$$", open + 2);
        const std::string name = close == std::string::npos ? std::string() : text.substr(open + 2, close - open - 2);
        // A pair with no end, or a name holding a dollar sign, stops the replacing for the rest of
        // the file: "$$$Title$$" yields the name "$Title" and is copied unchanged.
        if (close == std::string::npos || name.find('$') != std::string::npos) {
            // Not a token: the rest as it is.
            result.append(text, open, std::string::npos);
            break;
        }
        // The template is handled as bytes, so the values are converted to the system code page
        // before they are joined to it.
        result += Ansi(TokenValue(project, name, movie, width, height).c_str());
        at = close + 2;
    }
    const bool written = fwrite(result.data(), 1, result.size(), out) == result.size();
    // fclose comes first in the test for two reasons: buffered data may only reach the disk there,
    // so its result counts as part of the write, and the file must be closed before it can be
    // moved or deleted.
    if (fclose(out) != 0 || !written || !MoveFileExW(partial.c_str(), page.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(partial.c_str());
        Ask(owner, 17629, page.c_str(), MB_OK | MB_ICONERROR);
        return NK_E_FAIL;
    }
    // Handed back before the logo is dealt with, so the caller has the page's path even when the
    // logo is declined or cannot be copied.
    wcsncpy(pagePath, page.c_str(), MAX_PATH - 1);
    pagePath[MAX_PATH - 1] = 0;
    // The header image goes beside the page as its logo.
    const std::wstring header = ProgramFolder() + L"zarn_header.jpg";
    if (GetFileAttributesW(header.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::wstring logo = page;
        logo.resize(logo.size() - wcslen(Str_FileNamePart(logo.c_str())));
        logo += L"logo.jpg";
        if (GetFileAttributesW(logo.c_str()) != INVALID_FILE_ATTRIBUTES &&
            Ask(owner, 17579, logo.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return E_ABORT;
        if (!CopyFileW(header.c_str(), logo.c_str(), FALSE))
            return NK_E_FAIL;
    }
    return NK_S_OK;
}

// ---- the wizard ----

namespace {

// The numbers are kept in the preferences as the last destination and checked there as a range
// from DEST_TAPE to DEST_WEB, so they must stay consecutive and keep their meaning. 0 is left free
// for "no fixed destination" in the starter table.
enum : int { DEST_TAPE = 1, DEST_VCD = 2, DEST_CDROM = 3, DEST_EMAIL = 4, DEST_FILE = 5, DEST_WEB = 6 };

// The destination buttons and their kinds.
const struct {
    int button;
    int kind;
} kDestinations[] = {{IDC_MD_FILE, DEST_FILE},   {IDC_MD_TAPE, DEST_TAPE}, {IDC_MD_CDR, DEST_VCD},
                     {IDC_MD_EMAIL, DEST_EMAIL}, {IDC_MD_WEB, DEST_WEB}};

bool IsCd(int kind)
{
    return kind == DEST_VCD || kind == DEST_CDROM;
}

// DEST_CDROM has no row in kDestinations: both kinds of CD share one button, which selects
// DEST_VCD, and the Create CD page then settles which of the two it is. An unknown kind falls back
// to the file button.
int ButtonOfKind(int kind)
{
    if (kind == DEST_CDROM)
        return IDC_MD_CDR;
    for (const auto& d : kDestinations)
        if (d.kind == kind)
            return d.button;
    return IDC_MD_FILE;
}

// While null, the mail function is taken from mapi32.dll when a mail is sent.
LPMAPISENDMAIL s_SendMail = nullptr;
// While null, RunProgram starts a process of its own.
bool (*s_RunProgram)(const wchar_t*) = nullptr;

// The state the pages share. A single one lives on the stack of MakeMovieWizard_Run and starts
// zeroed; each page gets its address when it is created and keeps it in its window data. It is
// valid only as long as the sheet is open, so nothing may hold on to it afterwards.
struct tMAKEMOVIE {
    tPROJECT* project;
    int kind;
    int started;        // the render was queued
    int ready;          // the movie exists
    // When 0, Finish deletes the movie, except for the file and web destinations.
    int keep;
    int loopOnly;
    // Taken from the template, or from the finished movie where ReadMovieSize is called; 0 while
    // not known.
    int width, height;
    int handedOff;      // the capture application took the movie
    int printAfter;     // print the project to tape once the wizard is closed
    int useExisting;    // a movie the user has, in place of a render
    int direct;         // started straight at a kind: no way back to the destinations
    int formatsKind;    // the kind the formats were listed for
    int testWrite;      // the Write CD page's "Test only"
    int copies;
    int includeInstaller;
    int burned;         // the CD was written
    // Computed from bit rate and length for a render, or the real size of an existing movie. The
    // mail limit and the disc check before rendering go by it.
    int64_t estimate;   // bytes
    // What the wizard returns in the end. It begins as NK_E_CANCELLED, so closing the sheet early
    // is not reported as a failure.
    NKRESULT result;
    wchar_t movie[MAX_PATH];
    wchar_t page[MAX_PATH];
    // Extension and template name joined by a semicolon, such as "avi;Name", as passed to
    // Render_QueueNamedTemplate.
    wchar_t typeText[400];
};

HWND s_Sheet = nullptr;

// Null until the page's WM_INITDIALOG has run Store. Windows sends some messages before that, so
// the procedures must not use the pointer outside the messages they handle.
tMAKEMOVIE* Wizard(HWND page)
{
    return reinterpret_cast<tMAKEMOVIE*>(GetWindowLongPtrW(page, DWLP_USER));
}

// For a property sheet page the lParam of WM_INITDIALOG points to its PROPSHEETPAGEW, whose own
// lParam carries the shared state. The sheet's window is noted here as well, as this is where the
// code first gets hold of it.
tMAKEMOVIE* Store(HWND page, LPARAM lParam)
{
    auto* w = reinterpret_cast<tMAKEMOVIE*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
    s_Sheet = GetParent(page);
    return w;
}

// A dialog procedure cannot return a notification's result directly: it goes into DWLP_MSGRESULT,
// and TRUE says it is there. For Next and Back, 0 takes the neighbouring page, -1 stays, and a
// dialog id jumps to that page.
INT_PTR Answer(HWND page, LONG_PTR value)
{
    SetWindowLongPtrW(page, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK DestinationProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMAKEMOVIE* w = Wizard(page);
    switch (msg) {
    case WM_INITDIALOG:
        Store(page, lParam);
        return TRUE;
    case WM_COMMAND:
        for (const auto& d : kDestinations) {
            if (LOWORD(wParam) == d.button && HIWORD(wParam) == BN_CLICKED) {
                // One click moves on.
                for (const auto& other : kDestinations)
                    CheckDlgButton(page, other.button, other.button == d.button ? BST_CHECKED : BST_UNCHECKED);
                // The Next handler below reads the destination from the checked button, so the
                // checks have to be set before this.
                PropSheet_PressButton(GetParent(page), PSBTN_NEXT);
            }
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            // Set again on every visit, because the Create CD page may have changed the kind
            // since.
            for (const auto& d : kDestinations)
                CheckDlgButton(page, d.button, d.button == ButtonOfKind(w->kind) ? BST_CHECKED : BST_UNCHECKED);
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_NEXT);
            return Answer(page, 0);
        }
        if (n->code == PSN_WIZNEXT) {
            for (const auto& d : kDestinations)
                if (IsDlgButtonChecked(page, d.button) == BST_CHECKED)
                    w->kind = d.kind;
            // The choice belongs to the previous destination, and a file on disk does not offer it
            // at all.
            w->useExisting = 0;
            g_Prefs.makeMovieTargetDefault = w->kind;
            // A web page starts with the summary, whose texts can fill its tokens; a CD first has
            // to be told apart as Video CD or CD-ROM; the rest go straight to the settings.
            return Answer(page, w->kind == DEST_WEB ? IDD_MOVIESUMMARY
                                : IsCd(w->kind)     ? IDD_MOVIECREATECD
                                                    : IDD_MOVIESETTINGS);
        }
        return Answer(page, 0);
    }
    }
    return FALSE;
}

// Pairs each edit box with its summary item. The page's filling and its Next both run through this
// table, so a new row is loaded and stored without further code.
const struct {
    int control;
    uint32_t id;
} kSummary[] = {{IDC_MS_TITLE, SUMMARY_ID('I', 'N', 'A', 'M')},     {IDC_MS_ARTIST, SUMMARY_ID('I', 'A', 'R', 'T')},
                {IDC_MS_ENGINEER, SUMMARY_ID('I', 'E', 'N', 'G')},  {IDC_MS_COPYRIGHT, SUMMARY_ID('I', 'C', 'O', 'P')},
                {IDC_MS_COMMENTS, SUMMARY_ID('I', 'C', 'M', 'T')}};

INT_PTR CALLBACK SummaryProc(HWND page, UINT msg, WPARAM, LPARAM lParam)
{
    tMAKEMOVIE* w = Wizard(page);
    switch (msg) {
    case WM_INITDIALOG:
        w = Store(page, lParam);
        for (const auto& s : kSummary) {
            // The longest limit, 1024 characters, matches the 1025-character buffer that Next
            // reads into, terminator included.
            SendDlgItemMessageW(page, s.control, EM_LIMITTEXT, s.control == IDC_MS_COMMENTS ? 1024 : 260, 0);
            const wchar_t* text = Summary_GetItem(Project_GetSummary(w->project), s.id);
            SetDlgItemTextW(page, s.control, text ? text : L"");
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            // Started directly as a web page, this is the first page, so there is no Back. Started
            // as Create CD, the Create CD page comes before it and Back stays.
            PropSheet_SetWizButtons(GetParent(page), w->direct && w->kind == DEST_WEB ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
        } else if (n->code == PSN_WIZNEXT) {
            // The texts reach the project here and not while typing, so a cancel on this page
            // leaves the project's summary unchanged.
            for (const auto& s : kSummary) {
                wchar_t text[1025] = L"";
                GetDlgItemTextW(page, s.control, text, 1025);
                (void)Summary_SetItem(Project_GetSummary(w->project), s.id, text);
            }
            return Answer(page, IDD_MOVIESETTINGS);
        } else if (n->code == PSN_WIZBACK) {
            return Answer(page, w->kind == DEST_CDROM ? IDD_MOVIECREATECD : w->direct ? -1 : IDD_MOVIEDEST);
        }
        return Answer(page, 0);
    }
    }
    return FALSE;
}

// The Create CD page: a Video CD or a CD-ROM holding the movie file.
INT_PTR CALLBACK CreateCdProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMAKEMOVIE* w = Wizard(page);
    switch (msg) {
    case WM_INITDIALOG:
        w = Store(page, lParam);
        // The page can only work with one of the two CD kinds, and the radio buttons have no state
        // for another.
        if (!IsCd(w->kind))
            w->kind = DEST_VCD;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDC_MC_VIDEOCD || LOWORD(wParam) == IDC_MC_CDROM))
            w->kind = LOWORD(wParam) == IDC_MC_CDROM ? DEST_CDROM : DEST_VCD;
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            if (!IsCd(w->kind))
                w->kind = DEST_VCD;
            PropSheet_SetWizButtons(GetParent(page), w->direct ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
            CheckRadioButton(page, IDC_MC_VIDEOCD, IDC_MC_CDROM, w->kind == DEST_CDROM ? IDC_MC_CDROM : IDC_MC_VIDEOCD);
            return Answer(page, 0);
        }
        if (n->code == PSN_WIZNEXT) {
            g_Prefs.makeMovieTargetDefault = w->kind;
            // A CD-ROM passes through the summary, a Video CD does not. The Back answers of the
            // summary and settings pages mirror this route and have to change with it.
            return Answer(page, w->kind == DEST_CDROM ? IDD_MOVIESUMMARY : IDD_MOVIESETTINGS);
        }
        if (n->code == PSN_WIZBACK)
            return Answer(page, w->direct ? -1 : IDD_MOVIEDEST);
        return Answer(page, 0);
    }
    }
    return FALSE;
}

// The value stored with the selected row, or -1 with no selection. Rows are skipped while the
// lists are filled, so a row number is not the type or template index: if type 0 is left out, row
// 0 holds 1.
int32_t SelectedData(HWND page, int id)
{
    HWND box = GetDlgItem(page, id);
    const LRESULT row = SendMessageW(box, CB_GETCURSEL, 0, 0);
    return row < 0 ? -1 : static_cast<int32_t>(SendMessageW(box, CB_GETITEMDATA, row, 0));
}

// The first extension of a type ("avi").
std::wstring Extension(INkFileIORender* types, int32_t type)
{
    // Stays null when the type has no class, and the extension is then an empty text.
    INkWriteFileClass* cls = nullptr;
    wchar_t id[64] = L"";
    if (SUCCEEDED(types->GetClass(type, &cls)) && cls) {
        cls->GetIdentifier(id, 64);
        cls->Release();
    }
    return id;
}

// The templates the destination takes: a Video CD's only for a Video CD, else any with video.
bool TemplateOffered(INkFileIORender* types, int32_t type, int32_t index, int kind)
{
    int32_t video = 0;
    // A template whose video attribute cannot be read counts as one without video.
    if (FAILED(types->GetTemplateAttribute(type, index, NKFIO_TATTR_VIDEO, &video, 4)) || !video)
        return false;
    return kind != DEST_VCD || MakeMovie_IsVideoCdTemplate(types, type, index);
}

// Lists the templates of the selected format, selects one and gives the movie path the format's
// extension. The format box must have its selection first. ShowDescription and UpdateEstimate read
// the selection made here, so callers run them afterwards.
void FillTemplates(HWND page, tMAKEMOVIE* w)
{
    HWND box = GetDlgItem(page, IDC_MR_TEMPLATE);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    INkFileIORender* types = Render_GetTypes();
    const int32_t type = SelectedData(page, IDC_MR_FORMAT);
    if (!types || type < 0) {
        if (types)
            types->Release();
        return;
    }
    int32_t count = 0;
    types->GetTemplateCount(type, &count);
    // One test serves both the list and the pick below, so the pick is made from the templates
    // that passed for this destination.
    const auto offered = [&](int32_t i) { return TemplateOffered(types, type, i, w->kind); };
    for (int32_t i = 0; i < count; ++i) {
        wchar_t name[261] = L"";
        if (!offered(i) || FAILED(types->GetTemplateName(type, i, name, 260)))
            continue;
        const LRESULT row = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageW(box, CB_SETITEMDATA, row, i);
    }
    // The template nearest the project among those listed.
    const int32_t best = MakeMovie_PickBestTemplate(w->project, 0, 1, types, type, count, offered);
    const int rows = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    // Stays at the first row when the best template has no row, for instance because its name
    // could not be read.
    int select = 0;
    for (int r = 0; r < rows; ++r)
        if (static_cast<int32_t>(SendMessageW(box, CB_GETITEMDATA, r, 0)) == best)
            select = r;
    SendMessageW(box, CB_SETCURSEL, select, 0);
    EnableWindow(box, rows > 0);
    // The path takes the type's extension.
    const std::wstring ext = Extension(types, type);
    std::wstring path = w->movie;
    const size_t dot = path.rfind(L'.');
    // The dot must lie inside the file name and not be its first character. "C:\a.b\clip.tov"
    // becomes "C:\a.b\clip.avi", "C:\a.b\clip" gains ".avi", and a name such as ".clip" is kept
    // whole. This is also how the project's own path turns into a movie path.
    if (dot != std::wstring::npos && dot > path.size() - wcslen(Str_FileNamePart(path.c_str())))
        path.resize(dot);
    path += L"." + ext;
    // The state starts zeroed and this copy does not reach the last character, so the path stays
    // terminated even when it is cut.
    wcsncpy(w->movie, path.c_str(), MAX_PATH - 1);
    SetDlgItemTextW(page, IDC_MR_PATH, w->movie);
    types->Release();
}

void ShowDescription(HWND page)
{
    INkFileIORender* types = Render_GetTypes();
    wchar_t text[1025] = L"";
    const int32_t type = SelectedData(page, IDC_MR_FORMAT), index = SelectedData(page, IDC_MR_TEMPLATE);
    // Three outcomes: the template's own text, a notice when no template is selected, and an empty
    // box when the types cannot be had though a template is selected.
    if (types && type >= 0 && index >= 0)
        types->GetTemplateDescription(type, index, text, 1024);
    else if (index < 0)
        wcscpy(text, L"No existing templates support the media.");
    if (types)
        types->Release();
    SetDlgItemTextW(page, IDC_MR_DESCRIPTION, text);
}

// The fallback serves when the string resource is absent. The buffer starts zeroed, so a fallback
// cut at 1023 characters is still terminated.
std::wstring LoadText(UINT id, const wchar_t* fallback)
{
    wchar_t text[1024] = L"";
    if (!WindowHook_LoadString(id, text, 1024))
        wcsncpy(text, fallback, 1023);
    return text;
}

// The mail's text: what to do with the attachment, the movie's title and artist, where it was made.
std::wstring MailBody(tPROJECT* project)
{
    std::wstring body = LoadText(IDS_MOVIE_MAILBODY, L"Double-click on the attached file to watch my movie!\r\n\r\n");
    const struct {
        UINT label;
        const wchar_t* fallback;
        uint32_t id;
    } items[] = {{IDS_MOVIE_MAILTITLE, L"Title:  ", SUMMARY_ID('I', 'N', 'A', 'M')},
                 {IDS_MOVIE_MAILARTIST, L"Artist: ", SUMMARY_ID('I', 'A', 'R', 'T')}};
    for (const auto& i : items) {
        const wchar_t* text = Summary_GetItem(Project_GetSummary(project), i.id);
        // A project without a title or artist gets no line for it, rather than a label with
        // nothing behind it.
        if (text && *text)
            body += LoadText(i.label, i.fallback) + text + L"\r\n";
    }
    body += LoadText(IDS_MOVIE_MAILFOOTER, L"Created with Tovin.\r\n");
    // Cut from the end, so with very long summary texts it is the footer that goes first.
    if (body.size() > 2047)
        body.resize(2047);
    return body;
}

// Hands the movie to the system's mail program as an attachment: S_OK sent, S_FALSE when the user
// dropped the mail, else the failure.
NKRESULT SendMovieMail(HWND owner, const wchar_t* movie, const std::wstring& body)
{
    // Simple MAPI takes code page text through writable pointers. These strings own that memory
    // and have to live until the send call has returned.
    std::string path = Ansi(movie), name = Ansi(Str_FileNamePart(movie)), text = Ansi(body.c_str());
    std::string subject = "Tovin Movie";
    if (path.size() > 259)
        return NK_E_INVALIDARG;
    MapiFileDesc file = {};
    // In MAPI, -1 means the attachment has no place of its own within the message text.
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = &path[0];
    file.lpszFileName = &name[0];
    MapiMessage m = {};
    m.lpszSubject = &subject[0];
    m.lpszNoteText = &text[0];
    m.nFileCount = 1;
    m.lpFiles = &file;
    LPMAPISENDMAIL send = s_SendMail;
    HMODULE mapi = nullptr;
    // The library is loaded for this one mail, so the program runs on systems without MAPI; a
    // missing library or function ends up as MAPI_E_FAILURE below.
    if (!send) {
        mapi = LoadLibraryW(L"mapi32.dll");
        send = mapi ? reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")))
                    : nullptr;
    }
    // No recipient is filled in, so MAPI_DIALOG is needed: it opens the message for the user to
    // address and send.
    const ULONG r = send ? send(0, reinterpret_cast<ULONG_PTR>(owner), &m, MAPI_DIALOG | MAPI_LOGON_UI, 0) : MAPI_E_FAILURE;
    // The library is released after the call, as send points into it.
    if (mapi)
        FreeLibrary(mapi);
    if (r == SUCCESS_SUCCESS)
        return NK_S_OK;
    // Dropping the mail is the user's choice and comes back as a success code, so RenderEnded
    // shows no message for it.
    return r == MAPI_USER_ABORT ? NK_S_FALSE : NK_E_FAIL;
}

bool RunProgram(const wchar_t* commandLine)
{
    if (s_RunProgram)
        return s_RunProgram(commandLine);
    // CreateProcessW may write into its command line, so it gets a copy and not the caller's
    // constant text.
    std::wstring line = commandLine;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Closing the handles does not end the program. It runs on by itself, and true says that it
    // started, not that it finished its work.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// The tape: the capture application of the preferences prints the movie.
void HandToCaptureApp(HWND page, tMAKEMOVIE* w)
{
    // One hand-over per render; the settings page clears the mark when it is shown again.
    if (w->handedOff)
        return;
    if (!g_Prefs.videoCaptureApp[0]) {
        WindowHook_MsgBox(page, MB_OK | MB_ICONINFORMATION,
                          LoadText(IDS_CAPTURE_NOTSET, L"There is no video capture application specified in Preferences.").c_str());
        return;
    }
    // Quoted, because the program's path may contain spaces.
    std::wstring line = L"\"" + std::wstring(g_Prefs.videoCaptureApp) + L"\"";
    // Only kind 1 is told what to print. Another application is just started, without the movie on
    // its command line.
    if (g_Prefs.captureAppKind == 1) {
        wchar_t notify[40];
        // The frame window is passed as a hexadecimal number, 0x1A2B as "/NotifyWindow:1a2b".
        // Window handles fit in 32 bits on 64-bit Windows too, so the cast loses nothing.
        _snwprintf(notify, 40, L" /NOLOGO /NotifyWindow:%x /Print ",
                   static_cast<unsigned>(reinterpret_cast<UINT_PTR>(WindowHook_FrameWindow())));
        notify[39] = 0;
        line += notify + (L"\"" + std::wstring(w->movie) + L"\"");
    }
    HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    const bool started = RunProgram(line.c_str());
    SetCursor(old);
    if (!started) {
        Ask(page, IDS_CAPTURE_CANNOTOPEN, g_Prefs.videoCaptureApp, MB_OK | MB_ICONINFORMATION);
        return;
    }
    w->handedOff = 1;
    // Posted, so the running handler finishes before the sheet closes. It closes by Cancel and not
    // by Finish, and Finish alone deletes a movie that is not kept, so the file is still there for
    // the application to read.
    PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

// The movie's length: the loop region when only that is rendered, else what a whole render
// covers (the stored length is 0 on a project not measured yet).
int64_t MovieDuration(HWND page, tMAKEMOVIE* w)
{
    const tTRACKVIEW* view = g_MainTrackView;
    // The box alone is not enough: without a loop region the whole project is measured, as it is
    // when rendering.
    if (IsDlgButtonChecked(page, IDC_MR_LOOPONLY) == BST_CHECKED && view && view->loopLength > 0)
        return view->loopLength;
    return Render_GetProjectEnd(w->project);
}

std::wstring ByteText(int64_t bytes)
{
    wchar_t text[64] = L"";
    StrFormatByteSizeW(bytes, text, 64);
    return text;
}

std::wstring SecondsText(int64_t time)
{
    // Times count in units of 100 ns. 36,615,000,000 is 3661.5 seconds: h is 1, m is 61 % 60 = 1,
    // 1.5 seconds remain, and the text is "01:01:01.5".
    const double seconds = time / 1e7;
    const int h = static_cast<int>(seconds / 3600), m = static_cast<int>(seconds / 60) % 60;
    wchar_t text[64];
    _snwprintf(text, 64, L"%02d:%02d:%04.1f", h, m, seconds - h * 3600.0 - m * 60.0);
    text[63] = 0;
    return text;
}

bool ShowsDownloadTime(int kind)
{
    return kind == DEST_EMAIL || kind == DEST_FILE || kind == DEST_WEB;
}

// The estimated size of the movie, the free space where it goes and its download time.
void UpdateEstimate(HWND page, tMAKEMOVIE* w)
{
    INkFileIORender* types = Render_GetTypes();
    const int32_t type = SelectedData(page, IDC_MR_FORMAT), index = SelectedData(page, IDC_MR_TEMPLATE);
    // With no format or template selected the rate is 0.
    const uint32_t rate = types && type >= 0 && index >= 0 ? Template_GetBitRate(3, types, type, index, w->project) : 0;
    if (types)
        types->Release();
    w->estimate = MakeMovie_EstimateSize(rate, MovieDuration(page, w));
    // An estimate of 0 or less means that the size is not known. The size, free space and download
    // rows are then hidden instead of showing a wrong number.
    const bool known = w->estimate > 0;
    for (int id : {IDC_MR_ESTIMATE, IDC_MR_ESTIMATELABEL, IDC_MR_FREE, IDC_MR_FREELABEL})
        ShowWindow(GetDlgItem(page, id), known ? SW_SHOW : SW_HIDE);
    const bool download = known && ShowsDownloadTime(w->kind);
    for (int id : {IDC_MR_DOWNLOAD, IDC_MR_DOWNLOADLABEL, IDC_MR_CONNECTION})
        ShowWindow(GetDlgItem(page, id), download ? SW_SHOW : SW_HIDE);
    if (!known)
        return;
    SetDlgItemTextW(page, IDC_MR_ESTIMATE, ByteText(w->estimate).c_str());
    // The connection rows carry bytes per second, or -1 when none is selected, which leaves the
    // time empty.
    const int32_t speed = SelectedData(page, IDC_MR_CONNECTION);
    SetDlgItemTextW(page, IDC_MR_DOWNLOAD,
                    speed > 0 ? SecondsText(MakeMovie_DownloadTime(w->estimate, static_cast<uint32_t>(speed))).c_str() : L"");
    wchar_t path[MAX_PATH] = L"", root[MAX_PATH] = L"";
    GetDlgItemTextW(page, IDC_MR_PATH, path, MAX_PATH);
    // PathStripToRootW shortens its argument in place, so it works on a copy. The free space is
    // then asked for the root, as the folder itself may not exist yet.
    wcscpy(root, path);
    ULARGE_INTEGER free = {};
    if (wcslen(root) >= 2 && PathStripToRootW(root) && GetDiskFreeSpaceExW(root, &free, nullptr, nullptr))
        SetDlgItemTextW(page, IDC_MR_FREE, ByteText(static_cast<int64_t>(free.QuadPart)).c_str());
    else
        SetDlgItemTextW(page, IDC_MR_FREE, L"");
}

// "Use an existing file" is offered for every destination but a file on disk.
void ShowExisting(HWND page, tMAKEMOVIE* w)
{
    const bool offered = w->kind != DEST_FILE;
    // Cleared, not just hidden: Next looks at this mark and would otherwise take a file from a box
    // the user cannot see.
    if (!offered)
        w->useExisting = 0;
    for (int id : {IDC_MR_RENDERTHIS, IDC_MR_USEEXISTING, IDC_MR_EXISTINGLABEL, IDC_MR_EXISTING, IDC_MR_EXISTINGBROWSE})
        ShowWindow(GetDlgItem(page, id), offered ? SW_SHOW : SW_HIDE);
    CheckRadioButton(page, IDC_MR_RENDERTHIS, IDC_MR_USEEXISTING, w->useExisting ? IDC_MR_USEEXISTING : IDC_MR_RENDERTHIS);
    for (int id : {IDC_MR_EXISTINGLABEL, IDC_MR_EXISTING, IDC_MR_EXISTINGBROWSE})
        EnableWindow(GetDlgItem(page, id), w->useExisting != 0);
    // The controls for rendering and for an existing movie exclude each other: one group is
    // enabled exactly when the other is not.
    for (int id : {IDC_MR_PATH, IDC_MR_BROWSE, IDC_MR_FORMAT, IDC_MR_TEMPLATE, IDC_MR_DESCRIPTION, IDC_MR_CONNECTION})
        EnableWindow(GetDlgItem(page, id), w->useExisting == 0);
}

// The burn device must hold a blank disc with room for the bytes (Video CD sectors hold 2,324).
NKRESULT CheckDisc(HWND page, int videoCd, int64_t bytes)
{
    // The burn devices are set up before one is opened.
    CdDevices_Initialize(page, &g_Prefs.doNotWarnNonAdministrativeLogin);
    HANDLE device = nullptr;
    if (NK_FAILED(CdDevice_OpenBurner(&device))) {
        CdDevice_AskToChooseBurner(page);
        return NK_E_FAIL;
    }
    const NKRESULT r = CdDevice_CheckDiscSpace(page, device, videoCd, bytes);
    // Closed before the result is looked at, so the device is free again for the burn whether or
    // not the disc will do.
    CdDevice_Close(device);
    return r;
}

// Next with an existing movie: it must be there, and a mail of it not too large unless the user
// says so.
bool TakeExisting(HWND page, tMAKEMOVIE* w)
{
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(page, IDC_MR_EXISTING, path, MAX_PATH);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // An empty path, a missing file and a folder are all refused with the same message. The order
    // matters, as the attributes are read only after the call has filled them.
    if (!path[0] || !GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Ask(page, IDS_MOVIE_NOEXISTING, path, MB_OK | MB_ICONERROR);
        return false;
    }
    if (w->kind == DEST_VCD && NkValidateMPEGAsVCD(path) != S_OK &&
        AskFormat(page, L"%s is not a VCD-compliant MPEG.  Would you like to create the CD anyway?", path,
                  MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    // The two halves make one 64-bit size: high 1 and low 0 is 4,294,967,296 bytes. It replaces
    // the estimate, so the mail limit below is compared with the real size.
    w->estimate = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (w->kind == DEST_EMAIL && w->estimate > MAKEMOVIE_MAILLIMIT &&
        Ask(page, IDS_MOVIE_MAILTOOLARGE, L"", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    wcscpy(w->movie, path);
    // Together with useExisting this makes the Rendering page skip the render and go straight on
    // to the destination.
    w->ready = 1;
    w->keep = 1;   // the user's own file is never deleted
    return true;
}

void FillConnections(HWND page)
{
    HWND box = GetDlgItem(page, IDC_MR_CONNECTION);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const tMOVIECONNECTION& c : kMovieConnections) {
        const LRESULT row = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
        // The speed is stored with the row, so UpdateEstimate gets it through SelectedData without
        // going back to the table.
        SendMessageW(box, CB_SETITEMDATA, row, c.bytesPerSecond);
    }
    SendMessageW(box, CB_SETCURSEL, MOVIECONNECTION_DEFAULT, 0);
}

void FillFormats(HWND page, tMAKEMOVIE* w)
{
    HWND box = GetDlgItem(page, IDC_MR_FORMAT);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    INkFileIORender* types = Render_GetTypes();
    int32_t count = 0;
    if (types)
        types->GetTypeCount(&count);
    for (int32_t t = 0; t < count; ++t) {
        INkWriteFileClass* cls = nullptr;
        uint32_t flags = 0;
        wchar_t name[200] = L"", patterns[100] = L"";
        // A type without a class is left out, and the index t still moves on, so the remaining
        // rows keep their true type numbers.
        if (FAILED(types->GetClass(t, &cls)) || !cls)
            continue;
        cls->GetStreamFlags(&flags);
        cls->GetDescription(name, 200);
        cls->GetPatterns(patterns, 100);
        cls->Release();
        // Types that write only sound are no use for a movie.
        if (!(flags & NKFIO_WRITES_VIDEO))
            continue;
        if (w->kind == DEST_VCD) {
            // A Video CD lists only the types that have a Video CD template.
            int32_t templates = 0;
            bool any = false;
            types->GetTemplateCount(t, &templates);
            for (int32_t i = 0; i < templates && !any; ++i)
                any = MakeMovie_IsVideoCdTemplate(types, t, i);
            if (!any)
                continue;
        }
        const std::wstring row = std::wstring(name) + L" (" + patterns + L")";
        const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        SendMessageW(box, CB_SETITEMDATA, at, t);
    }
    if (types)
        types->Release();
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    // Remembered so that the settings page can tell when its list belongs to another destination.
    // A list made for a Video CD, kind 2, is filled again when the page is shown for a file, kind
    // 5.
    w->formatsKind = w->kind;
    // In this order: the templates depend on the selected format, and the description on the
    // selected template.
    FillTemplates(page, w);
    ShowDescription(page);
}

// Next on the settings: the path checked, the type and template taken for the render.
bool CommitSettings(HWND page, tMAKEMOVIE* w)
{
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(page, IDC_MR_PATH, path, MAX_PATH);
    wchar_t folder[MAX_PATH];
    wcscpy(folder, path);
    // The name is copied out before the folder's buffer is cut down to its path. The folder may
    // then be changed and is joined with the name again below.
    const std::wstring file = Str_FileNamePart(path);
    *const_cast<wchar_t*>(Str_FileNamePart(folder)) = 0;
    // Only the name is tested for forbidden characters, since a colon and backslashes belong in
    // the folder part.
    if (file.empty() || file.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) {
        WindowHook_MsgBox(page, MB_OK | MB_ICONERROR, L"The file path is not valid.");
        return false;
    }
    // The folder made valid (asked when it changes) and made when it is not there yet.
    if (!MakeMovie_ConfirmPath(page, folder, MAX_PATH))
        return false;
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES)
        SHCreateDirectoryExW(nullptr, folder, nullptr);
    // Read again, as making the folder may have failed or the path may name a file. The two
    // lengths must leave room for the terminator: 200 and 59 make 259 and pass, 200 and 60 are
    // refused.
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        wcslen(folder) + file.size() >= MAX_PATH) {
        WindowHook_MsgBox(page, MB_OK | MB_ICONERROR, L"The file path is not valid.");
        return false;
    }
    _snwprintf(path, MAX_PATH, L"%ls%ls", folder, file.c_str());
    path[MAX_PATH - 1] = 0;
    SetDlgItemTextW(page, IDC_MR_PATH, path);
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && Ask(page, 17579, path, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    INkFileIORender* types = Render_GetTypes();
    const int32_t type = SelectedData(page, IDC_MR_FORMAT), index = SelectedData(page, IDC_MR_TEMPLATE);
    wchar_t name[261] = L"";
    // A render needs both a format and a template, so an empty template list keeps the user on
    // this page.
    if (!types || type < 0 || index < 0 || FAILED(types->GetTemplateName(type, index, name, 260))) {
        if (types)
            types->Release();
        return false;
    }
    // These stay 0 when the template names no frame size; ReadMovieSize can supply it from the
    // finished movie.
    int32_t width = 0, height = 0;
    types->GetTemplateAttribute(type, index, NKFIO_TATTR_WIDTH, &width, 4);
    types->GetTemplateAttribute(type, index, NKFIO_TATTR_HEIGHT, &height, 4);
    w->width = width;
    w->height = height;
    _snwprintf(w->typeText, 400, L"%s;%s", Extension(types, type).c_str(), name);
    w->typeText[399] = 0;
    types->Release();
    // The path and the loop choice are taken over last, so a Next that is refused leaves the
    // earlier movie path in place.
    wcscpy(w->movie, path);
    w->loopOnly = IsDlgButtonChecked(page, IDC_MR_LOOPONLY) == BST_CHECKED;
    return true;
}

INT_PTR CALLBACK SettingsProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMAKEMOVIE* w = Wizard(page);
    switch (msg) {
    case WM_INITDIALOG:
        w = Store(page, lParam);
        FillConnections(page);
        // Fills the templates and the description too, so the estimate that follows has a complete
        // selection to work from.
        FillFormats(page, w);
        UpdateEstimate(page, w);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_MR_FORMAT) {
            FillTemplates(page, w);
            ShowDescription(page);
            UpdateEstimate(page, w);
        } else if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_MR_TEMPLATE) {
            ShowDescription(page);
            UpdateEstimate(page, w);
        } else if ((LOWORD(wParam) == IDC_MR_RENDERTHIS || LOWORD(wParam) == IDC_MR_USEEXISTING) &&
                   HIWORD(wParam) == BN_CLICKED) {
            w->useExisting = IsDlgButtonChecked(page, IDC_MR_USEEXISTING) == BST_CHECKED;
            ShowExisting(page, w);
        } else if (LOWORD(wParam) == IDC_MR_EXISTINGBROWSE && HIWORD(wParam) == BN_CLICKED) {
            wchar_t path[MAX_PATH] = L"";
            GetDlgItemTextW(page, IDC_MR_EXISTING, path, MAX_PATH);
            if (MakeMovie_BrowseOpenPath(page, path, MAX_PATH, L"All Files\t*.*\t", 0))
                SetDlgItemTextW(page, IDC_MR_EXISTING, path);
        } else if (LOWORD(wParam) == IDC_MR_BROWSE && HIWORD(wParam) == BN_CLICKED) {
            wchar_t path[MAX_PATH] = L"";
            GetDlgItemTextW(page, IDC_MR_PATH, path, MAX_PATH);
            const wchar_t* dot = wcsrchr(Str_FileNamePart(path), L'.');
            // The present extension goes along, or null when the name has none.
            if (MakeMovie_BrowseSavePath(page, path, MAX_PATH, dot ? dot + 1 : nullptr, 0)) {
                SetDlgItemTextW(page, IDC_MR_PATH, path);
                UpdateEstimate(page, w);
            }
        } else if ((HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_MR_CONNECTION) ||
                   (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_MR_LOOPONLY) ||
                   (HIWORD(wParam) == EN_KILLFOCUS && LOWORD(wParam) == IDC_MR_PATH)) {
            // Each of these changes one of the shown figures: the connection the download time,
            // the loop box the length, and the path the drive whose free space is shown.
            UpdateEstimate(page, w);
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            // Coming back here gives up the earlier result: the Rendering page will render again,
            // and the Write CD page refuses to open until a movie is ready.
            w->ready = 0;
            w->started = 0;
            w->burned = 0;
            if (w->formatsKind != w->kind) {
                FillFormats(page, w);
                UpdateEstimate(page, w);
            }
            const tTRACKVIEW* view = g_MainTrackView;
            const bool loop = view && view->loopLength > 0;
            EnableWindow(GetDlgItem(page, IDC_MR_LOOPONLY), loop);
            // The preference is followed only when there is a loop region; otherwise the box is
            // disabled and cleared, so a whole render is queued.
            CheckDlgButton(page, IDC_MR_LOOPONLY, loop && g_Prefs.renderLoopOnly ? BST_CHECKED : BST_UNCHECKED);
            w->handedOff = 0;
            ShowExisting(page, w);
            UpdateEstimate(page, w);
            // Without a capture application the project can still go to tape through our own print.
            if (w->kind == DEST_TAPE && !g_Prefs.videoCaptureApp[0] &&
                WindowHook_MsgBox(page, MB_YESNO | MB_ICONQUESTION,
                                  LoadText(IDS_MOVIE_NOCAPTUREAPP,
                                           L"There is no video capture application specified in Preferences.").c_str()) == IDYES) {
                // The printing has to wait for the sheet to close. The mark is left for
                // MakeMovieWizard_Run, and the posted Cancel closes the sheet once this
                // notification has been answered.
                w->printAfter = 1;
                PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            }
            // Without Back where this is the first page, as for Print to Tape and E-mail. CD and
            // web starters have pages before it.
            PropSheet_SetWizButtons(GetParent(page), w->direct && !IsCd(w->kind) && w->kind != DEST_WEB
                                                         ? PSWIZB_NEXT
                                                         : PSWIZB_BACK | PSWIZB_NEXT);
        } else if (n->code == PSN_WIZNEXT) {
            if (w->useExisting) {
                if (!TakeExisting(page, w))
                    return Answer(page, -1);
                // A Video CD of the user's own movie goes straight to the disc.
                return Answer(page, IsCd(w->kind) ? IDD_MOVIEWRITECD : IDD_MOVIERENDERING);
            }
            // The path may have changed without the box losing the focus, and the checks below
            // depend on this figure.
            UpdateEstimate(page, w);
            // Many mail servers refuse large attachments: asked before rendering.
            if (w->kind == DEST_EMAIL && w->estimate > MAKEMOVIE_MAILLIMIT &&
                Ask(page, IDS_MOVIE_MAILTOOLARGE, L"", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return Answer(page, -1);
            // CommitSettings may create the folder and ask about overwriting, so it comes after
            // the mail question: a No there changes nothing on disk.
            if (!CommitSettings(page, w))
                return Answer(page, -1);
            // The disc must hold the movie before it is rendered.
            if (IsCd(w->kind) && NK_FAILED(CheckDisc(page, w->kind == DEST_VCD, w->estimate)))
                return Answer(page, -1);
            return Answer(page, IDD_MOVIERENDERING);
        } else if (n->code == PSN_WIZBACK) {
            // Going back during a job would leave a render running with no page to follow it.
            if (IsJobRunning() || (w->direct && !IsCd(w->kind) && w->kind != DEST_WEB))
                return Answer(page, -1);
            return Answer(page, w->kind == DEST_VCD                              ? IDD_MOVIECREATECD
                                : w->kind == DEST_CDROM || w->kind == DEST_WEB ? IDD_MOVIESUMMARY
                                                                                 : IDD_MOVIEDEST);
        }
        return Answer(page, 0);
    }
    }
    return FALSE;
}

// The frame size of the movie as it was written (a template that follows the project names none).
void ReadMovieSize(tMAKEMOVIE* w)
{
    auto* v = static_cast<INkVideoStream*>(MediaFile_OpenStream(w->movie, NKFIO_STREAM_VIDEO, IID_INkVideoStream));
    uint8_t area[1064] = {}, timing[64];
    uint32_t size = 0, size2 = 0;
    // When the movie cannot be read, the width and height keep their earlier values.
    if (v && SUCCEEDED(v->GetFormat(area, sizeof(area), &size, timing, sizeof(timing), &size2))) {
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(area);
        w->width = h->biWidth;
        // A negative height marks a bitmap stored from the top down: -480 means 480 lines.
        w->height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    }
    if (v)
        v->Release();
}

void RenderEnded(HWND page, tMAKEMOVIE* w)
{
    // Has to come first. The steps below show message boxes, which let timer messages through; a
    // tick would otherwise find the render idle and run this whole function again. Clearing
    // started guards against a tick already waiting.
    KillTimer(page, 1);
    w->started = 0;
    w->ready = GetFileAttributesW(w->movie) != INVALID_FILE_ATTRIBUTES;
    if (!w->ready) {
        SetDlgItemTextW(page, IDC_MG_STATUS, L"The movie was not rendered.");
        w->result = NK_E_CANCELLED;
        // With no movie there is nothing to finish, and Back leads to the settings for another
        // try.
        PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK);
        return;
    }
    SendDlgItemMessageW(page, IDC_MG_BAR, PBM_SETPOS, 100, 0);
    SetDlgItemTextW(page, IDC_MG_STATUS, w->useExisting ? L"" : L"Rendering complete");
    w->result = NK_S_OK;
    if (w->kind == DEST_WEB) {
        ReadMovieSize(w);
        // Set to the movie before the page is written, so that Play still has something to open
        // when no page comes about. WebPage_Write replaces it with the page's path on success.
        wcscpy(w->page, w->movie);
        w->result = WebPage_Write(w->project, page, w->width, w->height, w->movie, w->page);
    } else if (w->kind == DEST_TAPE) {
        HandToCaptureApp(page, w);
    } else if (w->kind == DEST_EMAIL) {
        if (NK_FAILED(SendMovieMail(page, w->movie, MailBody(w->project))))
            WindowHook_MsgBox(page, MB_OK | MB_ICONERROR,
                              LoadText(IDS_MOVIE_MAPIFAILED, L"Could not launch MAPI E-Mail application.").c_str());
    }
    EnableWindow(GetDlgItem(page, IDC_MG_PLAY), TRUE);
    EnableWindow(GetDlgItem(page, IDC_MG_EXPLORE), TRUE);
    // A CD goes on to the Write CD page.
    PropSheet_SetWizButtons(GetParent(page), IsCd(w->kind) ? PSWIZB_NEXT : PSWIZB_FINISH);
}

INT_PTR CALLBACK RenderingProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMAKEMOVIE* w = Wizard(page);
    switch (msg) {
    case WM_INITDIALOG:
        w = Store(page, lParam);
        SendDlgItemMessageW(page, IDC_MG_BAR, PBM_SETRANGE32, 0, 100);
        return TRUE;
    case WM_TIMER:
        // Ticks that arrive after the end has been handled are ignored, as started is 0 by then.
        if (wParam == 1 && w->started) {
            if (g_JobQueue)
                SendDlgItemMessageW(page, IDC_MG_BAR, PBM_SETPOS, g_JobQueue->progress, 0);
            // The end is found by polling. Both must be idle: no job running and no active render
            // counted.
            if (!IsJobRunning() && g_ActiveRenders.load() == 0)
                RenderEnded(page, w);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_MG_PLAY || LOWORD(wParam) == IDC_MG_EXPLORE) {
            // For a web page Play opens the page that shows the movie; if none was recorded, the
            // movie itself.
            std::wstring target = w->kind == DEST_WEB && w->page[0] ? w->page : w->movie;
            // Cutting off the name leaves the folder, which the shell opens as a window.
            if (LOWORD(wParam) == IDC_MG_EXPLORE)
                target.resize(target.size() - wcslen(Str_FileNamePart(target.c_str())));
            ShellExecuteW(WindowHook_FrameWindow(), nullptr, target.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
        } else if (LOWORD(wParam) == IDC_MG_KEEP) {
            w->keep = IsDlgButtonChecked(page, IDC_MG_KEEP) == BST_CHECKED;
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE && w->burned) {
            // Back from a written CD: only Finish is left.
            SetDlgItemTextW(page, IDC_MG_STATUS, L"The CD was written.");
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_FINISH);
            return Answer(page, 0);
        }
        if (n->code == PSN_SETACTIVE) {
            SetDlgItemTextW(page, IDC_MG_MOVIE, w->movie);
            const bool file = w->kind == DEST_FILE || w->kind == DEST_WEB;
            // A file on disk or a web page is what the user asked for, so it is not offered for
            // deletion. For mail, tape and CD the movie is a means to an end.
            ShowWindow(GetDlgItem(page, IDC_MG_KEEP), file ? SW_HIDE : SW_SHOW);
            CheckDlgButton(page, IDC_MG_KEEP, w->keep ? BST_CHECKED : BST_UNCHECKED);
            EnableWindow(GetDlgItem(page, IDC_MG_PLAY), FALSE);
            EnableWindow(GetDlgItem(page, IDC_MG_EXPLORE), FALSE);
            // Nothing leads onward until RenderEnded enables Next or Finish.
            PropSheet_SetWizButtons(GetParent(page), IsCd(w->kind) ? 0 : PSWIZB_DISABLEDFINISH);
            SendDlgItemMessageW(page, IDC_MG_BAR, PBM_SETPOS, 0, 0);
            if (w->useExisting && w->ready) {
                // The user's own movie: nothing to render, straight on to the destination.
                ShowWindow(GetDlgItem(page, IDC_MG_KEEP), SW_HIDE);
                RenderEnded(page, w);
                return Answer(page, 0);
            }
            SetDlgItemTextW(page, IDC_MG_STATUS, L"Rendering...");
            // These values stand for the whole project; they are replaced only when the loop was
            // chosen and still has a length.
            int64_t start = 0, length = -1;
            const tTRACKVIEW* view = g_MainTrackView;
            if (w->loopOnly && view && view->loopLength > 0) {
                start = view->loopStart;
                length = view->loopLength;
            }
            const NKRESULT hr = Render_QueueNamedTemplate(w->movie, w->typeText, start, length, 0, 0);
            if (NK_FAILED(hr)) {
                w->result = hr;
                SetDlgItemTextW(page, IDC_MG_STATUS, L"The movie could not be rendered.");
                PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK);
            } else {
                // Set before the timer starts, since WM_TIMER does nothing without it.
                w->started = 1;
                SetTimer(page, 1, 250, nullptr);
                // Without a worker the render ran already.
                if (!IsJobRunning() && g_ActiveRenders.load() == 0)
                    RenderEnded(page, w);
            }
        } else if (n->code == PSN_WIZFINISH) {
            // The rendered movie is removed when the user cleared the keep box. An existing movie
            // has keep set by TakeExisting and its box hidden, so the user's file stays.
            if (!w->keep && (w->kind != DEST_FILE && w->kind != DEST_WEB))
                DeleteFileW(w->movie);
        } else if (n->code == PSN_QUERYCANCEL) {
            // The running job is told to stop, and the sheet is then allowed to close, as the
            // answer below is 0.
            if (IsJobRunning())
                CancelRunningJob();
            w->result = NK_E_CANCELLED;
        } else if (n->code == PSN_WIZNEXT) {
            // Only a CD with a movie and no disc written yet goes on; anything else stays here.
            return Answer(page, IsCd(w->kind) && w->ready && !w->burned ? IDD_MOVIEWRITECD : -1);
        } else if (n->code == PSN_WIZBACK) {
            // Back is closed while a job runs, and after a burn, when only Finish is meant to
            // remain.
            return Answer(page, IsJobRunning() || w->burned ? -1 : IDD_MOVIESETTINGS);
        }
        return Answer(page, 0);
    }
    case WM_DESTROY:
        KillTimer(page, 1);
        return FALSE;
    }
    return FALSE;
}

// The Write CD page: the burn device and speed, a test or a real write, and for a CD-ROM the
// page and the player installer that go with the movie.
void FillWriteCd(HWND page, tMAKEMOVIE* w)
{
    CdDevices_Initialize(GetParent(page), &g_Prefs.doNotWarnNonAdministrativeLogin);
    CdSettings_LoadControls(GetDlgItem(page, IDC_MW_DRIVE), GetDlgItem(page, IDC_MW_SPEED), &g_Prefs);
    CheckRadioButton(page, IDC_MW_WRITE, IDC_MW_TESTONLY, w->testWrite ? IDC_MW_TESTONLY : IDC_MW_WRITE);
    const bool cdrom = w->kind == DEST_CDROM;
    // A Video CD holds nothing but the movie, so the page and installer controls belong to a
    // CD-ROM alone.
    for (int id : {IDC_MW_INSIDEPAGE, IDC_MW_INSTALLER, IDC_MW_INSTALLERPATH, IDC_MW_INSTALLERBROWSE})
        ShowWindow(GetDlgItem(page, id), cdrom ? SW_SHOW : SW_HIDE);
    if (!cdrom)
        return;
    CheckDlgButton(page, IDC_MW_INSTALLER, w->includeInstaller ? BST_CHECKED : BST_UNCHECKED);
    // Looked for only while no installer is set, so the user's own choice is not replaced. The
    // first match is taken, and it stays in the preferences for later runs.
    if (!g_Prefs.makeMoviePlayerInstaller[0]) {
        // A player installer beside the program.
        const std::wstring folder = ProgramFolder();
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW((folder + L"Corvel*.EXE").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            lstrcpynW(g_Prefs.makeMoviePlayerInstaller, (folder + f.cFileName).c_str(), 260);
            FindClose(h);
        }
    }
    SetDlgItemTextW(page, IDC_MW_INSTALLERPATH, g_Prefs.makeMoviePlayerInstaller);
}

int64_t FileBytes(const wchar_t* path)
{
    // Returns -1 for an empty path, a missing file or a folder, which sets them apart from an
    // empty file with its 0 bytes.
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!path || !path[0] || !GetFileAttributesExW(path, GetFileExInfoStandard, &a) ||
        (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Burns the movie: a Video CD of it, or a CD-ROM with it, its page and the installer. The
// result; a refusal before the burn is told and fails.
NKRESULT WriteCd(HWND page, tMAKEMOVIE* w)
{
    // Stored first, because the burn speed is read from the preferences further down.
    CdSettings_StoreControls(GetDlgItem(page, IDC_MW_DRIVE), GetDlgItem(page, IDC_MW_SPEED), &g_Prefs);
    const int64_t movie = FileBytes(w->movie);
    if (movie < 0)
        return NK_E_FAIL;
    std::wstring label = Str_FileNamePart(w->movie);
    // The disc is named after the movie without its extension: "holiday.mpg" gives "holiday".
    const size_t dot = label.rfind(L'.');
    if (dot != std::wstring::npos)
        label.resize(dot);
    HWND sheet = GetParent(page);
    NKRESULT r = NK_E_FAIL;
    if (w->kind == DEST_VCD) {
        // Video CD packs fill whole 2,324-byte sectors: counted at 2,048 a disc that holds the
        // movie would be refused.
        if (NK_FAILED(CheckDisc(page, 1, movie)))
            return NK_E_FAIL;
        PropSheet_SetWizButtons(sheet, 0);
        // The sheet takes no input while the disc is written, so a second Next cannot start
        // another burn. From here on there must be no return before the sheet is enabled again
        // below.
        EnableWindow(sheet, FALSE);
        r = VcdBurn_BurnFile(page, label.c_str(), w->movie, w->testWrite, static_cast<uint32_t>(g_Prefs.cdBurnSpeed),
                             w->copies);
    } else {
        w->includeInstaller = IsDlgButtonChecked(page, IDC_MW_INSTALLER) == BST_CHECKED;
        const bool insidePage = IsDlgButtonChecked(page, IDC_MW_INSIDEPAGE) == BST_CHECKED;
        int64_t bytes = movie;
        if (w->includeInstaller) {
            // The path is read from the box, as the user may have typed it there without browsing.
            GetDlgItemTextW(page, IDC_MW_INSTALLERPATH, g_Prefs.makeMoviePlayerInstaller, 260);
            const int64_t installer = FileBytes(g_Prefs.makeMoviePlayerInstaller);
            if (installer < 0) {
                WindowHook_MsgBox(page, MB_OK | MB_ICONERROR, L"You must select an installer for your movie player.");
                return NK_E_FAIL;
            }
            // The disc needs room for both: a movie of 600,000,000 bytes and an installer of
            // 5,000,000 are checked as 605,000,000.
            bytes += installer;
        }
        if (NK_FAILED(CheckDisc(page, 0, bytes)))
            return NK_E_FAIL;
        // An existing movie did not pass through CommitSettings, and a template may name no size;
        // the page needs the real frame size.
        if (insidePage && (w->width <= 0 || w->height <= 0))
            ReadMovieSize(w);
        PropSheet_SetWizButtons(sheet, 0);
        EnableWindow(sheet, FALSE);
        r = MultimediaCd_Write(page, nullptr, w->project, w->movie, w->width, w->height, w->includeInstaller,
                               g_Prefs.makeMoviePlayerInstaller, insidePage, w->testWrite,
                               static_cast<uint32_t>(g_Prefs.cdBurnSpeed), w->copies);
    }
    EnableWindow(sheet, TRUE);
    return r;
}

INT_PTR CALLBACK WriteCdProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMAKEMOVIE* w = Wizard(page);
    switch (msg) {
    case WM_INITDIALOG:
        Store(page, lParam);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if ((id == IDC_MW_WRITE || id == IDC_MW_TESTONLY) && code == BN_CLICKED) {
            w->testWrite = id == IDC_MW_TESTONLY;
        } else if (id == IDC_MW_DRIVE && code == CBN_SELCHANGE) {
            // The new drive goes into the preferences before the boxes are loaded again, since
            // they are filled from there.
            CdSettings_StoreControls(GetDlgItem(page, IDC_MW_DRIVE), GetDlgItem(page, IDC_MW_SPEED), &g_Prefs);
            CdSettings_LoadControls(GetDlgItem(page, IDC_MW_DRIVE), GetDlgItem(page, IDC_MW_SPEED), &g_Prefs);
        } else if (id == IDC_MW_SPEED && code == CBN_SELCHANGE) {
            CdSettings_StoreControls(GetDlgItem(page, IDC_MW_DRIVE), GetDlgItem(page, IDC_MW_SPEED), &g_Prefs);
        } else if (id == IDC_MW_INSTALLERBROWSE && code == BN_CLICKED) {
            wchar_t path[MAX_PATH] = L"";
            lstrcpynW(path, g_Prefs.makeMoviePlayerInstaller, MAX_PATH);
            if (MakeMovie_BrowseOpenPath(page, path, MAX_PATH, L"Player Installer\t*.exe\t", OFN_ENABLESIZING)) {
                lstrcpynW(g_Prefs.makeMoviePlayerInstaller, path, 260);
                SetDlgItemTextW(page, IDC_MW_INSTALLERPATH, path);
                w->includeInstaller = 1;
                CheckDlgButton(page, IDC_MW_INSTALLER, BST_CHECKED);
            }
        } else if (id == IDC_MW_TESTPLAY && code == BN_CLICKED) {
            ShellExecuteW(WindowHook_FrameWindow(), nullptr, w->movie, nullptr, nullptr, SW_SHOWDEFAULT);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            // -1 declines to show this page, as there is no movie to write.
            if (!w->ready)
                return Answer(page, -1);
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK | PSWIZB_NEXT);
            FillWriteCd(page, w);
            return Answer(page, 0);
        }
        // Leads to the settings, not to the Rendering page, and the settings page clears ready, so
        // the movie has to be made or chosen again.
        if (n->code == PSN_WIZBACK)
            return Answer(page, IDD_MOVIESETTINGS);
        if (n->code == PSN_WIZNEXT || n->code == PSN_WIZFINISH) {
            const NKRESULT r = WriteCd(page, w);
            // WriteCd switches the buttons off before it burns, so they are restored here for
            // failures and for the test that stays on this page.
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK | PSWIZB_NEXT);
            if (r == static_cast<NKRESULT>(0x8004E002))
                Ask(page, IDS_CD_TOOLARGE, L"", MB_OK | MB_ICONERROR);
            w->result = r;
            if (NK_FAILED(r))
                return Answer(page, -1);
            // A passed test does not count as a written disc: burned stays 0 and -1 keeps the page
            // open.
            if (w->testWrite) {
                // The test passed: the page stays for the real write.
                g_Prefs.testWriteBeforeBurn = 1;
                FillWriteCd(page, w);
                return Answer(page, -1);
            }
            // Marks the disc as written before the jump: the Rendering page then offers Finish
            // instead of queueing the movie again.
            w->burned = 1;
            return Answer(page, IDD_MOVIERENDERING);
        }
        return Answer(page, 0);
    }
    }
    return FALSE;
}

} // namespace

// Null brings back the MAPI function of the system.
void MakeMovie_SetMailHook(LPMAPISENDMAIL send)
{
    s_SendMail = send;
}

void MakeMovie_SetProgramHook(bool (*run)(const wchar_t* commandLine))
{
    s_RunProgram = run;
}

// Null when no wizard is open, and also when the noted window is gone before MakeMovieWizard_Run
// has cleared the variable.
HWND MakeMovie_GetSheet()
{
    return s_Sheet && IsWindow(s_Sheet) ? s_Sheet : nullptr;
}

// Runs modally: it returns after the sheet has closed and any printing to tape has been started. A
// cancelled wizard and a declined overwrite both return NK_S_OK.
NKRESULT MakeMovieWizard_Run(int kind, HWND frame)
{
    tPROJECT* project = g_CurrentProject;
    if (!project)
        return NK_E_POINTER;
    Transport_StopAllEntry(1, 1);
    tRENDERTARGET target = {};
    // The target is built just to learn whether the project can be rendered, and freed at once. A
    // failure or "nothing to do" is returned to the caller before a window opens.
    const NKRESULT can = RenderTarget_InitFromProject(project, &target, 0);
    RenderTarget_Free(&target);
    if (NK_FAILED(can) || can == NK_S_NOTHINGDONE)
        return can;
    // The kind a starter begins at, its title and its pages in sheet order.
    struct tSTARTER {
        const wchar_t* title;
        int kind;
        // Rows with fewer pages end in zeros, which the page loop below skips.
        int pages[6];
    };
    static const tSTARTER kStarters[] = {
        {L"Make Movie", 0,
         {IDD_MOVIEDEST, IDD_MOVIECREATECD, IDD_MOVIESUMMARY, IDD_MOVIESETTINGS, IDD_MOVIERENDERING, IDD_MOVIEWRITECD}},
        {L"Print to Tape", DEST_TAPE, {IDD_MOVIESETTINGS, IDD_MOVIERENDERING}},
        {L"Create CD", DEST_VCD, {IDD_MOVIECREATECD, IDD_MOVIESUMMARY, IDD_MOVIESETTINGS, IDD_MOVIEWRITECD, IDD_MOVIERENDERING}},
        {L"Web Page", DEST_WEB, {IDD_MOVIESUMMARY, IDD_MOVIESETTINGS, IDD_MOVIERENDERING}},
        {L"E-mail", DEST_EMAIL, {IDD_MOVIESETTINGS, IDD_MOVIERENDERING}},
    };
    // kind is a row of this table, not a DEST_ value: 3 picks the web page, whose destination is
    // 6. Numbers outside 1 to 4 open the full wizard.
    const tSTARTER& starter = kStarters[kind >= 1 && kind <= 4 ? kind : 0];
    tMAKEMOVIE w = {};
    w.project = project;
    const int remembered = g_Prefs.makeMovieTargetDefault;
    // A fixed starter decides the destination. Otherwise the remembered one is used if it lies
    // between 1 and 6, and a file on disk if not.
    w.kind = starter.kind ? starter.kind : (remembered >= DEST_TAPE && remembered <= DEST_WEB ? remembered : DEST_FILE);
    w.direct = starter.kind != 0;
    // Matches no destination, so the format list counts as not filled yet.
    w.formatsKind = -1;
    w.testWrite = g_Prefs.testWriteBeforeBurn ? 1 : 0;
    w.copies = 1;
    w.keep = 1;
    w.result = NK_E_CANCELLED;
    // The movie is named after the project, in its folder (else the temporary folder).
    std::wstring base = project->bUntitled || !project->szPath[0] ? L"" : project->szPath;
    if (base.empty()) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The extension is only a placeholder: FillTemplates swaps it for the one of the selected
        // format.
        base = std::wstring(temp) + L"Untitled.tov";
    }
    wcsncpy(w.movie, base.c_str(), MAX_PATH - 1);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const struct {
        int id;
        DLGPROC proc;
    } kProcs[] = {{IDD_MOVIEDEST, DestinationProc},       {IDD_MOVIECREATECD, CreateCdProc},
                  {IDD_MOVIESUMMARY, SummaryProc},        {IDD_MOVIESETTINGS, SettingsProc},
                  {IDD_MOVIERENDERING, RenderingProc},    {IDD_MOVIEWRITECD, WriteCdProc}};
    PROPSHEETPAGEW pages[6] = {};
    UINT count = 0;
    // The starter's order becomes the order of the sheet, and its first page is the one shown
    // first. Moves between pages mostly go by dialog id, so each page a starter can reach has to
    // be in its list.
    for (int id : starter.pages) {
        for (const auto& p : kProcs) {
            if (!id || p.id != id)
                continue;
            pages[count].dwSize = sizeof(PROPSHEETPAGEW);
            pages[count].hInstance = instance;
            pages[count].pszTemplate = MAKEINTRESOURCEW(p.id);
            pages[count].pfnDlgProc = p.proc;
            // The address of a local variable, which holds good because PropertySheetW does not
            // return before the sheet is closed.
            pages[count].lParam = reinterpret_cast<LPARAM>(&w);
            ++count;
        }
    }
    PROPSHEETHEADERW h = {};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    h.hwndParent = frame;
    h.hInstance = instance;
    h.pszCaption = starter.title;
    h.nPages = count;
    h.ppsp = pages;
    const INT_PTR shown = PropertySheetW(&h);
    s_Sheet = nullptr;
    if (shown < 0)
        return NK_E_FAIL;
    // Started only now, with the sheet gone. Cancelling the print counts as success, like
    // cancelling the wizard.
    if (w.printAfter) {
        const NKRESULT hr = PrintToTape_Start(project);
        return hr == NK_E_CANCELLED ? NK_S_OK : hr;
    }
    // A cancel or a declined question is no failure to report.
    return w.result == NK_E_CANCELLED || w.result == E_ABORT ? NK_S_OK : w.result;
}
