// What the Explorer does to files for its control: the favourites' stored form, the description of
// a file for the summary and region panes, and deleting and renaming files the project may use.
// A rename takes the file's companion files (peaks, loop and region data) along and re-points the
// project at the new name; a failure puts back what was moved and opens the media again.
#include "mediapool/explorer_internal.h"

#include <shellapi.h>
#include <wchar.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "media/media.h"
#include "mediapool/pool_commands.h"
#include "model/app_state.h"
#include "model/media_bin.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "nkprintf.h"
#include "nktime.h"
#include "resources/explorer_res.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Both ends of the format use this limit: AppendStored writes no further and StoredTexts reads no
// further. It counts bytes, terminators included, so 2048 holds 1024 wide characters.
constexpr size_t kStoredBytes = 2048;   // the favourites' and the remembered texts' stored lists

// Appends the texts, each with its terminator, when all of them fit within the stored limit.
bool AppendStored(std::vector<uint8_t>* out, std::initializer_list<const wchar_t*> texts)
{
    // The first pass only measures, so a refusal leaves out untouched and a favourite's name is
    // never stored without its path. For example "Music" and "D:\Music" need (5 + 1 + 8 + 1) * 2 =
    // 30 bytes.
    size_t bytes = 0;
    for (const wchar_t* t : texts) {
        // Longer texts are cut to MAX_PATH - 1 characters, the longest that StoredTexts still
        // accepts.
        const size_t chars = wcsnlen(t, MAX_PATH - 1);
        if (!chars)
            return false;   // an empty text would end the list
        bytes += (chars + 1) * sizeof(wchar_t);
    }
    if (out->size() + bytes > kStoredBytes)
        return false;
    for (const wchar_t* t : texts) {
        const size_t chars = wcsnlen(t, MAX_PATH - 1), at = out->size();
        // Growing the vector zero-fills the new bytes, which supplies the terminator; the copy
        // below moves the characters alone.
        out->resize(at + (chars + 1) * sizeof(wchar_t));
        memcpy(out->data() + at, t, chars * sizeof(wchar_t));
    }
    return true;
}

// The stored texts up to the first empty one; a cut-off or overlong text is damage and ends them too.
std::vector<std::wstring> StoredTexts(const void* data, size_t bytes)
{
    std::vector<std::wstring> out;
    const auto* text = static_cast<const wchar_t*>(data);
    // Null data gives zero characters, so the loop never runs, and the division drops an odd byte
    // at the end.
    const size_t chars = data ? std::min(bytes, kStoredBytes) / sizeof(wchar_t) : 0;
    for (size_t at = 0; at < chars;) {
        const size_t start = at;
        while (at < chars && text[at])
            ++at;
        const size_t length = at - start;
        // Reaching chars here means the data ran out before a terminator, so the last text is not
        // trusted to be whole.
        if (!length || at >= chars || length >= MAX_PATH)
            break;
        out.emplace_back(text + start, length);
        // Steps over the terminator. A second zero right after it is read as an empty text on the
        // next round and ends the list: a, 0, b, 0, 0, c gives "a" and "b".
        ++at;
    }
    return out;
}
const wchar_t* const kSidecars[] = {L".nkap0", L".nkap1", L".nkap2", L".nkk", L".nkl"};

