// Missing media of a project just read: in a run without a window their paths go to the notify
// window and the open is refused; otherwise each one is left offline with a detail line.
#include "shell/missing_media.h"

#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "media/media.h"
#include "model/app_state.h"
#include "nkerror.h"
#include "shell/mainframe.h"
#include "shell/shell.h"

namespace {

constexpr size_t kNotifyChars = 6760;

// Offline media the walk deals with, in pool order; subclips follow their parents.
std::vector<tMEDIA*> CollectOffline(tPROJECT* project)
{
    std::vector<tMEDIA*> out;
    tMEDIAPOOL* pool = &project->mediaPool;
    if (!pool->bTree)
        return out;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        if (!m || !(m->dwFlags & MEDIAF_OFFLINE) || (m->dwFlags & MEDIAF_LEFTOFFLINE))
            continue;
        tMETADESC desc;
        if (MetaPath_Parse(m->szPath, &desc) == NK_S_OK && desc.nKind == METAKIND_SUBCLIP)
            continue;
        out.push_back(m);
    }
    return out;
}

void ReportMedia(tMEDIA* m)
{
    NKRESULT code = NK_E_NOTFOUND;
    wchar_t text[520] = L"";
    Media_GetError(m, &code, text, 520);
    if (!NK_FAILED(code))
        code = NK_E_NOTFOUND;
    NkErrorHandler_DetailsAddString(code, L"%s\r\n%s", text, m->szPath);
}

} // namespace

NKRESULT Project_ResolveMissingMedia(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    std::vector<tMEDIA*> missing = CollectOffline(project);
    if (missing.empty())
        return NK_S_OK;
    if (g_AppFlags & APPF_NOWINDOW) {
        std::wstring text = L"Error: some media files could not be found or had errors when opened";
        for (tMEDIA* m : missing) {
            size_t add = 1 + wcslen(m->szPath);
            if (text.size() + add > kNotifyChars)
                break;
            text += L";";
            text += m->szPath;
        }
        NotifyWindow_ForwardText(text.c_str());
        return NK_E_FAIL;
    }
    for (tMEDIA* m : missing) {
        m->dwFlags |= MEDIAF_LEFTOFFLINE;
        ReportMedia(m);
    }
    return NK_S_OK;
}
