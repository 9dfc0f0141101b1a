// Edit Details: rows and cells cut, copied and pasted through the clipboard, as text or in the
// timeline's data format.
#include "editing/edit_details_internal.h"

namespace editdetails {

namespace {

constexpr int kMaxPastedRows = 100000;
constexpr int kTextCap = 1000;

} // namespace

// ---- Clipboard ----

std::vector<int> SelectedRows(tEDITDETAILS* w)
{
    std::vector<int> out;
    for (int i = ListView_GetNextItem(w->grid, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(w->grid, i, LVNI_SELECTED))
        if (i < static_cast<int>(w->rows.size()))
            out.push_back(i);
    return out;
}

int FocusedRow(tEDITDETAILS* w)
{
    const int focused = ListView_GetNextItem(w->grid, -1, LVNI_FOCUSED);
    if (focused >= 0)
        return focused;
    const std::vector<int> rows = SelectedRows(w);
    return rows.empty() ? -1 : rows.front();
}

namespace {

HGLOBAL TextBlock(const std::wstring& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (text.size() + 1) * sizeof(wchar_t));
    if (void* p = block ? GlobalLock(block) : nullptr) {
        memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(block);
    }
    return block;
}

// The selected cells (or whole rows) as tab-separated text, one line a row.
std::wstring CopyText(tEDITDETAILS* w, const std::vector<int>& rows)
{
    std::wstring text;
    for (int row : rows) {
        if (w->cellColumn >= 0) {
            text += CellText(w, row, w->cellColumn);
        } else {
            for (size_t c = 0; c < w->layout.size(); ++c) {
                if (c)
                    text += L'\t';
                text += CellText(w, row, static_cast<int>(c));
            }
        }
        text += L"\r\n";
    }
    return text;
}

// The selected rows in the timeline's data format: the header item and the rows' events or markers.
HGLOBAL CopyRows(tEDITDETAILS* w, const std::vector<int>& rows)
{
    HGLOBAL block = nullptr;
    IStream* stream = ClipStream_BeginBlock(4096, &block);
    if (!stream)
        return nullptr;
    tCLIPHEADER h = {};
    h.kind = CLIPITEM_HEADER;
    h.content = EventView(w->view) ? CLIPITEM_EVENT : w->view == EDVIEW_CDTRACKS ? 0 : 10;
    h.items = w->view == EDVIEW_CDTRACKS ? 0 : static_cast<int32_t>(rows.size());
    h.view = w->view;
    h.firstRow = rows.empty() ? 0 : rows.front();
    h.wholeRows = w->cellColumn < 0 ? 1 : 0;
    h.column = w->cellColumn < 0 ? 0 : IdAt(w, w->cellColumn);
    if (EventView(w->view) && !rows.empty()) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        int32_t first = INT32_MAX, last = INT32_MIN;
        for (int row : rows) {
            const auto* e = static_cast<const tEVENT*>(w->rows[static_cast<size_t>(row)]);
            lo = std::min(lo, e->nStart);
            hi = std::max(hi, e->nStart + e->nLength);
            const int32_t index = e->pTrack ? e->pTrack->nListIndex : 0;
            first = std::min(first, index);
            last = std::max(last, index);
        }
        h.lowestRow = first;
        h.rowSpan = last - first + 1;
        h.start = lo;
        h.length = hi - lo;
    }
    NKRESULT hr = ClipStream_WriteHeader(stream, h);
    std::vector<tEVENT*> events;
    for (size_t i = 0; i < rows.size() && NK_SUCCEEDED(hr) && w->view != EDVIEW_CDTRACKS; ++i) {
        void* object = w->rows[static_cast<size_t>(rows[i])];
        if (EventView(w->view)) {
            auto* e = static_cast<tEVENT*>(object);
            events.push_back(e);
            hr = ClipStream_WriteEvent(stream, e, 0, e->pTrack ? e->pTrack->nListIndex : 0, -1);
        } else {
            // The hotkey number stays with the marker it belongs to.
            auto* m = static_cast<_nkmarker*>(object);
            const uint32_t number = m->dwNumber;
            m->dwNumber = 0;
            hr = _nkmarker::Persist(m, stream, 0);
            m->dwNumber = number;
        }
    }
    int32_t refs = 0;
    if (NK_SUCCEEDED(hr) && !events.empty())
        hr = ClipStream_WriteMediaRefs(stream, events.data(), static_cast<int32_t>(events.size()), &refs);
    return ClipStream_EndBlock(stream, block, &h, refs, refs, hr);
}

} // namespace

