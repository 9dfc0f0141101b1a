// Importing an edit decision list: the text of the mapped file line by line, the undo step that
// replaces the project's events, the builder of the new events (shared with the CMX-style lists),
// and the reader of the project's own EDL text, the mirror of Edl_Export.
#include "persist/edl_import.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "framework/helpers.h"
#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_hold.h"
#include "nkerror.h"
#include "persist/edl_internal.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// Turns an edit list back into events, replacing those the project holds. Edl_Import maps the file
// with CTextLines, parses each line into a tEDLRECORD and gives the records to CEdlBuilder. The
// builder must be used in order: Begin opens the undo step and clears the old events, Build finds
// or makes the tracks and then the events, End closes the step, and Result adds the bad lines to
// the outcome. A line that can't be used is counted and reported, and the rest still goes in.
// Reading fills the first half of the progress and building the second.
const wchar_t kBadLine[] = L"Unable to parse line #%i: \"%s\"";
const wchar_t kMoreBadLines[] = L"%i more lines could not be read.";

// The fields of a line of the project's own list.
constexpr size_t kEdlFields = 28;
// The inverse of the export's factor of 0.0001.
constexpr int64_t kUnitsPerMs = 10000;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == 0 || c == L'\v' || c == L'\f';
}

// Blanks part fields just as semicolons do, so the padding the export writes after each semicolon
// vanishes. An unquoted value can't contain a space.
bool IsSeparator(wchar_t c)
{
    return c == L';' || IsBlank(c);
}

// A line as a detail quotes it: cut, with control characters shown as "?".
std::wstring Quoted(const std::wstring& text)
{
    // The cut counts UTF-16 units and may split a surrogate pair. Since both halves of a pair are
    // replaced below, no lone half reaches the message.
    std::wstring q = text.substr(0, edl::kQuotedChars);
    for (wchar_t& c : q)
        if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
            c = L'?';
    if (text.size() > edl::kQuotedChars)
        q += L"...";
    return q;
}

