// Offline renders after playback on the null device: however the run ended (by itself at its end,
// by Stop, by stopping everything, or at its end and then stopped again), the next offline mix of
// the project is the same file, byte for byte, as the one rendered before anything played.
#include "transport_fixture.h"

#include <string.h>

#include <string>
#include <vector>

#include "audio/engine/render_file.h"
#include "framework/helpers.h"
#include "media/media.h"
#include "nkerror.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;

enum class StopKind { AtEnd, Stop, StopAll, AtEndThenStop, AtEndThenStopAll };

struct tSTOPCASE {
    const char* name;
    StopKind kind;
};

class RenderAfterPlay : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two files of their own lengths, on two tracks, as a small project of two recordings.
        AddFile(L"one.wav", kRate * 3 / 10, 0);
        AddFile(L"two.wav", kRate / 5, kSecond / 10);
        ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(project, 1, 0)));
    }
    void AddFile(const wchar_t* name, uint32_t frames, int64_t at)
    {
        fixtures::WavSpec spec;
        spec.rate = kRate;
        spec.frames = frames;
        const std::wstring path = dir.Path(name);
        fixtures::WriteWav(path, spec);
        tMEDIA* m = nullptr;
        int32_t added = 0;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, &added));
        tTRACK* t = AddTrack();
        ASSERT_NE(nullptr, t);
        tEVENT* e = nullptr;
        const int64_t length = Time_FromSampleCount(frames, kRate);
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, at, length));
        tTAKE source{};
        source.nLength = length;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, m, &source, 0, 1, 1));
        e->dwFlags &= ~EVF_LOOP;
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
    }
    // The whole project mixed offline to a file of its own: the file's bytes, empty on failure.
    std::vector<uint8_t> Render(const wchar_t* name, NKRESULT* result)
    {
        const std::wstring out = dir.Path(name);
        tAUDIORENDERREQUEST q = {0, -1, kRate, 2, 32, 0, out.c_str()};
        uint32_t status = 0;
        *result = AudioRender_ToWave(project, &q, &status);
        return NK_SUCCEEDED(*result) ? fixtures::ReadBytes(out) : std::vector<uint8_t>();
    }
    // Plays from the start and ends the run as the case says, with the frame's notices handled.
    void PlayAndStop(StopKind kind)
    {
        const bool toEnd = kind == StopKind::AtEnd || kind == StopKind::AtEndThenStop ||
                           kind == StopKind::AtEndThenStopAll;
        const int64_t end = toEnd ? Project_GetLength(project) : 60 * kSecond;
        ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, end, -1, -1, 0, 1.0));
        if (toEnd) {
            ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 60000));
        } else {
            ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) > kSecond / 5; }, 20000));
        }
        switch (kind) {
        case StopKind::Stop:
        case StopKind::AtEndThenStop:
            ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
            break;
        case StopKind::StopAll:
        case StopKind::AtEndThenStopAll:
            ASSERT_EQ(NK_S_OK, Transport_StopAll(0, 0));
            break;
        case StopKind::AtEnd:
            break;
        }
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsAnyOpen() && !Transport_IsStopPending(); }, 20000));
    }
};

const tSTOPCASE kStops[] = {
    {"ended by itself", StopKind::AtEnd},
    {"Stop", StopKind::Stop},
    {"stop-all", StopKind::StopAll},
    {"ended, then Stop", StopKind::AtEndThenStop},
    {"ended, then stop-all", StopKind::AtEndThenStopAll},
};

} // namespace

TEST_F(RenderAfterPlay, EveryRenderAfterPlaybackIsTheRenderBeforeIt)
{
    NKRESULT hr = NK_E_FAIL;
    const std::vector<uint8_t> before = Render(L"before.wav", &hr);
    ASSERT_EQ(NK_S_OK, hr);
    ASSERT_EQ(44u + size_t(kRate) * 3 / 10 * 8, before.size());
    int n = 0;
    for (const tSTOPCASE& c : kStops) {
        SCOPED_TRACE(c.name);
        PlayAndStop(c.kind);
        if (HasFatalFailure())
            return;
        const std::wstring name = L"after" + std::to_wstring(++n) + L".wav";
        const std::vector<uint8_t> after = Render(name.c_str(), &hr);
        EXPECT_EQ(NK_S_OK, hr) << std::hex << hr;
        EXPECT_TRUE(before == after) << "the mix after playback differs from the one before it";
        // A second render after the same playback is the same again.
        const std::vector<uint8_t> again = Render((L"again" + std::to_wstring(n) + L".wav").c_str(), &hr);
        EXPECT_EQ(NK_S_OK, hr) << std::hex << hr;
        EXPECT_TRUE(before == again);
    }
    for (const std::wstring& b : boxes)
        ADD_FAILURE() << "error box " << std::string(b.begin(), b.end());
}

// The mixer's routing calls answer after a run that ended by itself, as after one that was stopped.
TEST_F(RenderAfterPlay, TheMixerTakesRoutingChangesAfterARunThatEndedByItself)
{
    PlayAndStop(StopKind::AtEnd);
    EXPECT_EQ(S_OK, mixer->SetBusCount(2, 0));
    EXPECT_EQ(S_OK, mixer->SetBusCount(0, 0));
    EXPECT_EQ(NK_S_OK, ProjectAudio_BeginRender(project, 0, 0, kSecond, -1));
    EXPECT_EQ(NK_S_OK, ProjectAudio_EndRender(project, -1));
}

// While a run plays, an offline render is refused with a reason of its own (not "unexpected"),
// leaves no file, and renders as before once the run is stopped.
TEST_F(RenderAfterPlay, ARenderWhilePlayingSaysTheEngineIsBusy)
{
    NKRESULT hr = NK_E_FAIL;
    const std::vector<uint8_t> before = Render(L"before.wav", &hr);
    ASSERT_EQ(NK_S_OK, hr);
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 60 * kSecond, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) > 0; }, 20000));
    EXPECT_TRUE(Render(L"busy.wav", &hr).empty());
    EXPECT_EQ(NK_E_ENGINEBUSY, hr) << std::hex << hr;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"busy.wav").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(AudioRender_PartialName(dir.Path(L"busy.wav").c_str()).c_str()));
    wchar_t text[256] = L"";
    NkErrorHandler_GetHresultString(hr, text, 256);
    EXPECT_NE(nullptr, wcsstr(text, L"busy")) << std::string(text, text + wcslen(text));
    ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
    EXPECT_TRUE(before == Render(L"after.wav", &hr));
    EXPECT_EQ(NK_S_OK, hr);
}
