// Audio CDs: CD time and numbering of the layout, sector alignment, burning a layout to a disc
// image (its bytes against the project's mix, its sheet), cancelling, bad layouts and bad sheets,
// track-at-once sessions, and extraction from an inserted image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "include/marker.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "include/envelope.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "transport/transport.h"
#include "model/track.h"
#include "nkcd.h"
#include "nklist.h"
#include "render/cd.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "window_shot.h"

namespace {

// Project times count units of 100 ns, so this is one second.
const int64_t kSecond = 10000000;
const DWORD kTimeout = 60000;

// A time on an exact sample of 44,100 Hz, one unit past it (what sector-aligned entries carry).
int64_t AtSample(int64_t s)
{
    // The extra unit makes a truncating conversion back land on the same sample. Sample 588 is at
    // 133333.33 units: 133334 * 441 / 100000 gives 588, while 133333 would give 587.
    return static_cast<int64_t>(static_cast<double>(s) / 44100.0 * 1e7 + 0.5) + 1;
}

// A sector holds 588 samples and 75 sectors make a second, so Sectors(75) is 10000001: one second
// and the extra unit.
int64_t Sectors(int64_t n)
{
    return AtSample(n * 588);
}

// Puts an entry in the list and returns the list's own marker, not a copy. A positive length sets
// the low flag bit; index gives the marker CD data with flag 1 and the CD type. If the insertion
// fails, the test is marked failed and null comes back.
_nkmarker* AddEntry(tNKLIST* list, int64_t pos, int64_t len, bool index, const wchar_t* name = L"")
{
    _nkmarker* m = nullptr;
    EXPECT_EQ(NK_S_OK, MarkerList_Insert(list, pos, len, 0, name, nullptr, &m));
    if (!m)
        return nullptr;
    if (len > 0)
        m->wFlags |= 1;
    if (index) {
        m->pCdData = GlobalAlloc(GPTR, sizeof(tMARKERCDDATA));
        static_cast<tMARKERCDDATA*>(m->pCdData)->dwFlags = 1;
        m->dwType = MARKER_TYPE_CD;
    }
    return m;
}

// Waits for a dialog of this process with the title, then runs the action on it (from its own
// thread, with posted messages, as a user's clicks would come).
class CDialogHand {
public:
    // The title is copied into the thread's closure, but what act captures by reference is not. A
    // hand must therefore be declared after the variables its action uses, so that it is
    // destroyed, and its thread joined, before they are.
    CDialogHand(const wchar_t* title, std::function<void(HWND)> act)
        : m_thread([this, t = std::wstring(title), act] {
              const DWORD end = GetTickCount() + kTimeout;
              while (GetTickCount() < end && !m_stop) {
                  HWND w = FindWindowW(L"#32770", t.c_str());
                  DWORD pid = 0;
                  if (w)
                      GetWindowThreadProcessId(w, &pid);
                  // Another process may show a dialog with the same title, and a dialog is found
                  // before it is visible; both cases are waited out.
                  if (w && pid == GetCurrentProcessId() && IsWindowVisible(w)) {
                      act(w);
                      m_done = true;
                      // One hand serves one dialog: a second dialog with the same title needs
                      // another hand.
                      return;
                  }
                  Sleep(20);
              }
          })
    {
    }
    ~CDialogHand()
    {
        // Without this a dialog that did not open would keep the join waiting for the full
        // timeout. An action already running is still waited for.
        m_stop = true;
        m_thread.join();
    }
    bool done() const { return m_done; }

private:
    // The flags are declared before the thread because members are initialised in that order, and
    // the thread reads them as soon as it starts.
    std::atomic<bool> m_stop{false}, m_done{false};
    std::thread m_thread;
};

void SetText(HWND dlg, int id, const std::wstring& text)
{
    // A sent message returns once the control has taken the text, even from another thread, so a
    // command posted afterwards finds the text in place.
    SendMessageW(GetDlgItem(dlg, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Takes the bytes as they are, without line-end conversion, so the tests can check for \r\n.
std::string ReadText(const std::wstring& p)
{
    const std::vector<uint8_t> b = fixtures::ReadBytes(p);
    return std::string(b.begin(), b.end());
}

// A source of its own: frame i holds (i, -i) in both channels; failing mode fails after a second.
struct tTESTSOURCE {
    // Must stay the first member: TS turns the interface pointer back into the whole object with a
    // plain cast.
    INkCDAudioSource iface;
    int64_t frames = 0;
    int64_t at = 0;
    bool fail = false;
};

tTESTSOURCE* TS(INkCDAudioSource* s)
{
    return reinterpret_cast<tTESTSOURCE*>(s);
}

HRESULT STDMETHODCALLTYPE TsQuery(INkCDAudioSource*, const IID*, void**)
{
    return E_NOTIMPL;
}
// Serves as both AddRef and Release. The sources live on the tests' stacks, so the count frees
// nothing.
ULONG STDMETHODCALLTYPE TsRef(INkCDAudioSource*)
{
    return 1;
}
int32_t STDMETHODCALLTYPE TsOpen(INkCDAudioSource* s)
{
    // Opening rewinds, so one source can be read from its start more than once.
    TS(s)->at = 0;
    return 0;
}
// The end of the data is not an error: at that point n is 0, *got becomes 0 and the call succeeds.
int32_t STDMETHODCALLTYPE TsRead(INkCDAudioSource* s, void* buffer, uint32_t wanted, uint32_t* got)
{
    tTESTSOURCE* t = TS(s);
    // The test is strictly greater: with reads of a full second, at is 44100 before the second
    // read, which still succeeds, and the third one fails. Some audio has thus been delivered
    // before the error.
    if (t->fail && t->at > 44100)
        return static_cast<int32_t>(0x8004E008);
    // A second at most a call, as a streaming source hands it out.
    const int64_t n = std::min<int64_t>(std::min<int64_t>(wanted, 44100), t->frames - t->at);
    auto* p = static_cast<int16_t*>(buffer);
    for (int64_t i = 0; i < n; ++i) {
        // The frame number is cut to 16 bits, so the ramp starts over every 65536 frames;
        // TestSamples cuts it the same way.
        p[2 * i] = static_cast<int16_t>(t->at + i);
        p[2 * i + 1] = static_cast<int16_t>(-(t->at + i));
    }
    t->at += n;
    *got = static_cast<uint32_t>(n);
    return 0;
}
int32_t STDMETHODCALLTYPE TsClose(INkCDAudioSource*)
{
    return 0;
}
const WAVEFORMATEX* STDMETHODCALLTYPE TsFormat(INkCDAudioSource*)
{
    return nullptr;
}
int64_t STDMETHODCALLTYPE TsLength(INkCDAudioSource* s)
{
    return TS(s)->frames;
}
int32_t STDMETHODCALLTYPE TsLoop(INkCDAudioSource*, int32_t)
{
    return 0;
}
// The entries must follow the order of the interface's table; TsRef fills two slots.
const INkCDAudioSourceVtbl kTestOps = {TsQuery, TsRef, TsRef, TsOpen, TsRead, TsClose, TsFormat, TsLength, TsLoop};

// Builds the bytes TsRead delivers for count frames starting at from, at 4 bytes a frame. Both
// must keep the same pattern, or the image comparisons fail.
std::vector<uint8_t> TestSamples(int64_t from, int64_t count)
{
    std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
    auto* p = reinterpret_cast<int16_t*>(b.data());
    for (int64_t i = 0; i < count; ++i) {
        p[2 * i] = static_cast<int16_t>(from + i);
        p[2 * i + 1] = static_cast<int16_t>(-(from + i));
    }
    return b;
}

// A disc-at-once record over entries of the given (start, length, index) in sectors of the disc.
struct tDAOCASE {
    std::vector<tNKCDLAYOUTENTRY> entries;
    tNKCDENTRYDATA indexData = {NKCDENTRY_INDEX, {}, 0};
    void Track(int64_t start, int64_t length)
    {
        tNKCDLAYOUTENTRY e = {};
        e.nPosition = Sectors(start);
        // Start and length each carry the extra unit of AtSample, and one is taken off so that the
        // end carries just one: start 150 and length 600 give 20000001 + 80000000 = 100000001,
        // which is Sectors(750).
        e.nLength = Sectors(length) - 1;
        e.wFlags = 1;
        entries.push_back(e);
    }
    // A mark has no length and no flag bit; its CD data tells it from a track.
    void Index(int64_t at)
    {
        tNKCDLAYOUTENTRY e = {};
        e.nPosition = Sectors(at);
        e.pCdData = &indexData;
        entries.push_back(e);
    }
};

// Runs one disc-at-once burn over a temporary list of the case's entries and returns its result
// unchanged, so tests can check for exact error codes. The reason text is handed over on success
// too, where a caller may ignore it.
int32_t Burn(tDAOCASE& c, INkCDAudioSource* source, const std::wstring& cue, std::wstring* error, bool strict = true)
{
    tNKLIST* list = nullptr;
    NkList_CreateExZ(&list, sizeof(tNKCDLAYOUTENTRY), 0, 16, 0, 0, nullptr, nullptr);
    // With no entries the list is passed on empty, which is the "no tracks" case below.
    if (!c.entries.empty())
        NkList_InsertList(list, -1, c.entries.data(), static_cast<int32_t>(c.entries.size()));
    tNKDAOXBURN burn = {};
    burn.pSource = source;
    burn.pEntries = list;
    burn.nFirstTrack = 1;
    burn.bStrictRedBook = strict;
    wchar_t why[512] = {};
    const int32_t r = NkCd_WriteDaoImage(&burn, cue.c_str(), nullptr, nullptr, why, 512);
    if (error)
        *error = why;
    NkList_Destroy(list);
    return r;
}

TEST(CdTime, FramesRoundAndCeil)
{
    // The division drops a third of a unit, so multiples of frame lie slightly before the true
    // boundaries: 10 frames give 1333330 instead of 1333333.3. Both sides of the comparisons are
    // therefore rounded by the functions under test.
    const int64_t frame = kSecond / 75;
    EXPECT_EQ(CdTime_RoundToFrame(frame * 10 + frame / 3), CdTime_RoundToFrame(frame * 10));
    EXPECT_EQ(CdTime_RoundToFrame(frame * 10 + 2 * frame / 3), CdTime_RoundToFrame(frame * 11));
    // 1000 units are less than a hundredth of a frame, yet enough to go up to frame 11.
    EXPECT_EQ(CdTime_CeilToFrame(frame * 10 + 1000), CdTime_CeilToFrame(frame * 11));
    // Less than a millionth of a frame past a boundary stays on it.
    EXPECT_EQ(CdTime_CeilToFrame(CdTime_RoundToFrame(kSecond)), CdTime_RoundToFrame(kSecond));
}

class CdLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = Project_Create();
        ASSERT_NE(nullptr, project);
        // The global is put back in TearDown before the project is destroyed, so it does not keep
        // pointing at freed memory.
        saved = g_CurrentProject;
        g_CurrentProject = project;
        CProjectLock lock(project, 0);
        list = Project_GetCdTracks(project);
        ASSERT_NE(nullptr, list);
    }
    void TearDown() override
    {
        g_CurrentProject = saved;
        Project_Destroy(project);
    }
    tPROJECT* project = nullptr;
    tPROJECT* saved = nullptr;
    tNKLIST* list = nullptr;
};

TEST_F(CdLayoutTest, TracksAndIndexMarksAreNumberedAsTheDiscWillHaveThem)
{
    _nkmarker* t1 = AddEntry(list, 2 * kSecond, 10 * kSecond, false);
    _nkmarker* i1 = AddEntry(list, 5 * kSecond, 0, true);
    _nkmarker* i2 = AddEntry(list, 5 * kSecond + 10, 0, true);        // same frame as i1
    _nkmarker* i3 = AddEntry(list, 7 * kSecond, 0, true);
    _nkmarker* t2 = AddEntry(list, 12 * kSecond, 5 * kSecond, false);
    _nkmarker* onStart = AddEntry(list, 12 * kSecond + 1, 0, true);  // on the track's first frame
    _nkmarker* past = AddEntry(list, 17 * kSecond, 0, true);          // on the frame of the end
    _nkmarker* t3 = AddEntry(list, 20 * kSecond, 5 * kSecond, false);
    // Marks that get no number return -1 for both values and use none up: i2 shares a frame with
    // i1, so i3 is index 3, not 4. A track's own start is index 1, so its first mark is index 2.
    struct {
        _nkmarker* m;
        int track, index;
    } cases[] = {{t1, 1, 1}, {i1, 1, 2}, {i2, -1, -1}, {i3, 1, 3}, {t2, 2, 1},
                 {onStart, -1, -1}, {past, -1, -1}, {t3, 3, 1}};
    for (const auto& c : cases) {
        int track = 0, index = 0;
        CdLayout_GetTrackAndIndex(c.m, &track, &index);
        EXPECT_EQ(c.track, track) << (c.m->nPosition / 10000) << " ms";
        EXPECT_EQ(c.index, index) << (c.m->nPosition / 10000) << " ms";
    }
    // With first track 5 the third track is 7.
    Project_GetCdDiscRecord(project)->nFirstTrack = 5;
    int track = 0;
    CdLayout_GetTrackAndIndex(t3, &track, nullptr);
    EXPECT_EQ(7, track);
    // Starting at 98 the third track would be 100, past the 99 a disc can number, so it gets -1.
    Project_GetCdDiscRecord(project)->nFirstTrack = 98;
    CdLayout_GetTrackAndIndex(t3, &track, nullptr);
    EXPECT_EQ(-1, track);
    EXPECT_TRUE(CdLayout_HasTracks());
}

TEST_F(CdLayoutTest, AudioCdTimeCountsFromTheTrackHoldingTheTime)
{
    wchar_t text[32];
    CdTime_FormatTrackRelative(3 * kSecond, text, 32);
    EXPECT_STREQ(L"00+00:03:00", text);   // no tracks: from time 0
    AddEntry(list, 2 * kSecond, 10 * kSecond, false);
    AddEntry(list, 14 * kSecond, 4 * kSecond, false);
    // The sign tells which side of the track's start a time lies on. 13 s falls in the gap after
    // the first track ends at 12 s, so it counts as one second before track 2 at 14 s; 80 s is 66
    // s past that start, shown as 01:06:00.
    struct {
        int64_t t;
        const wchar_t* want;
    } cases[] = {{kSecond, L"01-00:01:00"},              // in the first track's pregap
                 {3 * kSecond + (7 * kSecond) / 75 + 1, L"01+00:01:07"},
                 {13 * kSecond, L"02-00:01:00"},
                 {80 * kSecond, L"02+01:06:00"}};        // past the last track: the last counts
    for (const auto& c : cases) {
        CdTime_FormatTrackRelative(c.t, text, 32);
        EXPECT_STREQ(c.want, text) << c.t;
    }
}

TEST_F(CdLayoutTest, EntriesAreAlignedToSectorsExactlyOnTheSample)
{
    const int64_t base = 588 * 100;
    // 100 samples past a sector boundary is nearer to the one below, so this entry moves down. The
    // next lies 294 samples past, exactly half of 588, and must move up.
    _nkmarker* down = AddEntry(list, AtSample(base + 100), AtSample(588 * 50) - 1, false);
    _nkmarker* up = AddEntry(list, AtSample(base * 3 + 294), 0, true);
    // The third call is the proof: 0 means that entries were off their sectors, 1 that they were
    // aligned already. The moving call also returns 0, as it found work to do.
    EXPECT_EQ(0, CdLayout_AlignToSectors(list, 0, 0));
    EXPECT_EQ(AtSample(base + 100), down->nPosition);   // a check alone moves nothing
    EXPECT_EQ(0, CdLayout_AlignToSectors(list, 1, 0));
    // Turns a time into a sample number by cutting off the fraction, which is exact because
    // aligned entries carry the unit past the sample.
    auto sample = [](int64_t t) { return t * 441 / 100000; };
    EXPECT_EQ(base, sample(down->nPosition));
    EXPECT_EQ(base * 3 + 588, sample(up->nPosition));
    EXPECT_EQ(1, CdLayout_AlignToSectors(list, 0, 0));
}

TEST(CdImage, ADiscAtOnceLayoutBurnsItsTracksPausesAndIndexesToTheSector)
{
    fixtures::TempDir dir;
    // 40 seconds are 3000 sectors, more than the 1750 this layout reaches.
    tTESTSOURCE src{{&kTestOps}, 44100 * 40};
    tDAOCASE c;
    c.Track(150, 600);
    c.Track(900, 450);    // a pause of 150 sectors ahead
    c.Index(1000);
    c.Index(1000);        // the same sector: left out
    c.Track(1350, 400);
    const std::wstring cue = dir.Path(L"disc.cue");
    std::wstring why;
    ASSERT_EQ(0, Burn(c, &src.iface, cue, &why)) << std::string(why.begin(), why.end());
    const std::string sheet = ReadText(cue);
    EXPECT_NE(std::string::npos, sheet.find("FILE \"disc.bin\" BINARY")) << sheet;
    // Sheet times are minutes, seconds and frames from the start of the image: sector 150 is
    // 00:02:00, and sector 1000 is 13 seconds and 25 frames.
    EXPECT_NE(std::string::npos, sheet.find("TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00")) << sheet;
    EXPECT_NE(std::string::npos, sheet.find("TRACK 02 AUDIO\r\n    INDEX 00 00:10:00\r\n    INDEX 01 00:12:00\r\n    INDEX 02 00:13:25"))
        << sheet;
    // The third track starts where the second ends, at 900 + 450 = 1350, so there is no pause and
    // no INDEX 00.
    EXPECT_NE(std::string::npos, sheet.find("TRACK 03 AUDIO\r\n    INDEX 01 00:18:00")) << sheet;
    EXPECT_EQ(std::string::npos, sheet.find("INDEX 03")) << sheet;
    const std::vector<uint8_t> bin = fixtures::ReadBytes(dir.Path(L"disc.bin"));
    ASSERT_EQ(size_t(1750) * 2352, bin.size());
    // Disc time and source time are the same here: the lead-in and the pause hold the source's
    // samples from those positions, not silence.
    EXPECT_TRUE(TestSamples(0, 1750 * 588) == bin);
    // Nothing half-named is left beside it.
    EXPECT_EQ((std::vector<std::wstring>{L"disc.bin", L"disc.cue"}), fixtures::ListFolder(dir.Root()));

    // Read back as a disc: the table of contents and one track extracted.
    tCDRTOC toc = {};
    ASSERT_EQ(0, NkCd_ReadCueSheet(cue.c_str(), &toc, nullptr, 0));
    EXPECT_EQ(1, toc.nFirst);
    EXPECT_EQ(3, toc.nLast);
    EXPECT_EQ(1750u, toc.dwLeadOut);
    // The track array and the number given to the extraction count from 0, so 1 is the second
    // track in both.
    EXPECT_EQ(900u, toc.tracks[1].dwStart);
    EXPECT_EQ(450u, toc.tracks[1].dwLength);
    const std::wstring wav = dir.Path(L"two.wav");
    ASSERT_EQ(0, NkCd_ExtractTrack(nullptr, cue.c_str(), 1, wav.c_str(), nullptr, nullptr));
    const std::vector<uint8_t> two = fixtures::ReadBytes(wav);
    // 44 bytes of WAV header come before the samples, which are 2352 bytes a sector.
    ASSERT_EQ(44 + size_t(450) * 2352, two.size());
    EXPECT_TRUE(std::equal(two.begin() + 44, two.end(), bin.begin() + 900 * 2352));
}

TEST(CdImage, BadLayoutsAndFailingSourcesWriteNothing)
{
    fixtures::TempDir dir;
    tTESTSOURCE src{{&kTestOps}, 44100 * 10};
    struct {
        const char* what;
        std::function<void(tDAOCASE&)> fill;
        bool strict;
        int32_t want;
    } cases[] = {
        {"no tracks", [](tDAOCASE&) {}, true, int32_t(0x8004E108)},
        {"longer than the disc", [](tDAOCASE& c) { c.Track(150, 80 * 60 * 75); }, true, int32_t(0x8004E108)},
        {"out of order", [](tDAOCASE& c) { c.Track(1000, 400); c.Track(600, 600); }, true, int32_t(0x8004E108)},
        {"shorter than four seconds", [](tDAOCASE& c) { c.Track(150, 299); }, true, int32_t(0x8004E108)},
        {"no two-second lead-in", [](tDAOCASE& c) { c.Track(0, 600); }, true, int32_t(0x8004E108)},
        {"a hundred tracks", [](tDAOCASE& c) { for (int i = 0; i < 100; ++i) c.Track(150 + i * 10, 10); }, false,
         int32_t(0x8004E108)},
    };
    for (auto& k : cases) {
        tDAOCASE c;
        k.fill(c);
        std::wstring why;
        EXPECT_EQ(k.want, Burn(c, &src.iface, dir.Path(L"bad.cue"), &why, k.strict)) << k.what;
        EXPECT_FALSE(why.empty()) << k.what;
        // The folder must be empty after each case: a refused layout leaves neither a sheet nor a
        // data file.
        EXPECT_TRUE(fixtures::ListFolder(dir.Root()).empty()) << k.what;
    }
    // A source that fails part way: no image, no partial file.
    tTESTSOURCE failing{{&kTestOps}, 44100 * 10, 0, true};
    tDAOCASE c;
    // 750 sectors are ten seconds, so the burn has to read well past the point where the source
    // starts to fail.
    c.Track(150, 600);
    EXPECT_EQ(int32_t(0x8004E008), Burn(c, &failing.iface, dir.Path(L"bad.cue"), nullptr));
    EXPECT_TRUE(fixtures::ListFolder(dir.Root()).empty());
}

TEST(CdImage, DamagedSheetsAreRefusedWithTheirReason)
{
    fixtures::TempDir dir;
    // 300 sectors are four seconds of audio, which is what the sheet times below are measured
    // against: an index at 00:05:00 is sector 375, past the end.
    fixtures::WriteBytes(dir.Path(L"ok.bin"), std::vector<uint8_t>(size_t(2352) * 300));
    struct {
        const char* what;
        std::string sheet;
        int32_t want;
    } cases[] = {
        {"garbage", std::string("\x01\x02garbage\x00\xff", 12), int32_t(0x8004E008)},
        {"words", "hello world\r\n", int32_t(0x8004E008)},
        {"no tracks", "FILE \"ok.bin\" BINARY\r\n", int32_t(0x8004E008)},
        {"bin too short", "FILE \"ok.bin\" BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:05:00\r\n", int32_t(0x8004E008)},
        {"times out of order",
         "FILE \"ok.bin\" BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:02:00\r\n TRACK 02 AUDIO\r\n INDEX 01 00:01:00\r\n",
         int32_t(0x8004E008)},
        {"missing bin", "FILE \"gone.bin\" BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:00:00\r\n", int32_t(0x8004E007)},
        {"bad time", "FILE \"ok.bin\" BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:61:00\r\n", int32_t(0x8004E008)},
        {"good", "REM x\r\nFILE \"ok.bin\" BINARY\r\n TRACK 01 AUDIO\r\n  INDEX 01 00:00:00\r\n", 0},
    };
    for (const auto& c : cases) {
        const std::wstring cue = dir.Path(L"test.cue");
        fixtures::WriteBytes(cue, std::vector<uint8_t>(c.sheet.begin(), c.sheet.end()));
        wchar_t why[512] = {};
        tCDRTOC toc = {};
        EXPECT_EQ(c.want, NkCd_ReadCueSheet(cue.c_str(), &toc, why, 512)) << c.what;
        if (c.want) {
            EXPECT_NE(0, why[0]) << c.what;
        }
        // Inserting must give the same result as reading, so a damaged sheet is refused there with
        // the same code.
        EXPECT_EQ(c.want, NkCd_InsertImage(cue.c_str())) << c.what;
    }
    // The good sheet at the end was really inserted; the null call takes it out so that later
    // tests do not start with a disc in the recorder.
    NkCd_InsertImage(nullptr);
}

TEST(CdImage, TrackAtOnceAppendsSessionsUntilTheDiscIsClosed)
{
    fixtures::TempDir dir;
    const std::wstring cue = dir.Path(L"tao.cue");
    tTESTSOURCE one{{&kTestOps}, 44100 * 5};
    ASSERT_EQ(0, NkCd_AppendTaoTrack(&one.iface, cue.c_str(), 0, nullptr, nullptr));
    tTESTSOURCE two{{&kTestOps}, 44100 * 6};
    // The third argument closes the disc after this track; the first call passed 0 and left it
    // open for this one.
    ASSERT_EQ(0, NkCd_AppendTaoTrack(&two.iface, cue.c_str(), 1, nullptr, nullptr));
    tCDRTOC toc = {};
    ASSERT_EQ(0, NkCd_ReadCueSheet(cue.c_str(), &toc, nullptr, 0));
    ASSERT_EQ(2, toc.nLast);
    EXPECT_EQ(150u, toc.tracks[0].dwStart);
    EXPECT_EQ(375u, toc.tracks[0].dwLength);   // five seconds
    // Each track gets 150 sectors ahead of it: the second starts at 150 + 375 + 150 = 675, and
    // with its 450 sectors the image ends at 1125.
    EXPECT_EQ(150u + 375u + 150u, toc.tracks[1].dwStart);
    const std::vector<uint8_t> bin = fixtures::ReadBytes(dir.Path(L"tao.bin"));
    ASSERT_EQ(size_t(150 + 375 + 150 + 450) * 2352, bin.size());
    EXPECT_TRUE(std::equal(bin.begin() + 675 * 2352, bin.end(), TestSamples(0, 450 * 588).begin()));
    // Closed: nothing more goes on it.
    tTESTSOURCE three{{&kTestOps}, 44100 * 5};
    EXPECT_EQ(int32_t(0x8004E0CA), NkCd_AppendTaoTrack(&three.iface, cue.c_str(), 0, nullptr, nullptr));
    // The refused track must not have touched the data file.
    EXPECT_EQ(bin, fixtures::ReadBytes(dir.Path(L"tao.bin")));
}

TEST(CdImage, IsrcTextsFormatAndParse)
{
    // The buffers fit exactly: 12 characters and a zero stored, 15 with dashes and a zero shown.
    wchar_t text[16], stored[13];
    ASSERT_EQ(0, cdr_FormatISRC(text, L"USABC1234567"));
    EXPECT_STREQ(L"US-ABC-12-34567", text);
    ASSERT_EQ(0, cdr_ParseISRC(stored, L"us-abc-12-34567"));
    EXPECT_STREQ(L"USABC1234567", stored);
    // One digit too few, then a letter among the digits. Lower case above is accepted and stored
    // in capitals.
    EXPECT_EQ(int32_t(0x8004E008), cdr_ParseISRC(stored, L"US-ABC-12-3456"));
    EXPECT_EQ(int32_t(0x8004E008), cdr_ParseISRC(stored, L"US-ABC-1X-34567"));
    // An empty text is valid and clears the stored code, which is how a code is removed.
    EXPECT_EQ(0, cdr_ParseISRC(stored, L""));
    EXPECT_STREQ(L"", stored);
}

// The project's layout burnt through the disc-at-once command and its dialog: the image holds the
// lead-in, then the project's mix; the dialog's Cancel leaves nothing that looks finished.
class CdBurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::WavSpec spec;
        spec.rate = 44100;
        spec.frames = 44100 * 30;
        wav = rp.dir.Path(L"long.wav");
        fixtures::WriteWav(wav, spec);
        tPROJECT* p = rp.project;
        ASSERT_NE(nullptr, p);
        // Project, file and disc share one rate.
        p->audio.dwSampleRate = 44100;
        tMEDIA* m = nullptr;
        MediaPool_FindOrOpen(&p->mediaPool, wav.c_str(), &m, 0, nullptr);
        ASSERT_NE(nullptr, m);
        tTRACK* t = nullptr;
        Track_Create(&t, p, TRACKTYPE_AUDIO, -1, L"Long");
        ASSERT_NE(nullptr, t);
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, p, t, 0, 30 * kSecond));
        tTAKE source{};
        source.nLength = 30 * kSecond;
        Event_AddTake(p, e, m, &source, 0, 1, 1);
        // Looping and fades are switched off so that the event plays its 30 seconds once and at
        // full level up to both ends.
        e->dwFlags &= ~EVF_LOOP;
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
        // Segments are built once the event has its take and fades; the project's length is
        // updated after that.
        TrackSegments_Build(t, 0);
        Project_UpdateLength(p, 1, 0);
        g_CurrentProject = p;
        CdDevices_Initialize(nullptr, &g_Prefs.doNotWarnNonAdministrativeLogin);
        // Each test starts from the default preferences: the recorder becomes the burner again.
        CdDevices_ChooseDefaultBurner(&g_Prefs, CdDevices_GetList());
    }
    // Runs before the members are destroyed, so the global no longer points at the project when rp
    // goes.
    void TearDown() override { g_CurrentProject = nullptr; }
    // The lock covers fetching the list; the tests go on using the pointer after it is released.
    tNKLIST* Layout()
    {
        CProjectLock lock(rp.project, 0);
        return Project_GetCdTracks(rp.project);
    }
    fixtures::RenderProject rp{false};
    std::wstring wav;
};