// Numbers as the export writes them: C-locale decimals, whatever the user's separators are.
bool ReadDouble(const std::wstring& field, double* value)
{
    const wchar_t* s = field.c_str();
    wchar_t* end = nullptr;
    double v = wcstod(s, &end);
    // No digits read, infinity and NaN are refused, so later range checks work on ordinary
    // numbers. Text after the number is ignored.
    if (end == s || !isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ReadInt(const std::wstring& field, int32_t* value)
{
    const wchar_t* s = field.c_str();
    wchar_t* end = nullptr;
    long long v = wcstoll(s, &end, 10);
    // wcstoll clamps what is too large for 64 bits to its limits, which lie outside the 32-bit
    // range, so such a value is refused here as well.
    if (end == s || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Milliseconds to the model's 100-ns units, within the model's range.
bool ReadTime(const std::wstring& field, int64_t* time)
{
    double ms = 0;
    if (!ReadDouble(field, &ms))
        return false;
    // Adding 0.5 before floor rounds to the nearest unit, since a decimal such as 0.0003 has no
    // exact binary form: 1500.5 ms becomes 15005000 units.
    double units = floor(ms * static_cast<double>(kUnitsPerMs) + 0.5);
    // Checked while still a double, because converting an out-of-range double to an integer is
    // undefined. A product that overflowed to infinity fails here too.
    if (!(units >= -static_cast<double>(EVENT_UNBOUNDED_LENGTH) && units <= static_cast<double>(EVENT_UNBOUNDED_LENGTH)))
        return false;
    *time = static_cast<int64_t>(units);
    return true;
}

bool IsTrue(const std::wstring& field)
{
    // Case matters and only the first four characters are compared. Whatever does not start with
    // TRUE counts as false, so these columns never make a line fail.
    return field.compare(0, 4, L"TRUE") == 0;
}

bool IsCurve(int32_t c)
{
    return c == CURVE_LINEAR || c == CURVE_FAST || c == CURVE_SLOW || c == CURVE_SMOOTH || c == CURVE_SHARP;
}

// A fade curve of the list: 0 (or one this program does not know) takes the type's default.
int32_t Curve(int32_t value, int32_t type, int32_t audioDefault)
{
    // A known curve is kept whatever the type. The audio default comes from the caller because the
    // four curve columns differ in it.
    if (IsCurve(value))
        return value;
    return type == TRACKTYPE_VIDEO ? CURVE_LINEAR : audioDefault;
}

// One line of the project's own list into a record; false when it does not hold one.
bool ParseEdlLine(const std::wstring& line, tEDLRECORD* r)
{
    std::vector<std::wstring> f;
    const wchar_t* p = line.c_str();
    std::wstring field;
    // Stops at 28 fields, so further text on the line is ignored. A shorter line is refused before
    // any field is indexed.
    while (f.size() < kEdlFields && Edl_ParseField(&p, &field))
        f.push_back(field);
    if (f.size() < kEdlFields)
        return false;
    Edl_InitRecord(r);
    int32_t id = 0, stretch = 0;
    double rate = 1, gain = 1, pitch = 0;
    // Fields 9, 19, 21 and 22 (OnRuler, GainIn, GainOut, Layer) are not read here; MakeEvent takes
    // the ruler flag from the track and sets the layer to 0. The && chain stops at the first bad
    // number, and the caller then drops the whole record.
    bool ok = ReadInt(f[0], &id) && ReadInt(f[1], &r->nTrack) && ReadTime(f[2], &r->tStart) &&
              ReadTime(f[3], &r->tLength) && ReadDouble(f[4], &rate) && ReadInt(f[7], &stretch) &&
              ReadInt(f[12], &r->nStream) && ReadTime(f[13], &r->tOffset) && ReadTime(f[14], &r->tSourceLength) &&
              ReadTime(f[15], &r->tFadeIn) && ReadTime(f[16], &r->tFadeOut) && ReadDouble(f[17], &gain) &&
              ReadInt(f[18], &r->nCurveIn) && ReadInt(f[20], &r->nCurveOut) && ReadInt(f[23], &r->nColor) &&
              ReadInt(f[24], &r->nCurveInR) && ReadInt(f[25], &r->nCurveOutR) && ReadDouble(f[26], &pitch);
    if (!ok)
        return false;
    r->dRate = rate;
    r->fSustainGain = static_cast<float>(gain);
    r->dPitch = pitch;
    r->nStretch = stretch;
    r->dwFlags = (IsTrue(f[5]) ? EVF_LOCK : 0u) | (IsTrue(f[6]) ? EVF_NORMALIZE : 0u) | (IsTrue(f[8]) ? EVF_LOOP : 0u);
    // Must be set before the curves below, whose defaults depend on it. An unknown type becomes 0,
    // which TrackFor turns down later, so the line is still reported.
    r->nType = f[10].compare(0, 5, L"AUDIO") == 0 ? TRACKTYPE_AUDIO : f[10].compare(0, 5, L"VIDEO") == 0 ? TRACKTYPE_VIDEO : 0;
    r->bLockPitch = IsTrue(f[27]);
    // The curves of the list: 0 is the type's default.
    r->nCurveIn = Curve(r->nCurveIn, r->nType, CURVE_FAST);
    r->nCurveOut = Curve(r->nCurveOut, r->nType, CURVE_SLOW);
    r->nCurveInR = Curve(r->nCurveInR, r->nType, CURVE_SLOW);
    r->nCurveOutR = Curve(r->nCurveOutR, r->nType, CURVE_FAST);
    // Edl_InitRecord switches this on; here it is off, so MakeEvent leaves FADEF_NEW clear and the
    // fades stand as the list gives them.
    r->bTransition = 0;
    wcsncpy(r->szFile, f[11].c_str(), MAX_PATH - 1);
    r->szFile[MAX_PATH - 1] = 0;
    // A name that had to be cut would point at another file, so the line is refused instead. The
    // longest accepted name has MAX_PATH - 1 characters.
    return f[11].size() < MAX_PATH;
}

} // namespace

// ---- shared pieces ----

void Edl_InitRecord(tEDLRECORD* r)
{
    // Zeroing also empties szFile and szReel. A record from the project's own list keeps szReel
    // empty, so MakeEvent never takes it for black.
    memset(r, 0, sizeof *r);
    r->fSustainGain = 1.0f;
    r->dRate = 1.0;
    r->nCurveIn = r->nCurveOut = r->nCurveInR = r->nCurveOutR = CURVE_LINEAR;
    r->nColor = -1;
    r->bTransition = 1;
}

bool Edl_SniffUnicode(const uint8_t* bytes, size_t count)
{
    // Latin text in UTF-16 has a zero in every second byte, while code page text has none. The
    // first byte and the last two are not looked at, so a zero at the very end of a narrow text
    // does not make it UTF-16.
    for (size_t i = 1; i + 2 < count; ++i)
        if (bytes[i] == 0)
            return true;
    return false;
}

// Takes the next field and moves *pp past it; false means only separators were left. A run of
// separators counts as one, so an empty value must be written as "" to hold its place: 1;;2 yields
// two fields, 1;"";2 yields three.
bool Edl_ParseField(const wchar_t** pp, std::wstring* field)
{
    const wchar_t* p = *pp;
    field->clear();
    while (*p && IsSeparator(*p))
        ++p;
    if (!*p) {
        *pp = p;
        return false;
    }
    if (*p == L'"') {
        ++p;
        for (;;) {
            if (!*p)
                break;
            if (*p == L'"') {
                // A doubled quote stands for one quote and the field goes on, undoing the export's
                // Quote: "a""b" reads as a"b. A single quote ends the field, and a missing closing
                // quote lets it run to the end of the line.
                if (p[1] == L'"') {
                    field->push_back(L'"');
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            field->push_back(*p++);
        }
    } else {
        while (*p && !IsSeparator(*p))
            field->push_back(*p++);
    }
    *pp = p;
    return true;
}

namespace edl {

void UpperCase(std::wstring* text)
{
    if (!text->empty())
        CharUpperBuffW(&(*text)[0], static_cast<DWORD>(text->size()));
}

// ---- the text ----

CTextLines::~CTextLines()
{
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_mapping)
        CloseHandle(m_mapping);
}

NKRESULT CTextLines::Open(HANDLE file, bool skipZeros)
{
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size))
        return NK_E_OUTOFMEMORY;
    // Windows can't map an empty file, so this is answered before the mapping is made. NK_S_FALSE
    // tells the caller there is no text, which is not an error.
    if (size.QuadPart == 0)
        return NK_S_FALSE;
    // A list beyond the address space is no list.
    if (size.QuadPart > 0x40000000LL)
        return NK_E_OUTOFMEMORY;
    m_mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!m_mapping)
        return NK_E_OUTOFMEMORY;
    m_view = static_cast<const uint8_t*>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0));
    if (!m_view)
        return NK_E_OUTOFMEMORY;
    m_size = static_cast<size_t>(size.QuadPart);
    // Skipped before the encoding is judged, so that a block of zeros in front does not pass for
    // UTF-16 text.
    if (skipZeros)
        while (m_at < m_size && m_view[m_at] == 0)
            ++m_at;
    if (m_at == m_size)
        return NK_S_FALSE;
    // Judged from the first byte that counts as text; the alignment and byte-order mark steps
    // below depend on the answer.
    m_unicode = Edl_SniffUnicode(m_view + m_at, m_size - m_at);
    // Leading zeros of a UTF-16 text are its characters' high bytes: keep the pairs aligned.
    if (m_unicode && (m_at & 1))
        --m_at;
    // A byte-order mark is no text.
    if (m_unicode && m_size - m_at >= 2 && m_view[m_at] == 0xFF && m_view[m_at + 1] == 0xFE)
        m_at += 2;
    else if (!m_unicode && m_size - m_at >= 3 && m_view[m_at] == 0xEF && m_view[m_at + 1] == 0xBB && m_view[m_at + 2] == 0xBF)
        m_at += 3;
    return NK_S_OK;
}