bool Exists(const std::wstring& path)
{
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A wave file's companions drop its extension ("take.nkk"); others keep it ("clip.avi.nkk").
std::wstring SidecarStem(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.'), slash = path.find_last_of(L'\\');
    // The comparison ignores case and covers the whole rest of the path, so "D:\TAKE.WAV" gives
    // "D:\TAKE" while "D:\take.wave" comes back unchanged.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) && !_wcsicmp(path.c_str() + dot, L".wav"))
        return path.substr(0, dot);
    return path;
}

bool ShellRename(HWND owner, const std::wstring& from, const std::wstring& to)
{
    std::wstring f = from, t = to;
    // The shell reads pFrom and pTo as lists that end with two zeros. This adds one, and c_str()
    // supplies the other.
    f.push_back(L'\0');
    t.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.hwnd = owner;
    op.wFunc = FO_RENAME;
    op.pFrom = f.c_str();
    op.pTo = t.c_str();
    // A zero result alone is not enough, because the user can stop the operation in the shell's
    // own dialogs; the new name must also be there afterwards.
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted && Exists(to);
}

bool Under(const wchar_t* path, const tNKEXPDELETE& d)
{
    // Relies on Items having set length to the real length of the path. For the folder "D:\a" n is
    // 4, so "D:\a\x.wav" matches through the backslash at index 4, but "D:\ab.wav" does not.
    const size_t n = std::min<size_t>(d.length, MAX_PATH - 1);
    if (!(d.flags & NKEXPDEL_FOLDER))
        return !_wcsicmp(path, d.path);
    // The folder's own path and everything inside it.
    return !_wcsnicmp(path, d.path, n) && (path[n] == 0 || path[n] == L'\\');
}

std::vector<tNKEXPDELETE> Items(int32_t mode, void* data)
{
    // Works on copies, so the caller's records stay as they are. An unknown mode or null data
    // leaves the result empty, which Explorer_ConfirmDelete reports as a bad request.
    std::vector<tNKEXPDELETE> out;
    if (mode == 1 && data)
        out.push_back(*static_cast<const tNKEXPDELETE*>(data));
    else if (mode == 2 && data) {
        const auto* list = static_cast<const tNKLIST*>(data);
        for (int32_t i = 0; i < static_cast<int32_t>(list->nCount); ++i)
            out.push_back(*static_cast<const tNKEXPDELETE*>(NkList_GetItemAddress(list, i)));
    }
    for (tNKEXPDELETE& d : out) {
        d.path[MAX_PATH - 1] = 0;
        // The length is counted afresh from the terminated path, so the value the caller put there
        // does not matter to Under.
        d.length = static_cast<uint32_t>(wcslen(d.path));
    }
    return out;
}

void AddLine(wchar_t* text, size_t capacity, const std::wstring& line, bool* full)
{
    // Once a line has been refused, later and shorter ones are refused too, so the text never
    // skips a line in the middle.
    if (*full)
        return;
    // The extra character is the line break before every line but the first. With a capacity of
    // 260 the text can reach 258 characters; a total of 259 is refused.
    const size_t used = wcslen(text), extra = line.size() + (used ? 1 : 0);
    // A line that does not fit, or that would use the budget up exactly, ends the text.
    if (used + extra >= capacity - 1) {
        *full = true;
        return;
    }
    if (used)
        wcscat(text, L"\n");
    wcscat(text, line.c_str());
}

} // namespace

std::vector<uint8_t> ExplorerFav_Encode(const tNKLIST* favourites)
{
    std::vector<uint8_t> out;
    // A null list gives an empty result. No closing empty text is written, since StoredTexts also
    // stops at the end of the data.
    for (int32_t i = 0; favourites && i < static_cast<int32_t>(favourites->nCount); ++i) {
        const auto* f = static_cast<const tNKEXPFAVOURITE*>(NkList_GetItemAddress(favourites, i));
        // Name and path go in one call so that they are stored together or not at all. An empty
        // name or path stops the writing here too.
        if (!AppendStored(&out, {f->name, f->path}))
            break;   // a favourite that does not fit whole is left out, and those after it
    }
    return out;
}

int32_t ExplorerFav_Decode(const void* data, size_t bytes, tNKLIST* favourites)
{
    if (!favourites)
        return 0;
    const std::vector<std::wstring> texts = StoredTexts(data, bytes);
    int32_t count = 0;
    // Texts are taken in pairs; a last name without a path is ignored, so three stored texts give
    // one favourite.
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        tNKEXPFAVOURITE f = {};
        wcscpy(f.name, texts[i].c_str());
        wcscpy(f.path, texts[i + 1].c_str());
        // Both counts include the terminator: "Music" is stored as 6.
        f.nameChars = static_cast<uint16_t>(texts[i].size() + 1);
        f.pathChars = static_cast<uint16_t>(texts[i + 1].size() + 1);
        if (NkList_InsertList(favourites, -1, &f, 1) < 0)
            break;
        ++count;
    }
    return count;
}