void Copy(tEDITDETAILS* w)
{
    const std::vector<int> rows = SelectedRows(w);
    if (rows.empty() || !OpenClipboard(w->hwnd))
        return;
    EmptyClipboard();
    if (HGLOBAL data = CopyRows(w, rows))
        if (!SetClipboardData(ClipStream_DataFormat(), data))
            GlobalFree(data);
    if (HGLOBAL text = TextBlock(CopyText(w, rows)))
        if (!SetClipboardData(CF_UNICODETEXT, text))
            GlobalFree(text);
    CloseClipboard();
}

// One undo step around rows deleted, pasted or replaced.
int32_t RowKind(int view, int what)   // what: 0 delete, 1 cut, 2 paste
{
    static const int32_t kinds[8][3] = {
        {0, 0, 0},
        {EDITKIND_DELETEEVENT, EDITKIND_CUTEVENT, EDITKIND_PASTEEVENT},
        {0, 0, 0},
        {EDITKIND_DELETEMARKER, EDITKIND_CUTMARKER, EDITKIND_PASTEMARKER},
        {EDITKIND_DELETEREGION, EDITKIND_CUTREGION, EDITKIND_PASTEREGION},
        {EDITKIND_DELETECOMMAND, EDITKIND_CUTCOMMAND, EDITKIND_PASTECOMMAND},
        {EDITKIND_DELETEKEYFRAME, EDITKIND_CUTKEYFRAME, EDITKIND_PASTEKEYFRAME},
        {EDITKIND_DELETECDITEM, EDITKIND_CUTCDITEM, EDITKIND_PASTECDITEM},
    };
    return view >= 0 && view < 8 ? kinds[view][what] : 0;
}

namespace {

// Deletes rows' objects from the project (the before-images are the caller's).
void DeleteRowObjects(tEDITDETAILS* w, const std::vector<void*>& objects, CCellEdit& edit)
{
    tPROJECT* project = Project();
    if (EventView(w->view)) {
        for (void* o : objects)
            if (EventExists(o) && NK_SUCCEEDED(Track_DeleteEvent(project, static_cast<tEVENT*>(o), 1)))
                edit.Changed(kEventBits);
        return;
    }
    tNKLIST* list = ListOfView(w->view);
    CProjectLock lock(project, 1);
    for (void* o : objects) {
        const int index = MarkerList_IndexOf(list, static_cast<_nkmarker*>(o));
        if (index < 0)
            continue;
        if (w->view == EDVIEW_CDTRACKS) {
            Mem_Free(static_cast<_nkmarker*>(o)->pCdData);
            static_cast<_nkmarker*>(o)->pCdData = nullptr;
        }
        MarkerList_Delete(list, index);
        edit.Changed(PRJCHG_MARKERS);
    }
}

void SaveRowImages(tEDITDETAILS* w, const std::vector<void*>& objects)
{
    tPROJECT* project = Project();
    if (!EventView(w->view)) {
        EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
        return;
    }
    std::vector<tTRACK*> saved;
    for (void* o : objects) {
        auto* e = static_cast<tEVENT*>(o);
        if (EventExists(e) && e->pTrack && std::find(saved.begin(), saved.end(), e->pTrack) == saved.end()) {
            (void)EditTx_SaveTrack(project, e->pTrack, UNDOSAVE_TRACKEVENTS, 0);
            saved.push_back(e->pTrack);
        }
    }
}

} // namespace

// Delete (or cut) the selected rows: whole rows of a view that owns its rows.
void DeleteRows(tEDITDETAILS* w, bool cut)
{
    tPROJECT* project = Project();
    if (!project || w->view == EDVIEW_SELECTEDEVENTS || w->cellColumn >= 0 || (EventView(w->view) && Recording()))
        return;
    std::vector<void*> objects;
    for (int row : SelectedRows(w))
        if (StillThere(w, w->rows[static_cast<size_t>(row)]))
            objects.push_back(w->rows[static_cast<size_t>(row)]);
    if (objects.empty())
        return;
    {
        CCellEdit edit(project, RowKind(w->view, cut ? 1 : 0));
        SaveRowImages(w, objects);
        DeleteRowObjects(w, objects, edit);
    }
    if (!EventView(w->view))
        MarkersChanged();
    Rebuild(w);
}