bool CTextLines::Next(std::wstring* line)
{
    line->clear();
    const size_t unit = m_unicode ? 2 : 1;
    // True at the end of the text, and also when a lone odd byte is left over in UTF-16.
    if (m_at + unit > m_size)
        return false;
    auto at = [&](size_t i) -> wchar_t {
        // Built from two bytes, low byte first, so the view needs no alignment for wchar_t.
        return m_unicode ? static_cast<wchar_t>(m_view[i] | (m_view[i + 1] << 8)) : static_cast<wchar_t>(m_view[i]);
    };
    size_t end = m_at;
    while (end + unit <= m_size) {
        const wchar_t c = at(end);
        if (c == L'\r' || c == L'\n')
            break;
        end += unit;
    }
    if (m_unicode) {
        line->resize((end - m_at) / 2);
        for (size_t i = 0; i < line->size(); ++i)
            (*line)[i] = at(m_at + 2 * i);
    } else if (end > m_at) {
        const int n = static_cast<int>(end - m_at);
        const char* text = reinterpret_cast<const char*>(m_view + m_at);
        // Uses the system code page, the same one the export writes narrow lists in.
        const int wide = MultiByteToWideChar(CP_ACP, 0, text, n, nullptr, 0);
        line->resize(wide > 0 ? static_cast<size_t>(wide) : 0);
        if (wide > 0)
            MultiByteToWideChar(CP_ACP, 0, text, n, &(*line)[0], wide);
    }
    m_at = end;
    // Takes the whole run of breaks, so CR LF counts once and empty lines between two lines are
    // not returned. A last line without a break is still returned.
    while (m_at + unit <= m_size && (at(m_at) == L'\r' || at(m_at) == L'\n'))
        m_at += unit;
    return true;
}

