// Mix stages: source fetch from a track buffer or a direct block, and the chained passes.
#include <gtest/gtest.h>

#include <vector>

#include "audio/mix/mix_stage.h"
#include "model/envelope.h"
#include "mix_fixtures.h"

namespace {




// Owns one envelope for the length of a test. Stages receive the bare pointer, so the object has
// to outlive the stage that uses it.
class CEnv {
public:
    CEnv(std::vector<tNKENVELOPE_PT> points, int32_t kind)
    {
        // The fourth argument follows the kind: 1.0 for volume and 0.0 for pan, the values that
        // leave a signal unchanged. EXPECT is used because ASSERT cannot return from a
        // constructor.
        EXPECT_EQ(NK_S_OK, Envelope_Create(&m_e, -1.0f, 2.0f, kind == ENVKIND_VOLUME ? 1.0f : 0.0f, kind,
                                           static_cast<int32_t>(points.size()), points.data()));
    }
    ~CEnv() { Envelope_Free(m_e); }
    tENVELOPE* Get() const { return m_e; }

private:
    tENVELOPE* m_e = nullptr;
};

// A track buffer holding frames [start, start + count) of (0.5, 0.25), wrapped so that only
// contiguous frames are addressed at a time.
class CBuffer {
public:
    CBuffer(int64_t start, uint32_t count, uint32_t capacity)
    {
        EXPECT_EQ(NK_S_OK, RingBuffer_Create(8, capacity, &m_b));
        // The position has to be set before writing, since it decides where the frames below are
        // stored.
        m_b->Reset(start);
        std::vector<float> frames(2 * count);
        for (uint32_t k = 0; k < count; ++k) {
            frames[2 * k] = 0.5f;
            frames[2 * k + 1] = 0.25f;
        }
        EXPECT_EQ(NK_S_OK, m_b->Write(frames.data(), count));
    }
    ~CBuffer() { m_b->Destroy(1); }
    IAudioRingBuffer* Get() const { return m_b; }

private:
    IAudioRingBuffer* m_b = nullptr;
};

// Zeroing first leaves the envelopes, the direct block and the status empty, so a test fills in
// just what it needs. Envelope and source positions start out equal, and the gains are unity. The
// format and source pointers are borrowed.
tMIXSTAGE Stage(const WAVEFORMATEX* f, IAudioRingBuffer* source, int64_t pos, int32_t wanted)
{
    tMIXSTAGE s = {};
    s.pSource = source;
    s.pFormat = f;
    s.nEnvelopePos = pos;
    s.nSourcePos = pos;
    s.nFramesWanted = wanted;
    s.fGainL = s.fGainR = 1.0f;
    s.nPanType = PANTYPE_ADDCHANNELS;
    s.dwSpeakers = PANSPK_ALL;
    return s;
}

} // namespace

TEST(MixStage, FetchStopsAtTheStoredAudio)
{
    const WAVEFORMATEX f = MixFormat();
    // 300 frames stored from position 1000.
    CBuffer buffer(1000, 300, 1024);
    // 7.0 marks untouched output; neither the stored audio nor silence produces it.
    std::vector<float> dst(2048, 7.0f), scratch(2048);
    tMIXSTAGE s = Stage(&f, buffer.Get(), 1000, 512);
    // Of the 512 frames wanted 300 are delivered, so a caller has to go by the return value. Index
    // 599 is the right sample of frame 299, and 600 is the first float beyond it.
    EXPECT_EQ(300, MixStage_Gain(&s, dst.data(), scratch.data(), 0));
    EXPECT_EQ(0.5f, dst[0]);
    EXPECT_EQ(0.25f, dst[599]);
    EXPECT_EQ(7.0f, dst[600]);

    // 100 frames before the first stored frame: silence in copy mode, untouched when adding.
    s = Stage(&f, buffer.Get(), 900, 512);
    std::fill(dst.begin(), dst.end(), 7.0f);
    // From 900 the first stored frame is 100 away, and the call ends there instead of running on
    // into the audio. That makes 200 floats of silence.
    EXPECT_EQ(100, MixStage_Gain(&s, dst.data(), scratch.data(), 0));
    EXPECT_EQ(std::vector<float>(200, 0.0f), std::vector<float>(dst.begin(), dst.begin() + 200));
    EXPECT_EQ(7.0f, dst[200]);
    // The copy above left zeros behind, so the marker must be renewed before add mode can be shown
    // to write nothing.
    std::fill(dst.begin(), dst.end(), 7.0f);
    EXPECT_EQ(100, MixStage_Pan(&s, dst.data(), scratch.data(), 1));
    EXPECT_EQ(std::vector<float>(2048, 7.0f), dst);
    // A gap ahead of the stored audio counts as ordinary silence, not as a failed read.
    EXPECT_EQ(0u, s.dwStatus);
}