std::vector<uint8_t> ExplorerTexts_Encode(const tNKLIST* texts)
{
    std::vector<uint8_t> out;
    for (int32_t i = 0; texts && i < static_cast<int32_t>(texts->nCount); ++i)
        if (!AppendStored(&out, {static_cast<const tNKEXPTEXT*>(NkList_GetItemAddress(texts, i))->text}))
            break;   // writing stops before the first text that does not fit
    return out;
}

int32_t ExplorerTexts_Decode(const void* data, size_t bytes, tNKLIST* texts)
{
    if (!texts)
        return 0;
    int32_t count = 0;
    for (const std::wstring& text : StoredTexts(data, bytes)) {
        tNKEXPTEXT t = {};
        wcscpy(t.text, text.c_str());
        // The limit counts what this call has added, not what the list held before. The remaining
        // stored texts are dropped.
        if (count >= NKEXP_MAXTEXTS || NkList_InsertList(texts, -1, &t, 1) < 0)
            break;
        ++count;
    }
    return count;
}

void Explorer_Describe(tNKEXPENTRY* entry)
{
    if (!entry)
        return;
    entry->text[0] = 0;
    entry->item.path[MAX_PATH - 1] = 0;
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    // The project is needed as well as the pool: its lock guards the lookup and its time format
    // shapes the lengths.
    if (!pool || !g_CurrentProject)
        return;
    tMEDIA* media = nullptr;
    {
        CProjectLock lock(g_CurrentProject, 1);
        if (NK_FAILED(MediaPool_FindOrOpen(pool, entry->item.path, &media, MEDIAPOOL_FINDOPEN_NOREOPEN, nullptr)))
            media = nullptr;
    }
    if (!media)
        return;   // not a media file: the control's own text stays
    const tTIMEFORMAT* format = &g_CurrentProject->timeFormat;
    bool full = false;
    // Video comes first, so when the space runs out it is the audio line that is lost. Each line
    // reads as label, attributes, length, format, with the parts that are empty left out.
    for (int32_t type : {MEDIASTREAM_VIDEO, MEDIASTREAM_AUDIO}) {
        tMEDIASTREAM* stream = Media_FindStream(media, type);
        if (!stream)
            continue;
        std::wstring line = MediaPool_Text(type == MEDIASTREAM_VIDEO ? IDS_EXPLORER_VIDEO : IDS_EXPLORER_AUDIO) + L": ";
        wchar_t attributes[200] = L"", length[NKTIME_MAXCHARS] = L"";
        // Without attribute text the line says so and the length is left out too; the format text
        // below can still follow.
        if (NK_FAILED(Stream_GetAttributeText(stream, attributes, 200)) || !attributes[0])
            line += MediaPool_Text(IDS_EXPLORER_UNKNOWNATTRIBUTES);
        else {
            line += attributes;
            NkNanoTimeToTextEx(length, format, stream->tLength, NKTIME_DURATION);
            if (length[0])
                line += std::wstring(L", ") + length;
        }
        wchar_t formatText[200] = L"";
        Media_GetAttributeText(media, stream->nStreamId, formatText, 200);
        if (formatText[0])
            line += std::wstring(L", ") + formatText;
        AddLine(entry->text, 260, line, &full);
    }
    // The file's markers and regions for the region pane.
    tNKLIST* markers = nullptr;
    if (NkList_CreateExZ(&markers, sizeof(tMEDIAMARKER), 8, 8, 0, 0, nullptr, nullptr) >= 0 &&
        NK_SUCCEEDED(Media_GetMarkers(media, markers, 1)) && markers->nCount > 0) {
        tNKLIST* out = nullptr;
        if (NkList_CreateExZ(&out, sizeof(tNKEXPMARKER), static_cast<int32_t>(markers->nCount), 8, 0, 0, nullptr,
                             nullptr) >= 0) {
            for (int32_t i = 0; i < static_cast<int32_t>(markers->nCount); ++i) {
                const auto* m = static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(markers, i));
                tNKEXPMARKER x = {};
                x.start = m->tStart;
                x.length = m->tLength;
                wcsncpy(x.name, m->szName, 63);
                NkList_InsertList(out, -1, &x, 1);
            }
            // The entry now owns the list and Explorer_Forget frees it. An earlier list in this
            // field is overwritten, not freed, so call Explorer_Forget before describing the same
            // entry again. A file without markers leaves the field as it was.
            entry->markers = out;
        }
    }
    NkList_Destroy(markers);
}