int CTextLines::Percent() const
{
    // Widened to 64 bits first, since the offset times 100 would overflow a 32-bit size_t on a
    // list above about 42 MB.
    return m_size ? static_cast<int>(static_cast<uint64_t>(m_at) * 100 / m_size) : 100;
}

bool CTextLines::Cancelled(int32_t number, const tEDLPROGRESS* progress) const
{
    // Only each 1024th line asks and reports, which keeps the callbacks from slowing the reading.
    if ((number & 1023) != 0 || !progress)
        return false;
    if (progress->isCancelled && progress->isCancelled(progress->context))
        return true;
    // Halved because reading is the first half of the work; Build goes on from 50.
    if (progress->setProgress)
        progress->setProgress(progress->context, Percent() / 2);
    return false;
}

// ---- the step and the builder ----

CEdlBuilder::CEdlBuilder(tPROJECT* project, const wchar_t* listPath) : m_project(project), m_path(listPath ? listPath : L"")
{
    const wchar_t* name = Str_FileNamePart(m_path.c_str());
    // Keeps all that stands before the name part, because MediaFor joins a file name to it
    // directly. Without a path it is empty and names are used as they stand.
    m_folder.assign(m_path.c_str(), static_cast<size_t>(name - m_path.c_str()));
}

CEdlBuilder::~CEdlBuilder()
{
    // Closes the step on early exits. After an explicit End it does nothing.
    End();
}

namespace {

// Every event of the project and of the Video Ruler track, saved and deleted. Locked events go too:
// the list replaces them, and undo gives them back locked; only an event being recorded stays.
NKRESULT ClearProjectEvents(tPROJECT* project, int32_t* deleted, int32_t* kept)
{
    tNKLIST* events = nullptr;
    NKRESULT hr = NkList_CreateExZ(&events, -1, 64, 256, 0, 0, nullptr, nullptr);
    if (NK_FAILED(hr))
        return hr;
    auto collect = [&](tTRACK* t) {
        // Last first: each deletion then takes the end of its track's list.
        for (int32_t i = Track_GetEventCount(t) - 1; i >= 0 && NK_SUCCEEDED(hr); --i) {
            tEVENT* e = Track_GetEvent(t, i);
            // Events that stay are counted, since End compares that count with what the project
            // holds afterwards.
            if (!(e->dwFlags & EVF_PROTECTED))
                hr = NkList_InsertList(events, -1, &e, 1);
            else
                ++*kept;
        }
    };
    if (tTRACK* ruler = Project_GetVideoRulerTrack(project))
        collect(ruler);
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i)
        collect(static_cast<tTRACK**>(project->pTracks->pItems)[i]);
    if (NK_SUCCEEDED(hr) && events->nCount > 0) {
        // The order matters: the events are saved with their lock flag still set, so that undo
        // restores it, and only then is the flag cleared for the deletion.
        hr = EditTx_SaveEventsOfList(project, 0, events);
        for (int32_t i = 0; NK_SUCCEEDED(hr) && i < events->nCount; ++i)
            (*static_cast<tEVENT**>(NkList_GetItemAddress(events, i)))->dwFlags &= ~EVF_LOCK;
        if (NK_SUCCEEDED(hr))
            hr = Project_DeleteItems(project, events);
        if (NK_SUCCEEDED(hr))
            *deleted = events->nCount;
    }
    NkList_Destroy(events);
    return hr;
}

} // namespace

