// Video CD and multimedia CD burning: the "Burn Video CD" dialog (262), the render of the movie as
// a job, the disc checks and the burns through the CD layer, with the phases in the burn window.
#include "render/vcd.h"

#include <commdlg.h>
#include <shlobj.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "include/jobs.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/video_ctx.h"
#include "nkcd.h"
#include "nkfileio.h"
#include "nkfilewrite.h"
#include "nklist.h"
#include "render/burn_progress.h"
#include "render/cd.h"
#include "render/cd_internal.h"
#include "render/external_media.h"
#include "render/make_movie.h"
#include "render/movie_settings.h"
#include "render/render_job.h"
#include "resources/cd_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"

namespace {

// The dialog's Cancel, a second VcdDialog_Run and a confirmed cancel of a burn share this result.
// RunBurner also compares QueryCancel's answer with it, so the value must stay the one the
// progress window returns.
const NKRESULT kCancelled = static_cast<NKRESULT>(0x8004E00C);
const NKRESULT kNoDialog = static_cast<NKRESULT>(0x8004E00F);
const NKRESULT kFail = static_cast<NKRESULT>(0x80004005);
// Types the dialog never lists (the project's own file type).
const CLSID kExcluded = {0x2611DA5E, 0xFE84, 0x11D3, {0x8B, 0x09, 0x00, 0xAA, 0x00, 0x6B, 0xA2, 0xBA}};

// Set in WM_INITDIALOG and cleared in WM_DESTROY. VcdDialog_Run reads it to refuse a second dialog
// while one is open.
HWND g_Dialog;

int Ask(HWND owner, const wchar_t* text, const wchar_t* title, UINT flags)
{
    return MessageBoxW(owner, text, title, flags);
}

// A dot counts when it stands after the last backslash, so "C:\my.films\movie" gives an empty text
// and "C:\my.films\movie.mpg" gives "mpg", without the dot.
std::wstring Extension(const wchar_t* path)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    const wchar_t* slash = wcsrchr(path, L'\\');
    return dot && (!slash || dot > slash) ? std::wstring(dot + 1) : std::wstring();
}

// The result has no trailing separator: "C:\out\a.mpg" gives "C:\out" and "C:\a.mpg" gives "C:". A
// bare file name gives an empty text, which callers must be ready for.
std::wstring Folder(const wchar_t* path)
{
    std::wstring p = path;
    const size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

// The folder is cut off first so that a dot in a folder name is not taken for the extension. Just
// the last dot ends the name: "trip.part1.mpg" gives "trip.part1".
std::wstring Stem(const wchar_t* path)
{
    std::wstring p = path;
    const size_t slash = p.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        p = p.substr(slash + 1);
    const size_t dot = p.rfind(L'.');
    return dot == std::wstring::npos ? p : p.substr(0, dot);
}

// A folder of that name does not count as an existing file.
bool Exists(const wchar_t* path)
{
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Gives -1 when the file cannot be read, which keeps a missing file apart from an empty one.
// AcceptExisting relies on that for the installer.
int64_t FileSize(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &a))
        return -1;
    // The high half is widened before the shift; shifting the 32-bit value by 32 would be
    // undefined.
    return (static_cast<int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// From 1,048,576 bytes on the text is in MB with one decimal, so 1,572,864 gives "1.5 MB". Below
// that it is in KB rounded up, so that 1 byte shows as "1 KB" and not as 0.
std::wstring SizeText(int64_t bytes)
{
    wchar_t t[64];
    if (bytes >= (1 << 20))
        swprintf(t, 64, L"%.1f MB", bytes / 1048576.0);
    else
        swprintf(t, 64, L"%lld KB", static_cast<long long>((bytes + 1023) / 1024));
    return t;
}

// The static keeps the first answer for the life of the process, a null one included, so callers
// test it before use.
INkFileIORender* Types()
{
    static INkFileIORender* types = Render_GetTypes();
    return types;
}

// Gives 0 both for a true 0 and for an attribute that could not be read. TemplateOffered therefore
// treats a template whose video attribute fails as one without video.
int32_t Attribute(int32_t type, int32_t index, int32_t id)
{
    int32_t v = 0;
    if (!Types() || FAILED(Types()->GetTemplateAttribute(type, index, id, &v, sizeof(v))))
        return 0;
    return v;
}

// ---- the dialog ----

struct tDLG {
    // Borrowed from the caller of VcdDialog_Run. The dialog writes its choices straight into it,
    // so a cancelled dialog leaves changes behind too.
    tVCDBURNSETUP* s;
    HANDLE device;
    // Found in WM_INITDIALOG from the drive's capabilities. Without it both test modes are
    // disabled and their flags stay 0.
    bool testWriter;
};

// Null until WM_INITDIALOG has stored the pointer. Windows sends some messages before that one,
// which is why the dialog procedure tests the result.
tDLG* Data(HWND dlg) { return reinterpret_cast<tDLG*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

// Returns the number stored with the chosen row, not the row itself, because the lists leave out
// types and templates that do not qualify. With templates 3 and 7 listed, choosing row 1 gives 7.
// No selection gives -1.
int32_t Selected(HWND dlg, int id)
{
    const LRESULT i = SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0);
    return i == CB_ERR ? -1 : static_cast<int32_t>(SendDlgItemMessageW(dlg, id, CB_GETITEMDATA, i, 0));
}

// The length may be null when the caller just wants to know whether a region exists; a region of
// length 0 counts as none.
bool HasLoop(int64_t* length)
{
    int64_t start = 0, len = 0;
    CdShell_GetLoopRegion(&start, &len);
    if (length)
        *length = len;
    return len > 0;
}

// Derives the look of the controls from the setup and the filled lists, so it runs after both have
// been brought up to date.
void UpdateStates(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    // Without a single format to render to, the existing file is the one choice left, whatever
    // bUseExisting says. IDOK applies the same rule when it picks AcceptExisting or AcceptRender;
    // the two must agree.
    const bool existing = s->bUseExisting || !s->bFormatsAvailable;
    const bool render = !existing;
    EnableWindow(GetDlgItem(dlg, IDC_VCD_RENDER), s->bFormatsAvailable);
    CheckDlgButton(dlg, IDC_VCD_RENDER, render ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_VCD_EXISTING, existing ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {IDC_VCD_EXISTINGLABEL, IDC_VCD_EXISTINGPATH, IDC_VCD_EXISTINGBROWSE})
        EnableWindow(GetDlgItem(dlg, id), existing);
    const int formats = static_cast<int>(SendDlgItemMessageW(dlg, IDC_VCD_FORMAT, CB_GETCOUNT, 0, 0));
    const int templates = static_cast<int>(SendDlgItemMessageW(dlg, IDC_VCD_TEMPLATE, CB_GETCOUNT, 0, 0));
    // A format list with one entry offers no choice and stays disabled, while the template list is
    // enabled from one entry on.
    EnableWindow(GetDlgItem(dlg, IDC_VCD_FORMAT), render && formats > 1);
    EnableWindow(GetDlgItem(dlg, IDC_VCD_TEMPLATE), render && templates > 0 && !s->bNoTemplate);
    for (int id : {IDC_VCD_DESCRIPTION, IDC_VCD_PATH, IDC_VCD_BROWSE, IDC_VCD_SIZE, IDC_VCD_FREE, IDC_VCD_STRETCH,
                   IDC_VCD_FASTRESIZE})
        EnableWindow(GetDlgItem(dlg, id), render);
    EnableWindow(GetDlgItem(dlg, IDC_VCD_LOOPONLY), render && HasLoop(nullptr));
    if (render) {
        CheckDlgButton(dlg, IDC_VCD_STRETCH, s->target.bStretch ? BST_CHECKED : BST_UNCHECKED);
        // The box shows the wish and the presence of a loop region together. The wish itself stays
        // in the target, so a missing region unticks the box without losing the setting.
        CheckDlgButton(dlg, IDC_VCD_LOOPONLY, s->target.bLoopRegion && HasLoop(nullptr) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, IDC_VCD_FASTRESIZE, s->nQuality == 3 ? BST_CHECKED : BST_UNCHECKED);
    }
}

// The render path: the typed one's folder and name, else the project's name in the remembered
// render folder (the project's recording folder when that is empty or not writable), with the
// type's extension.
void BuildRenderPath(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    // A path typed in the box is the user's, also before the box loses the focus.
    wchar_t typed[MAX_PATH] = L"";
    GetDlgItemTextW(dlg, IDC_VCD_PATH, typed, MAX_PATH);
    // The function writes szPath into the box at its end, so a differing text can only have come
    // from outside it, from typing or browsing. Once bPathChanged is set, the project's name and
    // the remembered folder no longer replace the path.
    if (typed[0] && wcscmp(typed, s->target.szPath) != 0) {
        lstrcpynW(s->target.szPath, typed, MAX_PATH);
        s->bPathChanged = 1;
    }
    // Stands when no type is chosen or its class cannot be had.
    std::wstring ext = L"mpg";
    if (s->nType >= 0 && Types()) {
        INkWriteFileClass* c = nullptr;
        if (SUCCEEDED(Types()->GetClass(s->nType, &c))) {
            wchar_t id[32] = L"";
            c->GetIdentifier(id, 32);
            ext = id;
            c->Release();
        }
    }
    std::wstring folder, name;
    // Folder and name are kept and just the extension follows the type: "D:\x\clip.avi" becomes
    // "D:\x\clip.mpg" when the type's identifier is "mpg".
    if (s->bPathChanged && s->target.szPath[0]) {
        folder = Folder(s->target.szPath);
        name = Stem(s->target.szPath);
    } else {
        const wchar_t* projectPath = s->pProject ? s->pProject->szPath : L"";
        name = projectPath[0] ? Stem(projectPath) : L"Untitled";
        folder = g_Prefs.lastRenderFolder;
        // An empty preference is treated like a folder that does not exist, so both lead to the
        // project's recording folder below.
        const DWORD a = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_READONLY)) {
            const wchar_t* record = s->pProject ? Project_EnsureRecordFolder(s->pProject) : nullptr;
            folder = record ? record : L"";
        }
    }
    // The name may come from a project or be "Untitled"; characters that Windows forbids in file
    // names become underscores, so "a:b" gives "a_b".
    for (wchar_t& c : name)
        if (wcschr(L"\\/:*?\"<>|", c))
            c = L'_';
    std::wstring path = folder.empty() ? name : folder + L"\\" + name;
    path += L"." + ext;
    lstrcpynW(s->target.szPath, path.c_str(), MAX_PATH);
    // Box and szPath are made equal here. The next call compares them to see whether the user has
    // typed something.
    SetDlgItemTextW(dlg, IDC_VCD_PATH, s->target.szPath);
    ULARGE_INTEGER free = {};
    // The first two characters and a backslash form the drive's root: "D:\out" gives "D:\". With a
    // shorter folder, or when the query fails, the free space is left blank.
    const std::wstring root = folder.size() >= 2 ? folder.substr(0, 2) + L"\\" : L"";
    if (!root.empty() && GetDiskFreeSpaceExW(root.c_str(), &free, nullptr, nullptr))
        SetDlgItemTextW(dlg, IDC_VCD_FREE, SizeText(static_cast<int64_t>(free.QuadPart)).c_str());
    else
        SetDlgItemTextW(dlg, IDC_VCD_FREE, L"");
}

