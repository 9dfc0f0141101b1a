// Reading a CD project file into a project: the CD layer reads the body (media, the events of its
// track with their volume envelopes, the disc's summary); the PQ list of CD tracks, index marks,
// markers, regions and the disc's catalogue number is read here from the file's "pqls" list.
#include "render/cd.h"

#include <cstring>
#include <string>
#include <vector>

#include "include/envelope.h"
#include "include/event.h"
#include "include/media.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/take.h"
#include "model/track.h"
#include "nkcd.h"
#include "nkerror.h"
#include "nklist.h"

namespace {

// CdProject_Read fills the project under its lock in an order the steps rely on: media come first
// because events refer to them by index, then tracks, events and envelopes, the PQ list and the
// summary. File positions count samples at 44100 per second or CD frames of 588 samples, and
// TimeOfSamples turns them into project time. Chunk sizes are compared with the bytes that remain
// before the data is used. Events and marks that cannot be created are skipped, whereas missing
// tracks end the read with an error. The constant limits the buffer for the PQ list to 16 MiB.
const uint32_t kMaxPqBytes = 16u << 20;

// Packs the first character into the lowest byte, as U32 reads it from the file, so chunk names
// can be compared as numbers.
uint32_t Id(const char* s)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// Copied bytewise because a field inside a chunk need not be aligned.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Rounded to the nearest 1e-7 second: one CD frame of 588 samples becomes 133333.
int64_t TimeOfSamples(int64_t samples)
{
    return static_cast<int64_t>(static_cast<double>(samples) / 44100.0 * 10000000.0 + 0.5);
}

// Keeps the final separator, so a file name can be appended directly. A path without a folder
// gives an empty string.
std::wstring FolderOf(const wchar_t* path)
{
    std::wstring p = path ? path : L"";
    const size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

std::wstring NameOf(const wchar_t* path)
{
    std::wstring p = path ? path : L"";
    const size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? p : p.substr(slash + 1);
}

// Reads up to the first zero or n bytes, so fixed-width fields need no terminator.
std::wstring Ansi(const char* s, size_t n)
{
    size_t len = 0;
    while (len < n && s[len])
        ++len;
    if (!len)
        return {};
    std::wstring w(len, L'\0');
    const int got = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, s, static_cast<int>(len), &w[0], static_cast<int>(len));
    // A multi-byte code page can yield fewer characters than bytes, and a failed conversion yields
    // 0 and an empty string.
    w.resize(got > 0 ? got : 0);
    return w;
}

// The "pqls" list from the file's start: its items, and the catalogue number. A damaged list stops
// its own reading; what was read before stays.
struct tPQ {
    std::vector<std::pair<cditemtag, std::wstring>> items;
    std::wstring catalog;
};

void ParseIdxl(const uint8_t* p, size_t n, bool narrow, tPQ& pq)
{
    size_t at = 0;
    while (at + 8 <= n) {
        const uint32_t id = U32(p + at), size = U32(p + at + 4);
        // Comparing with what is left avoids a sum that could wrap; the loop condition guarantees
        // that n - at - 8 is not negative.
        if (size > n - at - 8)
            return;
        const uint8_t* d = p + at + 8;
        if (id == Id("indx")) {
            if (size < 4)
                return;
            const uint32_t head = U32(d);
            // The text starts head bytes into the chunk, so a longer record is accepted and its
            // additional bytes are skipped.
            if (head < 44 || head > size)
                return;
            cditemtag item;
            memcpy(&item, d + 4, sizeof item);
            const size_t unit = narrow ? 1 : 2;
            const size_t chars = item.nTextChars > 0 ? static_cast<size_t>(item.nTextChars) : 0;
            // Cut to what the chunk holds: 20 wide characters announced with 30 bytes left give
            // 15.
            const size_t textBytes = std::min<size_t>(chars * unit, size - head);
            std::wstring text;
            // An item with more text than this is kept, but without its text.
            if (textBytes <= 1024) {
                const uint8_t* t = d + head;
                if (narrow)
                    text = Ansi(reinterpret_cast<const char*>(t), textBytes);
                else
                    text.assign(reinterpret_cast<const wchar_t*>(t), textBytes / 2);
            }
            pq.items.push_back({item, text});
        }
        // Chunks are padded to an even length: one of 45 bytes advances by 8 + 45 + 1 = 54.
        at += 8 + size + (size & 1);
    }
}

// Works on the raw file and sets its own position, since the CD library has already read from the
// handle. narrow means one byte per character; CdProject_Read sets it for body version 0x10000.
tPQ ReadPqList(HANDLE file, bool narrow)
{
    tPQ pq;
    LARGE_INTEGER size = {}, zero = {};
    GetFileSizeEx(file, &size);
    // The form header alone takes 12 bytes, and files above 2 GiB are not searched.
    if (size.QuadPart < 12 || size.QuadPart > (int64_t(1) << 31) || !SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
        return pq;
    // Walk the form's top-level chunks for LIST "pqls".
    uint8_t head[12];
    DWORD got = 0;
    if (!ReadFile(file, head, 12, &got, nullptr) || got != 12)
        return pq;
    int64_t at = 12;
    while (at + 8 <= size.QuadPart) {
        uint8_t c[12];
        LARGE_INTEGER to;
        to.QuadPart = at;
        // Reads the 8-byte chunk header and the 4 bytes after it, which are the type if the chunk
        // is a LIST. Near the end of the file fewer than 12 may arrive, and 8 are enough to step
        // over a chunk.
        if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) || !ReadFile(file, c, 12, &got, nullptr) || got < 8)
            return pq;
        const uint32_t id = U32(c), len = U32(c + 4);
        if (id == Id("LIST") && got == 12 && U32(c + 8) == Id("pqls") && len >= 4 && len <= kMaxPqBytes &&
            at + 8 + len <= size.QuadPart) {
            // The 4 bytes of the list type are already read, so the file position is at the body
            // and no seek is needed.
            std::vector<uint8_t> body(len - 4);
            if (!body.empty() && (!ReadFile(file, body.data(), len - 4, &got, nullptr) || got != len - 4))
                return pq;
            size_t k = 0;
            while (k + 8 <= body.size()) {
                const uint32_t cid = U32(body.data() + k), csize = U32(body.data() + k + 4);
                if (csize > body.size() - k - 8)
                    break;
                const uint8_t* d = body.data() + k + 8;
                // 17 bytes are the 4 of the flags and the 13 of the catalogue number. Bit 0 of the
                // flags tells whether the number is there.
                if (cid == Id("fmt ") && csize >= 17) {
                    if (U32(d) & 1)
                        pq.catalog = Ansi(reinterpret_cast<const char*>(d + 4), 13);
                } else if (cid == Id("LIST") && csize >= 4 && U32(d) == Id("idxl")) {
                    ParseIdxl(d + 4, csize - 4, narrow, pq);
                }
                k += 8 + csize + (csize & 1);
            }
            // The search ends with the first list that passes the checks.
            return pq;
        }
        at += 8 + len + (len & 1);
    }
    return pq;
}