NKRESULT CEdlBuilder::Begin()
{
    const wchar_t* name = Str_FileNamePart(m_path.c_str());
    NKRESULT hr = EditTx_Begin(m_project, EDITKIND_IMPORTEDL, name);
    if (NK_FAILED(hr))
        return hr;
    // Set as soon as the step is open, so that End closes it even when saving the media or
    // clearing the events fails below.
    m_begun = true;
    m_tracksBefore = m_project->pTracks ? m_project->pTracks->nCount : 0;
    hr = EditTx_SaveMedia(m_project, UNDOSAVE_MEDIAPOOL, nullptr);
    if (NK_SUCCEEDED(hr))
        hr = ClearProjectEvents(m_project, &m_deleted, &m_eventsKept);
    return hr;
}

namespace {

int32_t CountEvents(tPROJECT* project)
{
    int32_t n = 0;
    if (tTRACK* ruler = Project_GetVideoRulerTrack(project))
        n += Track_GetEventCount(ruler);
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i)
        n += Track_GetEventCount(static_cast<tTRACK**>(project->pTracks->pItems)[i]);
    return n;
}

} // namespace

void CEdlBuilder::End()
{
    if (!m_begun)
        return;
    m_begun = false;
    const int32_t tracks = m_project->pTracks ? m_project->pTracks->nCount : 0;
    // Marks the project changed only if something did change. If nothing was deleted, 3 events
    // were kept, no track was added and 3 events are there now, it stays unmarked.
    if (m_deleted > 0 || tracks != m_tracksBefore || CountEvents(m_project) != m_eventsKept)
        EditTx_MarkDirty(m_project);
    (void)EditTx_End(m_project, 0);
}

void CEdlBuilder::ReportLine(int32_t line, const std::wstring& text)
{
    // Each bad line is counted, but only the first kNamedBadLines are quoted in the details;
    // Result sums up the others.
    ++m_badLines;
    if (m_badLines <= kNamedBadLines)
        NkErrorHandler_DetailsAddString(NK_E_EDLLINE, kBadLine, line, Quoted(text).c_str());
}

// Call it once, after the last ReportLine, because each call adds the summary line again. A
// failure is passed on as it is; bad lines alone turn a success into NK_S_EDLLINES.
NKRESULT CEdlBuilder::Result(NKRESULT hr) const
{
    if (m_badLines > kNamedBadLines)
        NkErrorHandler_DetailsAddString(NK_E_EDLLINE, kMoreBadLines, m_badLines - kNamedBadLines);
    if (NK_FAILED(hr))
        return hr;
    return m_badLines ? NK_S_EDLLINES : hr;
}

// Must run before the first change to the track, so that undo gets its earlier state. The list of
// saved tracks makes later calls for the same track do nothing.
void CEdlBuilder::SaveTrack(tTRACK* track)
{
    if (std::find(m_saved.begin(), m_saved.end(), track) != m_saved.end())
        return;
    m_saved.push_back(track);
    (void)EditTx_SaveTrack(m_project, track, UNDOSAVE_TRACKEVENTS, 0);
    Track_HoldForEdit(track);
}