// Recomputes what follows from type, template and loop choice: description, page size, estimated
// size and, through BuildRenderPath, the render path. It starts from an estimate of 0, so with an
// existing file the size and free space fields are hidden.
void UpdateEstimate(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    const int32_t t = Selected(dlg, IDC_VCD_TEMPLATE);
    std::wstring description;
    s->nEstimatedSize = 0;
    if (!s->bUseExisting && s->bFormatsAvailable && s->nType >= 0) {
        if (t < 0 || s->bNoTemplate) {
            if (s->bNoTemplate)
                description = L"No existing templates support the media.";
        } else {
            wchar_t text[1024] = L"";
            Types()->GetTemplateDescription(s->nType, t, text, 1024);
            description = text;
            // The template's frame size is the size handed to the web page of a multimedia CD.
            // AcceptExisting replaces it with the movie's own when an existing file is played
            // inside the page.
            s->nPageWidth = Attribute(s->nType, t, NKFIO_TATTR_WIDTH);
            s->nPageHeight = Attribute(s->nType, t, NKFIO_TATTR_HEIGHT);
            // The project's offered kinds and the writer's kinds are separate sets of flags and
            // are translated one by one.
            const uint32_t kinds = (s->target.dwOffered & RENDERKIND_VIDEO ? NKFIO_WRITES_VIDEO : 0) |
                                   (s->target.dwOffered & RENDERKIND_AUDIO ? NKFIO_WRITES_AUDIO : 0);
            const uint64_t rate = Template_GetBitRate(kinds, Types(), s->nType, t, s->pProject);
            int64_t loop = 0;
            // The loop's length counts only when the loop is wanted and a region exists; otherwise
            // the project's length is used.
            const int64_t duration = s->target.bLoopRegion && HasLoop(&loop) ? loop : s->tProjectLength;
            // The divisor is 8 bits per byte times 10,000,000 time units per second. At 1,400,000
            // bits per second, 60 seconds are 600,000,000 units and give 10,500,000 bytes. The
            // product is formed in 64 bits because 32 would overflow at once.
            s->nEstimatedSize = static_cast<int64_t>(rate * static_cast<uint64_t>(duration) / 80000000ull);
        }
        // Also runs when no template fits, because the path's extension depends on the type alone.
        BuildRenderPath(dlg);
    }
    SetDlgItemTextW(dlg, IDC_VCD_DESCRIPTION, description.c_str());
    const bool show = s->nEstimatedSize > 0;
    SetDlgItemTextW(dlg, IDC_VCD_SIZE, show ? SizeText(s->nEstimatedSize).c_str() : L"");
    for (int id : {IDC_VCD_SIZELABEL, IDC_VCD_SIZE, IDC_VCD_FREELABEL, IDC_VCD_FREE})
        ShowWindow(GetDlgItem(dlg, id), show ? SW_SHOW : SW_HIDE);
}

