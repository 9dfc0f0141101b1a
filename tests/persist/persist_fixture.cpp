/*
 * Builds projects with known values, sends them through the project file writer and reader, and
 * turns the outcome into something a test can compare. A typical test creates a project, fills it
 * with the Add helpers, saves it, loads the file into a fresh project and expects the same text
 * from Describe for both. WalkFile looks at the saved bytes without going through the reader.
 * SetUp and TearDown bracket this with a count of live records, so a test must have destroyed its
 * projects by the time TearDown runs.
 */
#include "persist_fixture.h"

#include <stdio.h>
#include <string.h>

#include <sstream>

#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "nklist.h"
#include "model/param_set.h"
#include "model/video_ctx.h"

namespace persisttest {

namespace {

// Appends one envelope set to the current line, without a line end. Floating-point values use the
// stream's default precision of six significant digits, so two that differ only beyond that read
// as equal; integers appear in full. A point reads time:value:curve:flags, so the second volume
// point that SetEnvelopeFields makes with seed 3 begins 3000000:0.5.
void DescribeSet(std::wostringstream& o, const wchar_t* what, const tENVELOPESET& e)
{
    o << L" " << what << L"-set " << e.nTimeOffset << L"/" << e.nSpan << L" lane " << e.rcLane.left << L","
      << e.rcLane.top << L"," << e.rcLane.right << L"," << e.rcLane.bottom << L" " << e.nLaneTime << L"/"
      << e.nLaneSpan << L" hot " << e.nHotEnvelope << L" sel " << e.dwSelCount << L" changes " << e.nChangeCount;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(&e); ++i) {
        const tENVELOPE* v = EnvelopeSet_GetAt(&e, i);
        o << L" [envelope " << v->nKind << L" flags " << v->dwFlags << L" " << v->fMin << L".." << v->fMax << L" default "
          << v->fDefault << L" param " << v->dwParamIndex << L" fx " << v->nEffectId << L" clsid "
          << v->clsidPlugIn.Data1 << L" points";
        const tNKENVELOPE_PT* pts = Envelope_Points(v);
        for (int32_t k = 0; k < Envelope_GetCount(v); ++k)
            o << L" " << pts[k].nTime << L":" << pts[k].fValue << L":" << pts[k].nCurve << L":" << pts[k].dwFlags;
        o << L"]";
    }
}

// A null set adds nothing at all, so a project that has lost its parameter set on the way gives
// different text from one that kept it.
void DescribeModes(std::wostringstream& o, const CParamSet* set)
{
    if (set)
        o << L" automation " << set->m_nAutomationState << L"," << set->m_nWriteMode << L"," << set->m_nAdjustMode;
}

// Wave64 marks its chunks with GUIDs where RIFF has four letters. Data1, stored little-endian,
// still spells those letters: 72 69 66 66 is "riff".
const GUID kRiff = {0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const GUID kList = {0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

// Copies the bytes instead of casting the pointer, so p needs no alignment. The value comes out
// right because Windows hosts are little-endian, like the file. The caller must have made sure
// that eight bytes remain at p.
uint64_t Le64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Reads the chunks between begin and end into out and calls itself for the contents of a list. It
// stops at the first violation, with the reason and the file offset in error. end must not lie
// beyond the buffer, because the reads below are bounded by end alone. An empty range succeeds and
// adds nothing.
bool WalkRange(const std::vector<uint8_t>& b, uint64_t begin, uint64_t end, std::vector<Chunk>* out, int depth,
               std::string* error)
{
    // The top level has depth 0, so a chunk may sit inside ten nested lists; the contents of an
    // eleventh are refused. This bounds the recursion however deeply a damaged file nests.
    if (depth > 10) {
        *error = "too deep";
        return false;
    }
    uint64_t pos = begin;
    while (pos < end) {
        if (pos % 8) {
            *error = "chunk off the 8-byte grid at " + std::to_string(pos);
            return false;
        }
        // pos is below end here, so the unsigned subtraction cannot wrap. 24 is the 16-byte id
        // plus the 8-byte size.
        if (end - pos < 24) {
            *error = "short header at " + std::to_string(pos);
            return false;
        }
        Chunk c;
        memcpy(&c.id, &b[pos], 16);
        c.size = Le64(&b[pos + 16]);
        c.offset = pos;
        // The size counts its own header. A size of 0 would leave pos where it is and loop
        // forever, and 8 would make the next pass read the middle of this header as a chunk.
        // Comparing with the bytes left, rather than adding the size to pos, keeps a huge declared
        // size from overflowing.
        if (c.size < 24 || c.size > end - pos) {
            *error = "bad size at " + std::to_string(pos);
            return false;
        }
        // Rounds up to a multiple of 8: 41 becomes 48, and 48 stays 48. The size is already known
        // to fit the range, so adding 7 cannot overflow.
        uint64_t padded = (c.size + 7) & ~7ull;
        // Padding has to fit inside the parent as well, so the declared size of a list must cover
        // the padding of its last child. At the top level, one chunk of 41 bytes after the header
        // needs a file of 88 bytes; with 81 it fails here.
        if (padded > end - pos) {
            *error = "padding missing at " + std::to_string(pos);
            return false;
        }
        for (uint64_t i = pos + c.size; i < pos + padded; ++i) {
            if (b[i]) {
                *error = "padding not zero at " + std::to_string(i);
                return false;
            }
        }
        if (IsEqualGUID(c.id, kList)) {
            // 40 is the header plus the 16-byte list type. A list of exactly 40 bytes passes and
            // has no children.
            if (c.size < 40) {
                *error = "list without type at " + std::to_string(pos);
                return false;
            }
            c.isList = true;
            memcpy(&c.listType, &b[pos + 24], 16);
            if (!WalkRange(b, pos + 40, pos + c.size, &c.children, depth + 1, error))
                return false;
        }
        // Reached once the chunk and, for a list, its whole contents have passed. After a failure,
        // out therefore holds the complete chunks before the bad one, but not the list that
        // encloses it.
        out->push_back(c);
        pos += padded;
    }
    return true;
}

} // namespace

// Removes the tracks from the last to the first. The count is read again on each pass, so the loop
// ends only because Track_Remove takes the track off the list. Gives null when no project could be
// created; otherwise the caller has to destroy it.
tPROJECT* NewEmptyProject()
{
    tPROJECT* p = Project_Create();
    if (!p)
        return nullptr;
    // A project read from a file starts without tracks.
    while (p->pTracks && p->pTracks->nCount)
        Track_Remove(p, *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, p->pTracks->nCount - 1)), 1);
    // Taking a track off the list and destroying it are separate steps; this is the second one,
    // for everything the loop removed.
    Project_DestroyRemovedTracks(p);
    return p;
}