TEST_F(CdBurnTest, TheLayoutBurnsToAnImageOfTheProjectsMix)
{
    tNKLIST* layout = Layout();
    // Five tracks with pauses and an index mark, the first at 0 (so the burn adds the lead-in).
    const int64_t s = 75;   // sectors a second
    // The tracks cover 0-5, 6-11, 11-17, 18-22 and 22-28 s, with pauses before Two and Four and a
    // mark at 14 s inside Three.
    AddEntry(layout, Sectors(0), Sectors(5 * s) - 1, false, L"One");
    AddEntry(layout, Sectors(6 * s), Sectors(5 * s) - 1, false, L"Two");
    AddEntry(layout, Sectors(11 * s), Sectors(6 * s) - 1, false, L"Three");
    AddEntry(layout, Sectors(14 * s), 0, true);
    AddEntry(layout, Sectors(18 * s), Sectors(4 * s) - 1, false, L"Four");
    AddEntry(layout, Sectors(22 * s), Sectors(6 * s) - 1, false, L"Five");
    const wchar_t* probe = _wgetenv(L"TOVIN_PROBE_DIR");
    // With the probe's folder set, the image goes there and outlives the test's temporary folder.
    const std::wstring cue = probe ? std::wstring(probe) + L"\\cdimage.cue" : rp.dir.Path(L"cdimage.cue");
    // The hand must be waiting before the command is dispatched, because that call returns only
    // after the dialog has closed.
    CDialogHand hand(L"Burn Audio CD (Disc-at-Once)", [&](HWND dlg) {
        SetText(dlg, 1002, cue);
        if (!frametest::ShotPath("TOVIN_CDBURN_SHOT").empty()) {
            // The picture once the dialog's last button is on the screen: its edge differs from the
            // dialog's face beside it.
            RECT r = {};
            GetWindowRect(GetDlgItem(dlg, IDCANCEL), &r);
            HDC screen = GetDC(nullptr);
            for (DWORD end = GetTickCount() + kTimeout; GetTickCount() < end; Sleep(20))
                if (GetPixel(screen, r.left, (r.top + r.bottom) / 2) != GetPixel(screen, r.left - 3, (r.top + r.bottom) / 2))
                    break;
            ReleaseDC(nullptr, screen);
            frametest::WriteWindowShot(dlg, "TOVIN_CDBURN_SHOT");
        }
        // Posted rather than sent, so the hand's thread does not sit in the call while the dialog
        // burns.
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(0, DiscCommand_Dispatch(nullptr, 32623));
    ASSERT_TRUE(hand.done());
    // Lead-in silence, then the mix of [0, 28 s) of the project.
    const std::vector<uint8_t> mix = rp.Reference(44100, 16, 0, 28 * kSecond);
    // The 150 sectors of lead-in shift the disc by two seconds against the project, which is why
    // the mark at 14 s appears as 00:16:00 in the sheet.
    std::vector<uint8_t> want(size_t(150) * 2352, 0);
    want.insert(want.end(), mix.begin(), mix.end());
    const std::wstring bin = cue.substr(0, cue.size() - 4) + L".bin";
    const std::vector<uint8_t> got = fixtures::ReadBytes(bin);
    // The sizes must match first, as the comparison below walks the second buffer by the length of
    // the first.
    ASSERT_EQ(want.size(), got.size());
    // Equal buffers give the full size; otherwise the byte offset, divided by 4, names the first
    // differing frame.
    const size_t differs = std::mismatch(want.begin(), want.end(), got.begin()).first - want.begin();
    EXPECT_EQ(want.size(), differs) << "first difference at frame " << differs / 4;
    // Starts at the frame that holds the difference and prints 16 bytes, that is four stereo
    // frames.
    if (differs < want.size())
        for (size_t k = differs & ~size_t(3); k < (differs & ~size_t(3)) + 16; ++k)
            printf("%zu: want %02X got %02X\n", k, want[k], got[k]);
    const std::string sheet = ReadText(cue);
    EXPECT_NE(std::string::npos, sheet.find("TITLE \"Three\"")) << sheet;
    EXPECT_NE(std::string::npos, sheet.find("INDEX 02 00:16:00")) << sheet;
    if (probe) {
        // What the probe checks with the distribution's tools: each track as bchunk splits it (from
        // its index 1 to the next track's first index), and the breakpoints.
        struct {
            // Seconds on the disc, two more than in the project. One ends at 7, where the pause
            // before Two begins, and not at 8.
            int start, end;
        } tracks[] = {{2, 7}, {8, 13}, {13, 16}, {20, 24}, {24, 30}};
        for (int i = 0; i < 5; ++i) {
            if (i == 2)
                continue;   // bchunk starts a track with index marks at its last index
            // Seconds times 75 sectors times 2352 bytes: Two starts at 8 * 75 * 2352 = 1411200.
            std::vector<uint8_t> part(got.begin() + tracks[i].start * s * 2352, got.begin() + tracks[i].end * s * 2352);
            fixtures::WriteBytes(std::wstring(probe) + L"\\cdtrack0" + std::to_wstring(i + 1) + L".raw", part);
        }
    }
    // Every entry of the project stays where it was.
    EXPECT_EQ(Sectors(0), static_cast<_nkmarker**>(layout->pItems)[0]->nPosition);
}

TEST_F(CdBurnTest, ACancelledBurnLeavesNoImage)
{
    tNKLIST* layout = Layout();
    AddEntry(layout, Sectors(150), Sectors(75 * 25) - 1, false, L"One");
    const std::wstring cue = rp.dir.Path(L"cancelled.cue");
    CDialogHand hand(L"Burn Audio CD (Disc-at-Once)", [&](HWND dlg) {
        SetText(dlg, 1002, cue);
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        // Cancel is queued right behind OK, so it is already waiting when the burn starts. The
        // command still returns 0.
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(0, DiscCommand_Dispatch(nullptr, 32623));
    ASSERT_TRUE(hand.done());
    // The folder also holds the fixture's WAV file, so names are checked instead of expecting an
    // empty folder.
    for (const std::wstring& name : fixtures::ListFolder(rp.dir.Root()))
        EXPECT_TRUE(name.find(L"cancelled") == std::wstring::npos) << std::string(name.begin(), name.end());
}

// A burn after playback that ran to its end is the burn before it, and every burn opens its dialog.
TEST_F(CdBurnTest, BurnsAfterPlaybackToItsEndAreTheBurnBeforeIt)
{
    tNKLIST* layout = Layout();
    AddEntry(layout, Sectors(0), Sectors(5 * 75) - 1, false, L"One");
    // Each call opens its own dialog and burns to a new name, so no result can be a leftover of an
    // earlier burn.
    auto burn = [&](const wchar_t* name) {
        const std::wstring cue = rp.dir.Path(name);
        CDialogHand hand(L"Burn Audio CD (Disc-at-Once)", [&](HWND dlg) {
            SetText(dlg, 1002, cue);
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(0, DiscCommand_Dispatch(nullptr, 32623)) << std::string(name, name + wcslen(name));
        EXPECT_TRUE(hand.done()) << "the dialog opened";
        return fixtures::ReadBytes(cue.substr(0, cue.size() - 4) + L".bin");
    };
    const std::vector<uint8_t> before = burn(L"before.cue");
    // At least the lead-in and the five seconds of the track: without this, empty results would
    // compare equal below.
    ASSERT_GT(before.size(), size_t(150 + 5 * 75) * 2352 - 1);
    // Played on the null device to a play end of its own; the run ends by itself there.
    ASSERT_EQ(NK_S_OK, Transport_Play(rp.project, 0, kSecond / 5, -1, -1, 0, 1.0));
    const DWORD start = GetTickCount();
    // The elapsed time is an unsigned difference, which stays right when the tick counter wraps.
    while (Transport_IsPlaying() && GetTickCount() - start < kTimeout)
        Sleep(5);
    ASSERT_FALSE(Transport_IsPlaying());
    // What the frame does with the engine's stop notice.
    Transport_OnStopped(TRANSPORTSTART_PLAY, 0);
    // Two burns, since state left by playback might spoil only the first one, or be left for the
    // second.
    EXPECT_TRUE(before == burn(L"after1.cue")) << "the first burn after playback";
    EXPECT_TRUE(before == burn(L"after2.cue")) << "the second burn after playback";
}

TEST_F(CdBurnTest, TracksOfAnInsertedImageAreExtractedAndOpened)
{
    // A disc made by the recorder from a layout, then inserted and read back.
    tTESTSOURCE src{{&kTestOps}, 44100 * 20};
    tDAOCASE c;
    c.Track(150, 600);
    c.Track(750, 600);
    const std::wstring cue = rp.dir.Path(L"disc.cue");
    ASSERT_EQ(0, Burn(c, &src.iface, cue, nullptr));
    ASSERT_EQ(0, NkCd_InsertImage(cue.c_str()));
    g_Prefs.cdAutonameTracks = 1;
    const std::wstring folder = rp.dir.Path(L"rec");
    CreateDirectoryW(folder.c_str(), nullptr);
    lstrcpynW(g_RecordFolder, folder.c_str(), 260);
    std::vector<std::wstring> opened;
    // The hook is a plain function pointer, so its lambda cannot capture; the static pointer gives
    // it access to the local vector.
    static std::vector<std::wstring>* s_opened;
    s_opened = &opened;
    tCDSHELLHOOKS hooks = {};
    hooks.pfnOpenFile = [](const wchar_t* path) -> NKRESULT {
        s_opened->push_back(path);
        return 0;
    };
    Cd_SetShellHooks(&hooks);
    CDialogHand hand(L"Extract Audio from CD", [&](HWND dlg) {
        PostMessageW(dlg, WM_COMMAND, 1012, 0);   // Select All
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    const NKRESULT r = DiscCommand_Dispatch(nullptr, 32622);
    // Hooks, disc and preference are put back before the first ASSERT: a failing one returns from
    // the test at once and would leave the hook writing to a vector that is gone.
    Cd_SetShellHooks(nullptr);
    NkCd_InsertImage(nullptr);
    g_Prefs.cdAutonameTracks = 0;
    ASSERT_EQ(0, r);
    ASSERT_EQ(2u, opened.size());
    const std::vector<uint8_t> bin = fixtures::ReadBytes(rp.dir.Path(L"disc.bin"));
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> w = fixtures::ReadBytes(opened[i]);
        ASSERT_EQ(44 + size_t(600) * 2352, w.size()) << i;
        // The tracks start at sectors 150 and 750, so each file must hold the image's bytes from
        // 150 + 600 * i.
        EXPECT_TRUE(std::equal(w.begin() + 44, w.end(), bin.begin() + (150 + 600 * i) * 2352)) << i;
    }
    EXPECT_NE(std::wstring::npos, opened[0].find(L"Track 01.wav"));
    for (const std::wstring& path : opened)
        DeleteFileW(path.c_str());
}

TEST_F(CdBurnTest, LayingOutFromEventsCoversTheTimeBeforeTheFirstEvent)
{
    ASSERT_EQ(0, DiscCommand_Dispatch(nullptr, 32626));
    tNKLIST* layout = Layout();
    // The ramp (0-1 s) and the long event (0-30 s) touch: one track from 0.
    ASSERT_EQ(1, layout->nCount);
    const _nkmarker* t = static_cast<_nkmarker**>(layout->pItems)[0];
    EXPECT_EQ(0, t->nPosition);
    // The length is rounded up to a whole frame so that the end of the event is not cut off.
    EXPECT_EQ(CdTime_CeilToFrame(30 * kSecond), t->nLength);
    // The lower-case name matches the file long.wav; the project's track is called "Long".
    EXPECT_STREQ(L"long", t->szName);
}

} // namespace

namespace {

// An image the probe made with other tools (ffmpeg's raw samples and a sheet of its own), read as
// the disc: each extracted track goes beside it for the probe to compare.
TEST_F(CdBurnTest, AnImageMadeByOtherToolsIsExtracted)
{
    const wchar_t* probe = _wgetenv(L"TOVIN_PROBE_DIR");
    // Skipped unless the probe's folder is set and holds the sheet, so an ordinary run does not
    // depend on other tools.
    if (!probe || GetFileAttributesW((std::wstring(probe) + L"\\made.cue").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "run by the CD probe";
    ASSERT_EQ(0, NkCd_InsertImage((std::wstring(probe) + L"\\made.cue").c_str()));
    // The recorder holds it as its disc.
    const tCDRDEVICE* recorder = static_cast<const tCDRDEVICE*>(CdDevices_GetList()->pItems);
    HANDLE h = nullptr;
    ASSERT_EQ(0, cdr_Open(&recorder->des, &h));
    tCDRTOC toc = {};
    ASSERT_EQ(0, cdr_ReadTOC(h, &toc, 32, nullptr));
    cdr_Close(h);
    ASSERT_EQ(2, toc.nLast);
    for (int i = 0; i <= toc.nLast - toc.nFirst; ++i) {
        const std::wstring out = std::wstring(probe) + L"\\extracted0" + std::to_wstring(i + 1) + L".wav";
        // No device and no sheet are named: the track comes from the image inserted above.
        EXPECT_EQ(0, NkCd_ExtractTrack(nullptr, nullptr, i, out.c_str(), nullptr, nullptr)) << i;
    }
    NkCd_InsertImage(nullptr);
}

} // namespace

namespace {

// A CD project file: the body the CD layer reads, and the PQ list.
struct CdProjectFile {
    std::vector<uint8_t> bytes;
    static void Put32(std::vector<uint8_t>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void Chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& d)
    {
        b.insert(b.end(), id, id + 4);
        Put32(b, static_cast<uint32_t>(d.size()));
        b.insert(b.end(), d.begin(), d.end());
        if (d.size() & 1)
            b.push_back(0);
    }
    // Returns just the type and the content; the caller's Chunk call adds the LIST id and the
    // size.
    static std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& inner)
    {
        std::vector<uint8_t> d(type, type + 4);
        d.insert(d.end(), inner.begin(), inner.end());
        return d;
    }
    // Two bytes a character, low byte first, with a terminating zero of two bytes.
    static std::vector<uint8_t> Wide(const std::wstring& s)
    {
        std::vector<uint8_t> d;
        for (wchar_t c : s) {
            d.push_back(static_cast<uint8_t>(c));
            d.push_back(static_cast<uint8_t>(c >> 8));
        }
        d.push_back(0);
        d.push_back(0);
        return d;
    }
    std::vector<uint8_t> media, events, pq;
    void Media(const std::wstring& path) { Chunk(media, "file", Wide(path)); }
    void Event(int32_t m, uint32_t start, uint32_t offset, uint32_t length, const std::wstring& name,
               std::vector<tNKCDPRJ_POINT> points = {})
    {
        std::vector<uint8_t> d;
        Put32(d, static_cast<uint32_t>(m));
        Put32(d, start);
        Put32(d, offset);
        Put32(d, length);
        // The count includes the terminating zero: "Intro" is stored as 6 characters, 12 bytes. No
        // name is a count of 0 with nothing after it.
        Put32(d, name.empty() ? 0 : static_cast<uint32_t>(name.size() + 1));
        if (!name.empty()) {
            std::vector<uint8_t> w = Wide(name);
            d.insert(d.end(), w.begin(), w.end());
        }
        Put32(d, static_cast<uint32_t>(points.size()));
        for (const auto& p : points) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
            // Each point is written as its 12 bytes in memory, so the structure's layout is the
            // file's layout.
            d.insert(d.end(), b, b + 12);
        }
        Chunk(events, "evnt", d);
    }
    // Positions are in sectors here, while Event takes samples. The text is stored without its
    // terminating zero, which is why the last two bytes of Wide are dropped and the count is the
    // plain length.
    void Pq(int32_t type, uint32_t start, uint32_t length, uint8_t flags, const char* isrc, const std::wstring& text)
    {
        cditemtag item = {};
        item.nType = type;
        item.dwStart = start;
        item.dwLength = length;
        item.bFlags = flags;
        // The item was zeroed first, so a shorter code is followed by zeros; at most 12 characters
        // are copied.
        if (isrc)
            memcpy(item.szIsrc, isrc, std::min<size_t>(12, strlen(isrc)));
        item.nTextChars = static_cast<int32_t>(text.size());
        std::vector<uint8_t> d;
        Put32(d, 44);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&item);
        d.insert(d.end(), b, b + sizeof item);
        std::vector<uint8_t> w = Wide(text);
        d.insert(d.end(), w.begin(), w.end() - 2);
        Chunk(pq, "indx", d);
    }
    void Write(const std::wstring& path, const char* catalog, uint32_t rate, bool damagePq = false)
    {
        std::vector<uint8_t> body(4 + 0);
        body = {'N', 'K', 'C', 'P'};
        std::vector<uint8_t> v;
        Put32(v, 0x20000);
        Chunk(body, "vers", v);
        std::vector<uint8_t> r;
        Put32(r, rate);
        Chunk(body, "rate", r);
        Chunk(body, "LIST", List("medl", media));
        Chunk(body, "LIST", List("trak", events));
        std::vector<uint8_t> info;
        Chunk(info, "INAM", Wide(L"My Disc"));
        Chunk(body, "LIST", List("INFO", info));
        std::vector<uint8_t> fmt;
        // A flag tells whether a catalog number is present; its 13 bytes are written either way,
        // as zeros when there is none.
        Put32(fmt, catalog ? 1 : 0);
        for (int i = 0; i < 13; ++i)
            fmt.push_back(catalog ? static_cast<uint8_t>(catalog[i]) : 0);
        std::vector<uint8_t> pql;
        Chunk(pql, "fmt ", fmt);
        std::vector<uint8_t> idx = pq;
        // The damage comes after the good items, so a reader can deliver those before it meets the
        // bad head.
        if (damagePq)
            Put32(idx, 0xFFFFFF);   // a chunk head that runs past the end
        Chunk(pql, "LIST", List("idxl", idx));
        Chunk(body, "LIST", List("pqls", pql));
        bytes.clear();
        Chunk(bytes, "RIFF", body);
        fixtures::WriteBytes(path, bytes);
    }
};

TEST(CdProjectFile, ItsEventsMarkersAndLayoutBecomeTheProjects)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.frames = 44100 * 20;
    fixtures::WriteWav(dir.Path(L"song.wav"), spec);
    CdProjectFile f;
    // Saved elsewhere: found beside the CD project file.
    f.Media(L"C:\\gone\\away\\song.wav");
    // Event times count 44,100 samples a second even though the file is written with a rate of
    // 48000: 44100 * 4 is checked as 4 s below, and the rate goes to the project.
    f.Event(0, 0, 0, 44100 * 4, L"Intro", {{0, 1.0f, 1}, {44100, 0.5f, 2}, {44100 * 3, 0.25f, 4}});
    f.Event(0, 44100 * 2, 44100, 44100 * 4, L"");     // overlaps the first: the second track
    f.Event(0, 44100 * 5, 0, 44100 * 2, L"Three");    // overlaps the second only: first track again
    // Media number 7 does not exist, so this event is dropped: three events remain, two on the
    // first track and one on the second.
    f.Event(7, 0, 0, 100, L"no such media");
    f.Pq(0, 75, 0, 0, nullptr, L"A marker");
    f.Pq(1, 150, 300, 0, nullptr, L"A region");
    f.Pq(2, 10, 10, 0, nullptr, L"skipped");
    // The types map as follows: 0 a marker, 1 a region, 3 a track, 4 an index mark. 2 and 5 are
    // passed over, which leaves two markers and three CD entries.
    f.Pq(3, 150, 600, 1 | 8, "USABC1234567", L"Track one");
    f.Pq(4, 450, 0, 0, nullptr, L"");
    f.Pq(3, 750, 300, 0, nullptr, L"Track two");
    f.Pq(5, 10, 10, 0, nullptr, L"skipped too");
    const std::wstring path = dir.Path(L"disc.nkcd");
    f.Write(path, "0123456789012", 48000);

    tNKLIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, OpenList_AddPath(&list, path.c_str(), 0, 0, 0, 0));
    int32_t kind = 0;
    ASSERT_EQ(NK_S_OK, OpenList_SniffPath(path.c_str(), &kind, nullptr));
    EXPECT_EQ(OPENKIND_DISCLAYOUT, kind);
    OpenList_Destroy(list);

    tPROJECT* p = Project_Create();
    ASSERT_NE(nullptr, p);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // Starts as the opposite of the expected answer, so the reader must really set it; the
    // damaged-file test does the same with false.
    bool missing = true;
    EXPECT_EQ(1, CdProject_IsProjectFile(file, nullptr));
    // The check above used the same handle, so the reader must cope with a file position that has
    // already moved.
    ASSERT_EQ(NK_S_OK, CdProject_Read(file, path.c_str(), p, &missing));
    CloseHandle(file);
    EXPECT_FALSE(missing);
    {
        CProjectLock lock(p, 0);
        ASSERT_EQ(2, p->pTracks->nCount);
        auto trackEvents = [&](int i) { return static_cast<tTRACK**>(p->pTracks->pItems)[i]->pEvents; };
        EXPECT_EQ(2, trackEvents(0)->nCount);
        EXPECT_EQ(1, trackEvents(1)->nCount);
        const tEVENT* intro = static_cast<tEVENT**>(trackEvents(0)->pItems)[0];
        EXPECT_EQ(0, intro->nStart);
        EXPECT_EQ(4 * kSecond, intro->nLength);
        ASSERT_NE(nullptr, intro->pActiveTake);
        EXPECT_STREQ(L"Intro", intro->pActiveTake->pszName);
        const tEVENT* second = static_cast<tEVENT**>(trackEvents(1)->pItems)[0];
        EXPECT_EQ(2 * kSecond, second->nStart);
        EXPECT_EQ(kSecond, second->pActiveTake->nOffset);
        // The envelope's points at their times and values, the curves mapped.
        tTRACK* first = static_cast<tTRACK**>(p->pTracks->pItems)[0];
        tENVELOPE* volume = EnvelopeSet_Find(&first->envelopes, ENVKIND_VOLUME);
        ASSERT_NE(nullptr, volume);
        // Samples 44100 and 132300 are 1 s and 3 s. The comparison allows a small difference
        // because the values are floating point.
        EXPECT_NEAR(0.5, Envelope_GetValueAt(volume, kSecond, -1), 1e-6);
        EXPECT_NEAR(0.25, Envelope_GetValueAt(volume, 3 * kSecond, -1), 1e-6);

        const tNKLIST* markers = Project_GetMarkers(p);
        ASSERT_EQ(2, markers->nCount);
        const _nkmarker* region = static_cast<_nkmarker**>(markers->pItems)[1];
        EXPECT_STREQ(L"A region", region->szName);
        // Sectors to time: 150 / 75 is 2 s and 300 / 75 is 4 s.
        EXPECT_EQ(2 * kSecond, region->nPosition);
        EXPECT_EQ(4 * kSecond, region->nLength);
        const tNKLIST* cd = Project_GetCdTracks(p);
        ASSERT_EQ(3, cd->nCount);
        const _nkmarker* one = static_cast<_nkmarker**>(cd->pItems)[0];
        ASSERT_NE(nullptr, one->pCdData);
        const auto* data = static_cast<const tMARKERCDDATA*>(one->pCdData);
        EXPECT_EQ(2u, data->dwFlags);   // copy permitted, no emphasis
        EXPECT_STREQ(L"USABC1234567", data->szIsrc);
        EXPECT_TRUE(CdLayout_IsIndexMark(static_cast<_nkmarker**>(cd->pItems)[1]));
        const _nkmarker* two = static_cast<_nkmarker**>(cd->pItems)[2];
        EXPECT_EQ(0u, static_cast<const tMARKERCDDATA*>(two->pCdData)->dwFlags);   // no flags: copy not permitted
        EXPECT_STREQ(L"0123456789012", Project_GetCdDiscRecord(p)->szText);
        EXPECT_EQ(48000u, p->audio.dwSampleRate);
        ASSERT_EQ(1, p->summary.nCount);
        EXPECT_STREQ(L"My Disc", p->summary.pItems[0].pszText);
    }
    Project_Destroy(p);
}

TEST(CdProjectFile, DamagedFilesAndListsAreReadAsFarAsTheyGo)
{
    fixtures::TempDir dir;
    // Not a CD project at all.
    const std::wstring junk = dir.Path(L"junk.nkcd");
    // A proper RIFF head with another form type, so the refusal has to come from the type and not
    // from the container.
    fixtures::WriteBytes(junk, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    HANDLE file = CreateFileW(junk.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    tPROJECT* p = Project_Create();
    EXPECT_EQ(0, CdProject_IsProjectFile(file, nullptr));
    // Null is accepted for the missing-media answer when the caller does not want it.
    EXPECT_EQ(NK_E_BADDATA, CdProject_Read(file, junk.c_str(), p, nullptr));
    CloseHandle(file);
    Project_Destroy(p);

    // A PQ list cut short: the items before the damage stay; a media found nowhere stays offline.
    CdProjectFile f;
    f.Media(L"C:\\nowhere\\lost.wav");
    f.Event(0, 0, 0, 44100, L"Lost");
    f.Pq(3, 150, 600, 0, nullptr, L"Kept");
    const std::wstring path = dir.Path(L"cut.nkcd");
    f.Write(path, nullptr, 44100, true);
    p = Project_Create();
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool missing = false;
    ASSERT_EQ(NK_S_OK, CdProject_Read(file, path.c_str(), p, &missing));
    CloseHandle(file);
    // Lost media does not fail the read: the call succeeds and reports it here.
    EXPECT_TRUE(missing);
    {
        CProjectLock lock(p, 0);
        EXPECT_EQ(1, Project_GetCdTracks(p)->nCount);
        EXPECT_STREQ(L"", Project_GetCdDiscRecord(p)->szText);
        ASSERT_EQ(1, p->pTracks->nCount);   // the unused second track is gone
    }
    Project_Destroy(p);
}

} // namespace

#include "render/burn_progress.h"

namespace {

std::wstring ItemText(HWND dlg, int id)
{
    wchar_t t[128] = {};
    GetDlgItemTextW(dlg, id, t, 128);
    return t;
}

TEST(BurnProgress, MeterTimeLeftAndAConfirmedCancel)
{
    // Created on the heap and given up with Release, which must also take its window down, as the
    // last line checks.
    CBurnProgress* progress = new CBurnProgress(nullptr, L"Burning VCD");
    HWND dlg = progress->Window();
    ASSERT_NE(nullptr, dlg);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(L"Burning VCD", ItemText(dlg, 1494));
    progress->Begin();
    EXPECT_EQ(0, progress->SetTotal(0));
    EXPECT_EQ(0, progress->SetPosition(5000));   // a total of 0: clamped, 0 %
    EXPECT_EQ(L"0 %", ItemText(dlg, 1498));
    // Positions are in milliseconds: 30000 of 120000 is 25 %, and the 90000 left show as 01:30.
    EXPECT_EQ(0, progress->SetTotal(120000));
    EXPECT_EQ(0, progress->SetPosition(30000));
    EXPECT_EQ(L"25 %", ItemText(dlg, 1498));
    EXPECT_EQ(L"01:30", ItemText(dlg, 1501));
    EXPECT_EQ(0, progress->SetPosition(500000));   // past the total: 100 % and nothing left
    EXPECT_EQ(L"100 %", ItemText(dlg, 1498));
    EXPECT_EQ(L"00:00", ItemText(dlg, 1501));
    // The buffer meter stays hidden until a buffer size is set; 16 of 64 then shows 25 %.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1472)));
    EXPECT_EQ(0, progress->SetBufferTotal(64));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 1472)));
    EXPECT_EQ(0, progress->SetBufferLevel(16));
    EXPECT_EQ(L"25 %", ItemText(dlg, 1472));

    // Cancel answered No: the burn goes on; then Yes: cancelled, and never asked again.
    for (int answer : {IDNO, IDYES}) {
        // The click only leaves a request; the question comes up in QueryCancel. The hand must
        // exist before that call, which waits for the answer.
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        CDialogHand hand(L"Tovin", [answer](HWND box) { PostMessageW(box, WM_COMMAND, answer, 0); });
        const NKRESULT r = progress->QueryCancel();
        EXPECT_TRUE(hand.done());
        EXPECT_EQ(answer == IDYES ? NK_E_CANCELLED : 0, r);
    }
    EXPECT_EQ(L"Canceled. Waiting for drive...", ItemText(dlg, 1494));
    // Once cancelled, progress calls return the cancel code too, so a burn that just reports its
    // position also learns of it.
    EXPECT_EQ(NK_E_CANCELLED, progress->SetPosition(1));
    // Being cancelled is not being finished: the state stays 1 until SetDone stores the result,
    // then it is 0 and the result can be read.
    EXPECT_EQ(1, progress->GetState(nullptr));
    progress->SetDone(NK_E_CANCELLED);
    NKRESULT result = 0;
    EXPECT_EQ(0, progress->GetState(&result));
    EXPECT_EQ(NK_E_CANCELLED, result);
    progress->Release();
    EXPECT_FALSE(IsWindow(dlg));
}

} // namespace

#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// PQ Item Properties: the entry's fields shown, edited with real keys' results, applied as one
// undo step; an index mark offers only its name and position.
TEST_F(CdBurnTest, PqItemPropertiesEditATrackAsOneUndoStep)
{
    tNKLIST* layout = Layout();
    AddEntry(layout, Sectors(150), Sectors(750) - 1, false, L"Old");
    AddEntry(layout, Sectors(300), 0, true);
    tCDITEMPROPS props;
    // Copies the entry into props. The dialog edits that copy, and the project changes only when
    // ApplyProps is called.
    CdMarker_FillProps(static_cast<_nkmarker**>(layout->pItems)[0], &props);
    EXPECT_TRUE(props.bCopyProtect);   // no CD data: copy protection on
    EXPECT_FALSE(props.bIndex);
    CDialogHand hand(L"PQ Item Properties", [](HWND dlg) {
        SetText(dlg, 1788, L"New name");
        SetText(dlg, 1787, L"us-abc-12-34567");
        // Clicks toggle, so the result depends on the boxes' starting state. They are posted ahead
        // of OK and so are handled before the dialog closes.
        PostMessageW(GetDlgItem(dlg, 1783), BM_CLICK, 0, 0);   // copy protection off
        PostMessageW(GetDlgItem(dlg, 1784), BM_CLICK, 0, 0);   // emphasis on
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(0, CdMarker_ShowPropertiesDialog(nullptr, &props));
    ASSERT_TRUE(hand.done());
    EXPECT_STREQ(L"New name", props.szName);
    EXPECT_STREQ(L"USABC1234567", props.szIsrc);
    ASSERT_EQ(0, CdMarker_ApplyProps(rp.project, 0, &props));
    const _nkmarker* m = static_cast<_nkmarker**>(layout->pItems)[0];
    EXPECT_STREQ(L"New name", m->szName);
    ASSERT_NE(nullptr, m->pCdData);
    const auto* cd = static_cast<const tMARKERCDDATA*>(m->pCdData);
    // Bit 2 is copying permitted, bit 4 is emphasis.
    EXPECT_EQ(2u | 4u, cd->dwFlags);
    EXPECT_STREQ(L"USABC1234567", cd->szIsrc);
    // The entry had no CD data before; applying the properties gave it some and changed its type
    // to match.
    EXPECT_EQ(MARKER_TYPE_CD, m->dwType);
    int32_t kind = 0;
    // The newest undo step must be the whole edit: name, code and both boxes go back together.
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(rp.project)), &kind);
    EXPECT_EQ(EDITKIND_CDITEMPROPS, kind);

    // The index mark: ISRC, length and the boxes are disabled.
    CdMarker_FillProps(static_cast<_nkmarker**>(layout->pItems)[1], &props);
    EXPECT_TRUE(props.bIndex);
    bool disabled = false;
    CDialogHand index(L"PQ Item Properties", [&disabled](HWND dlg) {
        disabled = !IsWindowEnabled(GetDlgItem(dlg, 1787)) && !IsWindowEnabled(GetDlgItem(dlg, 1863)) &&
                   !IsWindowEnabled(GetDlgItem(dlg, 1783));
        // Posted after the states were read, so disabled is set by the time the dialog call
        // returns.
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(NK_E_CANCELLED, CdMarker_ShowPropertiesDialog(nullptr, &props));
    EXPECT_TRUE(disabled);
}

} // namespace