void Explorer_Forget(tNKEXPENTRY* entry)
{
    if (!entry)
        return;
    NkList_Destroy(static_cast<tNKLIST*>(entry->markers));
    entry->markers = nullptr;
}

LRESULT Explorer_ConfirmDelete(HWND owner, int32_t mode, void* data, std::vector<tMEDIA*>* closed)
{
    const std::vector<tNKEXPDELETE> items = Items(mode, data);
    if (items.empty())
        return 0;
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    std::vector<tMEDIA*> hit;
    for (tMEDIAPOOLNODE* n = pool ? MediaPool_Begin(pool) : nullptr; n && n != MediaPool_End(pool);
         n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        // Media with no users, and those flagged MEDIAF_META, neither raise the question nor get
        // closed.
        if (!m || m->nUseCount <= 0 || (m->dwFlags & MEDIAF_META))
            continue;
        for (const tNKEXPDELETE& d : items)
            if (Under(m->szPath, d)) {
                hit.push_back(m);
                // One match is enough: a file chosen together with its folder is still listed, and
                // closed, once.
                break;
            }
    }
    // Nothing in use is affected, so the deletion goes ahead without a question.
    if (hit.empty())
        return 1;
    // With the preference off the question is skipped, but the media below are closed all the
    // same.
    if (g_Prefs.confirmMediaDelete) {
        std::wstring text = MediaPool_Text(IDS_EXPLORER_DELETEINUSE) + L"\n";
        for (const tMEDIA* m : hit)
            text += std::wstring(L"\n") + m->szPath;
        bool ask = true;
        const std::wstring check = MediaPool_Text(IDS_EXPLORER_CONFIRMINUSE);
        const int answer = MediaPool_Ask(owner, text, check.c_str(), &ask);
        // Leaving here comes before any file is closed or the preference is stored, so a tick
        // changed in a cancelled question has no effect.
        if (answer != IDYES && answer != POOLCONFIRM_YESTOALL)
            return 3;
        g_Prefs.confirmMediaDelete = ask ? 1 : 0;
    }
    // The files go offline before the shell takes them: nothing may read them meanwhile.
    const bool suspended = Transport_IsAnyOpen() && NK_SUCCEEDED(Transport_Suspend());
    if (g_CurrentProject) {
        CProjectLock lock(g_CurrentProject, 1);
        for (tMEDIA* m : hit)
            if (NK_SUCCEEDED(Media_CloseFile(m, 1))) {
                Media_DiscardPeaks(m);
                m->dwFlags |= MEDIAF_OFFLINE | MEDIAF_LEFTOFFLINE;
                // Without this list the media are still closed, but Explorer_ReopenSurvivors
                // cannot bring them back.
                if (closed)
                    closed->push_back(m);
            }
        (void)Project_UpdateLength(g_CurrentProject, 0, 1);
    }
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL | 0x40);
    // Playback is resumed only if it was suspended here, and only after the project lock has been
    // released.
    if (suspended)
        (void)Transport_Resume(0);
    return 1;
}

void Explorer_ReopenSurvivors(std::vector<tMEDIA*>* closed)
{
    if (!closed)
        return;
    // A deletion the user or the shell stopped leaves files behind: their media come back.
    bool any = false;
    if (g_CurrentProject) {
        CProjectLock lock(g_CurrentProject, 1);
        tMEDIAPOOL* pool = MediaPool_GetAppPool();
        for (tMEDIA* m : *closed) {
            tMEDIA* still = nullptr;
            if (!pool || NK_FAILED(MediaPool_Find(pool, m->szPath, &still)) || still != m || !Exists(m->szPath))
                continue;
            // Undoes both flags set by Explorer_ConfirmDelete before trying to open the file. If
            // that fails, only MEDIAF_OFFLINE is set again.
            m->dwFlags &= ~(MEDIAF_OFFLINE | MEDIAF_LEFTOFFLINE);
            if (NK_FAILED(Media_Reopen(m, 1)))
                m->dwFlags |= MEDIAF_OFFLINE;
            // Set even when the reopening failed, because the flags have changed and the views
            // have to be told.
            any = true;
        }
        if (any)
            (void)Project_UpdateLength(g_CurrentProject, 0, 1);
    }
    // Emptied whatever happened, so the next deletion does not meet media from this one.
    closed->clear();
    if (any)
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL | 0x40);
}