// Checks the header (16 bytes id, 8 size, 16 form) and hands the rest to WalkRange. What was read
// before a failure stays in the result: with a wrong declared size, declared and form are filled
// while ok is false and top is empty. A file of exactly 40 bytes with a matching size is accepted
// as one without chunks.
WalkResult WalkFile(const std::vector<uint8_t>& b)
{
    WalkResult r;
    if (b.size() < 40) {
        r.error = "no header";
        return r;
    }
    GUID riff;
    memcpy(&riff, &b[0], 16);
    if (!IsEqualGUID(riff, kRiff)) {
        r.error = "no riff id";
        return r;
    }
    r.declared = Le64(&b[16]);
    memcpy(&r.form, &b[24], 16);
    // The header's size covers the whole file, the header included. Equality also means that bytes
    // left over after the declared end are reported instead of skipped.
    if (r.declared != b.size()) {
        r.error = "declared size " + std::to_string(r.declared) + " is not the file size " + std::to_string(b.size());
        return r;
    }
    r.ok = WalkRange(b, 40, b.size(), &r.top, 0, &r.error);
    return r;
}

// The text has 38 characters and a terminator, so it fits the buffer. The cast of Data1 makes its
// type agree with the format; the smaller fields are promoted to int by the call.
std::string GuidName(const GUID& id)
{
    char text[64];
    snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
             id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

// Puts the process-wide state into a known condition, since the tests of one run share it and a
// test before may have changed preferences, counters or media services.
void PersistTest::SetUp()
{
    g_Prefs = g_DefaultPrefs;
    g_PendingChanges = 0;
    g_UIThreadId = GetCurrentThreadId();
    Media_SetServices(nullptr);
    MediaPool_GetAppPool();
    Persist_RegisterRecords();
    // A large project of a test before may still have events freed behind it.
    Project_WaitForDestroys();
    // Taken last, so that the application pool and whatever else the calls above create count as
    // present before the test and not as its leaks.
    m_liveBefore = Mem_GetLiveCount();
}

// Compares the live records with the number from SetUp. Unused media still in the pool and
// destroys still under way would be counted as leaks, so both are dealt with before the
// comparison.
void PersistTest::TearDown()
{
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    Project_WaitForDestroys();
    EXPECT_EQ(m_liveBefore, Mem_GetLiveCount()) << "records leaked";
    g_Prefs = g_DefaultPrefs;
}

// A failed creation is recorded without ending the test, and the result is then null, so a caller
// that goes on must expect that.
tTRACK* PersistTest::AddTrack(tPROJECT* project, int32_t type, const wchar_t* name)
{
    tTRACK* t = nullptr;
    EXPECT_EQ(NK_S_OK, Track_Create(&t, project, type, -1, name));
    return t;
}

// Sets the length once more on the finished event, so that it has exactly the length asked for
// whatever the creation made of it.
tEVENT* PersistTest::AddEvent(tPROJECT* project, tTRACK* track, int64_t start, int64_t length, const wchar_t* name)
{
    tEVENT* e = nullptr;
    EXPECT_EQ(NK_S_OK, Event_Create(&e, project, track, track->nType, start, name, length));
    if (e)
        e->nLength = length;
    return e;
}

// The result of the open is dropped; the returned pointer is all the caller has to judge it by.
tMEDIA* PersistTest::OpenMedia(tPROJECT* project, const std::wstring& path, uint32_t flags)
{
    tMEDIA* m = nullptr;
    MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, flags, nullptr);
    return m;
}