// Maps a type and a number to a track, creating those that are lacking. With one video track
// present, video track 4 has index 3, so three tracks are made. Null means the record has no
// track; Build goes by that rather than by *hr, because a null ruler comes with NK_S_OK.
tTRACK* CEdlBuilder::TrackFor(const tEDLRECORD& r, NKRESULT* hr)
{
    *hr = NK_S_OK;
    if (r.nType != TRACKTYPE_AUDIO && r.nType != TRACKTYPE_VIDEO) {
        *hr = NK_E_INVALIDARG;
        return nullptr;
    }
    if (r.nType == TRACKTYPE_VIDEO && r.nTrack == 0)
        return Project_GetVideoRulerTrack(m_project);
    // Video track n is the n-th; audio track n the (n + 1)-th.
    const int32_t index = r.nType == TRACKTYPE_VIDEO ? r.nTrack - 1 : r.nTrack;
    // Checked before the loop that creates tracks, so a wild number in a list can't make a flood
    // of them.
    if (index < 0 || index >= EDL_MAX_TRACKNUMBER || index >= Project_GetTrackLimit(r.nType)) {
        *hr = NK_E_INVALIDARG;
        return nullptr;
    }
    std::vector<tTRACK*>& tracks = m_tracks[r.nType == TRACKTYPE_VIDEO ? 1 : 0];
    // Gathered on first use and then extended by the loop below, so an index means the same track
    // throughout the import. Removed tracks don't count.
    if (tracks.empty())
        for (int32_t i = 0; m_project->pTracks && i < m_project->pTracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(m_project->pTracks->pItems)[i];
            if (t->nType == r.nType && !(t->dwFlags & TRKF_REMOVED))
                tracks.push_back(t);
        }
    while (static_cast<int32_t>(tracks.size()) <= index) {
        tTRACK* t = nullptr;
        *hr = Track_Create(&t, m_project, r.nType, -1, nullptr);
        if (NK_FAILED(*hr) || !t)
            return nullptr;
        (void)EditTx_SaveTrack(m_project, t, UNDOSAVE_TRACKINSERTED, 0);
        tracks.push_back(t);
    }
    return tracks[static_cast<size_t>(index)];
}

NKRESULT CEdlBuilder::MediaFor(const wchar_t* name, tMEDIA** media)
{
    *media = nullptr;
    // The key is the name as the list writes it. Failures are kept as null, so a missing file used
    // by a thousand events is tried only once.
    auto known = m_media.find(name);
    if (known != m_media.end()) {
        *media = known->second;
        return *media ? NK_S_OK : NK_E_NOTFOUND;
    }
    // A name without a folder is looked for beside the list; one without an extension may name a
    // file of any type there.
    std::wstring path = name;
    const bool bare = !wcschr(name, L'\\') && !wcschr(name, L'/') && !wcschr(name, L':');
    if (bare && !m_folder.empty()) {
        path = m_folder + name;
        // For a name like take1, the first file matching take1.* is used, leaving out folders and
        // the list itself, which may well share the name.
        if (!wcschr(name, L'.') && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            WIN32_FIND_DATAW found;
            HANDLE find = FindFirstFileW((path + L".*").c_str(), &found);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring candidate = m_folder + found.cFileName;
                    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && _wcsicmp(candidate.c_str(), m_path.c_str()) != 0) {
                        path = candidate;
                        break;
                    }
                } while (FindNextFileW(find, &found));
                FindClose(find);
            }
        }
    }
    NKRESULT hr = NK_E_INVALIDARG;
    if (path.size() < MAX_PATH)
        hr = MediaPool_FindOrOpen(&m_project->mediaPool, path.c_str(), media, MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr);
    // Offline media stay: the missing-media walk offers them afterwards.
    if (*media)
        hr = NK_S_OK;
    m_media[name] = *media;
    return hr;
}

