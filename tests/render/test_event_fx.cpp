// An event's take rendered into a new take: the automatic names, the file's format, the effects
// heard as they are heard live, the delay of an effect taken out, the tail after the event, and the
// events that cannot be rendered.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "include/event.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkplugin.h"
#include "render/event_fx.h"
#include "render/event_fx_graph.h"
#include "render/render_fixture.h"
#include "render/render_job.h"

using fixtures::RenderManager;
using fixtures::FirstEvent;
using fixtures::MaxDifference16;
using fixtures::RenderProject;

namespace {

// Times are in units of 100 ns, so a quarter of this is 2,500,000 units, or 12,000 frames at 48
// kHz.
const int64_t kSecond = 10000000;

tTRACK* FirstTrack(tPROJECT* p)
{
    return static_cast<tTRACK**>(p->pTracks->pItems)[0];
}

// A failed ASSERT here leaves this helper only; the calling test goes on. The interface queried
// for is released again, so the plug-in's reference count ends as it began.
void SetParam(IUnknown* plugIn, DWORD index, float value)
{
    INkTrackPlugIn* p = nullptr;
    ASSERT_TRUE(plugIn && SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&p))));
    EXPECT_EQ(S_OK, p->SetParamValue(index, value));
    p->Release();
}


class EventFx : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t n = 0;
        NkPlugIn_FreeList(NkPlugIn_CreateList(&n, 0, 0));
    }
    // The media as the event's active take, from offset for the event's length.
    tMEDIA* UseMedia(RenderProject& rp, const std::wstring& path, int64_t offset)
    {
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&rp.project->mediaPool, path.c_str(), &m, 0, nullptr));
        tEVENT* e = FirstEvent(rp.project);
        tTAKE source = {};
        // The offset is where the take starts in the media; the length comes from the event, so
        // the two cover the same span.
        source.nOffset = offset;
        source.nLength = e->nLength;
        EXPECT_EQ(NK_S_OK, Event_AddTake(rp.project, e, m, &source, 0, 1, 1));
        return m;
    }
};

TEST_F(EventFx, TakeNamesCountFromTwoPastFilesAndProjectMedia)
{
    RenderProject rp(false);
    const std::wstring folder = rp.dir.Path(L"");
    wchar_t path[MAX_PATH];
    // The folder and the extension of the name passed in are both dropped: only "Drums" is left of
    // it.
    ASSERT_EQ(0, EventFx_MakeTakeFileName(rp.project, folder.c_str(), L"C:\\elsewhere\\Drums.wav", path));
    EXPECT_EQ(rp.dir.Path(L"Drums Take 2.wav"), path) << "beside the folder given, as Wave";
    // Creating the file just proposed is what moves the next proposal from 2 to 3.
    fixtures::WriteWav(rp.dir.Path(L"Drums Take 2.wav"), fixtures::WavSpec());
    ASSERT_EQ(0, EventFx_MakeTakeFileName(rp.project, folder.c_str(), L"Drums", path));
    EXPECT_EQ(rp.dir.Path(L"Drums Take 3.wav"), path) << "a file on disk takes its number";
    // A media of the project takes its number even when its file has gone.
    fixtures::WriteWav(rp.dir.Path(L"Drums Take 3.wav"), fixtures::WavSpec());
    tMEDIA* m = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&rp.project->mediaPool, rp.dir.Path(L"Drums Take 3.wav").c_str(), &m, 0,
                                            nullptr));
    ASSERT_EQ(0, EventFx_MakeTakeFileName(rp.project, folder.c_str(), L"Drums.wav", path));
    EXPECT_EQ(rp.dir.Path(L"Drums Take 4.wav"), path);
    // A base too long for the path is dropped.
    const std::wstring longName(250, L'x');
    // 250 characters and the 11 of " Take 2.wav" make 261, over MAX_PATH even before the folder is
    // added.
    ASSERT_EQ(0, EventFx_MakeTakeFileName(rp.project, folder.c_str(), longName.c_str(), path));
    EXPECT_EQ(rp.dir.Path(L" Take 2.wav"), path);
}