LRESULT Explorer_RenameWithSidecars(tNKEXPRENAME* r)
{
    if (!r)
        return 0;
    r->oldPath[MAX_PATH - 1] = r->newPath[MAX_PATH - 1] = 0;
    // Checked before the state is touched, so a refused rename leaves r->state as the caller set
    // it.
    if (Transport_IsAnyOpen()) {
        WindowHook_MsgBox(r->owner, MB_OK | MB_ICONEXCLAMATION, MediaPool_Text(IDS_EXPLORER_RENAMEPLAYING).c_str());
        return 0;
    }
    r->state = NKEXPRN_BUSY;
    r->list = nullptr;
    tPROJECT* project = g_CurrentProject;
    const std::wstring from = r->oldPath, to = r->newPath;
    tMEDIA* media = nullptr;
    std::vector<std::pair<std::wstring, std::wstring>> moved;
    bool done = false;
    {
        CProjectLock lock(project, 1);
        // The project's own handle on the file is closed first, as an open file can block the
        // rename. When the pool does not hold the file, media ends up null: the files are still
        // renamed, but nothing is re-pointed.
        if (project && NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, from.c_str(), &media)) && media &&
            !(media->dwFlags & MEDIAF_META))
            (void)Media_CloseFile(media, 1);
        else
            media = nullptr;
        // Each name gets its own stem, so a changed extension changes the companions' form:
        // renaming "take.wav" to "take.avi" turns "take.nkk" into "take.avi.nkk".
        const std::wstring oldStem = SidecarStem(from), newStem = SidecarStem(to);
        bool ok = true;
        // The companions move before the file itself. If any step fails, the main file still has
        // its old name and only the pairs in moved have to be put back.
        for (const wchar_t* extension : kSidecars) {
            const std::wstring a = oldStem + extension, b = newStem + extension;
            if (!Exists(a))
                continue;
            if (!ShellRename(r->owner, a, b)) {
                ok = false;
                break;
            }
            moved.emplace_back(a, b);
        }
        if (ok)
            ok = ShellRename(r->owner, from, to);
        if (!ok) {
            // Put back what moved, so the file and its companions keep matching names.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                (void)ShellRename(r->owner, it->second, it->first);
            // The pool's entry still carries the old path, which is valid again, so it is opened
            // from there; if that fails it is marked offline.
            if (media && NK_FAILED(Media_Reopen(media, 1)))
                media->dwFlags |= MEDIAF_OFFLINE;
        } else {
            done = true;
            r->state = NKEXPRN_DONE;
            tMEDIA* renamed = nullptr;
            // The new name is opened as a second medium beside the old one. Settings, bins and
            // takes are carried over while both exist, and the old one is released last, once
            // nothing should refer to it.
            if (media && NK_SUCCEEDED(MediaPool_FindOrOpen(&project->mediaPool, to.c_str(), &renamed, 0, nullptr)) &&
                renamed && renamed != media) {
                (void)Media_ApplySettingsFrom(renamed, media);
                (void)MediaBin_ReplaceMediaRefs(media, renamed, project);
                (void)Project_ReplaceMediaInTakes(project, media, renamed, nullptr);
                if (MediaPool_GetUseCount(&project->mediaPool, media) >= 1)
                    (void)MediaPool_Release(&project->mediaPool, media, 1, nullptr, 1);
                (void)Project_UpdateLength(project, 0, 1);
                Project_SetExtraDirtyFlag(project, 1);
            }
        }
    }
    // Sent after a failure as well, since the medium was closed and may now be offline.
    if (media)
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL | 0x40);
    // The box waits until the lock's scope has ended, so the project is not held while the user
    // reads it.
    if (!done)
        WindowHook_MsgBox(r->owner, MB_OK | MB_ICONEXCLAMATION, MediaPool_FormatText(IDS_EXPLORER_RENAMEFAILED, from.c_str()).c_str());
    // This says that the rename was attempted, not that it worked: after a failure r->state is
    // still NKEXPRN_BUSY, and only NKEXPRN_DONE means success.
    return 1;
}
