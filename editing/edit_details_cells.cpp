// Edit Details: typed cell edits (refused when out of range), check boxes and the in-place edit.
#include "editing/edit_details_internal.h"

namespace editdetails {

// ---- Cell edits ----

namespace {

void Refuse(tEDITDETAILS* w)
{
    Tell(w, IDS_ED_OUT_OF_RANGE, L"The value is out of range for this column.", L"", MB_ICONEXCLAMATION);
}

// A time typed into a cell; whole: nothing but blanks may follow it.
bool ParseTime(int view, const std::wstring& text, int64_t reference, bool length, bool whole, int64_t* t)
{
    const wchar_t* end = nullptr;
    if (NkTextToNanoTimeTokenEx(text.c_str(), Format(view), reference, length ? NKTIME_DURATION : 0, t, &end) != 0)
        return false;
    while (whole && end && iswspace(*end))
        ++end;
    return !whole || (end && *end == 0);
}

// The rows an edit of the row applies to: the selected rows when it is one of them.
std::vector<void*> EditedRows(tEDITDETAILS* w, int row)
{
    std::vector<void*> out;
    const bool selected = w->grid && (ListView_GetItemState(w->grid, row, LVIS_SELECTED) & LVIS_SELECTED);
    if (selected && !s_Batch) {
        for (int i = ListView_GetNextItem(w->grid, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(w->grid, i, LVNI_SELECTED))
            if (i < static_cast<int>(w->rows.size()) && StillThere(w, w->rows[static_cast<size_t>(i)]))
                out.push_back(w->rows[static_cast<size_t>(i)]);
    }
    if (out.empty())
        out.push_back(w->rows[static_cast<size_t>(row)]);
    return out;
}

} // namespace

void MarkersChanged()
{
    if (g_MainTrackView) {
        if (MarkerBar_NeedsLayout(g_MainTrackView))
            TrackView_Relayout(g_MainTrackView);
        TrackView_InvalidateParts(g_MainTrackView, TVPART_ALL);
    }
}

namespace {

// The event's active take gives way to takes of the media at the path (one for each of its streams
// of the event's type), from the old take's offset on.
tEDITRESULT ReplaceMedia(tPROJECT* project, tEVENT* e, const std::wstring& path)
{
    if (e->dwFlags & EVF_LOCK)
        return ER_SAME;
    tMEDIA* old = MediaOf(e);
    if (old && _wcsicmp(old->szPath, path.c_str()) == 0)
        return ER_SAME;
    tMEDIA* media = nullptr;
    {
        CProjectLock lock(project, 1);
        if (NK_FAILED(MediaPool_FindOrOpen(Project_GetMediaPool(project), path.c_str(), &media, 0, nullptr)) || !media)
            return ER_REFUSED;
    }
    if (Media_GetStreamCount(media) == 0)
        return ER_REFUSED;
    wchar_t name[MAX_PATH] = {};
    if (Media_GetRegionNameAt(media, 0, -1, name, MAX_PATH, 1) != 0)
        name[0] = 0;
    const int64_t base = e->pActiveTake ? e->pActiveTake->nOffset : 0;
    tTAKE* previous = e->pActiveTake;
    const int32_t type = e->nType == TRACKTYPE_VIDEO ? MEDIASTREAM_VIDEO : MEDIASTREAM_AUDIO;
    bool added = false;
    int32_t index = 0;
    for (int32_t i = 0; i < Media_GetStreamCount(media); ++i) {
        const tMEDIASTREAM* stream = Media_GetStream(media, i);
        if (!stream || stream->nType != type)
            continue;
        tTAKE source = {};
        source.nOffset = base;
        source.nLength = stream->tLength - base;
        if (type == MEDIASTREAM_VIDEO && stream->video.nFrameCount == 1 && Media_GetStreamCount(media) == 1)
            source.nLength = 50000000;   // a still image
        if (source.nLength < 0) {
            ++index;
            continue;
        }
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        CProjectLock lock(project, 1);
        if (NK_SUCCEEDED(Event_AddTake(project, e, media, &source, index, 1, 1)) && e->pActiveTake) {
            Take_SetName(e->pActiveTake, name);
            if (!added && previous)
                Event_DeleteTake(project, e, previous);
            added = true;
        }
        ++index;
    }
    return added ? ER_CHANGED : ER_REFUSED;
}

tEDITRESULT SetEventCell(tEDITDETAILS* w, int row, int id, const std::wstring& text)
{
    tPROJECT* project = Project();
    auto* e = static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]);
    if (!project || !e->pTrack || Recording())
        return ER_REFUSED;
    if ((e->dwFlags & EVF_LOCK) && id != 12 && id != 13)
        return ER_REFUSED;
    const std::vector<void*> rows = EditedRows(w, row);
    const bool many = rows.size() > 1;
    switch (id) {
    case 1: {
        tNKLIST* tracks = Project_GetTracks(project);
        const int count = tracks ? tracks->nCount : 0;
        wchar_t* end = nullptr;
        const long n = wcstol(text.c_str(), &end, 10);
        if (!end || end == text.c_str() || *end || n < 1 || n > count + 1)
            return ER_REFUSED;
        CCellEdit edit(project, many ? EDITKIND_MOVEEVENTS : EDITKIND_MOVEEVENT);
        tTRACK* target = n <= count ? static_cast<tTRACK**>(tracks->pItems)[n - 1] : nullptr;
        if (!target) {
            if (NK_FAILED(Track_Create(&target, project, e->nType, -1, nullptr)) || !target)
                return ER_REFUSED;
            (void)EditTx_SaveTrack(project, target, UNDOSAVE_TRACKINSERTED, 0);
            edit.Changed(PRJCHG_TRACKLIST);
        } else {
            (void)EditTx_SaveTrack(project, target, UNDOSAVE_TRACKEVENTS, 0);
        }
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            if ((ev->dwFlags & (EVF_LOCK | EVF_PROTECTED)) || ev->pTrack == target || ev->nType != target->nType)
                continue;
            (void)EditTx_SaveTrack(project, ev->pTrack, UNDOSAVE_TRACKEVENTS, 0);
            if (NK_SUCCEEDED(Event_MoveToTrack(project, target, ev, ev->nStart, 1)))
                edit.Changed();
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 4: case 5: case 6: {
        int64_t t = 0;
        const int64_t reference = id == 4 ? e->nStart : id == 5 ? e->nStart + e->nLength : e->nLength;
        if (!ParseTime(w->view, text, reference, id == 6, id != 5, &t) || (id == 6 && t <= 0) || !Event_IsValidTime(t))
            return ER_REFUSED;
        CCellEdit edit(project, id == 6 ? EDITKIND_SIZEEVENT : many ? EDITKIND_MOVEEVENTS : EDITKIND_MOVEEVENT);
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            if (ev->dwFlags & EVF_LOCK)
                continue;
            if (id == 6) {
                if (ev->nLength == t)
                    continue;
                (void)EditTx_SaveTrack(project, ev->pTrack, UNDOSAVE_TRACKEVENTS, 0);
                int64_t start = ev->nStart, length = t;
                if (NK_SUCCEEDED(Event_SetExtent(ev, &start, &length, 2, nullptr)))
                    edit.Changed(kEventBits);
            } else {
                // "End" moves the event so that it ends there, its length kept.
                const int64_t start = id == 4 ? t : std::max<int64_t>(0, t - ev->nLength);
                if (start == ev->nStart)
                    continue;
                (void)EditTx_SaveTrack(project, ev->pTrack, UNDOSAVE_TRACKEVENTS, 0);
                if (NK_SUCCEEDED(Event_SetStart(project, ev, start, nullptr, 0)))
                    edit.Changed(kEventBits);
            }
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 18: {
        int64_t t = 0;
        if (!ParseTime(w->view, text, e->nSnapOffset, true, true, &t))
            return ER_REFUSED;
        CCellEdit edit(project, EDITKIND_SNAPOFFSET);
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            const int64_t v = std::clamp<int64_t>(t, 0, ev->nLength);
            if ((ev->dwFlags & EVF_LOCK) || v == ev->nSnapOffset)
                continue;
            EditTx_SaveEvent(project, ev, UNDOSAVE_EVENT, 0);
            CProjectLock lock(project, 1);
            ev->nSnapOffset = v;
            edit.Changed(kEventBits);
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 29: {
        tTAKE* take = e->pActiveTake;
        if (!take)
            return ER_REFUSED;
        if (text == (take->pszName ? take->pszName : L""))
            return ER_SAME;
        CCellEdit edit(project, EDITKIND_TAKENAME);
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        CProjectLock lock(project, 1);
        if (NK_SUCCEEDED(Take_SetName(take, text.c_str())))
            edit.Changed(kEventBits);
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 30: {
        int64_t t = 0;
        if (!e->pActiveTake || !ParseTime(w->view, text, e->pActiveTake->nOffset, true, false, &t) || t < 0)
            return ER_REFUSED;
        CCellEdit edit(project, EDITKIND_EVENTOFFSET);
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            if ((ev->dwFlags & EVF_LOCK) || !ev->pActiveTake || ev->pActiveTake->nOffset == t)
                continue;
            EditTx_SaveEvent(project, ev, UNDOSAVE_EVENT, 0);
            int64_t offset = t, length = ev->pActiveTake->nLength;
            CProjectLock lock(project, 1);
            if (NK_SUCCEEDED(Event_SetTakeRange(ev, ev->pActiveTake, &offset, &length)))
                edit.Changed(kEventBits);
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 28: {
        if (text.empty() || text.size() >= MAX_PATH)
            return ER_REFUSED;
        CCellEdit edit(project, EDITKIND_ADDTAKE);
        EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
        bool refused = false;
        for (void* r : rows) {
            const tEDITRESULT done = ReplaceMedia(project, static_cast<tEVENT*>(r), text);
            if (done == ER_CHANGED)
                edit.Changed(kEventBits);
            refused = refused || done == ER_REFUSED;
        }
        return edit.changed() ? ER_CHANGED : refused ? ER_REFUSED : ER_SAME;
    }
    case 33: {
        tMEDIA* media = MediaOf(e);
        if (!media)
            return ER_REFUSED;
        if (text == (media->pszTapeName ? media->pszTapeName : L""))
            return ER_SAME;
        CCellEdit edit(project, EDITKIND_MEDIATAPENAME);
        EditTx_SaveMedia(project, UNDOSAVE_MEDIA, media);
        if (NK_SUCCEEDED(Media_SetTapeName(media, text.c_str())))
            edit.Changed(PRJCHG_EVENT);
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    default: return ER_REFUSED;
    }
}

int32_t MarkerKind(int view, int id)
{
    const bool name = id == 61 || id == 64 || id == 75;
    switch (view) {
    case EDVIEW_REGIONS: return name ? EDITKIND_REGIONNAME : EDITKIND_MOVEREGION;
    case EDVIEW_COMMANDS:
        return id == 62 ? EDITKIND_COMMANDTYPE : id == 63 ? EDITKIND_COMMANDPARAMETER : name ? EDITKIND_COMMANDNAME
                                                                                              : EDITKIND_MOVECOMMAND;
    case EDVIEW_CDTRACKS: return id == 78 ? EDITKIND_CDITEMTYPE : name ? EDITKIND_CDITEMNAME : EDITKIND_MOVECDITEM;
    case EDVIEW_KEYFRAMES: return name ? EDITKIND_KEYFRAMENAME : EDITKIND_MOVEKEYFRAME;
    default: return name ? EDITKIND_MARKERNAME : EDITKIND_MOVEMARKER;
    }
}

// A mark of the CD layout gets its data block the first time one of its attributes is set.
tMARKERCDDATA* EnsureCdData(_nkmarker* m)
{
    if (!m->pCdData) {
        m->pCdData = Mem_Alloc(sizeof(tMARKERCDDATA));
        if (!m->pCdData)
            return nullptr;
        memset(m->pCdData, 0, sizeof(tMARKERCDDATA));
    }
    m->dwType = MARKER_TYPE_CD;
    return static_cast<tMARKERCDDATA*>(m->pCdData);
}

bool ValidIsrc(const std::wstring& code)
{
    if (code.empty())
        return true;
    if (code.size() != 12)
        return false;
    for (size_t i = 0; i < 12; ++i)
        if (!(i < 5 ? iswalnum(code[i]) : iswdigit(code[i])))
            return false;
    return true;
}

tEDITRESULT SetMarkerCell(tEDITDETAILS* w, int row, int id, const std::wstring& text)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    auto* m = static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]);
    if (!project || MarkerList_IndexOf(list, m) < 0)
        return ER_REFUSED;
    const bool region = w->view == EDVIEW_REGIONS || (w->view == EDVIEW_CDTRACKS && (m->wFlags & 1));
    const std::vector<void*> rows = EditedRows(w, row);
    int64_t t = 0;
    switch (id) {
    case 56: case 57: case 58: case 59: {
        if (!region && (id == 58 || id == 59))
            return ER_REFUSED;
        const int64_t reference = id == 59 ? m->nLength : id == 58 ? m->nPosition + m->nLength : m->nPosition;
        if (!ParseTime(w->view, text, reference, id == 59, id != 58, &t) || t < 0 || (id == 59 && t <= 0))
            return ER_REFUSED;
        if (w->view == EDVIEW_CDTRACKS)
            t = CdTime_RoundToFrame(t);
        break;
    }
    case 62: case 63:
        if (text.size() > COMMANDMARKER_PART_MAX || (id == 62 && text.empty()))
            return ER_REFUSED;
        break;
    case 78:
        if (IsIndexMark(m) || !ValidIsrc(text))
            return ER_REFUSED;
        break;
    case 61: case 64: case 75: break;
    default: return ER_REFUSED;
    }
    CCellEdit edit(project, MarkerKind(w->view, id));
    EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
    {
        CProjectLock lock(project, 1);
        for (void* r : rows) {
            auto* item = static_cast<_nkmarker*>(r);
            const int index = MarkerList_IndexOf(list, item);
            if (index < 0)
                continue;
            switch (id) {
            case 56: case 57:
                if (item->nPosition != t) {
                    item->nPosition = t;
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            case 58: {
                const int64_t at = std::max<int64_t>(0, t - item->nLength);
                if (item->nPosition != at && (item->wFlags & 1)) {
                    item->nPosition = at;
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            }
            case 59:
                if ((item->wFlags & 1) && item->nLength != t) {
                    item->nLength = t;
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            case 61: case 64: case 75: {
                if (text == item->szName)
                    break;
                _nkmarker* renamed = nullptr;
                if (NK_SUCCEEDED(MarkerList_SetName(list, index, text.c_str(), &renamed)) && renamed) {
                    std::replace(w->rows.begin(), w->rows.end(), static_cast<void*>(item), static_cast<void*>(renamed));
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            }
            case 62: case 63: {
                std::wstring type, parameter;
                SplitCommand(item, &type, &parameter);
                (id == 62 ? type : parameter) = text;
                std::vector<wchar_t> joined(COMMANDMARKER_TEXT_MAX);
                if (NK_FAILED(CommandMarker_JoinText(joined.data(), COMMANDMARKER_TEXT_MAX, type.c_str(), parameter.c_str())))
                    break;
                if (item->pszSecond && wcscmp(item->pszSecond, joined.data()) == 0)
                    break;
                const size_t n = wcslen(joined.data()) + 1;
                auto* copy = static_cast<wchar_t*>(Mem_Alloc(n * sizeof(wchar_t)));
                if (!copy)
                    break;
                wmemcpy(copy, joined.data(), n);
                Mem_Free(item->pszSecond);
                item->pszSecond = copy;
                edit.Changed(PRJCHG_MARKERS);
                break;
            }
            case 78: {
                if (IsIndexMark(item))
                    break;
                if (CdData(item) && text == CdData(item)->szIsrc)
                    break;
                if (tMARKERCDDATA* cd = EnsureCdData(item)) {
                    wmemset(cd->szIsrc, 0, 13);
                    wcsncpy(cd->szIsrc, text.c_str(), 12);
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            }
            default: break;
            }
        }
        if (edit.changed())
            MarkerList_Sort(list);
    }
    const bool changed = edit.changed();
    return changed ? ER_CHANGED : ER_SAME;
}

} // namespace

bool CanEdit(tEDITDETAILS* w, int row, int position)
{
    const int id = IdAt(w, position);
    const tEDCOLUMN* c = ColumnOf(id);
    if (!c || (c->flags & (COL_RO | COL_CHECK)) || row < 0 || row >= static_cast<int>(w->rows.size()))
        return false;
    void* object = w->rows[static_cast<size_t>(row)];
    if (!StillThere(w, object))
        return false;
    if (EventView(w->view)) {
        const auto* e = static_cast<const tEVENT*>(object);
        if (Recording() || (e->dwFlags & EVF_LOCK))
            return false;
        return (id != 29 && id != 30) || e->pActiveTake;
    }
    const auto* m = static_cast<const _nkmarker*>(object);
    if (id == 78)
        return !IsIndexMark(m);
    if (id == 58 || id == 59)
        return (m->wFlags & 1) != 0;
    return true;
}

// Applies typed text to a cell (and the other selected rows of its column).
tEDITRESULT ApplyCell(tEDITDETAILS* w, int row, int position, const std::wstring& text)
{
    if (!CanEdit(w, row, position))
        return ER_REFUSED;
    const int id = IdAt(w, position);
    const tEDITRESULT r = EventView(w->view) ? SetEventCell(w, row, id, text) : SetMarkerCell(w, row, id, text);
    if (r == ER_CHANGED && !EventView(w->view))
        MarkersChanged();
    return r;
}

// ---- Check boxes ----

bool ToggleCell(tEDITDETAILS* w, int row, int position)
{
    const int id = IdAt(w, position);
    const tEDCOLUMN* c = ColumnOf(id);
    tPROJECT* project = Project();
    if (!c || !(c->flags & COL_CHECK) || !project || row < 0 || row >= static_cast<int>(w->rows.size())
        || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return false;
    if (EventView(w->view)) {
        auto* e = static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]);
        if (Recording() || (e->dwFlags & EVF_PROTECTED) || ((e->dwFlags & EVF_LOCK) && id != 12 && id != 13))
            return false;
        if (id == 13) {
            // Selection is no edit: no undo step.
            Event_SetFlagBits(e, EVF_SELECTED, !(e->dwFlags & EVF_SELECTED));
            if (g_MainTrackView)
                TrackView_CommitEventSelection(g_MainTrackView);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
            return true;
        }
        if (id == 17 && e->nType != TRACKTYPE_AUDIO)
            return false;
        CCellEdit edit(project, EDITKIND_EVENTSWITCHES);
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        CProjectLock lock(project, 1);
        NKRESULT hr = NK_E_FAIL;
        if (id == 17) {
            const bool on = !(e->dwFlags & EVF_NORMALIZE);
            hr = Event_SetNormalize(e, on ? 1 : 0, on ? Event_ComputeNormalizeGain(e) : 1.0f);
        } else {
            const uint32_t bit = id == 10 ? EVF_MUTE : id == 12 ? EVF_LOCK : EVF_LOOP;
            hr = Event_SetFlagBits(e, bit, !(e->dwFlags & bit));
        }
        if (NK_SUCCEEDED(hr))
            edit.Changed(kEventBits);
        return edit.changed();
    }
    auto* m = static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]);
    if (IsIndexMark(m))
        return false;
    // The disc's copy and emphasis bits are part of the project: one undo step like any edit.
    CCellEdit edit(project, EDITKIND_CDITEMTYPE);
    EditTx_SaveMarkers(project, -1, UNDOSAVE_CDTRACKS);
    CProjectLock lock(project, 1);
    if (tMARKERCDDATA* cd = EnsureCdData(m)) {
        cd->dwFlags ^= id == 76 ? 0x2u : 0x4u;
        edit.Changed(PRJCHG_MARKERS);
    }
    return edit.changed();
}

// ---- The in-place edit ----

void EndEdit(tEDITDETAILS* w, bool keep)
{
    if (!w->edit)
        return;
    HWND edit = w->edit;
    w->edit = nullptr;
    const int row = w->editRow, column = w->editColumn;
    const int n = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(edit, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    DestroyWindow(edit);
    if (!keep || row < 0 || row >= static_cast<int>(w->rows.size()) || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return;
    if (ApplyCell(w, row, column, text) == ER_REFUSED)
        Refuse(w);
    Rebuild(w);
}

namespace {

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tEDITDETAILS* w = EditDetails_Get();
    WNDPROC base = w ? w->editProc : DefWindowProcW;
    if (w && w->edit == edit) {
        if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            EndEdit(w, wParam == VK_RETURN);
            return 0;
        }
        if (msg == WM_GETDLGCODE)
            return DLGC_WANTALLKEYS;
        if (msg == WM_KILLFOCUS) {
            const LRESULT r = CallWindowProcW(base, edit, msg, wParam, lParam);
            EndEdit(w, true);
            return r;
        }
    }
    return CallWindowProcW(base, edit, msg, wParam, lParam);
}

} // namespace

void BeginEdit(tEDITDETAILS* w, int row, int column)
{
    EndEdit(w, true);
    if (!CanEdit(w, row, column))
        return;
    RECT r = {};
    r.top = column;
    r.left = LVIR_LABEL;
    if (!SendMessageW(w->grid, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r)))
        return;
    if (column == 0)
        r.right = r.left + static_cast<LONG>(SendMessageW(w->grid, LVM_GETCOLUMNWIDTH, 0, 0));
    w->editRow = row;
    w->editColumn = column;
    w->edit = CreateWindowExW(0, L"EDIT", CellText(w, row, column).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, w->grid, nullptr, nullptr, nullptr);
    if (!w->edit)
        return;
    SendMessageW(w->edit, WM_SETFONT, SendMessageW(w->grid, WM_GETFONT, 0, 0), 0);
    SendMessageW(w->edit, EM_LIMITTEXT, COMMANDMARKER_PART_MAX, 0);
    w->editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    SendMessageW(w->edit, EM_SETSEL, 0, -1);
    SetFocus(w->edit);
}

} // namespace editdetails