// The source take is a template on the stack, zeroed so that fields not named here are 0. The cast
// is needed because pszName is not const. The media is passed beside the template, whose own
// pMedia stays null.
void PersistTest::AddTake(tPROJECT* project, tEVENT* event, tMEDIA* media, int64_t offset, int64_t length,
                          const wchar_t* name, int active)
{
    tTAKE source = {};
    source.nOffset = offset;
    source.nLength = length;
    source.pszName = const_cast<wchar_t*>(name);
    EXPECT_EQ(NK_S_OK, Event_AddTake(project, event, media, &source, 0, 1, active));
}

namespace {

// Derives every value from seed, so that sets with different seeds cannot be mistaken for each
// other after loading. Seed 3 gives offset 3000, span 50000003, lane 3,6,303,43 and hot envelope
// 0. An ASSERT that fails leaves this helper only; the caller carries on.
void SetEnvelopeFields(tENVELOPESET* set, int32_t seed)
{
    CProjectLock lock(EnvelopeSet_GetProject(set), 1);
    if (!set->pEnvelopes) {
        ASSERT_EQ(NkList_CreateExZ(&set->pEnvelopes, 4, 4, 4, 0, 0, nullptr, nullptr), NK_S_OK);
    }
    set->nTimeOffset = 1000 * seed;
    set->nSpan = 50000000 + seed;
    set->rcLane = {seed, 2 * seed, 300 + seed, 40 + seed};
    set->nLaneTime = 77 + seed;
    set->nLaneSpan = 9000 + seed;
    set->nHotEnvelope = seed % 3;
    set->dwSelCount = static_cast<uint32_t>(seed);
    // Envelopes of their own: one of a built-in kind and, on every other set, one bound to a plug-in
    // parameter; the moved flag is the only point flag stored.
    tNKENVELOPE_PT points[3] = {};
    // With seed 3 the points lie at 0, 3000000 and 6000000 with values 0.25, 0.5 and 0.75. The
    // middle one has the smooth curve and the last one the moved flag, so a mix-up in the order of
    // points shows.
    for (int i = 0; i < 3; ++i) {
        points[i].nTime = 1000000LL * i * seed;
        points[i].fValue = 0.25f * static_cast<float>(i + 1);
        points[i].nCurve = i == 1 ? ENVCURVE_SMOOTH : ENVCURVE_LINEAR;
        points[i].dwFlags = i == 2 ? static_cast<uint32_t>(ENVPTF_MOVED) : 0u;
    }
    ASSERT_EQ(EnvelopeSet_CreateEnvelope(set, set->nTimeOffset, set->nSpan, 0.0f, 4.0f, 1.0f, ENVKIND_VOLUME, 3, points),
              NK_S_OK);
    // Odd seeds get the plug-in envelope: of the seeds used below, 3 and 5 do and 4 does not. It
    // takes just the first point, at time 0.
    if (seed % 2) {
        ASSERT_EQ(EnvelopeSet_CreateEnvelope(set, set->nTimeOffset, set->nSpan, -1.0f, 1.0f, 0.0f,
                                             ENVKIND_PLUGIN_FIRST + seed, 1, points),
                  NK_S_OK);
        // The creation call has no arguments for the plug-in binding, so the envelope is looked up
        // by its kind and the fields are filled in afterwards.
        tENVELOPE* plugIn = EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST + seed);
        plugIn->dwParamIndex = 7;
        plugIn->nEffectId = 2;
        plugIn->clsidPlugIn = {0x1234ABCDu, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        plugIn->dwFlags = ENVF_NOTSHOWN;
    }
    // Set after the envelopes are made, so that nothing their creation does to the counter can
    // alter the expected 5 + seed.
    set->nChangeCount = 5 + seed;
}

// Appends a record to the first prerender list, which must exist. The block is cleared before it
// is filled, so fields not set here are 0.
void AddPrerender(tPROJECT* p, int64_t start, int64_t length, uint32_t stamp, const wchar_t* path)
{
    void* block = nullptr;
    ASSERT_EQ(NkList_AllocItem(p->apPrerender[0], sizeof(tPRERENDERFILE), &block), NK_S_OK);
    ASSERT_EQ(NkList_InsertList(p->apPrerender[0], -1, nullptr, -1), NK_S_OK);
    auto* f = static_cast<tPRERENDERFILE*>(block);
    memset(f, 0, sizeof(*f));
    f->nKind = OBJKIND_PRERENDERFILE;
    f->nStart = start;
    f->nLength = length;
    f->nEnd = start + length;
    f->dwStamp = stamp;
    wcscpy(f->szPath, path);
    // pszName points into the szPath of the same record, past the last backslash: "range 1.avi"
    // for the first file below. A path without a backslash is its own name. A copy of the record
    // needs the pointer set anew.
    const wchar_t* name = wcsrchr(f->szPath, L'\\');
    f->pszName = name ? name + 1 : f->szPath;
}

} // namespace

