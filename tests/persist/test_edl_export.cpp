// The events written as an edit decision list: the header, one line of 28 fields per event with an
// active take, track numbers per type (video from 1 when the ruler track exists), both encodings,
// nothing for an empty project, and a stop when cancelled.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "include/event.h"
#include "include/track.h"
#include "media/media_fixtures.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "persist/edl_export.h"
#include "persist/persist_fixture.h"

namespace {

// One second in the project's time units, which are 100 ns each. The list gives milliseconds, so
// kSecond is written as 1000.0000.
const int64_t kSecond = 10000000;

class EdlExport : public persisttest::PersistTest {
protected:
    // The export into a file, read back as text lines (the 8-bit form widened).
    std::vector<std::wstring> Export(tPROJECT* p, int unicode, NKRESULT* result, const tEDLPROGRESS* progress = nullptr)
    {
        // Each call writes the same file again; CREATE_ALWAYS empties it first, so nothing of an
        // earlier export is left.
        const std::wstring path = dir.Path(L"out.txt");
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        *result = Edl_Export(f, p, unicode, progress);
        // The file was opened without sharing, so it cannot be read back until this handle is
        // closed.
        CloseHandle(f);
        const std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
        std::wstring text;
        // Two bytes to a wchar_t on Windows. The 8-bit branch widens byte by byte, which is right
        // for ASCII only.
        if (unicode)
            text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        else
            text.assign(bytes.begin(), bytes.end());
        std::vector<std::wstring> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find(L"\r\n", at);
            // A last line without its line end is marked, so that it fails a comparison instead of
            // passing for a whole one. Text that ends in CR LF gives no empty line at the end,
            // because the loop stops there.
            if (end == std::wstring::npos) {
                lines.push_back(text.substr(at) + L"<no CR LF>");
                break;
            }
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // The fields of a line, split at ";" and the spaces after it.
    static std::vector<std::wstring> Fields(const std::wstring& line)
    {
        // "3;    1;    0.0000;" gives "3", "1", "0.0000" and an empty last field, so a closing ";"
        // counts as one field more. Quotes are not looked at: a ";" inside a quoted name would
        // split it.
        std::vector<std::wstring> out;
        for (size_t at = 0;;) {
            const size_t end = line.find(L';', at);
            out.push_back(line.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
            if (end == std::wstring::npos)
                break;
            at = end + 1;
            while (at < line.size() && line[at] == L' ')
                ++at;
        }
        return out;
    }
    tEVENT* EventWithTake(tPROJECT* p, tTRACK* t, int64_t start, int64_t length, tMEDIA* m)
    {
        tEVENT* e = AddEvent(p, t, start, length, L"e");
        // The take starts half a second into the media, which is the 500.0000 expected in field
        // 13.
        AddTake(p, e, m, kSecond / 2, length, L"take", 1);
        return e;
    }
};

TEST_F(EdlExport, WritesAHeaderAndALineOfTwentyEightFieldsPerEvent)
{
    tPROJECT* p = persisttest::NewEmptyProject();
    fixtures::WavSpec spec;
    const std::wstring wav = dir.Path(L"tone.wav");
    fixtures::WriteWav(wav, spec);
    tMEDIA* m = OpenMedia(p, wav);
    ASSERT_NE(nullptr, m);
    tTRACK* audio = AddTrack(p, TRACKTYPE_AUDIO, L"A");
    tTRACK* video = AddTrack(p, TRACKTYPE_VIDEO, L"V");
    tTRACK* audio2 = AddTrack(p, TRACKTYPE_AUDIO, L"B");
    // 2.5 seconds, multiplied before the division to stay in whole numbers; the list shows
    // 2500.0000.
    tEVENT* e = EventWithTake(p, audio, kSecond, 25 * kSecond / 10, m);
    e->dwFlags |= EVF_LOCK | EVF_LOOP;
    Event_EditFades(e)->nFadeIn = kSecond / 4;
    Event_EditFades(e)->nFadeInCurve = CURVE_SLOW;
    // Gets no line but still uses up a number: the event after it is 3, not 2.
    tEVENT* noTake = AddEvent(p, audio, 5 * kSecond, kSecond, L"empty");
    ASSERT_NE(nullptr, noTake);
    EventWithTake(p, audio2, 0, kSecond, m);
    (void)video;

    // Starts as a failure, so the check below passes only if the export has set the result.
    NKRESULT hr = NK_E_FAIL;
    const std::vector<std::wstring> lines = Export(p, 0, &hr);
    ASSERT_EQ(NK_S_OK, hr);
    ASSERT_EQ(3u, lines.size()) << "the header and the two events with a take";
    EXPECT_EQ(0u, lines[0].find(L"\"ID\";\"Track\";\"StartTime\";\"Length\";\"PlayRate\";"));
    EXPECT_EQ(28u, Fields(lines[0]).size());
    const std::vector<std::wstring> f = Fields(lines[1]);
    ASSERT_EQ(28u, f.size());
    EXPECT_EQ(L"1", f[0]);
    EXPECT_EQ(L"0", f[1]);
    EXPECT_EQ(L"1000.0000", f[2]);
    EXPECT_EQ(L"2500.0000", f[3]);
    EXPECT_EQ(L"1.000000", f[4]);
    EXPECT_EQ(L"TRUE", f[5]) << "locked";
    EXPECT_EQ(L"TRUE", f[8]) << "looped";
    EXPECT_EQ(L"AUDIO", f[10]);
    EXPECT_EQ(L"\"" + wav + L"\"", f[11]);
    EXPECT_EQ(L"500.0000", f[13]) << "the take's offset";
    EXPECT_EQ(L"250.0000", f[15]) << "fade in";
    EXPECT_EQ(std::to_wstring(CURVE_SLOW), f[18]);
    EXPECT_EQ(L"FALSE", f[27]);
    // Track B is the third track added but the second audio track, and counting from 0 within its
    // type makes it 1.
    EXPECT_EQ(0u, lines[2].find(L"3;    1;    0.0000;")) << "the event without a take counts; the second audio track is 1";
    Project_Destroy(p);
}

TEST_F(EdlExport, VideoTracksCountFromOneBesideTheRulerTrackAndUtf16KeepsEveryName)
{
    tPROJECT* p = persisttest::NewEmptyProject();
    fixtures::WavSpec spec;
    // A name the system code page may not hold.
    const std::wstring wav = dir.Path(L"\x0416\x4E2D.wav");
    fixtures::WriteWav(wav, spec);
    tMEDIA* m = OpenMedia(p, wav);
    ASSERT_NE(nullptr, m);
    tTRACK* audio = AddTrack(p, TRACKTYPE_AUDIO, L"A");
    tTRACK* video = AddTrack(p, TRACKTYPE_VIDEO, L"V");
    EventWithTake(p, audio, 0, kSecond, m);
    tEVENT* v = AddEvent(p, video, 0, kSecond, L"v");
    AddTake(p, v, m, 0, kSecond, L"take", 1);
    NKRESULT hr = NK_E_FAIL;
    std::vector<std::wstring> lines = Export(p, 1, &hr);
    ASSERT_EQ(NK_S_OK, hr);
    ASSERT_EQ(3u, lines.size());
    // Only the start of the field is compared, so characters after VIDEO are allowed.
    EXPECT_EQ(0u, Fields(lines[2])[10].find(L"VIDEO"));
    const std::wstring videoNumber = Fields(lines[2])[1];
    EXPECT_NE(std::wstring::npos, lines[1].find(wav)) << "the name whole in UTF-16";
    // Without a ruler track both tracks are 0; with one the video track is 1.
    EXPECT_EQ(Project_GetVideoRulerTrack(p) ? L"1" : L"0", videoNumber);
    Project_Destroy(p);
}

TEST_F(EdlExport, NothingForAnEmptyProjectAndAStopWhenCancelled)
{
    tPROJECT* p = persisttest::NewEmptyProject();
    NKRESULT hr = NK_E_FAIL;
    // A new project may bring a ruler track; the check for nothing written applies only while that
    // track is absent or has no events.
    if (!Project_GetVideoRulerTrack(p) || Track_GetEventCount(Project_GetVideoRulerTrack(p)) == 0) {
        EXPECT_TRUE(Export(p, 0, &hr).empty());
        EXPECT_EQ(static_cast<NKRESULT>(0x0004E001), hr);
    }
    // Tracks without events are enough for the export to ask whether it should go on.
    AddTrack(p, TRACKTYPE_AUDIO, L"A");
    AddTrack(p, TRACKTYPE_AUDIO, L"B");
    int asked = 0;
    // The first member comes back to the callback as its argument, which is how a lambda without
    // captures reaches the counter. It says stop at the first question.
    const tEDLPROGRESS stop = {&asked, [](void* c) { return ++*static_cast<int*>(c) >= 1; }, nullptr};
    Export(p, 0, &hr, &stop);
    EXPECT_EQ(NK_E_CANCELLED, hr);
    // Asked once although there are two tracks: the export does not ask again after a stop.
    EXPECT_EQ(1, asked);
    Project_Destroy(p);
}

} // namespace