// The project's format here is 48 kHz, 16-bit stereo. The media's rate and bits are kept when
// there are no effects and the preference is on. The channel mode can still change the channel
// count: 1002 gives one channel even through effects, and 1006 gives two even from mono media.
TEST_F(EventFx, TheFileKeepsTheMediasFormatOnlyForAPlainCopy)
{
    RenderProject rp(false);
    fixtures::WavSpec spec;
    spec.channels = 1;
    spec.bits = 24;
    spec.rate = 44100;
    spec.frames = 44100;
    const std::wstring mono = rp.dir.Path(L"mono24.wav");
    fixtures::WriteWav(mono, spec);
    UseMedia(rp, mono, 0);
    tEVENT* e = FirstEvent(rp.project);
    struct {
        const char* what;
        bool effects;
        uint32_t useMedia;
        int32_t channelMode;
        uint16_t channels, bits;
        uint32_t rate;
    } cases[] = {
        {"a plain copy", false, 1, 1000, 1, 24, 44100},
        {"through effects", true, 1, 1000, 2, 16, 48000},
        {"the media's format switched off", false, 0, 1000, 2, 16, 48000},
        {"the left channel through effects", true, 1, 1002, 1, 16, 48000},
        {"a plain copy with channels swapped", false, 1, 1006, 2, 24, 44100},
    };
    for (const auto& c : cases) {
        g_Prefs.useMediaFormatOnCopyExternal = c.useMedia;
        // The same event serves every case, so each one sets both the preference and the mode and
        // inherits nothing from the case before.
        Event_EditAudioProps(e)->nChannelMode = c.channelMode;
        const WAVEFORMATEX f = EventFx_ChooseOutputFormat(rp.project, e, c.effects);
        EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag) << c.what;
        EXPECT_EQ(c.channels, f.nChannels) << c.what;
        EXPECT_EQ(c.bits, f.wBitsPerSample) << c.what;
        EXPECT_EQ(c.rate, f.nSamplesPerSec) << c.what;
        // Bytes per frame: 1 x 24 / 8 = 3 for the plain copy, 2 x 24 / 8 = 6 with the channels
        // swapped.
        EXPECT_EQ(c.channels * c.bits / 8, f.nBlockAlign) << c.what;
    }
    Event_EditAudioProps(e)->nChannelMode = 1000;
    // The preference is global and outlives this test. The plain copy test below expects 24-bit
    // mono without setting it, so it must be left on.
    g_Prefs.useMediaFormatOnCopyExternal = 1;
}

