// The project's own EDL text read back: what the export writes imports to the same events (a table
// of projects, both encodings), the import replaces the events it finds, hand-written lines mean
// what their columns say, and bad input (short lines, garbage, wrong tracks, 100,000 lines out of
// order, random bytes) imports what it can and names the rest, never crashing.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "edl_fixture.h"
#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media_fixtures.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "persist/edl_export.h"
#include "persist/edl_import.h"

namespace {

using edltest::EdlLine;
using edltest::Events;
using edltest::kEdlHeader;
using edltest::Import;
using edltest::WriteText;

// Times in the model count 100 ns ticks, so one second is 10,000,000. The lists write
// milliseconds, and one tick is 0.0001 ms, which is why their time columns carry four decimals.
const int64_t kSecond = 10000000;

// Holds the media files and the helpers that turn a project into a list file or a list of lines
// into text. The helpers are public because the round trip table's lambdas call them through an
// EdlImport pointer, and protected members could not be reached that way.
class EdlImport : public persisttest::PersistTest {
public:
    // The table's builders use these.
    using PersistTest::AddTrack;

protected:
    // Writes the media that the clips and hand-written lines refer to, after the base set-up. The
    // semicolon and space in the second WAV's name are deliberate: semicolons separate the columns
    // of a list, so its path survives only if quoting is honoured on both sides.
    void SetUp() override
    {
        PersistTest::SetUp();
        fixtures::WavSpec spec;
        spec.frames = 44100 * 20;
        wav = dir.Path(L"tone.wav");
        fixtures::WriteWav(wav, spec);
        wav2 = dir.Path(L"voice; two.wav");
        fixtures::WriteWav(wav2, spec);
        fixtures::WriteBmp(dir.Path(L"title.bmp"), 32, 16, 24);
        bmp = dir.Path(L"title.bmp");
    }

public:
    // The project's export, written to a file.
    std::wstring Export(tPROJECT* p, int unicode)
    {
        // The name depends on the encoding, so the 8-bit and UTF-16 lists of one test do not
        // overwrite each other, while a later export in the same encoding replaces the earlier
        // one.
        const std::wstring path = dir.Path(unicode ? L"list16.txt" : L"list8.txt");
        // Share mode 0 keeps the file to this handle, so it must be closed before the import can
        // open the path.
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function that returns one. A failed export is recorded and the path is still returned.
        EXPECT_EQ(NK_S_OK, Edl_Export(f, p, unicode, nullptr));
        CloseHandle(f);
        return path;
    }
    // Adds an event and gives it one take of the same length on the media at the path. If the
    // media cannot be opened, a failure is recorded and the event comes back without a take, so a
    // caller may still set fields on it.
    tEVENT* Clip(tPROJECT* p, tTRACK* t, int64_t start, int64_t length, const std::wstring& path, int64_t offset)
    {
        tEVENT* e = AddEvent(p, t, start, length, nullptr);
        tMEDIA* m = OpenMedia(p, path);
        EXPECT_NE(nullptr, m) << edltest::Narrow(path);
        if (e && m)
            AddTake(p, e, m, offset, length, nullptr, 1);
        return e;
    }
    // A hand-written list of lines after the header.
    std::wstring List(const std::vector<std::wstring>& lines)
    {
        // Joins the lines behind the header with CR LF. The lines are taken as they are, with no
        // quoting or checking, so a test can put damaged ones among good ones.
        std::wstring text = kEdlHeader;
        for (const std::wstring& l : lines)
            text += l + L"\r\n";
        return text;
    }
    std::wstring wav, wav2, bmp;
};

// One row of the round trip table. The builder gets the fixture and an empty project to fill; it
// runs again for the second encoding, so it must not keep anything from the first run.
struct tROUNDTRIP {
    const char* label;
    std::function<void(EdlImport*, tPROJECT*)> build;
};

// Builds a source project, notes its events, exports it and imports the list twice: into an empty
// project, then over the source itself. Both must list the events noted before the export, which
// catches lost columns, rounding and events added beside the old ones.
TEST_F(EdlImport, TheExportReadBackGivesTheSameEventsInBothEncodings)
{
    const tROUNDTRIP cases[] = {
        {"one audio event",
         [](EdlImport* t, tPROJECT* p) { t->Clip(p, t->AddTrack(p, TRACKTYPE_AUDIO, L"A"), kSecond, 25 * kSecond / 10, t->wav, 0); }},
        {"audio and video tracks, several events, fades, curves, gain and colour",
         [](EdlImport* t, tPROJECT* p) {
             // Two audio tracks with a video track between them, so the list has to keep both the
             // type and the number of a track for the events to land where they were.
             tTRACK* a = t->AddTrack(p, TRACKTYPE_AUDIO, L"A");
             tTRACK* v = t->AddTrack(p, TRACKTYPE_VIDEO, L"V");
             tTRACK* b = t->AddTrack(p, TRACKTYPE_AUDIO, L"B");
             tEVENT* e = t->Clip(p, a, 0, 3 * kSecond, t->wav, kSecond / 3);
             Event_EditFades(e)->nFadeIn = kSecond / 4;
             // One tick above an eighth of a second: 1,250,001 ticks are 125.0001 ms, a value that
             // comes back equal only if the fourth decimal is written and read.
             Event_EditFades(e)->nFadeOut = kSecond / 8 + 1;
             Event_EditFades(e)->nFadeInCurve = CURVE_SLOW;
             Event_EditFades(e)->nFadeOutCurve = CURVE_SMOOTH;
             Event_EditFades(e)->nCurve3 = CURVE_SHARP;
             Event_EditFades(e)->nCurve4 = CURVE_FAST;
             Event_EditFades(e)->fGain = 0.5f;
             e->nColorIndex = 7;
             t->Clip(p, a, 4 * kSecond, kSecond, t->wav2, 0);
             t->Clip(p, v, 2 * kSecond + 12345, kSecond, t->bmp, 0);
             // Start 123, length 7 and offset 9 ticks are 0.0123, 0.0007 and 0.0009 ms. Rounding
             // to whole milliseconds would turn them into zeros, and a zero length is refused on
             // import.
             t->Clip(p, b, 123, 7, t->wav, 9);
         }},
        {"rates, locks, loops, normalize, stretch and pitch",
         [](EdlImport* t, tPROJECT* p) {
             tTRACK* a = t->AddTrack(p, TRACKTYPE_AUDIO, L"A");
             tEVENT* e = t->Clip(p, a, kSecond, kSecond, t->wav, 0);
             // The rates 1.5 and 0.25 and the pitch -3.25 are exact in binary, so a difference
             // after the round trip comes from the text and not from the number's own rounding.
             e->dRate = 1.5;
             e->dwFlags |= EVF_LOCK | EVF_LOOP | EVF_NORMALIZE;
             Event_EditAudioProps(e)->dwAudioFlags |= EVAUDIO_LOCKPITCH | (2u << 2);
             Event_EditAudioProps(e)->dPitch = -3.25;
             tEVENT* f = t->Clip(p, a, 3 * kSecond, kSecond, t->wav, 0);
             f->dRate = 0.25;
             // The loop flag is set on the first event and cleared on this one, so both states
             // have to come through the list, whichever of them a new event starts with.
             f->dwFlags &= ~EVF_LOOP;
         }},
        {"events of the Video Ruler track and of the second video track",
         [](EdlImport* t, tPROJECT* p) {
             t->Clip(p, Project_GetVideoRulerTrack(p), kSecond, kSecond, t->bmp, 0);
             // The first added video track stays empty. An import that numbered just the tracks
             // with events would put the next clip one track too early.
             t->AddTrack(p, TRACKTYPE_VIDEO, L"V1");
             t->Clip(p, t->AddTrack(p, TRACKTYPE_VIDEO, L"V2"), 0, kSecond, t->bmp, 0);
         }},
        {"generated media by its META path",
         [](EdlImport* t, tPROJECT* p) {
             // This path names a generator and not a file on disk, so the import must pass it on
             // whole, with its backslashes, braces and number.
             t->Clip(p, t->AddTrack(p, TRACKTYPE_VIDEO, L"V"), 0, kSecond,
                     L"META:\\Video Generator\\{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45} (3)", 0);
         }},
    };
    for (const tROUNDTRIP& c : cases) {
        for (int unicode = 0; unicode < 2; ++unicode) {
            SCOPED_TRACE(std::string(c.label) + (unicode ? " (UTF-16)" : " (8-bit)"));
            tPROJECT* source = persisttest::NewEmptyProject();
            c.build(this, source);
            const std::vector<std::string> before = Events(source, true);
            // Two empty lists would compare equal, so a builder that made nothing must stop the
            // test here.
            ASSERT_FALSE(before.empty());
            const std::wstring list = Export(source, unicode);
            // Into a project of nothing: the tracks are made.
            tPROJECT* fresh = persisttest::NewEmptyProject();
            const auto into = Import(fresh, list, 10);
            EXPECT_EQ(NK_S_OK, into.result);
            EXPECT_EQ(0, into.details);
            EXPECT_EQ(before, Events(fresh, true));
            // Into the project it came from: its events are replaced, not doubled.
            EXPECT_EQ(NK_S_OK, Import(source, list, 10).result);
            // Doubled events would show as extra entries in this list, and events cleared without
            // being read again as missing ones.
            EXPECT_EQ(before, Events(source, true));
            Project_Destroy(fresh);
            Project_Destroy(source);
        }
    }
}

// Checks the columns against lines not written by the export: times in milliseconds, track numbers
// counted within their type, and tracks made on demand. The comment line, the empty line and the
// line of spaces must be passed over without counting as bad, or the result would not be NK_S_OK.
TEST_F(EdlImport, HandWrittenLinesMeanTheirColumns)
{
    const std::wstring path = dir.Path(L"hand.txt");
    WriteText(path, List({
                        L"# a comment line",
                        L"",
                        L"   ",
                        EdlLine(1, 0, L"1000.0000", L"2500.0000", L"AUDIO", wav),
                        // Video track 2 without any video track yet: two are made.
                        EdlLine(2, 2, L"500.0000", L"1000.0000", L"VIDEO", bmp),
                        // A name beside the list.
                        EdlLine(3, 1, L"0.0000", L"10.5000", L"AUDIO", L"tone.wav"),
                    }));
    tPROJECT* p = persisttest::NewEmptyProject();
    const auto r = Import(p, path, 10);
    EXPECT_EQ(NK_S_OK, r.result);
    const std::vector<std::string> events = Events(p, false);
    ASSERT_EQ(3u, events.size());
    // This form lists times at 30 to the second: a start of 1000 ms becomes 30 and a length of
    // 2500 ms becomes 75.
    EXPECT_EQ("A0 30+75 tone.wav 0+75", events[0]);
    EXPECT_EQ("V2 15+30 title.bmp 0+30", events[1]) << "after the video track made before it";
    // Audio 1 is listed after video 2 because the numbers count within a type. Its 10.5 ms are
    // 0.315 of a thirtieth of a second and so show as 0, although the event has a length.
    EXPECT_EQ("A1 0+0 tone.wav 0+0", events[2]);
    tTRACK* first = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    EXPECT_EQ(10000000, Track_GetEvent(first, 0)->nStart) << "1000 ms";
    EXPECT_EQ(25000000, Track_GetEvent(first, 0)->nLength);
    Project_Destroy(p);
}

// Puts one bad line between two good ones and expects a success code that reports lines, one
// detail and both good events. A bad line may therefore neither end the import nor swallow what
// follows it, which matters most for the quote that is left open.
TEST_F(EdlImport, BadLinesAreNamedAndTheOthersImported)
{
    struct tBAD {
        const char* label;
        std::wstring line;
    };
    // Some lines parse but hold values that cannot be used. A time of 1e300 ms is far beyond a
    // 64-bit tick count, whose limit is about 9.2e18, so it must be refused before it is
    // converted; track 1,000,000 must be refused instead of creating that many tracks.
    const tBAD cases[] = {
        {"fewer than 28 fields", L"7;    0;    1.0;    2.0"},
        {"a number that is none", EdlLine(7, 0, L"x1000", L"2500.0000", L"AUDIO", wav)},
        {"a track beyond any project's", EdlLine(7, 1000000, L"0.0000", L"10.0000", L"AUDIO", wav)},
        {"a type that has no track", EdlLine(7, 0, L"0.0000", L"10.0000", L"MIDI", wav)},
        {"no length", EdlLine(7, 0, L"0.0000", L"0.0000", L"AUDIO", wav)},
        {"a negative start", EdlLine(7, 0, L"-5.0000", L"10.0000", L"AUDIO", wav)},
        {"a time beyond the model's", EdlLine(7, 0, L"1e300", L"10.0000", L"AUDIO", wav)},
        {"a leading zero id with text", L"0 this is not a comment"},
        {"binary garbage", std::wstring(L"\x01\x7F\xFFFD\xFFFE;;;\"\"\"\x0B", 11)},
        {"an unterminated quote", L"7;    0;    1.0;    2.0;    \"never closed"},
    };
    for (const tBAD& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring path = dir.Path(L"bad.txt");
        WriteText(path, List({EdlLine(1, 0, L"0.0000", L"1000.0000", L"AUDIO", wav), c.line,
                              EdlLine(3, 0, L"2000.0000", L"1000.0000", L"AUDIO", wav)}),
                  true);
        tPROJECT* p = persisttest::NewEmptyProject();
        const auto r = Import(p, path, 10);
        EXPECT_EQ(NK_S_EDLLINES, r.result);
        EXPECT_EQ(1, r.details) << "one detail names the line";
        EXPECT_EQ(2u, Events(p, false).size()) << "the lines around it";
        Project_Destroy(p);
    }
}

// Lines run from 1,000,000 ms down to 10 ms, so on its track each event starts before those
// already read. Placing them one at a time at the front would move the others again and again; the
// time limit guards against such growth.
TEST_F(EdlImport, AHundredThousandLinesOutOfOrderImportSorted)
{
    std::wstring text = kEdlHeader;
    const int n = 100000;
    for (int i = n; i > 0; --i) {
        wchar_t start[32];
        swprintf(start, 32, L"%d.0000", i * 10);
        // The remainder deals the lines to audio tracks 0, 1 and 2. Lines of one track are 30 ms
        // apart and 10 ms long, so its events do not overlap.
        text += EdlLine(i, i % 3, start, L"10.0000", L"AUDIO", wav) + L"\r\n";
    }
    const std::wstring path = dir.Path(L"big.txt");
    WriteText(path, text);
    tPROJECT* p = persisttest::NewEmptyProject();
    const DWORD began = GetTickCount();
    const auto r = Import(p, path, 10);
    EXPECT_EQ(NK_S_OK, r.result);
    // ASSERT, because the loop below reads three list items without checking the count again.
    ASSERT_EQ(3, p->pTracks->nCount);
    int32_t total = 0;
    for (int32_t i = 0; i < 3; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        total += Track_GetEventCount(t);
        EXPECT_TRUE(Track_IsSorted(t));
    }
    EXPECT_EQ(n, total);
    // Not a measure: a line a second would never finish.
    EXPECT_LT(GetTickCount() - began, 120000u);
    Project_Destroy(p);
}

// A missing media file is not a bad line: the event is made, its take keeps the path and the media
// is marked offline. The empty file then checks that the old events are not cleared before there
// is something to replace them with.
TEST_F(EdlImport, MissingMediaStayOfflineAndAnEmptyFileChangesNothing)
{
    const std::wstring path = dir.Path(L"missing.txt");
    WriteText(path, List({EdlLine(1, 0, L"0.0000", L"1000.0000", L"AUDIO", dir.Path(L"gone.wav"))}));
    tPROJECT* p = persisttest::NewEmptyProject();
    EXPECT_EQ(NK_S_OK, Import(p, path, 10).result);
    const std::vector<std::string> events = Events(p, false);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("A0 0+30 gone.wav 0+30", events[0]);
    tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    EXPECT_TRUE(Track_GetEvent(t, 0)->pActiveTake->pMedia->dwFlags & MEDIAF_OFFLINE);

    const std::wstring empty = dir.Path(L"empty.txt");
    WriteText(empty, L"");
    EXPECT_EQ(NK_S_FALSE, Import(p, empty, 10).result);
    EXPECT_EQ(1u, Events(p, false).size()) << "the events stay";
    Project_Destroy(p);
}

// Runs 80 damaged lists per encoding through five import kinds, 800 imports in all. The
// generator's seeds are fixed, so a failure can be repeated from the round and kind in its
// message.
TEST_F(EdlImport, RandomBytesAndDamagedListsNeverCrash)
{
    tPROJECT* source = persisttest::NewEmptyProject();
    tTRACK* a = AddTrack(source, TRACKTYPE_AUDIO, L"A");
    for (int i = 0; i < 20; ++i)
        Clip(source, a, i * kSecond, kSecond, wav, 0);
    std::vector<uint8_t> good;
    for (int unicode = 0; unicode < 2; ++unicode) {
        const std::wstring list = Export(source, unicode);
        const std::vector<uint8_t> bytes = fixtures::ReadBytes(list);
        std::mt19937 random(1234 + unicode);
        for (int round = 0; round < 80; ++round) {
            std::vector<uint8_t> damaged = bytes;
            // Every third round is pure noise of 0 to 3999 bytes. The others keep most of the real
            // list and so get past the first checks into the parsing of columns.
            if (round % 3 == 0) {
                damaged.resize(random() % 4000);
                for (uint8_t& b : damaged)
                    b = static_cast<uint8_t>(random());
            } else {
                // Overwrites 1 to 40 bytes, though one place may be hit twice: round 40 changes
                // one, round 79 up to forty.
                for (int k = 0; k < 1 + round % 40; ++k)
                    damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
                // Cuts at least one byte off, since the remainder is below the size. An odd length
                // leaves half a UTF-16 unit at the end of the wide list.
                if (round % 5 == 0)
                    damaged.resize(random() % damaged.size());
            }
            const std::wstring path = dir.Path(L"fuzz.txt");
            fixtures::WriteBytes(path, damaged);
            for (int kind = 10; kind <= 14; ++kind) {
                tPROJECT* p = persisttest::NewEmptyProject();
                const auto r = Import(p, path, kind);
                // Damage may cost lines or the whole list but must end in one of these three
                // success codes; an error code counts as a failure here.
                EXPECT_TRUE(r.result == NK_S_OK || r.result == NK_S_FALSE || r.result == NK_S_EDLLINES)
                    << "round " << round << " kind " << kind << " result " << std::hex << r.result;
                // Whatever was imported, the events of a track must be in order. A project may
                // have no track list at this point, hence the null check.
                for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i)
                    EXPECT_TRUE(Track_IsSorted(static_cast<tTRACK**>(p->pTracks->pItems)[i]));
                Project_Destroy(p);
            }
        }
    }
    Project_Destroy(source);
}

} // namespace