namespace {

// The clipboard's bytes of a format, copied (the caller frees them), or empty.
std::vector<uint8_t> ClipboardBytes(HWND owner, UINT format)
{
    std::vector<uint8_t> bytes;
    if (!IsClipboardFormatAvailable(format) || !OpenClipboard(owner))
        return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        const SIZE_T size = GlobalSize(data);
        if (const void* from = GlobalLock(data)) {
            bytes.assign(static_cast<const uint8_t*>(from), static_cast<const uint8_t*>(from) + size);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

std::wstring ClipboardText(HWND owner)
{
    std::vector<uint8_t> bytes = ClipboardBytes(owner, CF_UNICODETEXT);
    bytes.resize(bytes.size() / sizeof(wchar_t) * sizeof(wchar_t));
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

IStream* StreamOn(const std::vector<uint8_t>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(bytes.size(), 1));
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    ULARGE_INTEGER size;
    size.QuadPart = bytes.size();
    stream->SetSize(size);   // the block may be larger than what was copied
    return stream;
}

// The lines of a text, each cut at its first tab when a single column is pasted.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines.push_back(line.substr(0, kTextCap - 1));
            line.clear();
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line.substr(0, kTextCap - 1));
    return lines;
}

std::vector<std::wstring> Fields(const std::wstring& line)
{
    std::vector<std::wstring> fields;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', at);
        fields.push_back(line.substr(at, tab == std::wstring::npos ? std::wstring::npos : tab - at).substr(0, kTextCap));
        if (tab == std::wstring::npos)
            return fields;
        at = tab + 1;
    }
}

// Text into one column from the first selected row down: one line a row, one undo step.
void PasteTextColumn(tEDITDETAILS* w, const std::wstring& text)
{
    tPROJECT* project = Project();
    const int column = w->cellColumn;
    std::vector<int> rows = SelectedRows(w);
    if (!project || column < 0 || rows.empty())
        return;
    if (rows.size() < 2) {
        const int first = rows.front();
        rows.clear();
        for (int r = first; r < static_cast<int>(w->rows.size()); ++r)
            rows.push_back(r);
    }
    const std::vector<std::wstring> lines = Lines(text);
    std::vector<void*> objects;
    for (int r : rows)
        objects.push_back(w->rows[static_cast<size_t>(r)]);
    {
        CCellEdit step(project, EDITKIND_PASTECELL);
        s_Batch = true;
        for (size_t i = 0; i < objects.size() && i < lines.size(); ++i) {
            // The row list follows the edits (a rename moves a marker): find the row again.
            const auto it = std::find(w->rows.begin(), w->rows.end(), objects[i]);
            if (it == w->rows.end())
                continue;
            const int row = static_cast<int>(it - w->rows.begin());
            if (ApplyCell(w, row, column, Fields(lines[i]).front()) == ER_CHANGED)
                step.Changed();
            objects[i] = w->rows[static_cast<size_t>(row)];
        }
        s_Batch = false;
    }
    if (!EventView(w->view))
        MarkersChanged();
    Rebuild(w);
}

// Markers from lines of text, one a line, their fields in the columns shown; the replaced rows go.
void PasteTextRows(tEDITDETAILS* w, const std::wstring& text)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    if (!project || !list || EventView(w->view) || w->view == EDVIEW_CDTRACKS)
        return;   // events and disc items are not made from text
    std::vector<std::wstring> lines;
    for (const std::wstring& l : Lines(text))
        if (!l.empty())
            lines.push_back(l);
    if (lines.empty() || static_cast<int>(lines.size()) > kMaxPastedRows)
        return;
    std::vector<void*> replaced;
    for (int row : SelectedRows(w))
        if (replaced.size() < lines.size())
            replaced.push_back(w->rows[static_cast<size_t>(row)]);
    {
        CCellEdit step(project, RowKind(w->view, 2));
        EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
        DeleteRowObjects(w, replaced, step);
        s_Batch = true;
        for (const std::wstring& line : lines) {
            _nkmarker* made = nullptr;
            {
                CProjectLock lock(project, 1);
                if (NK_FAILED(MarkerList_Insert(list, 0, w->view == EDVIEW_REGIONS ? 1 : 0, 0, nullptr, nullptr, &made)) || !made)
                    break;
                if (w->view == EDVIEW_REGIONS)
                    made->wFlags |= 1;
            }
            step.Changed(PRJCHG_MARKERS);
            w->rows.push_back(made);
            const int row = static_cast<int>(w->rows.size()) - 1;
            const std::vector<std::wstring> fields = Fields(line);
            for (size_t k = 0; k < fields.size() && k < w->layout.size(); ++k)
                if (CanEdit(w, row, static_cast<int>(k)))
                    (void)ApplyCell(w, static_cast<int>(std::find(w->rows.begin(), w->rows.end(), made) - w->rows.begin()),
                                    static_cast<int>(k), fields[k]);
            made = static_cast<_nkmarker*>(w->rows.back());
        }
        s_Batch = false;
        CProjectLock lock(project, 1);
        MarkerList_Sort(list);
    }
    MarkersChanged();
    Rebuild(w);
}