TEST_F(EventFx, EffectsInTheNewTakeSoundAsTheyDidLive)
{
    RenderProject rp(false);
    tTRACK* t = FirstTrack(rp.project);
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
    SetParam(reinterpret_cast<IUnknown*>(TrackFx_GetAt(t, 0)->pPlugIn), 0, 0.5f);
    // Taken while the gain is still on the track; after TrackFx_Clear the same call gives the dry
    // sound.
    const std::vector<uint8_t> live = rp.Reference(48000, 16, 0, kSecond);
    ASSERT_FALSE(live.empty());
    TrackFx_Clear(t);
    const std::vector<uint8_t> dry = rp.Reference(48000, 16, 0, kSecond);
    // Guards the last comparison: if the gain changed nothing, a take rendered without it would
    // match as well.
    ASSERT_GT(MaxDifference16(live, dry), 100) << "the gain is heard";

    tEVENT* e = FirstEvent(rp.project);
    tTAKE* old = e->pActiveTake;
    auto* graph = new CEventFxGraph();
    ASSERT_EQ(NK_S_OK, graph->Add(CLSID_NkGainPlugIn));
    SetParam(graph->PlugIn(0), 0, 0.5f);
    // The new take is looked at right after this call, with no messages pumped, so the render has
    // to be complete when it returns.
    ASSERT_EQ(NK_S_OK, EventFx_PrepareRender(rp.project, e, graph, 0, nullptr));
    // Gives up the reference that came with new; the graph has to live at least until the render
    // call is over.
    graph->Release();
    ASSERT_NE(old, e->pActiveTake);
    ASSERT_TRUE(e->pActiveTake->pMedia);
    TrackSegments_Build(t, 0);   // the frame does it when the change is told
    EXPECT_EQ(0, _wcsicmp(rp.dir.Path(L"ramp Take 2.wav").c_str(), e->pActiveTake->pMedia->szPath));
    EXPECT_EQ(0, e->pActiveTake->nOffset);
    RenderManager rm;
    const fixtures::Samples file = fixtures::ReadSamples(rm, rp.dir.Path(L"ramp Take 2.wav"));
    EXPECT_EQ(48000, file.frames) << "the gain leaves no tail";
    EXPECT_EQ(2, file.format.nChannels);
    // The track has no effects now, so the gain can come from the new file alone. One 16-bit step
    // is allowed for rounding.
    EXPECT_LE(MaxDifference16(live, rp.Reference(48000, 16, 0, kSecond)), 1) << "the new take plays what was heard";
    EXPECT_EQ(0, g_ActiveRenders.load());
}

TEST_F(EventFx, APlainCopyHoldsExactlyTheEventsRange)
{
    RenderProject rp(false);
    fixtures::WavSpec spec;
    spec.channels = 1;
    spec.bits = 24;
    spec.rate = 48000;
    // Two seconds of media, so that an event of one second starting a quarter second in does not
    // run past the end.
    spec.frames = 48000 * 2;
    const std::wstring source = rp.dir.Path(L"long.wav");
    fixtures::WriteWav(source, spec);
    UseMedia(rp, source, kSecond / 4);
    tEVENT* e = FirstEvent(rp.project);
    // At rate 1 the event's second takes exactly one second of the media, which the frame count
    // and the byte comparison below rely on.
    e->dRate = 1.0;
    ASSERT_EQ(NK_S_OK, EventFx_PrepareRender(rp.project, e, nullptr, 0, nullptr));
    RenderManager rm;
    const fixtures::Samples all = fixtures::ReadSamples(rm, source);
    const fixtures::Samples copy = fixtures::ReadSamples(rm, rp.dir.Path(L"long Take 2.wav"));
    EXPECT_EQ(1, copy.format.nChannels);
    EXPECT_EQ(24, copy.format.wBitsPerSample);
    ASSERT_EQ(48000, copy.frames) << "the event's second";
    // Mono 24-bit is 3 bytes a frame: the event uses frames 12,000 to 60,000, which are bytes
    // 36,000 to 180,000 of the source.
    const std::vector<uint8_t> used(all.bytes.begin() + 12000 * 3, all.bytes.begin() + (12000 + 48000) * 3);
    EXPECT_TRUE(used == copy.bytes) << "sample for sample from the take's offset";
}