TEST(MixStage, UnreadableStretchIsSilenceAndFlagged)
{
    const WAVEFORMATEX f = MixFormat();
    CBuffer buffer(0, 64, 128);
    std::vector<float> scratch(2048);
    // Past the stored audio, and a direct block that holds nothing.
    tMIXSTAGE past = Stage(&f, buffer.Get(), 64, 256);
    tMIXSTAGE empty = Stage(&f, nullptr, 0, 256);
    for (tMIXSTAGE* s : {&past, &empty}) {
        std::vector<float> dst(1024, 7.0f);
        // The full count comes back although nothing could be read, so the position can still
        // advance; the failure shows in dwStatus instead.
        EXPECT_EQ(256, MixStage_Volume(s, dst.data(), scratch.data(), 0, 0));
        EXPECT_EQ(std::vector<float>(512, 0.0f), std::vector<float>(dst.begin(), dst.begin() + 512));
        EXPECT_EQ(7.0f, dst[512]);
        EXPECT_EQ(MIXSTAGE_READFAILED, s->dwStatus);
        std::vector<float> mixed(1024, 7.0f);
        // Silence added to a mix changes nothing, so all the markers survive.
        EXPECT_EQ(256, MixStage_Gain(s, mixed.data(), scratch.data(), 1));
        EXPECT_EQ(std::vector<float>(1024, 7.0f), mixed);
    }
}

TEST(MixStage, ChainsStopAtTheShortestEnvelopeAndKeepTheGains)
{
    const WAVEFORMATEX f = MixFormat();
    // Envelope 1 ends its segment 64 frames ahead, envelope 2 32 frames ahead.
    CEnv v1({MixPoint(0, 1.0f), MixPoint(64, 0.5f)}, ENVKIND_VOLUME);
    CEnv v2({MixPoint(0, 0.5f), MixPoint(32, 1.0f)}, ENVKIND_VOLUME);
    // The pan segment ends at 48, between the two volume segments, so the expected counts reveal
    // which envelopes a stage follows.
    CEnv pan({MixPoint(0, 0.0f), MixPoint(48, -0.5f)}, ENVKIND_PAN);
    // 512 source frames match the count wanted, so the envelopes alone limit the result.
    std::vector<float> src(1024, 1.0f), dst(1024), scratch(1024);
    tMIXSTAGE s = Stage(&f, nullptr, 0, 512);
    s.pDirect = src.data();
    s.nDirectFrames = 512;
    s.fGainL = 0.5f;
    s.fGainR = 0.8f;
    s.pVolume1 = v1.Get();
    s.pVolume2 = v2.Get();
    s.apPan[0] = pan.Get();
    struct tCase {
        const char* name;
        int32_t (*stage)(tMIXSTAGE*, float*, float*, int, int);
        int32_t done;
    };
    // The expected count is the shortest segment among the envelopes a stage uses: volume 1 with
    // pan gives min(64, 48) = 48, and adding volume 2 brings it to 32. The plain pan stages ignore
    // the pan envelope.
    const tCase cases[] = {
        {"volume", MixStage_Volume, 64},
        {"volume twice", MixStage_VolumeTwice, 32},
        {"pan volume", MixStage_PanVolume, 64},
        {"pan volume twice", MixStage_PanVolumeTwice, 32},
        {"pan envelope", MixStage_PanEnvelope, 48},
        {"volume pan envelope", MixStage_VolumePanEnvelope, 48},
        {"volume twice pan envelope", MixStage_VolumeTwicePanEnvelope, 32},
    };
    for (const tCase& c : cases) {
        EXPECT_EQ(c.done, c.stage(&s, dst.data(), scratch.data(), 0, 0)) << c.name;
        // The same stage goes through all the cases, so a gain left modified by one chain would
        // distort the next.
        EXPECT_EQ(0.5f, s.fGainL) << c.name;
        EXPECT_EQ(0.8f, s.fGainR) << c.name;
        // One value: the whole count.
        EXPECT_EQ(512, c.stage(&s, dst.data(), scratch.data(), 1, 0)) << c.name;
    }

    // The chained passes multiply: frame 0 of volume twice is 1.0 x 0.5 x the gains; frame 16
    // follows both ramps.
    std::fill(dst.begin(), dst.end(), 0.0f);
    EXPECT_EQ(32, MixStage_VolumeTwice(&s, dst.data(), scratch.data(), 0, 0));
    EXPECT_NEAR(0.5 * 0.5, dst[0], 1e-6);
    EXPECT_NEAR(0.8 * 0.5, dst[1], 1e-6);
    // At frame 16 the ramps stand at 0.875 and 0.75, a product of 0.65625. With the gains, left is
    // 0.328125 and right 0.525, found at floats 32 and 33.
    const double g16 = (1.0 - 0.5 * 16 / 64) * (0.5 + 0.5 * 16 / 32);
    EXPECT_NEAR(0.5 * g16, dst[32], 1e-5);
    EXPECT_NEAR(0.8 * g16, dst[33], 1e-5);
    // The last pass honours add.
    EXPECT_EQ(32, MixStage_VolumeTwice(&s, dst.data(), scratch.data(), 0, 1));
    EXPECT_NEAR(2 * 0.5 * g16, dst[32], 1e-5);
}