// Rows of the timeline's data format. The stream is read whole before anything changes: a cut,
// forged or foreign stream is refused with the project as it was.
bool PasteRows(tEDITDETAILS* w, const std::vector<uint8_t>& bytes)
{
    tPROJECT* project = Project();
    if (!project || bytes.size() < sizeof(tCLIPHEADER))
        return false;
    tCLIPHEADER h = {};
    memcpy(&h, bytes.data(), sizeof(h));
    if (h.kind != CLIPITEM_HEADER || h.items < 0 || h.items > kMaxPastedRows || (h.wholeRows != 0 && h.wholeRows != 1)
        || h.mediaRefs < 0 || h.mediaRefs > h.items)
        return false;
    const int copied = h.items - h.mediaRefs;   // the rows, without the media they reference
    const std::vector<int> selected = SelectedRows(w);
    const bool cellsSelected = w->cellColumn >= 0;
    if (h.wholeRows && cellsSelected) {
        Tell(w, IDS_ED_ROWS_ONTO_CELLS, L"Rows cannot be pasted onto individual cells.", L"", MB_ICONHAND);
        return true;
    }
    if (!h.wholeRows && !cellsSelected) {
        Tell(w, IDS_ED_CELLS_ONTO_ROWS, L"Individual cells cannot be pasted onto rows.", L"", MB_ICONHAND);
        return true;
    }
    const int n = static_cast<int>(selected.size());
    if (n > 1 && n != copied) {
        if (h.wholeRows)
            Tell(w, IDS_ED_ROW_AREA_SIZE, L"The clipboard area and the paste area are not the same size.", L"", MB_ICONHAND);
        else
            Tell(w, IDS_ED_CELL_AREA_SIZE, L"The clipboard area and the paste area are not the same size.", L"", MB_ICONHAND);
        return true;
    }
    if (!h.wholeRows) {
        PasteTextColumn(w, ClipboardText(w->hwnd));
        return true;
    }
    if (w->view == EDVIEW_SELECTEDEVENTS)
        return true;
    const bool compatible = EventView(w->view) ? h.content == CLIPITEM_EVENT
                            : w->view == EDVIEW_CDTRACKS ? h.content == 0 && h.view == EDVIEW_CDTRACKS
                                                         : h.content == 10 && h.view == w->view;
    if (!compatible) {
        Tell(w, EventView(w->view) ? IDS_ED_EVENTS_INCOMPATIBLE : IDS_ED_ROWS_INCOMPATIBLE,
             L"The clipboard data is incompatible with current data in the Edit Details view.", L"", MB_ICONHAND);
        return true;
    }
    // A copy of the disc layout carries no rows: nothing to put in place of the selected ones.
    if (w->view == EDVIEW_CDTRACKS || copied == 0)
        return true;
    // The rows replaced: the selected ones, as many as the copy holds.
    std::vector<void*> replaced;
    for (int row : selected)
        replaced.push_back(w->rows[static_cast<size_t>(row)]);
    if (n == 1 && copied > 1)
        for (int r = selected.front() + 1; r < static_cast<int>(w->rows.size()) && static_cast<int>(replaced.size()) < copied; ++r)
            replaced.push_back(w->rows[static_cast<size_t>(r)]);
    IStream* stream = StreamOn(bytes);
    if (!stream)
        return false;
    bool ok = true;
    if (EventView(w->view)) {
        // Read into holder rows first; then each holder's events go to the track at its source
        // index when that has their type, else to a new track of their type at the end.
        struct tHOLDERS {
            tPROJECT* project;
            std::vector<std::pair<int32_t, tTRACK*>> rows;
        } holders = {project, {}};
        auto holderFor = [](void* context, int32_t type, int32_t row) -> tTRACK* {
            auto* hs = static_cast<tHOLDERS*>(context);
            for (auto& r : hs->rows)
                if (r.first == row)
                    return r.second->nType == type ? r.second : nullptr;
            tTRACK* t = nullptr;
            if (NK_FAILED(Track_AllocBare(&t, hs->project, type, nullptr)) || !t)
                return nullptr;
            hs->rows.push_back({row, t});
            return t;
        };
        tCLIPHEADER read = {};
        int32_t count = 0;
        const NKRESULT hr = ClipStream_Read(project, stream, holderFor, &holders, &read, &count);
        ok = NK_SUCCEEDED(hr) && count == copied;
        if (ok) {
            CCellEdit step(project, EDITKIND_PASTEEVENT);
            SaveRowImages(w, replaced);
            DeleteRowObjects(w, replaced, step);
            std::sort(holders.rows.begin(), holders.rows.end());
            for (auto& r : holders.rows) {
                tNKLIST* tracks = Project_GetTracks(project);
                tTRACK* target = r.first >= 0 && tracks && r.first < tracks->nCount
                                     ? static_cast<tTRACK**>(tracks->pItems)[r.first] : nullptr;
                if (target && target->nType != r.second->nType)
                    target = nullptr;
                if (!target) {
                    if (NK_FAILED(Track_Create(&target, project, r.second->nType, -1, nullptr)) || !target)
                        continue;
                    (void)EditTx_SaveTrack(project, target, UNDOSAVE_TRACKINSERTED, 0);
                    step.Changed(PRJCHG_TRACKLIST);
                } else {
                    (void)EditTx_SaveTrack(project, target, UNDOSAVE_TRACKEVENTS, 0);
                }
                for (int k = 0; k < Track_GetEventCount(r.second); ++k) {
                    tEVENT* from = Track_Events(r.second)[k];
                    tEVENT* copy = nullptr;
                    if (NK_SUCCEEDED(Event_Duplicate(from, &copy, target, read.start + from->nStart)) && copy) {
                        Event_SetFlags(copy, EVF_SELECTED, EVF_SELECTED | EVF_LOCK | EVF_POSITIONLOCK);
                        step.Changed(kEventBits);
                    }
                }
            }
        }
        for (auto& r : holders.rows)
            Track_Destroy(project, r.second);
        if (ok && g_MainTrackView)
            TrackView_CommitEventSelection(g_MainTrackView);
    } else {
        // Every marker is read into a list of its own before the view's list changes.
        tNKLIST* list = ListOfView(w->view);
        tNKLIST* read = nullptr;
        ok = list && NK_SUCCEEDED(Model_CreateList(&read, 4, 16, 16, NKLIST_NOSHRINK | NKLIST_HEAP)) && read;
        if (ok) {
            LARGE_INTEGER past;
            past.QuadPart = sizeof(tCLIPHEADER);
            stream->Seek(past, STREAM_SEEK_SET, nullptr);
            for (int i = 0; i < copied && ok; ++i) {
                int32_t index = -1;
                ok = NK_SUCCEEDED(_nkmarker::Create(stream, 0, read, &index));
            }
            // Regions paste as regions, markers as markers.
            for (int i = 0; ok && i < read->nCount; ++i) {
                auto* m = static_cast<_nkmarker**>(read->pItems)[i];
                ok = m && ((m->wFlags & 1) != 0) == (w->view == EDVIEW_REGIONS) && m->nPosition >= 0 && m->nLength >= 0;
            }
        }
        if (ok) {
            CCellEdit step(project, RowKind(w->view, 2));
            EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
            DeleteRowObjects(w, replaced, step);
            CProjectLock lock(project, 1);
            for (int i = 0; i < read->nCount; ++i) {
                auto* m = static_cast<_nkmarker**>(read->pItems)[i];
                _nkmarker* made = nullptr;
                if (NK_SUCCEEDED(MarkerList_Insert(list, m->nPosition, m->nLength, 0, m->szName, m->pszSecond, &made)) && made) {
                    made->wFlags = static_cast<uint16_t>((made->wFlags & ~1) | (m->wFlags & 1));
                    step.Changed(PRJCHG_MARKERS);
                }
            }
            MarkerList_Sort(list);
        }
        if (read) {
            MarkerList_Clear(read);
            NkList_Destroy(read);
        }
        if (ok)
            MarkersChanged();
    }
    stream->Release();
    if (!ok)
        Tell(w, IDS_ED_UNREADABLE, L"The clipboard data is damaged or comes from another program.", L"", MB_ICONHAND);
    Rebuild(w);
    return true;
}

} // namespace

void Paste(tEDITDETAILS* w)
{
    if (!Project() || (EventView(w->view) && Recording()))
        return;
    const std::vector<uint8_t> data = ClipboardBytes(w->hwnd, ClipStream_DataFormat());
    if (!data.empty()) {
        if (!PasteRows(w, data))
            Tell(w, IDS_ED_UNREADABLE, L"The clipboard data is damaged or comes from another program.", L"", MB_ICONHAND);
        return;
    }
    const std::wstring text = ClipboardText(w->hwnd);
    if (text.empty())
        return;
    if (w->cellColumn >= 0)
        PasteTextColumn(w, text);
    else
        PasteTextRows(w, text);
}

} // namespace editdetails