// Decides whether a template may be listed. FillTemplates uses it for the list and again as the
// filter of the best pick, so both see the same set.
bool TemplateOffered(tVCDBURNSETUP* s, int32_t type, int32_t i)
{
    // The video attribute must match the project exactly: 1 when it has video outputs, 0 when it
    // has none. An audio attribute above 1 is refused in either case.
    if (Attribute(type, i, NKFIO_TATTR_AUDIO) > 1 || Attribute(type, i, NKFIO_TATTR_VIDEO) != (s->target.nVideoOutputs ? 1 : 0))
        return false;
    uint32_t bytes = 0;
    Types()->GetTemplateSize(type, i, &bytes);
    if (bytes >= NKFIO_TEMPLATE_SIZE_LIMIT)
        return false;
    const uint32_t v = Template_GetBitRate(NKFIO_WRITES_VIDEO, Types(), type, i, s->pProject);
    const uint32_t a = Template_GetBitRate(NKFIO_WRITES_AUDIO, Types(), type, i, s->pProject);
    // For a multimedia CD just low video rates are refused: 299,999 fails and 300,000 passes. A
    // rate of 0 passes too, which lets templates without video through.
    if (s->nKind == VCDKIND_MULTIMEDIA)
        return !(v > 0 && v < 300000);
    wchar_t name[260] = L"";
    Types()->GetTemplateName(type, i, name, 260);
    // A Video CD template needs "VCD" in its name, in capitals, and a total rate from 1,000,000 to
    // 1,400,000 inclusive. Video at 1,150,000 with audio at 224,000 makes 1,374,000 and passes;
    // with audio at 384,000 it makes 1,534,000 and does not.
    return v + a <= 1400000 && v + a >= 1000000 && wcsstr(name, L"VCD");
}

// Takes the type from the format list, so FillFormats has to run before it whenever the formats
// change.
void FillTemplates(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    HWND box = GetDlgItem(dlg, IDC_VCD_TEMPLATE);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    s->nType = Selected(dlg, IDC_VCD_FORMAT);
    // Assumed until a row has been added. The early returns below therefore leave an empty list
    // that AcceptRender refuses.
    s->bNoTemplate = 1;
    if (s->nType < 0 || !Types())
        return;
    // The class is fetched to prove that the type can be used; nothing else is asked of it, and it
    // is released at the end.
    INkWriteFileClass* c = nullptr;
    if (FAILED(Types()->GetClass(s->nType, &c)))
        return;
    RenderTarget_SetTypeFormats(&s->target, s->nType);
    int32_t count = 0;
    Types()->GetTemplateCount(s->nType, &count);
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (!TemplateOffered(s, s->nType, i))
            continue;
        wchar_t name[260] = L"";
        Types()->GetTemplateName(s->nType, i, name, 260);
        const LRESULT row = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // Rows and template indexes drift apart as soon as one template is skipped, so the index
        // travels with the row for Selected to read.
        SendMessageW(box, CB_SETITEMDATA, row, i);
        if (wcscmp(name, g_Prefs.renderTemplate) == 0)
            found = static_cast<int32_t>(row);
    }
    const int rows = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    if (rows > 0) {
        if (found <= 0) {
            // The nearest of the templates listed (a Video CD's only), not of all the type's.
            const int32_t best = MakeMovie_PickBestTemplate(s->pProject, s->target.bMasterAudio, s->target.nVideoOutputs,
                                                            Types(), s->nType, count,
                                                            [&](int32_t i) { return TemplateOffered(s, s->nType, i); });
            // The pick is a template index and has to be turned into its row. If no row carries
            // it, found keeps its value, and a negative one becomes row 0 below.
            for (int r = 0; r < rows; ++r)
                if (static_cast<int32_t>(SendMessageW(box, CB_GETITEMDATA, r, 0)) == best)
                    found = r;
        }
        SendMessageW(box, CB_SETCURSEL, found < 0 ? 0 : found, 0);
        s->bNoTemplate = 0;
        // The choice is passed on to the type's own selection and to the target, since setting the
        // row by message sends no CBN_SELCHANGE that would do it.
        const int32_t t = Selected(dlg, IDC_VCD_TEMPLATE);
        Types()->SelectTemplate(s->nType, t);
        s->target.nTemplate = t;
    } else {
        s->target.nTemplate = 0;
    }
    c->Release();
}

// Fills the list with the types this kind of disc and project can use and selects one. It does not
// touch the templates; both callers run FillTemplates right after it.
void FillFormats(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    HWND box = GetDlgItem(dlg, IDC_VCD_FORMAT);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    int32_t count = 0;
    if (Types())
        Types()->GetTypeCount(&count);
    int preferred = -1, audioFirst = -1, videoFirst = -1;
    for (int32_t t = 0; t < count; ++t) {
        INkWriteFileClass* c = nullptr;
        if (FAILED(Types()->GetClass(t, &c)))
            continue;
        CLSID id = {};
        uint32_t flags = 0;
        c->GetClassId(&id);
        c->GetStreamFlags(&flags);
        wchar_t description[128] = L"", pattern[64] = L"";
        c->GetDescription(description, 128);
        c->GetPatterns(pattern, 64);
        c->Release();
        // The class is released before the filters, so skipping a type here or below leaks
        // nothing.
        if (IsEqualCLSID(id, kExcluded))
            continue;
        // A project that offers video needs a writer that takes video. One without video has no
        // such condition.
        if ((s->target.dwOffered & RENDERKIND_VIDEO) && !(flags & NKFIO_WRITES_VIDEO))
            continue;
        // A Video CD accepts just the MPEG writer made for it, while a multimedia CD lists the
        // other types as well.
        if (s->nKind == VCDKIND_VIDEOCD && !IsEqualCLSID(id, CLSID_NkMpegVcdWriter))
            continue;
        const std::wstring text = std::wstring(description) + L" (" + pattern + L")";
        const LRESULT row = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(box, CB_SETITEMDATA, row, t);
        if (t == g_Prefs.renderTypeIndex)
            preferred = static_cast<int>(row);
        if (videoFirst < 0 && IsEqualCLSID(id, CLSID_NkAviWriter))
            videoFirst = static_cast<int>(row);
        if (audioFirst < 0 && IsEqualCLSID(id, CLSID_NkWaveWriter))
            audioFirst = static_cast<int>(row);
    }
    const int rows = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    // With an empty list the dialog is switched to the existing file, and a type of -1 makes the
    // later steps skip the render part.
    s->bFormatsAvailable = rows > 0;
    if (!rows) {
        s->bUseExisting = 1;
        s->nType = -1;
        return;
    }
    // The remembered type wins if it is listed. With -1 remembered, a project with video outputs
    // gets the AVI row, else the wave row is taken, else row 0. A remembered type that is not
    // listed leads to the last row: with 3 rows that is row 2.
    int row = preferred;
    if (row < 0 && g_Prefs.renderTypeIndex == -1)
        row = s->target.nVideoOutputs && videoFirst >= 0 ? videoFirst : (audioFirst >= 0 ? audioFirst : 0);
    if (row < 0)
        row = rows - 1;
    SendMessageW(box, CB_SETCURSEL, row, 0);
}

// The folder of a typed path must be usable; a corrected one is offered.
bool CheckFolder(HWND dlg, const wchar_t* path)
{
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, Folder(path).c_str(), MAX_PATH);
    // Kept before the call, which may rewrite the buffer, so that the result can be compared with
    // what the user gave.
    const std::wstring given = folder;
    // A path without a folder is refused as one that cannot be made valid.
    if (!MakeMovie_ConfirmPath(dlg, folder, MAX_PATH))
        return false;
    // The confirmed folder may come back with a trailing backslash, so both spellings count as
    // unchanged, ignoring case.
    if (_wcsicmp((given + L"\\").c_str(), folder) == 0 || _wcsicmp(given.c_str(), folder) == 0)
        return true;
    Data(dlg)->s->bPathChanged = 1;
    // The folder is joined to the name without a separator, so a corrected folder is expected to
    // end in a backslash.
    std::wstring p = std::wstring(folder) + Stem(path) + L"." + Extension(path);
    lstrcpynW(Data(dlg)->s->target.szPath, p.c_str(), MAX_PATH);
    // The corrected path goes into the box. Callers have to read the box again after a true result
    // instead of using the path they passed in.
    SetDlgItemTextW(dlg, IDC_VCD_PATH, p.c_str());
    return true;
}