// Both events must already be on a track, since the first one's track is reached through it. The
// failing ASSERT macros leave this function but not the calling test, which would go on with a
// partly filled project.
void PersistTest::AddProjectRecords(tPROJECT* p, tEVENT* first, tEVENT* second)
{
    wcscpy(p->szPrerenderFolder, L"D:\\prerendered");
    wcscpy(p->cdDisc.szText, L"0123456789012");
    p->cdDisc.nFirstTrack = 7;
    p->dwFlags = PRJF_RECORDFOLDERCHANGED;
    p->audio.nResampleQuality = 3;
    p->adwPrerenderIds[0] = 9;
    p->adwPrerenderIds[1] = 11;
    p->nChangeCount = 12;
    p->bVideoSwitch = 1;
    p->dFrameRate2 = 29.97;
    p->outputLanes.bCollapsed = 1;
    p->outputLanes.bShown = 1;
    p->outputLanes.nHeight = 55;
    p->outputLanes.nShowAutomation = 1;
    if (p->pParamSet) {
        p->pParamSet->m_nAutomationState = 2;
        p->pParamSet->m_nWriteMode = 1;
        p->pParamSet->m_nAdjustMode = 1;
    }
    ASSERT_GE(Project_GetVideoCtxCount(p, 0), 1);
    // Works on a copy of the current format, so fields not named below keep their values, and
    // VideoCtx_Rebuild then applies the whole of it.
    tVIDEOCTXFORMAT f = Project_GetVideoCtx(p, 0)->format;
    f.nWidth = 1280;
    f.nHeight = 720;
    f.nPixelType = 32;
    f.nRenderQuality = 4;
    f.timing.dFrameRate = 25.0;
    f.timing.dPixelAspect = 1.0926;
    f.timing.nCode = 1;
    f.background = {0.25f, 0.5f, 0.75f, 1.0f};
    f.fadeTop = {0.1f, 0.2f, 0.3f, 0.4f};
    f.fadeBottom = {0.6f, 0.7f, 0.8f, 0.9f};
    f.errorColor = {1.0f, 0.0f, 1.0f, 1.0f};
    f.nRenderOption1 = 3;
    f.dRenderOption2 = 0.625;
    f.nRenderOption3 = 4;
    f.nDeinterlace = 2;
    // Clears bits 1 and 2, then sets bit 2, and leaves the other bits alone. Describe masks with
    // the same 0x6 and so prints 4.
    f.dwSwitchesA = (f.dwSwitchesA & ~0x6u) | 0x4u;
    ASSERT_EQ(VideoCtx_Rebuild(p, &f, 0), NK_S_OK);

    // The track and the two events get seeds 3, 4 and 5, so a set that comes back attached to the
    // wrong owner changes the text.
    SetEnvelopeFields(&first->pTrack->envelopes, 3);
    if (first->pTrack->pParamSet) {
        first->pTrack->pParamSet->m_nAutomationState = 1;
        first->pTrack->pParamSet->m_nWriteMode = 1;
        first->pTrack->pParamSet->m_nAdjustMode = 0;
    }
    SetEnvelopeFields(Event_EditEnvelopes(first), 4);
    SetEnvelopeFields(Event_EditEnvelopes(second), 5);

    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(Project_CreateEventGroups(p), NK_S_OK);
    ASSERT_EQ(EventGroup_Create(p, 0x2, &group, nullptr), NK_S_OK);
    ASSERT_EQ(EventGroup_AddEvent(p, group, first), NK_S_OK);
    ASSERT_EQ(EventGroup_AddEvent(p, group, second), NK_S_OK);

    ASSERT_NE(p->apPrerender[0], nullptr);
    AddPrerender(p, 0, 20000000, 0x5A2B1C3D, L"D:\\prerendered\\range 1.avi");
    AddPrerender(p, 40000000, 10000000, 0, L"D:\\prerendered\\never.avi");

    ASSERT_EQ(Summary_SetItem(&p->summary, SUMMARY_ID('I', 'N', 'A', 'M'), L"Song"), NK_S_OK);
    ASSERT_EQ(Summary_SetItem(&p->summary, SUMMARY_ID('I', 'A', 'R', 'T'), L"Band"), NK_S_OK);
}