// A media path of the file, or the file of that name beside the CD project file.
std::wstring Locate(const wchar_t* stored, const wchar_t* projectPath, bool* missing)
{
    if (GetFileAttributesW(stored) != INVALID_FILE_ATTRIBUTES)
        return stored;
    const std::wstring beside = FolderOf(projectPath) + NameOf(stored);
    // Leaves room for the terminator within MAX_PATH. The flag below is never reset to false, so
    // one variable can collect the result over all media.
    if (beside.size() < 259 && GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES)
        return beside;
    *missing = true;
    return stored;
}

// The start and end values are in samples. Events share one volume envelope per track, so the
// points of a later event are appended to those already there.
void ApplyVolumeEnvelope(tTRACK* track, const tNKCDPRJ_ENVELOPE* env, int64_t start, int64_t lastEnd, int64_t end)
{
    tENVELOPE* volume = EnvelopeSet_Find(&track->envelopes, ENVKIND_VOLUME);
    bool made = false;
    if (volume) {
        const int64_t from = TimeOfSamples(start);
        const tNKLIST* points = volume->pEditList;
        int32_t keep = 0;
        // Counts the points up to the start of the event. Later ones are deleted, so that
        // appending keeps the points in time order.
        while (points && keep < points->nCount && static_cast<const tNKENVELOPE_PT*>(points->pItems)[keep].nTime <= from)
            ++keep;
        const int32_t count = Envelope_GetCount(volume);
        if (count > keep)
            (void)Envelope_DeletePoints(volume, keep, count - keep);
    } else {
        // A new envelope begins at time 0 with a value of 1.0, in a range of 0 to 2.
        tNKENVELOPE_PT first = {};
        first.fValue = 1.0f;
        first.nCurve = ENVCURVE_LINEAR;
        if (NK_FAILED(Envelope_Create(&volume, 0.0f, 2.0f, 1.0f, ENVKIND_VOLUME, 1, &first)) || !volume)
            return;
        made = true;
    }
    const int32_t n = std::min(env->nPoints, 4095);
    for (int32_t i = 0; i < n; ++i) {
        const tNKCDPRJ_POINT& pt = env->pPoints[i];
        const int64_t at = start + pt.nPosition;
        // Points in the part covered by the previous event, or past this event's end, are dropped.
        // With a start of 44100 and lastEnd of 66150, a point at 10000 lands on 54100 and is left
        // out, while one at 30000 lands on 74100 and can stay.
        if (at < lastEnd || at > end)
            continue;
        tNKENVELOPE_PT p = {};
        p.nTime = TimeOfSamples(at);
        p.fValue = pt.fValue;
        // The file's five curve numbers map to three shapes, and anything else becomes a hold.
        p.nCurve = pt.nCurve == 0 || pt.nCurve == 1 ? ENVCURVE_LINEAR
                   : pt.nCurve == 2                 ? ENVCURVE_FAST
                   : pt.nCurve == 3 || pt.nCurve == 4 ? ENVCURVE_SLOW
                                                      : ENVCURVE_HOLD;
        (void)Envelope_InsertPointAt(volume, Envelope_GetCount(volume), &p);
    }
    // An envelope found in the set is already there; only one made here has to be inserted.
    if (made)
        (void)EnvelopeSet_Insert(&track->envelopes, volume, -1);
}

} // namespace