NKRESULT CEdlBuilder::MakeEvent(tTRACK* track, const tEDLRECORD& r)
{
    // Checked before anything is touched, so a refused record leaves no trace. The positive length
    // also gives the fade clamps below a valid range.
    if (r.tLength <= 0 || r.tStart < 0 || !Event_IsValidTime(r.tStart + r.tLength) || r.tSourceLength < 0 ||
        r.nStream < 0)
        return NK_E_INVALIDARG;
    const bool black = _wcsicmp(r.szReel, L"BL") == 0;
    tMEDIA* media = nullptr;
    if (!black) {
        if (!r.szFile[0])
            return NK_E_INVALIDARG;
        // Found before the event is created, so a file that can't be opened leaves no empty event
        // behind.
        NKRESULT hr = MediaFor(r.szFile, &media);
        if (NK_FAILED(hr))
            return hr;
    }
    SaveTrack(track);
    tEVENT* e = nullptr;
    NKRESULT hr = Event_Create(&e, m_project, track, track->nType, r.tStart, nullptr, r.tLength);
    if (NK_FAILED(hr))
        return hr;
    e->nLength = r.tLength;
    if (tENVELOPESET* set = Event_Envelopes(e))
        set->nSpan = r.tLength;
    double rate = r.dRate;
    // Out-of-range rates go to the nearer limit; zero, negative and NaN become 1.0, since each
    // comparison with NaN is false.
    e->dRate = rate >= EVENT_RATE_MIN && rate <= EVENT_RATE_MAX ? rate : rate > EVENT_RATE_MAX ? EVENT_RATE_MAX : rate > 0 ? EVENT_RATE_MIN : 1.0;
    e->nColorIndex = r.nColor;
    e->nLayer = 0;
    // Only these three flags come from the list. The ruler flag follows the track the event lands
    // on, whatever the list says.
    const uint32_t own = EVF_LOCK | EVF_NORMALIZE | EVF_LOOP;
    e->dwFlags = (e->dwFlags & ~(own | EVF_ONRULER)) | (r.dwFlags & own) |
                 ((track->dwFlags & TRKF_RULEREVENTS) ? uint32_t(EVF_ONRULER) : 0u);
    // Works on a copy, which Event_PutFades then stores as a whole. Each fade is held to between 0
    // and the event's length.
    tEVENTFADES f = *e->pFades;
    f.fGain = isfinite(r.fSustainGain) && r.fSustainGain >= 0 ? r.fSustainGain : 1.0f;
    f.nFadeIn = std::clamp<int64_t>(r.tFadeIn, 0, r.tLength);
    f.nFadeOut = std::clamp<int64_t>(r.tFadeOut, 0, r.tLength);
    f.nFadeInCurve = r.nCurveIn;
    f.nFadeOutCurve = r.nCurveOut;
    f.nCurve3 = r.nCurveInR;
    f.nCurve4 = r.nCurveOutR;
    f.dwFlags &= ~(FADEF_STARTEDGE | FADEF_ENDEDGE | FADEF_NEW);
    if (r.bTransition)
        f.dwFlags |= FADEF_NEW;
    Event_PutFades(e, &f);
    if (track->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
        tAUDIOEVENTPROPS a = *e->props.pAudio;
        // The method goes back to its place two bits up. The mask keeps a number that is too large
        // from reaching the other flags.
        a.dwAudioFlags = (a.dwAudioFlags & ~(EVAUDIO_STRETCH | EVAUDIO_LOCKPITCH)) |
                         ((static_cast<uint32_t>(r.nStretch) << 2) & EVAUDIO_STRETCH) |
                         (r.bLockPitch ? uint32_t(EVAUDIO_LOCKPITCH) : 0u);
        a.dPitch = isfinite(r.dPitch) ? std::clamp(r.dPitch, -96.0, 96.0) : 0.0;
        Event_PutAudioProps(e, &a);
    }
    // Black events end here and stay without a take.
    if (!media)
        return NK_S_OK;
    tTAKE source = {};
    source.nOffset = r.tOffset;
    source.nLength = r.tSourceLength;
    wchar_t name[MAX_PATH] = L"";
    Media_GetName(media, name, MAX_PATH, 5);
    source.pszName = name[0] ? name : nullptr;
    hr = Event_AddTake(m_project, e, media, &source, r.nStream, 1, 1);
    if (NK_FAILED(hr)) {
        // The event without its media is no event of the list.
        Track_DeleteEvent(m_project, e, 1);
        return hr;
    }
    return NK_S_OK;
}