// Returns NK_E_OPENFAILED when the file cannot be created, otherwise what the writer returned. The
// project is left to the caller in both cases.
NKRESULT PersistTest::Save(tPROJECT* project, const std::wstring& path)
{
    // CREATE_ALWAYS empties an existing file. Without that, a shorter second save would leave old
    // bytes at the end, and WalkFile would find a size other than the declared one.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);
    NKRESULT hr = ProjectFile_Write(h, FileStream_AsIStream(stream), project, 0, nullptr);
    // The stream works on h, so it is let go while the handle is still open; closing the handle is
    // left to this function.
    FileStream_AsIStream(stream)->Release();
    CloseHandle(h);
    return hr;
}

// The project is made before the file is opened, so after NK_E_OPENFAILED *out still holds an
// empty project to destroy. It is null only when creation failed, with NK_E_OUTOFMEMORY.
NKRESULT PersistTest::Load(const std::wstring& path, tPROJECT** out, int32_t* trackLimit, uint32_t* version,
                           tPROJFILEJOB* job)
{
    *out = NewEmptyProject();
    if (!*out)
        return NK_E_OUTOFMEMORY;
    // Set before reading, so that the project already knows its path while the reader runs.
    Project_SetPathName(*out, path.c_str());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    uint8_t block[64] = {};
    (void)block;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);
    NKRESULT hr = ProjectFile_Read(h, FileStream_AsIStream(stream), *out, job, trackLimit, version);
    FileStream_AsIStream(stream)->Release();
    CloseHandle(h);
    return hr;
}