// The library answers 0 for a CD project, which is turned into 1 here. version is written only in
// that case and may be null.
int CdProject_IsProjectFile(HANDLE file, uint32_t* version)
{
    uint32_t v = 0;
    if (NkCDProject_IsProject(file, &v) != 0)
        return 0;
    if (version)
        *version = v;
    return 1;
}

// missingMedia may be null and is written only on success. A missing media file does not make the
// read fail.
NKRESULT CdProject_Read(HANDLE file, const wchar_t* path, tPROJECT* project, bool* missingMedia)
{
    if (!file || !project)
        return NK_E_INVALIDARG;
    bool missing = false;
    uint32_t version = 0;
    if (NkCDProject_IsProject(file, &version) != 0)
        return NK_E_BADDATA;
    tagNKCDPRJ_PROJECT body;
    const int32_t read = NkCDProject_ReadProject(file, &body, &version);
    if (read < 0)
        return read;
    // This code is positive, so the body is usable in part: the user is told and the read goes on
    // with what there is.
    if (read == 0x4E000)
        NkErrorHandler_DetailsAddString(read, L"%s",
                                        L"The file is corrupted. Some of your project information may have been lost.");
    CProjectLock lock(project, 1);
    // Media: the stored path, or the same name beside the CD project file.
    std::vector<tMEDIA*> media;
    for (int32_t i = 0; body.pMedia && i < body.pMedia->nCount; ++i) {
        const wchar_t* stored = static_cast<wchar_t**>(body.pMedia->pItems)[i];
        const std::wstring where = Locate(stored, path, &missing);
        tMEDIA* m = nullptr;
        (void)MediaPool_FindOrOpen(&project->mediaPool, where.c_str(), &m, 0, nullptr);
        // Added even if opening failed and m is null, because events refer to media by position
        // and a gap would shift the later ones.
        media.push_back(m);
    }
    // Two tracks; the events alternate onto the second while they overlap on the first.
    tTRACK* tracks[2] = {};
    for (tTRACK*& t : tracks)
        if (NK_FAILED(Track_Create(&t, project, TRACKTYPE_AUDIO, -1, L"CD Audio")) || !t) {
            // The body belongs to this function once it is read, so this early return has to free
            // it too.
            NkCDProject_FreeProject(&body);
            return NK_E_OUTOFMEMORY;
        }
    int64_t lastEnd[2] = {0, 0};
    bool usedSecond = false;
    // Only the first track of the file is read.
    const auto* first = body.pTracks && body.pTracks->nCount > 0
                            ? static_cast<tagNKCDPRJ_TRACK_PROJECT**>(body.pTracks->pItems)[0]
                            : nullptr;
    for (int32_t i = 0; first && first->pEvents && i < first->pEvents->nCount; ++i) {
        const tNKCDPRJ_EVENT* ev = static_cast<tNKCDPRJ_EVENT**>(first->pEvents->pItems)[i];
        // The index comes from the file, so it is checked against the media read above. An event
        // whose media did not open is left out.
        if (!ev || ev->nMedia < 0 || ev->nMedia >= static_cast<int32_t>(media.size()) || !media[ev->nMedia])
            continue;
        const int64_t start = ev->nStart, length = ev->nLength;
        // The second track is used only if the event overlaps the first and the second is free
        // earlier. Events 0 to 100, 80 to 180 and 160 to 260 go to the first, second and first
        // track.
        const int k = start < lastEnd[0] && lastEnd[1] < lastEnd[0] ? 1 : 0;
        tEVENT* e = nullptr;
        if (NK_FAILED(Event_CreateEmpty(&e, project, tracks[k], TimeOfSamples(start), TimeOfSamples(length))) || !e)
            continue;
        tTAKE take{};
        take.nOffset = TimeOfSamples(ev->nOffset);
        take.nLength = TimeOfSamples(length);
        Event_AddTake(project, e, media[ev->nMedia], &take, 0, 1, 1);
        if (ev->nNameChars > 0 && ev->pszName && e->pActiveTake)
            (void)Take_SetName(e->pActiveTake, ev->pszName);
        if (ev->pEnvelopes && ev->pEnvelopes->nCount > 0) {
            // Only the first envelope of an event is looked at.
            const auto* env = static_cast<tNKCDPRJ_ENVELOPE**>(ev->pEnvelopes->pItems)[0];
            if (env && env->dwId == Id("fenv"))
                ApplyVolumeEnvelope(tracks[k], env, start, lastEnd[k], start + length);
        }
        // Updated after the envelope, which needs the end of the previous event on this track.
        lastEnd[k] = start + length;
        usedSecond |= k == 1;
    }
    // Without overlaps the second track stayed empty, so it is taken out again.
    if (!usedSecond)
        (void)Track_Remove(project, tracks[1], 1);
    // The PQ list: markers, regions, CD tracks and index marks, the catalogue number.
    const tPQ pq = ReadPqList(file, body.dwVersion == 0x10000);
    tCDDISCRECORD* disc = Project_GetCdDiscRecord(project);
    // Written even if no number was found, which clears any earlier text.
    lstrcpynW(disc->szText, pq.catalog.c_str(), 259);
    for (const auto& [item, text] : pq.items) {
        // Types 0 and 1 become a marker and a region, 3 and 4 a CD track and an index mark. Others
        // are skipped.
        if (item.nType == 2 || item.nType > 4 || item.nType < 0)
            continue;
        const bool cd = item.nType >= 3;
        tNKLIST* list = cd ? Project_GetCdTracks(project) : Project_GetMarkers(project);
        // Widened before multiplying, as a 32-bit frame count times 588 can overflow. Frame 75 is
        // sample 44100, which is exactly one second.
        const int64_t pos = TimeOfSamples(int64_t(item.dwStart) * 588);
        const bool region = item.nType == 1 || item.nType == 3;
        const int64_t len = region ? TimeOfSamples(int64_t(item.dwLength) * 588) : 0;
        _nkmarker* m = nullptr;
        if (NK_FAILED(MarkerList_Insert(list, pos, len, 0, text.c_str(), nullptr, &m)) || !m)
            continue;
        // Bit 0 is what IsRegion in the layout code tests.
        if (region)
            m->wFlags |= 1;
        if (cd) {
            // Zeroed memory leaves the ISRC empty unless it is set below. If the allocation fails,
            // the mark stays in the list without CD data.
            auto* data = static_cast<tMARKERCDDATA*>(GlobalAlloc(GPTR, sizeof(tMARKERCDDATA)));
            if (!data)
                continue;
            if (item.nType == 4) {
                data->dwFlags = 1;
            } else {
                // Bits 0 and 1 of the file move up by one place, because bit 0 here marks an index
                // mark: a file value of 3 becomes 6.
                data->dwFlags = ((item.bFlags & 1) ? 2u : 0u) | ((item.bFlags & 2) ? 4u : 0u);
                // Bit 3 says that an ISRC is present. It has 12 characters, and the 13 includes
                // the terminator.
                if (item.bFlags & 8)
                    lstrcpynW(data->szIsrc, Ansi(item.szIsrc, 12).c_str(), 13);
            }
            m->pCdData = data;
            m->dwType = MARKER_TYPE_CD;
        }
    }
    // The disc's summary and sample rate.
    const auto* summary = static_cast<const tNKCDPRJ_SUMMARYITEM*>(body.pSummary);
    for (int32_t i = 0; summary && i < body.nSummaryCount; ++i)
        (void)Summary_SetItem(Project_GetSummary(project), summary[i].dwId, summary[i].pszText);
    // A rate outside this range is ignored and the project keeps its own.
    if (body.dwSampleRate >= 8000 && body.dwSampleRate <= 384000)
        project->audio.dwSampleRate = body.dwSampleRate;
    // Comes last because the events, names and summary texts used above are read from the body.
    NkCDProject_FreeProject(&body);
    if (missingMedia)
        *missingMedia = missing;
    return 0;
}