TEST_F(EventFx, AnEffectsDelayIsTakenOutAndItsTailFollowsTheEvent)
{
    RenderProject rp(false);
    fixtures::WavSpec spec;
    spec.channels = 2;
    spec.bits = 24;
    spec.rate = 48000;
    spec.frames = 48000;
    const std::wstring source = rp.dir.Path(L"short.wav");
    fixtures::WriteWav(source, spec);
    UseMedia(rp, source, 0);
    tEVENT* e = FirstEvent(rp.project);
    auto* graph = new CEventFxGraph();
    ASSERT_EQ(NK_S_OK, graph->Add(CLSID_NkDelayPlugIn));
    // With no latency there would be nothing to take out and the comparison at the end would prove
    // nothing.
    ASSERT_GT(graph->Latency(), 0);
    SetParam(graph->PlugIn(0), 2, 0.0f);   // dry only: the signal as it came, late
    // Asked for while the graph is still held, at the rate of the render; the result is in frames,
    // as the file length below adds it to 48,000.
    const uint32_t tail = graph->Tail(48000);
    ASSERT_GT(tail, 0u);
    // On, yet the file is still expected in 16 bits: going through effects overrides this
    // preference.
    g_Prefs.useMediaFormatOnCopyExternal = 1;
    ASSERT_EQ(NK_S_OK, EventFx_PrepareRender(rp.project, e, graph, 0, nullptr));
    graph->Release();
    RenderManager rm;
    const fixtures::Samples file = fixtures::ReadSamples(rm, rp.dir.Path(L"short Take 2.wav"));
    EXPECT_EQ(48000 + static_cast<int64_t>(tail), file.frames) << "the tail after the event";
    // Through effects the file has the project's format: 16-bit, compared with the source's top bytes.
    ASSERT_EQ(16, file.format.wBitsPerSample);
    const fixtures::Samples all = fixtures::ReadSamples(rm, source);
    int worst = 0;
    // Compares the event's second alone, 48,000 frames of two samples, since the tail has no
    // counterpart in the source. The size checks keep a file that came out short from being read
    // past its end.
    for (size_t i = 0; i < 48000 * 2 && (i + 1) * 3 <= all.bytes.size() && (i + 1) * 2 <= file.bytes.size(); ++i) {
        // The three bytes go into the top of the word and are shifted down by 8, which carries the
        // sign along: 00 00 80 becomes -8,388,608, and divided by 256 that is -32,768.
        const int32_t s24 = static_cast<int32_t>((all.bytes[i * 3] << 8) | (all.bytes[i * 3 + 1] << 16) |
                                                 (all.bytes[i * 3 + 2] << 24)) >> 8;
        const int s16 = static_cast<int16_t>(file.bytes[i * 2] | (file.bytes[i * 2 + 1] << 8));
        // The division cuts towards zero where a render may round: 511 / 256 gives 1 here but
        // rounds to 2, so a difference of 1 is no error.
        worst = std::max(worst, abs(s24 / 256 - s16));
    }
    EXPECT_LE(worst, 1) << "no delay left in the take";
}

TEST_F(EventFx, EventsThatCannotBeRenderedQueueNothing)
{
    RenderProject rp(false);
    tEVENT* e = FirstEvent(rp.project);
    EXPECT_EQ(NK_E_FAIL, EventFx_PrepareRender(rp.project, nullptr, nullptr, 0, nullptr)) << "no event";
    tMEDIA* media = e->pActiveTake->pMedia;
    // Set on the project's own media, so it is cleared again before the next case; otherwise that
    // one would fail for being offline and not for its folder.
    media->dwFlags |= MEDIAF_OFFLINE;
    EXPECT_EQ(NK_E_FAIL, EventFx_PrepareRender(rp.project, e, nullptr, 0, nullptr)) << "offline media";
    media->dwFlags &= ~MEDIAF_OFFLINE;
    // A folder that cannot be written to, and no record folder: nothing is written anywhere.
    wcscpy(media->szPath, L"Q:\\no such drive\\ramp.wav");
    // The record folder has to be empty too, so that neither place can take the file.
    g_Prefs.recordPath[0] = 0;
    EXPECT_EQ(NK_E_FAIL, EventFx_PrepareRender(rp.project, e, nullptr, 0, nullptr)) << "no folder";
    wcscpy(media->szPath, rp.wav.c_str());
    // After the refusals the event still plays its first media, no file stands under the name a
    // render would have used, and no render is left counted as active.
    EXPECT_EQ(media, e->pActiveTake->pMedia);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(rp.dir.Path(L"ramp Take 2.wav").c_str()));
    EXPECT_EQ(0, g_ActiveRenders.load());
}

} // namespace