// Writes a project in a fixed order: settings, render contexts, groups, prerendered files,
// summary, media, then tracks with their events and takes. A field missing from this text is not
// compared, so a newly stored field has to be added here before the round trip tests can notice
// its loss.
std::string Describe(tPROJECT* p)
{
    std::wostringstream o;
    o << L"tempo " << p->timeFormat.dTempo << L" format " << p->timeFormat.nKind << L" rate "
      << p->timeFormat.nSampleRate << L" ids " << p->nEventIdCounter << L" changes " << p->nChangeCount
      << L" cd " << p->cdDisc.nFirstTrack << L" record " << p->szRecordFolder << L" prerender folder "
      << p->szPrerenderFolder << L" upc " << p->cdDisc.szText << L" flags " << p->dwFlags << L" resample "
      << p->audio.nResampleQuality << L" prerender ids " << p->adwPrerenderIds[0] << L"," << p->adwPrerenderIds[1]
      << L"\n";
    o << L"video render " << p->nRenderCtxIndex << L" preview " << p->nPreviewCtxIndex << L" switch "
      << p->bVideoSwitch << L" rate2 " << p->dFrameRate2 << L" lanes " << p->outputLanes.bCollapsed << L","
      << p->outputLanes.bShown << L"," << p->outputLanes.nHeight << L"," << p->outputLanes.nShowAutomation;
    DescribeModes(o, p->pParamSet);
    DescribeSet(o, L"output", p->outputLanes.envelopes);
    o << L"\n";
    for (int32_t i = 0; i < Project_GetVideoCtxCount(p, 0); ++i) {
        const tVIDEOCTXFORMAT& f = Project_GetVideoCtx(p, i)->format;
        o << L"context " << i << L" " << f.nWidth << L"x" << f.nHeight << L" pixel " << f.nPixelType << L" quality "
          << f.nRenderQuality << L" rate " << f.timing.dFrameRate << L" aspect " << f.timing.dPixelAspect
          << L" field " << f.timing.nCode << L" bg " << f.background.r << L"," << f.background.g << L","
          << f.background.b << L"," << f.background.a << L" fades " << f.fadeTop.r << L"," << f.fadeBottom.b
          << L" error " << f.errorColor.g << L" options " << f.nRenderOption1 << L"," << f.dRenderOption2 << L","
          << f.nRenderOption3 << L" deinterlace " << f.nDeinterlace << L" switches " << (f.dwSwitchesA & 0x6)
          << L"\n";
    }
    for (int32_t i = 0; i < Project_GetEventGroupCount(p); ++i) {
        tEVENTGROUP* g = Project_GetEventGroup(p, i);
        o << L"group flags " << g->dwFlags << L" members";
        for (int32_t k = 0; g->pMembers && k < g->pMembers->nCount; ++k)
            o << L" " << static_cast<const uint64_t*>(g->pMembers->pItems)[k];
        o << L"\n";
    }
    // The list may be absent, which reads the same as an empty one.
    if (tNKLIST* pre = p->apPrerender[0]) {
        for (int32_t i = 0; i < pre->nCount; ++i) {
            const tPRERENDERFILE* f = static_cast<tPRERENDERFILE**>(pre->pItems)[i];
            o << L"prerendered " << f->nStart << L"+" << f->nLength << L" end " << f->nEnd << L" stamp " << f->dwStamp
              << L" " << f->szPath << L" name " << (f->pszName ? f->pszName : L"-") << L"\n";
        }
    }
    // The switch back to decimal matters: std::hex stays in force on the stream and would change
    // the integers printed after it.
    for (int32_t i = 0; i < p->summary.nCount; ++i)
        o << L"summary " << std::hex << p->summary.pItems[i].dwId << std::dec << L" " << p->summary.pItems[i].pszText
          << L"\n";
    tMEDIAPOOL* pool = &p->mediaPool;
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        o << L"media " << m->szPath << L" id " << m->nMediaId << L" offline " << ((m->dwFlags & MEDIAF_OFFLINE) != 0)
          << L" comment [" << (m->pszComment ? m->pszComment : L"") << L"] tape ["
          << (m->pszTapeName ? m->pszTapeName : L"") << L"] tc " << m->tTimecodeIn << L" streams "
          << Media_GetStreamCount(m) << L" user-tc " << ((m->dwFlags & MEDIAF_USERTIMECODE) != 0) << L"\n";
    }
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
        // The two masked flags are left out of the text, so projects that differ in nothing but
        // these compare equal.
        o << L"track " << t->nType << L" [" << (t->pszName ? t->pszName : L"") << L"] flags " << std::hex
          << (t->dwFlags & ~(TRKF_CONTENTCHANGED | TRKF_ARMED)) << std::dec << L" height " << t->nHeight << L" colour "
          << t->nColorIndex << L" id " << t->dwId;
        // The track type decides which part of block is read. The automated values come from the
        // parameter set and stand beside the stored ones, so a difference between the two is
        // visible.
        if (t->nType == TRACKTYPE_AUDIO)
            o << L" volume " << t->block.audio.fVolume << L" pan " << t->block.audio.fPan[0] << L" bus "
              << t->block.audio.nOutputBus << L" send0 " << t->block.audio.aBusSends[0].fLevel << L" automated "
              << t->pParamSet->GetValue(PARAM_VOLUME, 0) << L"," << t->pParamSet->GetValue(PARAM_PAN, 0) << L","
              << t->pParamSet->GetValue(PARAM_BUSSEND, 1) << L"," << t->pParamSet->GetValue(PARAM_FXSEND, 2);
        else
            o << L" switches " << t->block.video.dwSwitches << L" red " << t->block.video.color.r << L" mode "
              << t->block.video.composite.nMode << L" level " << t->pParamSet->GetValue(PARAM_COMPOSITE, 0)
              << L" fade " << t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0);
        DescribeModes(o, t->pParamSet);
        DescribeSet(o, L"track", t->envelopes);
        o << L"\n";
        for (int32_t j = 0; j < Track_GetEventCount(t); ++j) {
            tEVENT* e = Track_GetEvent(t, j);
            // Event flags outside the mask do not take part in the comparison.
            o << L"  event " << e->nStart << L"+" << e->nLength << L" [" << (e->pszName ? e->pszName : L"")
              << L"] flags " << std::hex << (e->dwFlags & 0x3E09FFFF) << std::dec << L" rate " << e->dRate << L" id "
              << e->nId << L" colour " << e->nColorIndex << L" fades " << e->pFades->nFadeIn << L"/" << e->pFades->nFadeOut
              << L" gain " << e->pFades->fGain << L" curves " << e->pFades->nFadeInCurve << L"," << e->pFades->nFadeOutCurve
              << L" active " << Event_GetActiveTakeIndex(e) << L" changes " << e->nChangeCount;
            if (e->nType == TRACKTYPE_AUDIO && e->props.pAudio)
                o << L" pitch " << e->props.pAudio->dPitch << L" aflags " << e->props.pAudio->dwAudioFlags;
            if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo)
                o << L" vswitches " << e->props.pVideo->dwSwitches << L" under " << e->props.pVideo->dUndersample;
            o << L" groups " << e->nGroupCount;
            // An event without a set reads as the empty set spanning it that the file leaves out.
            tENVELOPESET none;
            // The replacement takes its offset and span from the event, so an event saved with
            // such an empty set and loaded without one give the same text.
            if (!Event_Envelopes(e)) {
                EnvelopeSet_Init(&none, e);
                none.nTimeOffset = e->nStart;
                none.nSpan = e->nLength;
            }
            DescribeSet(o, L"event", Event_Envelopes(e) ? *Event_Envelopes(e) : none);
            o << L"\n";
            for (int32_t k = 0; k < Event_GetTakeCount(e); ++k) {
                tTAKE* take = Event_GetTake(e, k);
                o << L"    take " << take->nOffset << L"+" << take->nLength << L" stream " << take->nStream << L" ["
                  << (take->pszName ? take->pszName : L"") << L"] media "
                  << (take->pMedia ? take->pMedia->szPath : L"-") << L"\n";
            }
        }
    }
    std::wstring w = o.str();
    // Characters from 128 up become a question mark, one for each UTF-16 unit. Names that differ
    // only in such characters compare equal, so a test about them has to look at the strings
    // directly.
    std::string s;
    for (wchar_t c : w)
        s.push_back(c < 128 ? static_cast<char>(c) : '?');
    return s;
}

} // namespace persisttest