NKRESULT CEdlBuilder::Build(std::vector<tEDLRECORD>& records, const tEDLPROGRESS* progress, int percentFrom)
{
    // The tracks first, in the order the list asks for them.
    std::vector<tTRACK*> target(records.size(), nullptr);
    // Holds indexes of the records that got a track. The records themselves don't move, so target
    // and records keep matching by index.
    std::vector<size_t> order;
    order.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        NKRESULT hr = NK_S_OK;
        target[i] = TrackFor(records[i], &hr);
        if (target[i])
            order.push_back(i);
        else
            ReportLine(records[i].nLine, L"track " + std::to_wstring(records[i].nTrack));
    }
    // Then the events in the order they sort on each track, so that each is appended.
    auto trackIndex = [&](const tTRACK* t) { return t->nListIndex; };
    // Being stable, it leaves events with equal times in the order of the list.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const tTRACK* ta = target[a];
        const tTRACK* tb = target[b];
        if (ta != tb)
            return trackIndex(ta) < trackIndex(tb);
        return Event_CompareOrder(records[a].tStart, records[a].tLength, records[b].tStart, records[b].tLength) < 0;
    });
    NKRESULT result = NK_S_OK;
    size_t done = 0;
    // The outer loop takes one run of records on the same track, and the inner loop moves k, so
    // the CTrackAppend lives exactly as long as its run.
    for (size_t k = 0; k < order.size();) {
        tTRACK* track = target[order[k]];
        CTrackAppend run(m_project, track);
        for (; k < order.size() && target[order[k]] == track; ++k, ++done) {
            const tEDLRECORD& r = records[order[k]];
            if (NK_FAILED(MakeEvent(track, r)))
                ReportLine(r.nLine, r.szFile[0] ? r.szFile : r.szReel);
            // Asked at every 256th record, starting with the first. With 1000 records from 50
            // percent, done = 256 reports 50 + 12 = 62. A cancel here leaves the events already
            // built on their tracks.
            if ((done & 255) == 0 && progress) {
                if (progress->isCancelled && progress->isCancelled(progress->context))
                    return NK_E_CANCELLED;
                if (progress->setProgress)
                    progress->setProgress(progress->context,
                                          percentFrom + static_cast<int>(done * (100 - percentFrom) / order.size()));
            }
        }
    }
    return result;
}

} // namespace edl

// ---- the project's own list ----

NKRESULT Edl_Import(HANDLE file, const wchar_t* path, tPROJECT* project, const tEDLPROGRESS* progress)
{
    if (!project || !file || file == INVALID_HANDLE_VALUE)
        return NK_E_INVALIDARG;
    // Declared before the builder and so destroyed after it, which means that an End run by the
    // builder's destructor still has the lock.
    CProjectLock lock(project, 1);
    edl::CTextLines text;
    NKRESULT hr = text.Open(file, false);
    // Also leaves on NK_S_FALSE. Begin has not run yet, so an empty file does not cost the project
    // its events.
    if (hr != NK_S_OK)
        return hr;
    edl::CEdlBuilder builder(project, path);
    hr = builder.Begin();
    std::vector<tEDLRECORD> records;
    std::wstring line;
    for (int32_t number = 1; NK_SUCCEEDED(hr) && text.Next(&line); ++number) {
        if (text.Cancelled(number, progress)) {
            hr = NK_E_CANCELLED;
            break;
        }
        const wchar_t* p = line.c_str();
        while (*p && IsBlank(*p))
            ++p;
        wchar_t* end = nullptr;
        const long id = wcstol(p, &end, 10);
        // The header, comments and blank lines.
        if (end == p || id == 0) {
            // Lines that don't start with a nonzero number are passed over if blank or starting
            // with a quote or #. Others, such as "abc" or "0;1", are reported.
            if (!*p || *p == L'"' || *p == L'#')
                continue;
            builder.ReportLine(number, line);
            continue;
        }
        tEDLRECORD r;
        if (!ParseEdlLine(line, &r)) {
            builder.ReportLine(number, line);
            continue;
        }
        r.nLine = number;
        records.push_back(r);
    }
    // What was read before a cancel is still imported.
    if (NK_SUCCEEDED(hr) || hr == NK_E_CANCELLED) {
        // After a cancel no progress is passed on, or Build would ask again and stop at its first
        // record.
        const NKRESULT built = builder.Build(records, hr == NK_E_CANCELLED ? nullptr : progress, 50);
        // A cancel during reading stays the result even though the build went well.
        if (hr == NK_S_OK)
            hr = built;
    }
    builder.End();
    return builder.Result(hr);
}