// Checks run from the file itself to the extras, and a refusal keeps the dialog open. The movie
// path and the ready flag are set last, so a refused file is not taken for a finished movie.
bool AcceptExisting(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(dlg, IDC_VCD_EXISTINGPATH, path, MAX_PATH);
    wchar_t text[MAX_PATH + 128];
    if (!path[0] || !Exists(path)) {
        swprintf(text, MAX_PATH + 128, L"The file '%ls' could not be located. Please select an existing file.", path);
        Ask(dlg, text, L"Tovin", MB_OK | MB_ICONSTOP);
        return false;
    }
    // A file that is not compliant is not refused outright; the user may burn it after a warning.
    if (s->nKind == VCDKIND_VIDEOCD && NkValidateMPEGAsVCD(path) != S_OK) {
        swprintf(text, MAX_PATH + 128, L"%ls is not a VCD-compliant MPEG.  Would you like to create the CD anyway?", path);
        if (Ask(dlg, text, L"Tovin", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    if (s->nKind == VCDKIND_MULTIMEDIA && s->bIncludeInstaller) {
        // The box is read into the preference itself, so the installer's path is remembered and
        // MultimediaCd_Command finds it there.
        GetDlgItemTextW(dlg, IDC_VCD_INSTALLERPATH, g_Prefs.makeMoviePlayerInstaller, 260);
        const int64_t size = g_Prefs.makeMoviePlayerInstaller[0] ? FileSize(g_Prefs.makeMoviePlayerInstaller) : -1;
        if (size < 0) {
            Ask(dlg, L"You must select an installer for your movie player.", L"Tovin", MB_OK | MB_ICONSTOP);
            return false;
        }
        s->nInstallerSize = size;
    }
    if (s->nKind == VCDKIND_MULTIMEDIA && s->bPlayInsidePage) {
        // The page frames the movie: its frame size and 16 more.
        auto* v = static_cast<INkVideoStream*>(MediaFile_OpenStream(path, NKFIO_STREAM_VIDEO, IID_INkVideoStream));
        // If the movie has no video stream or its format cannot be read, the page keeps the size
        // it had.
        uint8_t area[1064] = {}, timing[64];
        uint32_t size = 0, size2 = 0;
        if (v && SUCCEEDED(v->GetFormat(area, sizeof(area), &size, timing, sizeof(timing), &size2))) {
            const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(area);
            s->nPageWidth = h->biWidth + 16;
            // A negative height marks a top-down bitmap, so its sign is dropped before the margin
            // is added: 320 by -240 gives a page of 336 by 256.
            s->nPageHeight = (h->biHeight < 0 ? -h->biHeight : h->biHeight) + 16;
        }
        if (v)
            v->Release();
    }
    lstrcpynW(s->szMoviePath, path, 260);
    s->nEstimatedSize = FileSize(path);
    // Tells RenderIfNeeded that there is nothing to render.
    s->bMovieReady = 1;
    return true;
}

// Prepares the target and asks every question before the render starts. Preferences and final
// paths are written after the last possible refusal, so answering No leaves the remembered
// settings alone.
bool AcceptRender(HWND dlg)
{
    tVCDBURNSETUP* s = Data(dlg)->s;
    const int32_t t = Selected(dlg, IDC_VCD_TEMPLATE);
    s->target.nTemplate = s->bNoTemplate ? -1 : t;
    if (s->nType < 0 || s->bNoTemplate)
        return false;
    INkWriteFileClass* c = nullptr;
    if (FAILED(Types()->GetClass(s->nType, &c)))
        return false;
    // The target owns one reference to its class. A second OK after a refusal comes through here
    // again, so the earlier one is released before the new one, already counted by GetClass, takes
    // its place.
    if (s->target.pClass)
        s->target.pClass->Release();
    s->target.pClass = c;
    uint32_t flags = 0;
    c->GetStreamFlags(&flags);
    s->target.dwChosen = s->target.dwOffered & flags;
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(dlg, IDC_VCD_PATH, path, MAX_PATH);
    if (!CheckFolder(dlg, path))
        return false;
    // CheckFolder may have put a corrected path into the box.
    GetDlgItemTextW(dlg, IDC_VCD_PATH, path, MAX_PATH);
    // Creates the missing folders of the path too, so the free space query and the render find the
    // folder in place.
    SHCreateDirectoryExW(nullptr, Folder(path).c_str(), nullptr);
    wchar_t text[MAX_PATH + 160];
    if (Exists(path)) {
        swprintf(text, MAX_PATH + 160, L"%ls already exists.\nDo you want to overwrite?", path);
        if (Ask(dlg, text, L"Tovin", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    ULARGE_INTEGER free = {};
    const std::wstring root = Folder(path).substr(0, 2) + L"\\";
    // Both sides are compared in KB with the estimate rounded up: 700,000,000 bytes count as
    // 683,594 KB. When the drive cannot be queried, no question is asked.
    if (GetDiskFreeSpaceExW(root.c_str(), &free, nullptr, nullptr) &&
        (s->nEstimatedSize + 1023) / 1024 > static_cast<int64_t>(free.QuadPart / 1024)) {
        swprintf(text, MAX_PATH + 160,
                 L"The estimated file size of %ls may not fit in the destination folder. Do you wish to continue?",
                 SizeText(s->nEstimatedSize).c_str());
        if (Ask(dlg, text, L"Tovin", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return false;
    }
    // This checks the estimate. Command_Run checks again with the real size once the movie exists.
    if (NK_FAILED(CdDevice_CheckDiscSpace(dlg, s->hDevice, s->nKind == VCDKIND_VIDEOCD, s->nEstimatedSize)))
        return false;
    if (s->pProject)
        (void)VideoCtx_SetQuality(s->pProject, Project_GetVideoCtxIndex(s->pProject, 0), s->nQuality, 1);
    wchar_t name[260] = L"";
    Types()->GetTemplateName(s->nType, t, name, 260);
    g_Prefs.renderTypeIndex = s->nType;
    lstrcpynW(g_Prefs.renderTemplate, name, 260);
    Types()->RememberTemplate(s->nType, name);
    // Room for five characters and the terminator; a longer extension is cut.
    lstrcpynW(g_Prefs.lastRenderExtension, Extension(path).c_str(), 6);
    lstrcpynW(g_Prefs.lastRenderFolder, Folder(path).c_str(), 260);
    lstrcpynW(s->target.szPath, path, MAX_PATH);
    lstrcpynW(s->szMoviePath, path, 260);
    g_Prefs.renderLoopOnly = s->target.bLoopRegion ? 1 : 0;
    g_Prefs.renderStretchVideo = s->target.bStretch ? 1 : 0;
    return true;
}

// Filters are passed with tabs because a text given as a plain pointer would end at its first null
// character. The box changes when a file was chosen; a cancelled dialog leaves it alone.
void Browse(HWND dlg, int box, bool save, const wchar_t* filter, const wchar_t* ext)
{
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(dlg, box, path, MAX_PATH);
    std::wstring f = filter;
    // The dialog expects null characters between the parts and two at the end. The filter's last
    // tab gives the first of these, the string's own terminator the second.
    std::replace(f.begin(), f.end(), L'\t', L'\0');
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof(o);
    o.hwndOwner = dlg;
    o.lpstrFilter = f.c_str();
    o.lpstrFile = path;
    o.nMaxFile = MAX_PATH;
    o.lpstrDefExt = ext;
    o.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (save ? OFN_NOREADONLYRETURN : OFN_FILEMUSTEXIST);
    if (save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o))
        SetDlgItemTextW(dlg, box, path);
}

INT_PTR CALLBACK VcdDialog_Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    tDLG* d = Data(dlg);
    switch (msg) {
    case WM_INITDIALOG: {
        // The parameter is the tDLG on VcdDialog_Run's stack, valid for as long as the modal
        // dialog runs. It is stored before anything else because the helpers below get it through
        // Data.
        d = reinterpret_cast<tDLG*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        tVCDBURNSETUP* s = d->s;
        s->hDialog = dlg;
        g_Dialog = dlg;
        s->target.bLoopRegion = g_Prefs.renderLoopOnly ? 1 : 0;
        s->target.bStretch = g_Prefs.renderStretchVideo ? 1 : 0;
        const bool mm = s->nKind == VCDKIND_MULTIMEDIA;
        for (int id : {IDC_VCD_INSIDEPAGE, IDC_VCD_INSTALLER, IDC_VCD_INSTALLERPATH, IDC_VCD_INSTALLERBROWSE})
            ShowWindow(GetDlgItem(dlg, id), mm ? SW_SHOW : SW_HIDE);
        if (mm) {
            SetWindowTextW(dlg, L"Burn Multimedia CD");
            CheckDlgButton(dlg, IDC_VCD_INSTALLER, s->bIncludeInstaller ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dlg, IDC_VCD_INSIDEPAGE, s->bPlayInsidePage ? BST_CHECKED : BST_UNCHECKED);
            // A remembered installer is kept. Otherwise the first matching file in the program's
            // folder becomes the preference.
            if (!g_Prefs.makeMoviePlayerInstaller[0]) {
                // The player installer beside the program.
                wchar_t folder[MAX_PATH];
                GetModuleFileNameW(nullptr, folder, MAX_PATH);
                *(wcsrchr(folder, L'\\') + 1) = 0;
                WIN32_FIND_DATAW f;
                HANDLE h = FindFirstFileW((std::wstring(folder) + L"Corvel*.EXE").c_str(), &f);
                if (h != INVALID_HANDLE_VALUE) {
                    lstrcpynW(g_Prefs.makeMoviePlayerInstaller, (std::wstring(folder) + f.cFileName).c_str(), 260);
                    FindClose(h);
                }
            }
            SetDlgItemTextW(dlg, IDC_VCD_INSTALLERPATH, g_Prefs.makeMoviePlayerInstaller);
        }
        HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
        // FillTemplates works on the format selected by FillFormats, so the order matters.
        FillFormats(dlg);
        FillTemplates(dlg);
        s->bMovieReady = 0;
        SetCursor(old);
        // The existing file: the setup's, else the default movie path with the remembered extension.
        std::wstring existing = s->szMoviePath;
        if (!Exists(existing.c_str())) {
            // Builds the render path when a type is available; the default for the existing file
            // is derived from it.
            UpdateEstimate(dlg);
            existing = Folder(s->target.szPath) + L"\\" + Stem(s->target.szPath) + L"." + g_Prefs.lastRenderExtension;
            // The derived file is offered if it exists and has the extension of the chosen type;
            // case is ignored. Otherwise the box stays empty.
            if (!Exists(existing.c_str()) || _wcsicmp(Extension(existing.c_str()).c_str(), Extension(s->target.szPath).c_str()))
                existing.clear();
        }
        SetDlgItemTextW(dlg, IDC_VCD_EXISTINGPATH, existing.c_str());
        cdrcaps_tag caps = {};
        caps.cbSize = sizeof(caps);
        d->testWriter = cdr_GetDeviceCaps(s->hDevice, &caps) == 0 && (caps.dwCaps & CDRCAPS_TESTWRITE);
        // Both flags are cleared so that the radio buttons below show a plain burn on a drive that
        // cannot test.
        if (!d->testWriter)
            s->bTestFirst = s->bThenBurn = 0;
        EnableWindow(GetDlgItem(dlg, IDC_VCD_TESTBURN), d->testWriter);
        EnableWindow(GetDlgItem(dlg, IDC_VCD_TESTONLY), d->testWriter);
        CheckRadioButton(dlg, IDC_VCD_BURN, IDC_VCD_TESTONLY,
                         s->bTestFirst && s->bThenBurn ? IDC_VCD_TESTBURN : (s->bTestFirst ? IDC_VCD_TESTONLY : IDC_VCD_BURN));
        CdSettings_FillSpeedList(GetDlgItem(dlg, IDC_VCD_SPEED), s->hDevice, s->dwSpeed);
        UpdateEstimate(dlg);
        UpdateStates(dlg);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!d)
            return FALSE;
        tVCDBURNSETUP* s = d->s;
        const int id = LOWORD(wp), code = HIWORD(wp);
        // Cases that break go on to refresh the estimate and the controls at the end. Those that
        // return either changed nothing or have finished the dialog.
        switch (id) {
        case IDC_VCD_RENDER:
            if (s->bFormatsAvailable) {
                s->bUseExisting = 0;
                FillFormats(dlg);
                FillTemplates(dlg);
            }
            break;
        case IDC_VCD_EXISTING:
            s->bUseExisting = 1;
            break;
        case IDC_VCD_FORMAT:
            // Other notices of the box, such as getting the focus, would refill the templates for
            // nothing and lose the user's choice.
            if (code != CBN_SELCHANGE)
                return FALSE;
            FillTemplates(dlg);
            break;
        case IDC_VCD_TEMPLATE:
            if (code != CBN_SELCHANGE)
                return FALSE;
            s->target.nTemplate = Selected(dlg, IDC_VCD_TEMPLATE);
            Types()->SelectTemplate(s->nType, s->target.nTemplate);
            break;
        case IDC_VCD_LOOPONLY:
            s->target.bLoopRegion = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
            break;
        case IDC_VCD_STRETCH:
            s->target.bStretch = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
            break;
        case IDC_VCD_FASTRESIZE:
            s->nQuality = IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 3 : 4;
            break;
        case IDC_VCD_PATH:
            if (code != EN_KILLFOCUS)
                return FALSE;
            {
                wchar_t path[MAX_PATH] = L"";
                GetDlgItemTextW(dlg, IDC_VCD_PATH, path, MAX_PATH);
                // An unchanged text is not checked again, so leaving the box without typing asks
                // no question. After a true result the box is read once more because CheckFolder
                // may have corrected it.
                if (wcscmp(path, s->target.szPath) != 0 && CheckFolder(dlg, path)) {
                    GetDlgItemTextW(dlg, IDC_VCD_PATH, s->target.szPath, MAX_PATH);
                    s->bPathChanged = 1;
                }
            }
            break;
        case IDC_VCD_BROWSE: {
            std::wstring ext = Extension(s->target.szPath);
            if (ext.empty())
                ext = g_Prefs.lastRenderExtension;
            // For the extension "mpg" this is "*.mpg", a tab, "*.mpg" and a tab: the name shown,
            // then the pattern, as Browse expects.
            const std::wstring filter = L"*." + ext + L"\t*." + ext + L"\t";
            Browse(dlg, IDC_VCD_PATH, true, filter.c_str(), ext.c_str());
            GetDlgItemTextW(dlg, IDC_VCD_PATH, s->target.szPath, MAX_PATH);
            s->bPathChanged = 1;
            break;
        }
        case IDC_VCD_EXISTINGBROWSE:
            Browse(dlg, IDC_VCD_EXISTINGPATH, false,
                   s->nKind == VCDKIND_VIDEOCD ? L"MPEG Files (*.mpg)\t*.mpg\tAll Files (*.*)\t*.*\t" : L"All Files (*.*)\t*.*\t",
                   nullptr);
            break;
        case IDC_VCD_INSTALLERBROWSE:
            Browse(dlg, IDC_VCD_INSTALLERPATH, false, L"Player Installer\t*.exe\t", nullptr);
            GetDlgItemTextW(dlg, IDC_VCD_INSTALLERPATH, g_Prefs.makeMoviePlayerInstaller, 260);
            CheckDlgButton(dlg, IDC_VCD_INSTALLER, BST_CHECKED);
            break;
        case IDC_VCD_SPEED: {
            if (code != CBN_SELCHANGE)
                return FALSE;
            LRESULT i = SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0);
            // Without a selection the first row's speed is taken.
            s->dwSpeed = static_cast<uint32_t>(SendDlgItemMessageW(dlg, id, CB_GETITEMDATA, i == CB_ERR ? 0 : i, 0));
            break;
        }
        case IDC_VCD_BURN:
        case IDC_VCD_TESTBURN:
        case IDC_VCD_TESTONLY:
            // Three modes from two flags: burn is 0 and 0, test then burn is 1 and 1, test alone
            // is 1 and 0. Command_Run reads them in this way.
            s->bTestFirst = d->testWriter && id != IDC_VCD_BURN;
            s->bThenBurn = d->testWriter && id == IDC_VCD_TESTBURN;
            break;
        case IDOK: {
            if (s->bMovieReady || s->bRendered)
                return TRUE;
            if (s->nKind == VCDKIND_MULTIMEDIA) {
                // These two boxes are not followed while they are clicked, so they are read here,
                // before AcceptExisting needs them.
                s->bIncludeInstaller = IsDlgButtonChecked(dlg, IDC_VCD_INSTALLER) == BST_CHECKED;
                s->bPlayInsidePage = IsDlgButtonChecked(dlg, IDC_VCD_INSIDEPAGE) == BST_CHECKED;
            }
            const bool ok = s->bUseExisting || !s->bFormatsAvailable ? AcceptExisting(dlg) : AcceptRender(dlg);
            // A refusal leaves the dialog open for another try.
            if (ok)
                EndDialog(dlg, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
        UpdateEstimate(dlg);
        UpdateStates(dlg);
        return TRUE;
    }
    case WM_DESTROY:
        if (g_Dialog == dlg)
            g_Dialog = nullptr;
        // The pointer is null if the window goes away before WM_INITDIALOG was handled.
        if (d)
            d->s->hDialog = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- burning ----

const wchar_t* PhaseText(int32_t phase, bool test, bool data)
{
    static const wchar_t* const kNormal[5] = {L"Preparing to Write", L"Writing Lead-In", L"Writing Tracks",
                                              L"Writing Lead-Out", L"Closing Disc"};
    static const wchar_t* const kTest[5] = {L"Preparing to Test Write", L"Test Writing Lead-In",
                                            L"Test Writing Tracks", L"Test Writing Lead-Out", L"Test Closing Disc"};
    // The tables hold phases 0 to 4. RunBurner passes on whatever the burner reports, so other
    // values give an empty text instead of reading past the end.
    if (phase < 0 || phase > 4)
        return L"";
    if (phase == 2 && data)
        return test ? L"Test Writing Data" : L"Writing Data";
    return test ? kTest[phase] : kNormal[phase];
}

// Polls a started burner until it is done, pumping messages; a confirmed cancel aborts it.
template <class F, class A>
NKRESULT RunBurner(CBurnProgress* progress, bool test, bool data, F status, A abort)
{
    // Neither value is a phase the tables know, so the first report normally sets the text and the
    // totals.
    int32_t lastPhase = -1, lastSub = -1;
    NKRESULT result = 0;
    while (progress->GetState(&result) == 1) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // Taking WM_QUIT out of the queue would hide it from the program's own message
                // loop, so it is posted again. The break leaves just the inner loop; the burn goes
                // on being watched.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        tNKCDBURNSTATUS st = {};
        status(&st);
        if (st.nPhase == 7) {
            // Ends the progress state. The loop's condition then reads the result back through
            // GetState, which is how it reaches the return value.
            progress->SetDone(st.nResult);
            continue;
        }
        if (st.nPhase != 6) {
            // Text and totals are renewed when the phase or its part changes; position and buffer
            // level at every poll.
            if (st.nPhase != lastPhase || st.nSubPhase != lastSub) {
                lastPhase = st.nPhase;
                lastSub = st.nSubPhase;
                progress->SetText(PhaseText(st.nPhase, test, data));
                progress->SetTotal(st.dwTotal);
                progress->SetBufferTotal(st.nBufferSize);
            }
            progress->SetPosition(st.dwPosition);
            progress->SetBufferLevel(st.nBufferLevel);
            if (progress->QueryCancel() == kCancelled) {
                abort();
                // The burner stops at its next sector; wait for it to let go of the image.
                for (int i = 0; i < 500; ++i) {
                    tNKCDBURNSTATUS end = {};
                    status(&end);
                    if (end.nPhase == 7)
                        break;
                    Sleep(10);
                }
                // The wait above is limited to 500 rounds of 10 ms, about five seconds. After that
                // the burn is reported as cancelled even if the burner has not confirmed it.
                progress->SetDone(kCancelled);
            }
        }
        Sleep(15);
    }
    return result;
}

// Called for any result once Start has been tried, so the disc is ejected after a failed burn as
// well.
void EndBurn(HWND owner, HANDLE device, NKRESULT result)
{
    cdr_Eject(device, 1);
    NkCDUI_CD_ShowErrorBox(owner, result, device, 1);
}

void RememberSwitches(const tRENDERTARGET& t)
{
    g_Prefs.renderLoopOnly = t.bLoopRegion ? 1 : 0;
    g_Prefs.renderStretchVideo = t.bStretch ? 1 : 0;
}

// The disc's name: the movie's file name up to its last ".".
std::wstring VolumeLabel(const wchar_t* movie) { return Stem(movie); }

} // namespace


// ---- the setup and its dialog ----

void VcdSetup_Init(tVCDBURNSETUP* s)
{
    // Clearing everything also sets the pointers, the device and the class to null, which
    // RenderTarget_Free and the ready checks depend on. The lines after it set the fields whose
    // start value is not 0.
    memset(s, 0, sizeof(*s));
    s->nKind = VCDKIND_VIDEOCD;
    s->bNoTemplate = 1;
    s->nCopies = 1;
    s->nType = -1;
    s->pProject = g_CurrentProject;
    // What a render of the whole project covers: its last event's end, or its length when longer.
    s->tProjectLength = s->pProject ? Render_GetProjectEnd(s->pProject) : 0;
    s->nQuality = s->pProject ? VideoCtx_GetQuality(s->pProject, Project_GetVideoCtxIndex(s->pProject, 0), 1) : 4;
    s->dwSpeed = static_cast<uint32_t>(g_Prefs.cdBurnSpeed);
    if (s->pProject)
        (void)RenderTarget_InitFromProject(s->pProject, &s->target, 0);
}

HWND VcdDialog_GetWindow()
{
    return g_Dialog;
}

NKRESULT VcdDialog_Run(HWND owner, tVCDBURNSETUP* setup)
{
    if (g_Dialog) {
        // One at a time: the running one ends as if cancelled.
        PostMessageW(g_Dialog, WM_COMMAND, IDCANCEL, 0);
        return kCancelled;
    }
    // May live on the stack because DialogBoxParamW does not return before the dialog has closed.
    tDLG d = {setup, setup->hDevice, false};
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_VCDBURN), owner, VcdDialog_Proc,
                                      reinterpret_cast<LPARAM>(&d));
    // Windows reports a dialog that could not be made with -1 or 0. EndDialog is called here with
    // IDOK or IDCANCEL, so neither value can mean a user's choice.
    if (r == -1 || r == 0)
        return kNoDialog;
    return r == IDOK ? 0 : kCancelled;
}

NKRESULT VcdSetup_Render(HWND owner, tPROJECT* project, tRENDERTARGET* target)
{
    if (!Types() || !target->pClass)
        return NK_E_NOTEMPLATE;
    int32_t type = -1;
    target->pClass->GetTypeIndex(&type);
    wchar_t id[32] = L"", name[260] = L"";
    target->pClass->GetIdentifier(id, 32);
    Types()->GetTemplateName(type, target->nTemplate, name, 260);
    // The render is named by the writer's identifier and the template's name with a semicolon
    // between them, such as "mpg;My template".
    const std::wstring typeText = std::wstring(id) + L";" + name;
    // These values stay when no loop is wanted or the region is empty; a loop replaces both.
    int64_t start = 0, length = -1;
    int64_t loopStart = 0, loopLength = 0;
    CdShell_GetLoopRegion(&loopStart, &loopLength);
    if (target->bLoopRegion && loopLength > 0) {
        start = loopStart;
        length = loopLength;
    }
    // Held above 0 while the render is being queued. RenderIfNeeded waits until this count and the
    // running job are both gone.
    g_ActiveRenders.fetch_add(1);
    const NKRESULT r = Render_QueueNamedTemplate(target->szPath, typeText.c_str(), start, length, 0, 0);
    g_ActiveRenders.fetch_sub(1);
    (void)owner;
    (void)project;
    // The call uses up the target's class. A second call with the same target gives
    // NK_E_NOTEMPLATE until AcceptRender has set a class again.
    if (target->pClass) {
        target->pClass->Release();
        target->pClass = nullptr;
    }
    return r;
}

namespace {

// Renders when the movie is not ready; true when it is.
bool RenderIfNeeded(HWND owner, tVCDBURNSETUP* s)
{
    if (s->bMovieReady)
        return true;
    const NKRESULT r = VcdSetup_Render(owner, s->pProject, &s->target);
    if (NK_FAILED(r))
        return false;
    // The job runs on the worker; wait for it with the messages flowing.
    while (IsJobRunning() || g_ActiveRenders.load() > 0) {
        PumpMessages();
        Sleep(10);
    }
    // Success is read from the file being there once the job has ended.
    s->bMovieReady = Exists(s->target.szPath);
    s->bRendered = s->bMovieReady;
    if (s->bMovieReady) {
        lstrcpynW(s->szMoviePath, s->target.szPath, 260);
        RememberSwitches(s->target);
    }
    return s->bMovieReady;
}

// On failure the user is asked to choose a burner, but the command still ends; the new choice
// counts for the next try.
bool OpenDevice(HWND owner, HANDLE* device)
{
    if (NK_SUCCEEDED(CdDevice_OpenBurner(device)))
        return true;
    CdDevice_AskToChooseBurner(owner);
    return false;
}

} // namespace

// Each step runs if the ones before it succeeded, with the result carried in r, and the clean-up
// at the end runs on every path. A failure before Start is just returned, without the eject and
// the error box.
NKRESULT VcdBurn_Burn(HWND owner, HANDLE device, const wchar_t* label, const wchar_t* path, int testWrite,
                      uint32_t speed)
{
    CBurnProgress* progress = new CBurnProgress(owner, L"Burning VCD");
    tNKVCDBURNPARAMS p = {};
    p.dwSpeed = speed;
    p.dwFlags = testWrite ? NKCD_BURN_TESTWRITE : 0;
    // The length includes the terminator, so the label keeps at most 32 characters.
    lstrcpynW(p.szLabel, label ? label : L"", 33);
    HANDLE opened = nullptr;
    // Remembers a device opened here. The caller's own device must stay open, since Command_Run
    // may burn a second time with it.
    if (!device && NK_SUCCEEDED(CdDevice_OpenBurner(&opened)))
        device = opened;
    p.hDevice = device;
    INkCDBurnVCDBasic* burner = nullptr;
    NKRESULT r = NkCDGetINkCDBurnVCDBasic(&burner);
    if (NK_SUCCEEDED(r))
        r = burner->SetParameters(&p);
    if (NK_SUCCEEDED(r) && (!path || !path[0]))
        r = kFail;
    tNKLIST* list = nullptr;
    if (NK_SUCCEEDED(r)) {
        r = NkList_CreateExZ(&list, sizeof(const wchar_t*), 0, 1, 0, 0, nullptr, nullptr);
        // The list gets one element, the pointer to the path and not its characters, so the
        // caller's text must stay valid until the burn is over. A negative index means the
        // insertion failed.
        if (NK_SUCCEEDED(r))
            r = NkList_InsertList(list, -1, &path, 1) < 0 ? kFail : 0;
        if (NK_SUCCEEDED(r))
            r = burner->SetFiles(list);
    }
    if (NK_SUCCEEDED(r)) {
        progress->Begin();
        r = burner->Start();
        if (NK_SUCCEEDED(r))
            r = RunBurner(progress, testWrite != 0, false, [&](tNKCDBURNSTATUS* st) { burner->GetStatus(st); },
                          [&] { burner->AbortBurn(); });
        EndBurn(owner, device, r);
    }
    if (list)
        NkList_Destroy(list);
    if (burner)
        burner->Release();
    // The device is closed after the burner that was given it has been released.
    if (opened)
        CdDevice_Close(opened);
    progress->Release();
    return r;
}

NKRESULT VcdBurn_BurnFile(HWND owner, const wchar_t* label, const wchar_t* path, int testWrite, uint32_t speed, int)
{
    return VcdBurn_Burn(owner, nullptr, label, path, testWrite, speed);
}

namespace {

// A disc command: the setup, the burn device, the dialog, the render, then burn (test first
// when asked, then again without the test when that passed and the mode says so) under the
// frame's cover. 1 when no burn device could be opened.
template <class B>
int Command_Run(HWND owner, int32_t kind, B burn)
{
    // The setup belongs to this function for the whole command: the dialog fills it, the render
    // turns its target into a file, and the burn reads path, speed and modes from it. Every way
    // out frees the target, and the device is closed once it has been opened.
    tVCDBURNSETUP s;
    VcdSetup_Init(&s);
    s.nKind = kind;
    if (!OpenDevice(owner, &s.hDevice)) {
        RenderTarget_Free(&s.target);
        return 1;
    }
    if (VcdDialog_Run(owner, &s) == 0) {
        // The result can be ignored because bMovieReady, tested next, says the same.
        RenderIfNeeded(owner, &s);
        if (s.bMovieReady) {
            // A Video CD's packs fill whole 2,324-byte sectors: counted as 2,048 a sector a disc
            // that holds the movie could be refused.
            const int64_t bytes = FileSize(s.szMoviePath) + (kind == VCDKIND_MULTIMEDIA && s.bIncludeInstaller ? s.nInstallerSize : 0);
            const NKRESULT check = CdDevice_CheckDiscSpace(owner, s.hDevice, kind == VCDKIND_VIDEOCD, bytes);
            CdShell_BeginModalCover();
            // In test then burn mode the first call tests and the second burns, but only if the
            // test passed. With test alone the second call is skipped, and in plain mode the first
            // call already is the real burn.
            if (NK_SUCCEEDED(check) && NK_SUCCEEDED(burn(s, s.bTestFirst)) && s.bTestFirst && s.bThenBurn)
                (void)burn(s, 0);
            CdShell_EndModalCover();
        }
    }
    CdDevice_Close(s.hDevice);
    RenderTarget_Free(&s.target);
    return 0;
}

} // namespace

int VcdBurn_Command(HWND owner)
{
    return Command_Run(owner, VCDKIND_VIDEOCD, [owner](tVCDBURNSETUP& s, int test) {
        // The label is a temporary that lives until the call has returned, so its pointer is valid
        // throughout the burn.
        return VcdBurn_Burn(owner, s.hDevice, VolumeLabel(s.szMoviePath).c_str(), s.szMoviePath, test, s.dwSpeed);
    });
}

NKRESULT DataCd_Burn(HWND owner, HANDLE device, const wchar_t* label, const wchar_t* const* sources,
                     const wchar_t* const* discPaths, int count, int testWrite, uint32_t speed, int)
{
    CBurnProgress* progress = new CBurnProgress(owner, L"Configuring for Write");
    tNKDATABURNPARAMS p = {};
    HANDLE opened = nullptr;
    if (!device && NK_SUCCEEDED(CdDevice_OpenBurner(&opened)))
        device = opened;
    p.hDevice = device;
    p.dwSpeed = speed;
    p.dwFlags = testWrite ? NKCD_BURN_TESTWRITE : 0;
    p.dwOne = 1;
    // The limit is 34 with the terminator, so 33 characters are kept, one more than for a Video
    // CD.
    lstrcpynW(p.szLabel, label ? label : L"", 34);
    INkCDBurnDataBasic* burner = nullptr;
    NKRESULT r = NkCDGetINkCDBurnDataBasic(&burner);
    if (NK_SUCCEEDED(r))
        r = burner->Initialize(&p);
    // Stops at the first file that cannot be added, and then nothing is burned. The two arrays
    // must have count entries each and match by index.
    for (int i = 0; NK_SUCCEEDED(r) && i < count; ++i)
        r = burner->AddFile(sources[i], discPaths[i]);
    if (NK_SUCCEEDED(r)) {
        progress->Begin();
        r = burner->Start();
        if (NK_SUCCEEDED(r))
            r = RunBurner(progress, testWrite != 0, true, [&](tNKCDBURNSTATUS* st) { burner->Poll(st); },
                          [&] { burner->AbortBurn(); });
        EndBurn(owner, device, r);
    }
    if (burner)
        burner->Release();
    if (opened)
        CdDevice_Close(opened);
    progress->Release();
    return r;
}

NKRESULT MultimediaCd_Write(HWND owner, HANDLE device, tPROJECT* project, const wchar_t* movie, int width, int height,
                            int includeInstaller, const wchar_t* installer, int insidePage, int testWrite,
                            uint32_t speed, int copies)
{
    // The disc's names keep the file names, spaces made underscores.
    auto discName = [](const wchar_t* path) {
        std::wstring n = path;
        const size_t slash = n.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            n = n.substr(slash + 1);
        // "C:\my films\day one.mpg" becomes "\day_one.mpg" on the disc. The autorun file uses the
        // same function, so the name it opens matches the name burned.
        std::replace(n.begin(), n.end(), L' ', L'_');
        return L"\\" + n;
    };
    // The two lists run in parallel: entry i of the second is the disc path of entry i of the
    // first.
    std::vector<std::wstring> sources, disc;
    wchar_t page[MAX_PATH] = L"";
    if (insidePage) {
        // The buffer goes in holding the movie's path; what it holds after the call is taken as
        // the page's file.
        lstrcpynW(page, movie, MAX_PATH);
        const NKRESULT r = WebPage_Write(project, owner, width, height, movie, page);
        if (NK_FAILED(r))
            return r;
    }
    const std::wstring label = VolumeLabel(movie);
    // The autorun file opens the page, else the movie.
    wchar_t temp[MAX_PATH] = L"", autorun[MAX_PATH] = L"";
    const wchar_t* folder = project ? Project_GetPrerenderFolder(project) : nullptr;
    if (!folder || !folder[0]) {
        GetTempPathW(MAX_PATH, temp);
        folder = temp;
    }
    if (!GetTempFileNameW(folder, L"aut", 0, autorun))
        return static_cast<NKRESULT>(HRESULT_FROM_WIN32(GetLastError()));
    // GetTempFileNameW has created an empty file ending in ".tmp". Its last four characters are
    // replaced, so "aut1A.tmp" gives "aut1A.inf", and the file is renamed so that no ".tmp"
    // remains.
    const std::wstring inf = std::wstring(autorun).substr(0, wcslen(autorun) - 4) + L".inf";
    MoveFileExW(autorun, inf.c_str(), MOVEFILE_REPLACE_EXISTING);
    {
        const std::wstring open = insidePage ? discName(page) : discName(movie);
        char text[1024];
        char a[MAX_PATH * 3], b[MAX_PATH * 3];
        // The file is written in the system's ANSI code page, so label and file name are converted
        // first.
        WideCharToMultiByte(CP_ACP, 0, label.c_str(), -1, a, sizeof(a), nullptr, nullptr);
        WideCharToMultiByte(CP_ACP, 0, open.c_str(), -1, b, sizeof(b), nullptr, nullptr);
        const int n = snprintf(text, sizeof(text), "[autorun]\r\nlabel=%s\r\nshellexecute=%s\r\n", a, b);
        HANDLE f = CreateFileW(inf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0;
        const bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, text, static_cast<DWORD>(n), &put, nullptr);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
        if (!ok) {
            DeleteFileW(inf.c_str());
            return static_cast<NKRESULT>(HRESULT_FROM_WIN32(GetLastError()));
        }
    }
    sources.push_back(inf);
    disc.push_back(L"\\Autorun.inf");
    sources.push_back(movie);
    disc.push_back(discName(movie));
    if (includeInstaller && installer && installer[0]) {
        sources.push_back(installer);
        std::wstring n = installer;
        // Unlike the other names this one keeps its spaces. For a path without a separator the
        // search result plus 1 wraps to 0, and the whole name is used.
        disc.push_back(L"\\" + n.substr(n.find_last_of(L"\\/") + 1));
    }
    if (insidePage && page[0]) {
        sources.push_back(page);
        disc.push_back(discName(page));
    }
    // The pointers are gathered when both lists are complete. Adding a string later could move the
    // others and leave the pointers dangling.
    std::vector<const wchar_t*> s, d;
    for (size_t i = 0; i < sources.size(); ++i) {
        s.push_back(sources[i].c_str());
        d.push_back(disc[i].c_str());
    }
    const NKRESULT r = DataCd_Burn(owner, device, label.c_str(), s.data(), d.data(), static_cast<int>(s.size()),
                                   testWrite, speed, copies);
    // The autorun file and the page were made for this burn and go whatever its result; the movie
    // stays. A test followed by a real burn makes them anew each time.
    DeleteFileW(inf.c_str());
    if (insidePage && page[0])
        DeleteFileW(page);
    return r;
}

int MultimediaCd_Command(HWND owner)
{
    return Command_Run(owner, VCDKIND_MULTIMEDIA, [owner](tVCDBURNSETUP& s, int test) {
        // The page size comes from the template after a render, or from the movie when an existing
        // one is played inside the page.
        return MultimediaCd_Write(owner, s.hDevice, s.pProject, s.szMoviePath, s.nPageWidth, s.nPageHeight,
                                  s.bIncludeInstaller, g_Prefs.makeMoviePlayerInstaller, s.bPlayInsidePage, test,
                                  s.dwSpeed, s.nCopies);
    });
}