TEST(MixStage, StaticPanAndSurroundGroups)
{
    const WAVEFORMATEX f = MixFormat();
    std::vector<float> src(64), dst(64), scratch(64);
    for (int k = 0; k < 32; ++k) {
        // With 1.0 on the left and 0 on the right, the output samples are the matrix coefficients
        // themselves: fLL on the left and fLR on the right.
        src[2 * k] = 1.0f;    // left only
    }
    tMIXSTAGE s = Stage(&f, nullptr, 0, 32);
    s.pDirect = src.data();
    s.nDirectFrames = 32;
    s.fGainL = s.fGainR = 0.5f;
    s.fPan = -0.5f;
    s.fDepth = 0.4f;
    s.fCentre = 0.5f;
    for (int32_t type : {PANTYPE_ADDCHANNELS, PANTYPE_CONSTANTPOWER, PANTYPE_BALANCE3, PANTYPE_FILM}) {
        s.nPanType = type;
        EXPECT_EQ(32, MixStage_Pan(&s, dst.data(), scratch.data(), 0));
        tPANMATRIX m = {};
        // These inputs repeat the gains, pan, depth, centre and speakers set on the stage; change
        // one side and the other must follow.
        const tPANINPUT stereo = {0.5f, 0.5f, -0.5f, 0.4f, 0.5f, 0.0f, PANSPK_ALL};
        PanLaw_Compute(&stereo, &m, type, PANGROUP_STEREO);
        // Floats 62 and 63 are the last of the 32 frames, so the matrix must have been applied
        // through to the end.
        EXPECT_FLOAT_EQ(m.fLL, dst[62]) << type;
        EXPECT_FLOAT_EQ(m.fLR, dst[63]) << type;
        // The same mask goes to the stage and to the pan law, which ties the surround stage to the
        // coefficients of that group.
        for (uint32_t mask : {0x3u, 0x30u, 0xCu}) {
            EXPECT_EQ(32, MixStage_PanSurround(&s, dst.data(), scratch.data(), 0, mask));
            PanLaw_Compute(&stereo, &m, type, mask);
            EXPECT_FLOAT_EQ(m.fLL, dst[62]) << type << " " << mask;
            EXPECT_FLOAT_EQ(m.fLR, dst[63]) << type << " " << mask;
        }
    }
    // Constant power needs the matrix even at centre pan, whereas the add-channels law needs it
    // once the pan leaves zero.
    EXPECT_TRUE(MixStage_NeedsPanMatrix(0.0f, PANTYPE_CONSTANTPOWER));
    EXPECT_TRUE(MixStage_NeedsPanMatrix(0.1f, PANTYPE_ADDCHANNELS));
    EXPECT_FALSE(MixStage_NeedsPanMatrix(0.0f, PANTYPE_ADDCHANNELS));
    EXPECT_FALSE(MixStage_NeedsPanMatrix(0.0f, PANTYPE_BALANCE0));
}
