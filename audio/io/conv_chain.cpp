// The stream conversion chain and its stages.
#include "audio/io/conv_chain.h"
#include "audio/io/loop_stage.h"
#include "audio/io/stretch_stage.h"

#include <math.h>
#include <string.h>

#include <new>

#include "audio/io/audio_reader.h"
#include "audio/mix/audio_mix.h"
#include "event.h"
#include "media.h"
#include "nkaudio.h"

namespace {

// The scratch buffers of the thread that runs chains: the engine's thread and, in an offline
// render, the workers that fill the tracks ahead. A thread runs one chain at a time.
struct tSCRATCH {
    // The 16-byte aligned addresses inside the locked blocks of mem; the handles are kept apart
    // because freeing needs them, not the aligned address.
    void* p[2];
    HGLOBAL mem[2];
    // Usable size of either buffer, without the padding for alignment. ConvScratch_Ensure compares
    // against it to decide whether it must allocate.
    uint32_t bytes;
};
thread_local tSCRATCH t_Scratch;
// Raised by ConvChainHolder_Init and lowered by ConvScratch_Release. It is a plain integer without
// a lock, so two threads must not create or destroy chains at the same time.
int32_t g_LiveChains;

// Leaves every member null or zero, so a second call does nothing and the next ConvScratch_Ensure
// allocates anew.
void FreeScratch(tSCRATCH& s)
{
    for (int i = 0; i < 2; ++i) {
        if (s.mem[i]) {
            GlobalUnlock(s.mem[i]);
            GlobalFree(s.mem[i]);
        }
        s.mem[i] = nullptr;
        s.p[i] = nullptr;
    }
    s.bytes = 0;
}


// The plain tag of a format (an extensible format by its sample type).
WORD PlainTag(const WAVEFORMATEX& f)
{
    int32_t t = NkAudio_GetSampleType(&f);
    if (t == NKSAMPLE_F32 || t == NKSAMPLE_F64)
        return WAVE_FORMAT_IEEE_FLOAT;
    if (t != NKSAMPLE_NONE)
        return WAVE_FORMAT_PCM;
    // A sample type the library does not know keeps the tag it came with.
    return f.wFormatTag;
}

// ---- the media source -------------------------------------------------------------------

// How often a waiting read asks again for a block of a full pool, a millisecond apart, before
// it gives up and the source plays silence there.
constexpr int32_t kFullPoolTries = 5000;

// The bottom of a chain. Positions are relative to m_start, in frames of the stream. One pool
// block stays referenced between calls, so that successive reads within it need no new search.
class CMediaSourceStage final : public CConvStage {
public:
    NKRESULT Init(tMEDIASTREAM* stream, int64_t start, int32_t readKind, int32_t looped, const WAVEFORMATEX& out,
                  uint32_t ownerBits)
    {
        m_stream = stream;
        m_start = start;
        m_readKind = readKind;
        m_looped = looped;
        m_out = out;
        m_owner = ownerBits;
        if (!stream || !stream->audio.pFormat)
            return NK_E_INVALIDARG;
        m_inFrame = stream->audio.pFormat->nBlockAlign;
        m_srcType = NkAudio_GetSampleType(stream->audio.pFormat);
        m_dstType = NkAudio_GetSampleType(&out);
        m_copy = NkAudio_GetCopyFunction2(m_dstType, m_srcType);
        // The copy function converts sample types and is handed a count of samples, frames times
        // channels. It cannot change the channel count, so both formats must agree on it; the
        // channel and spread stages do that work.
        if (!m_copy || !m_inFrame || out.nChannels != stream->audio.pFormat->nChannels)
            return NK_E_NOTIMPL;
        return NK_S_OK;
    }
    void Destroy(uint32_t flags) override
    {
        // The block must go back to the pool first, because the base call may delete this object.
        ReleaseHeld();
        CConvStage::Destroy(flags);
    }
    uint32_t ScratchBytes(int64_t, int32_t frames) override
    {
        return static_cast<uint32_t>(frames) * m_out.nBlockAlign;
    }
    NKRESULT Process(int64_t p, int32_t n, uint32_t flags, int32_t* outFrames, tCONVBUF* out) override;
    NKRESULT ProcessInto(int64_t p, int32_t n, uint32_t flags, void* dst, float gain) override;

private:
    // n frames from p into dst (the output format), times the gain; silence where there is no data.
    void Fill(int64_t p, int32_t n, bool wait, uint8_t* dst, float gain);
    void ReleaseHeld()
    {
        // Gives up the stage's own reference; a borrowed pointer that Process handed out from this
        // block may be invalid from here on.
        if (m_held)
            ReadBlock_Release(m_held);
        m_held = nullptr;
    }
    // Returns a block with a reference of its own for the caller, who must release it; m_held
    // keeps a second one. Null means no block, and hr then tells a failure from a pool that had
    // none free.
    tREADBLOCK* GetBlock(int64_t s, bool wait, NKRESULT* hr);

    tMEDIASTREAM* m_stream = nullptr;
    int64_t m_start = 0;
    int32_t m_readKind = 0;
    int32_t m_looped = 0;
    WAVEFORMATEX m_out = {};
    uint32_t m_owner = 0;
    uint32_t m_inFrame = 0;
    int32_t m_srcType = 0, m_dstType = 0;
    PFNNKAUDIOCOPY m_copy = nullptr;
    tREADBLOCK* m_held = nullptr;
};

tREADBLOCK* CMediaSourceStage::GetBlock(int64_t s, bool wait, NKRESULT* hr)
{
    *hr = NK_S_OK;
    tREADBLOCK* b = m_held;
    // The held block serves again only if it belongs to the same stream under the same id and
    // contains s. Otherwise it is released before the search, so this chain does not tie up a
    // block while it waits for another.
    if (!(b && b->pStream == m_stream && b->nStreamId == m_stream->nStreamId && s >= b->nFirstFrame &&
          s < b->nFirstFrame + b->nFrames)) {
        ReleaseHeld();
        tAUDIOREADER* reader = AudioReader_GetEngineReader();
        if (!reader) {
            *hr = NK_E_UNEXPECTED;
            return nullptr;
        }
        // The request carries the hr pointer, so the reader reports its failure there. The retry
        // loop below reads it to stop early.
        tREADREQUEST q = {m_owner, reader, m_stream, m_readKind, s, 0, hr};
        b = AudioReader_FindOrRead(q);
        // Every block of the pool in use (other chains hold them): one that waits for its frames
        // waits for a block to come free too, rather than play a gap.
        if (!b && wait && *hr == NK_S_OK) {
            // Counts the waits, not the tries: a wait of many rounds adds one.
            reader->nFullWaits.fetch_add(1);
            for (int32_t i = 0; !b && *hr == NK_S_OK && i < kFullPoolTries; ++i) {
                Sleep(1);
                b = AudioReader_FindOrRead(q);
            }
        }
        if (!b)
            return nullptr;
        // The reference that came with the block now belongs to m_held. This happens before the
        // ready test, so a block still being read is found here at the next call.
        m_held = b;
    }
    ReadBlock_AddRef(b);
    if (!ReadBlock_IsReady(b)) {
        if (!wait) {
            // Drops just the caller's reference. The caller plays silence this time, while m_held
            // keeps the pending block for a later try.
            ReadBlock_Release(b);
            *hr = NK_E_FAIL;
            return nullptr;
        }
        ReadBlock_WaitReady(b);
    }
    return b;
}

// Has no failure result: a missing block, a failed read or a position outside the stream becomes
// silence, and dst is filled for all n frames.
void CMediaSourceStage::Fill(int64_t p, int32_t n, bool wait, uint8_t* dst, float gain)
{
    const int64_t length = m_stream->audio.nSampleCount;
    int64_t s;
    const uint32_t ofs = m_out.nBlockAlign;
    const int32_t ch = m_out.nChannels;
    int32_t done = 0;
    s = m_start + p;
    if (m_looped && length > 0) {
        // The remainder keeps the sign of s in C++, hence the correction: with a length of 100, s
        // = -10 gives -10 and then 90.
        s %= length;
        if (s < 0)
            s += length;
    } else if (s < 0) {
        // Frames ahead of the stream's start are silent. With s = -30 and n = 100, 30 silent
        // frames are written, done becomes 30 and reading starts at s = 0.
        int64_t before = -s < n ? -s : n;
        NkAudio_Silence(&m_out, dst, static_cast<int32_t>(before));
        done = static_cast<int32_t>(before);
        s += before;
    }
    while (done < n && s >= 0 && s < length) {
        NKRESULT hr;
        tREADBLOCK* b = GetBlock(s, wait, &hr);
        if (!b)
            break;
        // A block whose read failed or that turned out not to hold s ends the copy. The caller's
        // reference must be given back on this path too.
        if (b->hrResult < 0 || s < b->nFirstFrame || s >= b->nFirstFrame + b->nFrames) {
            ReadBlock_Release(b);
            break;
        }
        // The run is the smallest of what is still wanted, what the block holds from s on, and
        // what the stream has left. With n = 1000, s = 900, length 1500 and a block of frames 0 to
        // 4095, that is min(1000, 3196, 600) = 600; a looped source takes the other 400 from frame
        // 0.
        int64_t k = n - done;
        int64_t inBlock = b->nFirstFrame + b->nFrames - s;
        if (inBlock < k)
            k = inBlock;
        if (length - s < k)
            k = length - s;
        // Offsets into dst use the output frame size and offsets into the block use the stream's,
        // since the sample types may differ. The count is in samples.
        m_copy(dst + static_cast<size_t>(done) * ofs, b->pData + static_cast<size_t>(s - b->nFirstFrame) * m_inFrame,
               static_cast<int32_t>(k) * ch, gain);
        ReadBlock_Release(b);
        done += static_cast<int32_t>(k);
        s += k;
        if (m_looped && s >= length)
            s = 0;
    }
    if (done < n)
        NkAudio_Silence(&m_out, dst + static_cast<size_t>(done) * ofs, n - done);
}

NKRESULT CMediaSourceStage::ProcessInto(int64_t p, int32_t n, uint32_t flags, void* dst, float gain)
{
    if (n <= 0)
        return NK_S_OK;
    // The caller's block is written directly, so no scratch buffer is needed here. Without
    // CONVF_WAIT, data that is not ready comes out as silence and the result is still NK_S_OK.
    Fill(p, n, (flags & CONVF_WAIT) != 0, static_cast<uint8_t*>(dst), gain);
    return NK_S_OK;
}

NKRESULT CMediaSourceStage::Process(int64_t p, int32_t n, uint32_t flags, int32_t* outFrames, tCONVBUF* out)
{
    const bool wait = (flags & CONVF_WAIT) != 0;
    const int64_t length = m_stream->audio.nSampleCount;
    int64_t s = m_start + p;
    int64_t e = s + n;
    // Start and end are wrapped separately, so a range across the loop point shows as e < s. With
    // a length of 1000, s = 900 and n = 200 give e = 100, which fails the test below and goes
    // through Fill.
    if (m_looped && length > 0) {
        s %= length;
        if (s < 0)
            s += length;
        e %= length;
        if (e < 0)
            e += length;
    }
    // Straight out of the reader's block when nothing converts.
    if (m_srcType == m_dstType && 0 <= s && s <= e && e < length) {
        NKRESULT hr;
        tREADBLOCK* b = GetBlock(s, wait, &hr);
        if (b) {
            // The direct path needs all n frames in one block. A range that runs on into the next
            // block is assembled by Fill instead.
            bool whole = b->hrResult >= 0 && b->nFirstFrame + b->nFrames - s >= n;
            if (whole) {
                // The stage's own reference keeps the data until its next call.
                m_buf.pData = b->pData + static_cast<size_t>(s - b->nFirstFrame) * m_inFrame;
                // Index -1 with the borrowed mark tells the stage above that the data lies outside
                // the scratch buffers. It belongs to the shared pool and must not be changed in
                // place.
                m_buf.nScratch = -1;
                m_buf.bBorrowed = 1;
                ReadBlock_Release(b);
                *out = m_buf;
                *outFrames = n;
                return NK_S_OK;
            }
            ReadBlock_Release(b);
        }
    }
    // The source writes to buffer 0 and reports that index, from which the stage above works out
    // where it may write.
    uint8_t* dst = static_cast<uint8_t*>(Scratch(0));
    Fill(p, n, wait, dst, 1.0f);
    m_buf.pData = dst;
    m_buf.nScratch = 0;
    m_buf.bBorrowed = 0;
    *out = m_buf;
    *outFrames = n;
    return NK_S_OK;
}

// ---- stages that keep the frame count ---------------------------------------------------

// Channel, reverse and spread stages need their own output's frames and the input's need.
class CSameCountStage : public CConvStage {
public:
    uint32_t ScratchBytes(int64_t position, int32_t frames) override
    {
        // Both scratch buffers have one size, so a stage answers with the larger of its own need
        // and that of everything below it. Stages alternate between the buffers, and neither may
        // be too small for any of them.
        uint32_t own = static_cast<uint32_t>(frames) * m_outFrame;
        uint32_t below = m_pInput ? m_pInput->ScratchBytes(InputPosition(position, frames), frames) : 0;
        return own > below ? own : below;
    }

    // Pull runs the stages below and picks the target, which it records in m_buf; Transform then
    // fills it. The frame count out equals the count in, so n passes down unchanged.
    NKRESULT Process(int64_t p, int32_t n, uint32_t flags, int32_t* outFrames, tCONVBUF* out) final
    {
        tCONVBUF in;
        void* d;
        NKRESULT hr = Pull(p, n, flags, &in, &d, m_inPlace);
        if (NK_FAILED(hr))
            return hr;
        hr = Transform(in.pData, d, n);
        if (NK_FAILED(hr))
            return hr;
        *out = m_buf;
        *outFrames = n;
        return NK_S_OK;
    }

protected:
    // The stage's own work from the input's frames into its output (the same buffer when in place).
    virtual NKRESULT Transform(const void* in, void* out, int32_t frames) = 0;
    // Where the input must be read for an output range that starts at position. ScratchBytes and
    // Pull both ask here, so an override keeps the two in step.
    virtual int64_t InputPosition(int64_t position, int32_t) const { return position; }
    // The input's frames; out is its buffer and the place the stage writes (in place or the other one).
    NKRESULT Pull(int64_t position, int32_t n, uint32_t flags, tCONVBUF* in, void** target, bool inPlace)
    {
        int32_t got = 0;
        NKRESULT hr = m_pInput->Process(InputPosition(position, n), n, flags, &got, in);
        if (NK_FAILED(hr))
            return hr;
        // In place is possible only in a scratch buffer. Borrowed data has a negative index and is
        // written to another place even if the stage could work in place.
        if (inPlace && in->nScratch >= 0) {
            m_buf.nScratch = in->nScratch;
        } else {
            m_buf.nScratch = OtherScratch(*in);
        }
        m_buf.pData = Scratch(m_buf.nScratch);
        m_buf.bBorrowed = 0;
        *target = m_buf.pData;
        return NK_S_OK;
    }
    // Bytes of one output frame. Init must set it, or ScratchBytes would count nothing for this
    // stage.
    uint32_t m_outFrame = 0;
    // Cleared by a stage whose Transform needs input and output in different buffers.
    bool m_inPlace = true;
};

// Takes two channels and gives one or two. Since Pull decides on the buffers, Transform has to
// handle both the same buffer and separate ones, with the same result.
class CChannelStage final : public CSameCountStage {
public:
    NKRESULT Init(const WAVEFORMATEX& in, const WAVEFORMATEX& out, int32_t mode)
    {
        m_in = in;
        m_out = out;
        m_mode = mode;
        m_outFrame = out.nBlockAlign;
        // Only the channel count may change here; sample type and rate have to match, since the
        // library calls below do not resample.
        if (in.nChannels != 2 || (out.nChannels != 1 && out.nChannels != 2) || in.wFormatTag != out.wFormatTag ||
            in.nSamplesPerSec != out.nSamplesPerSec || in.wBitsPerSample != out.wBitsPerSample)
            return NK_E_INVALIDARG;
        return NK_S_OK;
    }

protected:
    NKRESULT Transform(const void* s, void* d, int32_t n) override
    {
        // To one channel, right and left pick channel 1 or 0, and other modes average the two.
        if (m_out.nChannels == 1) {
            switch (m_mode) {
            case CHANMODE_RIGHT: NkAudio_ExtractChannel(&m_out, d, &m_in, s, n, 1); break;
            case CHANMODE_LEFT: NkAudio_ExtractChannel(&m_out, d, &m_in, s, n, 0); break;
            default: NkAudio_ChannelChangeAvg(&m_out, d, &m_in, s, n); break;
            }
            return NK_S_OK;
        }
        // Same buffer: only the channels that change are touched, and a mode without a case leaves
        // the frames as they are.
        if (s == d) {
            switch (m_mode) {
            case CHANMODE_RIGHT: NkAudio_CopyChannelToChannel(&m_out, d, n, 1, 0); break;
            case CHANMODE_LEFT: NkAudio_CopyChannelToChannel(&m_out, d, n, 0, 1); break;
            case CHANMODE_MUTELEFT: NkAudio_MuteChannel(&m_out, d, n, 0); break;
            case CHANMODE_MUTERIGHT: NkAudio_MuteChannel(&m_out, d, n, 1); break;
            case CHANMODE_COMBINE: NkAudio_MonoChannel(&m_out, d, n); break;
            case CHANMODE_SWAP: NkAudio_SwapStereoChannels(&m_out, d, n); break;
            }
            return NK_S_OK;
        }
        switch (m_mode) {
        case CHANMODE_RIGHT: NkAudio_CopyChannelToAll(&m_out, d, s, n, 1); break;
        case CHANMODE_LEFT: NkAudio_CopyChannelToAll(&m_out, d, s, n, 0); break;
        case CHANMODE_COMBINE: NkAudio_ChannelChangeAvg(&m_out, d, &m_in, s, n); break;
        case CHANMODE_SWAP: NkAudio_CopySwapStereoChannels(&m_out, d, s, n); break;
        default:
            // Muting works in place, so the frames are copied first and the mute is applied to the
            // copy. The input may be borrowed from the reader. A mode without a change ends as a
            // plain copy.
            memcpy(d, s, static_cast<size_t>(n) * m_out.nBlockAlign);
            if (m_mode == CHANMODE_MUTELEFT)
                NkAudio_MuteChannel(&m_out, d, n, 0);
            else if (m_mode == CHANMODE_MUTERIGHT)
                NkAudio_MuteChannel(&m_out, d, n, 1);
            break;
        }
        return NK_S_OK;
    }

private:
    WAVEFORMATEX m_in = {}, m_out = {};
    int32_t m_mode = CHANMODE_UNCHANGED;
};

class CReverseStage final : public CSameCountStage {
public:
    NKRESULT Init(const WAVEFORMATEX& f)
    {
        m_format = f;
        m_outFrame = f.nBlockAlign;
        m_inPlace = false;
        return NK_S_OK;
    }
protected:
    NKRESULT Transform(const void* in, void* d, int32_t n) override
    {
        return NkAudio_Reverse(&m_format, d, &m_format, in, n, 1.0f);
    }
    // Output frame p is input frame -p - 1. For position 0 and 100 frames, the input is read from
    // -100 up to -1 and then turned round, so play starts with the frame just before the source's
    // start and moves back from there.
    int64_t InputPosition(int64_t position, int32_t frames) const override { return -(position + frames); }

private:
    WAVEFORMATEX m_format = {};
};

// Copies one chosen channel of the input to every channel of a wider output.
class CMonoSpreadStage final : public CSameCountStage {
public:
    NKRESULT Init(const WAVEFORMATEX& in, int32_t channel, int32_t channels)
    {
        m_in = in;
        m_channel = channel;
        m_out = AudioFormat_Make(in.wFormatTag, static_cast<WORD>(channels), in.nSamplesPerSec, in.wBitsPerSample);
        m_outFrame = m_out.nBlockAlign;
        // Spread into the other buffer: widening in place would have to walk backwards, a frame at a time.
        m_inPlace = false;
        if (channel < 0 || channel >= in.nChannels || channels < 1)
            return NK_E_INVALIDARG;
        return NK_S_OK;
    }
    // A float head spreads straight into the caller's block and scales it there.
    NKRESULT ProcessInto(int64_t p, int32_t n, uint32_t flags, void* dst, float gain) override
    {
        // NK_S_FALSE means nothing was written and this stage cannot fill the caller's block
        // directly; the direct path handles 32-bit float stereo alone.
        if (m_out.wFormatTag != WAVE_FORMAT_IEEE_FLOAT || m_out.wBitsPerSample != 32 || m_out.nChannels != 2)
            return NK_S_FALSE;
        if (n <= 0)
            return NK_S_OK;
        // ConvChain_ProcessInto does not size the scratch buffers, so it is done here, before the
        // input runs. The input's need is enough because the output goes to dst.
        NKRESULT hr = ConvScratch_Ensure(m_pInput->ScratchBytes(p, n));
        if (NK_FAILED(hr))
            return hr;
        tCONVBUF in;
        int32_t got = 0;
        hr = m_pInput->Process(p, n, flags, &got, &in);
        if (NK_FAILED(hr))
            return hr;
        if (FAILED(NkAudio_CopyChannelToMultiMono(&m_out, dst, &m_in, in.pData, n, m_channel)))
            return NK_E_FAIL;
        float* out = static_cast<float*>(dst);
        AudioMix_ApplyGains(out, out, n, gain, gain, 0);
        return NK_S_OK;
    }
protected:
    NKRESULT Transform(const void* in, void* d, int32_t n) override
    {
        return NkAudio_CopyChannelToMultiMono(&m_out, d, &m_in, in, n, m_channel);
    }

private:
    WAVEFORMATEX m_in = {}, m_out = {};
    int32_t m_channel = 0;
};

// ---- the resampler ------------------------------------------------------------------------

class CResampleStage final : public CConvStage {
public:
    NKRESULT Init(const WAVEFORMATEX& f, double factor, int32_t quality)
    {
        m_format = AudioFormat_Make(f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.wBitsPerSample);
        m_factor = factor;
        m_mode = quality == 0 ? NKRESAMPLE_FAST : quality == 2 ? NKRESAMPLE_BEST : NKRESAMPLE_GOOD;
        m_primed = false;
        return NkAudio_Resample2OpenEx(&m_handle, NkAudio_GetSampleType(&m_format), m_format.nChannels, factor, m_mode);
    }
    void Destroy(uint32_t flags) override
    {
        if (m_handle)
            NkAudio_Resample2Close(m_handle);
        m_handle = nullptr;
        CConvStage::Destroy(flags);
    }
    uint32_t ScratchBytes(int64_t position, int32_t frames) override
    {
        uint32_t own = static_cast<uint32_t>(frames) * m_format.nBlockAlign;
        // Prime pulls twice the delay in one go, whatever the number of output frames. A very
        // short request must therefore still reserve that much.
        int32_t history = 2 * NkAudio_Resample2GetDelay(m_handle) + 16;
        // Input frames for the request, with a margin. For 480 frames at factor 0.5 this is 960 +
        // 256 = 1216.
        double wanted = ceil(frames / m_factor) + 256;
        int32_t inFrames = wanted > history ? static_cast<int32_t>(wanted) : history;
        uint32_t below = m_pInput ? m_pInput->ScratchBytes(static_cast<int64_t>(position / m_factor), inFrames) : 0;
        uint32_t in = static_cast<uint32_t>(inFrames) * m_format.nBlockAlign;
        // Input and output may land in either buffer, so the larger of the two sets the size.
        if (in > own)
            own = in;
        return own > below ? own : below;
    }
    NKRESULT Process(int64_t p, int32_t n, uint32_t flags, int32_t* outFrames, tCONVBUF* out) override
    {
        return Run(p, n, flags, nullptr, outFrames, out);
    }
    // A float head resamples straight into the caller's block and scales it there.
    NKRESULT ProcessInto(int64_t p, int32_t n, uint32_t flags, void* dst, float gain) override
    {
        if (m_format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT || m_format.wBitsPerSample != 32 || m_format.nChannels != 2)
            return NK_S_FALSE;
        if (n <= 0)
            return NK_S_OK;
        // Asks for the stage's full need although the output goes to dst: the buffers still take
        // the input and the history that Prime pulls.
        NKRESULT hr = ConvScratch_Ensure(ScratchBytes(p, n));
        if (NK_FAILED(hr))
            return hr;
        float* out = static_cast<float*>(dst);
        tCONVBUF buf;
        int32_t got = 0;
        hr = Run(p, n, flags, out, &got, &buf);
        if (NK_FAILED(hr))
            return hr;
        AudioMix_ApplyGains(out, out, n, gain, gain, 0);
        return NK_S_OK;
    }
    int32_t PhasePeriod() const override { return NkAudio_Resample2GetPeriod(m_handle); }

private:
    // n frames from p into the block (null: the scratch buffer the input does not use).
    NKRESULT Run(int64_t p, int32_t n, uint32_t flags, float* into, int32_t* outFrames, tCONVBUF* out);
    NKRESULT Prime(bool back, uint32_t flags);
    // The input's frames [first, first + count), in the direction of play (reversed backwards),
    // placed where the output will not be written.
    NKRESULT PullInput(int64_t first, int32_t count, bool back, uint32_t flags, const float** data, int32_t* outIndex);

    WAVEFORMATEX m_format = {};
    double m_factor = 1.0;
    uint32_t m_mode = NKRESAMPLE_GOOD;
    HNKRESAMPLE m_handle = nullptr;
    bool m_primed = false;
    // The direction the filter's history was filled for; it does not fit the other one.
    bool m_back = false;
    int64_t m_expected = 0;   // the output position the next call continues from
    int64_t m_source = 0;     // the input position the next pull starts at (backwards: ends at)
};

NKRESULT CResampleStage::PullInput(int64_t first, int32_t count, bool back, uint32_t flags, const float** data,
                                   int32_t* outIndex)
{
    tCONVBUF in;
    int32_t got = 0;
    // The direction is handled here, by reading lower ranges and turning them round. The stages
    // below are asked for frames in rising order, so the flag must not reach them.
    NKRESULT hr = m_pInput->Process(first, count, flags & ~CONVF_REVERSE, &got, &in);
    if (NK_FAILED(hr))
        return hr;
    const float* src = static_cast<const float*>(in.pData);
    // Negative for borrowed data. The output may then use buffer 0, since a reversed copy goes to
    // buffer 1; otherwise it takes whichever buffer the input is not in.
    int32_t inIndex = in.nScratch;
    if (back) {
        // Reversed in place in scratch, else into the buffer the output will not use.
        void* target = inIndex >= 0 ? Scratch(inIndex) : Scratch(1);
        if (inIndex < 0)
            inIndex = 1;
        NkAudio_Reverse(&m_format, target, &m_format, src, count, 1.0f);
        src = static_cast<const float*>(target);
    }
    *data = src;
    *outIndex = inIndex >= 0 ? 1 - inIndex : 0;
    return NK_S_OK;
}

// Fills the filter's history so that the next output frame is centred on the input frame that
// corresponds to the expected position, and the next pull continues right after the history.
NKRESULT CResampleStage::Prime(bool back, uint32_t flags)
{
    // Old history must go first, or the frames pushed below would follow on from sound at another
    // position.
    NKRESULT hr = NkAudio_Resample2ResetEx(m_handle, NkAudio_GetSampleType(&m_format), m_format.nChannels, m_factor,
                                           m_mode, 1);
    if (FAILED(hr))
        return hr;
    const int32_t h = NkAudio_Resample2GetDelay(m_handle);
    // The centre: the input frame of the first output frame produced (backwards the last of the range).
    double at = back ? (m_expected - 1) / m_factor : m_expected / m_factor;
    int64_t centre = static_cast<int64_t>(floor(at + 0.5));
    // Either way the centre is at index h of the 2h frames pushed. With h = 16, factor 2 and
    // m_expected = 480, forward has centre 240 and reads 224 to 255. Backward also has centre 240
    // but reads 225 to 256 and reverses them, so that 240 again comes seventeenth.
    int64_t first = back ? centre - h + 1 : centre - h;
    const float* data;
    int32_t index;
    hr = PullInput(first, 2 * h, back, flags, &data, &index);
    if (NK_FAILED(hr))
        return hr;
    int32_t produced = 0, consumed = 0;
    // No output room is given: the call just takes the input into the filter's history.
    hr = NkAudio_Resample2Process(m_handle, nullptr, 0, &produced, data, 2 * h, &consumed);
    if (FAILED(hr))
        return hr;
    // The next pull joins the window: in the example it starts at 256 forward, and ends before 225
    // backward.
    m_source = back ? first : first + 2 * h;
    m_back = back;
    m_primed = true;
    return NK_S_OK;
}

NKRESULT CResampleStage::Run(int64_t p, int32_t n, uint32_t flags, float* into, int32_t* outFrames, tCONVBUF* out)
{
    const bool back = (flags & CONVF_REVERSE) != 0;
    // Forward calls must start where the last one ended. Backward calls must end where the last
    // one started: after 100 frames from 1000, the next has to be 100 frames from 900. Anything
    // else primes again.
    if (!m_primed || back != m_back || (!back && p != m_expected) || (back && p + n != m_expected)) {
        m_expected = back ? p + n : p;
        NKRESULT hr = Prime(back, flags);
        if (NK_FAILED(hr))
            return hr;
    }
    // May be 0 when the filter already holds enough input. Then nothing is pulled, and the output
    // uses buffer 0.
    int32_t k = NkAudio_Resample2GetSrcFromDst(m_handle, n);
    const float* data = nullptr;
    int32_t index = 0;
    if (k > 0) {
        // Backwards, m_source is the end of the range still unread, so the k frames below it are
        // taken.
        NKRESULT hr = PullInput(back ? m_source - k : m_source, k, back, flags, &data, &index);
        if (NK_FAILED(hr))
            return hr;
    }
    float* dst = into ? into : static_cast<float*>(Scratch(index));
    int32_t produced = 0, consumed = 0;
    NKRESULT hr = NkAudio_Resample2Process(m_handle, dst, n, &produced, data, k, &consumed);
    if (FAILED(hr))
        return hr;
    // Callers rely on n full frames, so a shortfall is padded with silence. This comes before the
    // reversal, as the missing frames are the last in the direction of play.
    if (produced < n)
        NkAudio_Silence(&m_format, dst + static_cast<size_t>(produced) * m_format.nChannels, n - produced);
    if (back) {
        // Backward output is produced from the highest position down. Turning it round returns the
        // block in rising order, as in forward play.
        NkAudio_Reverse(&m_format, dst, &m_format, dst, n, 1.0f);
        m_expected -= n;
        // Moves by what the filter took, not by the k frames offered, so any that were left over
        // are read again next time.
        m_source -= consumed;
    } else {
        m_expected += n;
        m_source += consumed;
    }
    m_buf.pData = dst;
    // With a caller's block the data is in neither scratch buffer, and it is marked as borrowed
    // like a reader block.
    m_buf.nScratch = into ? -1 : index;
    m_buf.bBorrowed = into ? 1 : 0;
    *out = m_buf;
    *outFrames = n;
    return NK_S_OK;
}

// Places a new stage above the head; the chain owns it from here on, set up or not.
template <class T>
T* Push(CConvChain* chain)
{
    T* s = new (std::nothrow) T();
    if (!s)
        return nullptr;
    // Linked before its Init runs, so that when Init fails, DestroyStages still finds and frees it
    // along with the stages below.
    s->m_pInput = chain->m_pHead;
    chain->m_pHead = s;
    return s;
}

// The tempo-matched loop path: the stream read from its start, the loop stage placing its beats on
// the target tempo's grid (the stretch factor), then the direction and the channel mode.
NKRESULT BuildLoopStages(CConvChain* c, const tCONVSPEC* spec, const WAVEFORMATEX& S, const WAVEFORMATEX& D, double f)
{
    // Written as a negated comparison so that a NaN is refused as well as zero and negative
    // values.
    if (!(spec->dStretch > 0) || D.nChannels != 2)
        return NK_E_INVALIDARG;
    // Source frames per output frame. The sign is the direction; the loop stage gets the
    // magnitude, and a reverse stage above it handles backward play.
    double perOutput = 1.0 / f;
    const bool back = perOutput < 0;
    if (back)
        perOutput = -perOutput;
    CMediaSourceStage* src = Push<CMediaSourceStage>(c);
    if (!src)
        return NK_E_OUTOFMEMORY;
    const WAVEFORMATEX in = AudioFormat_Make(D.wFormatTag, S.nChannels, S.nSamplesPerSec, D.wBitsPerSample);
    // Start 0 and no looping: the loop stage receives the source start, the region and the loop
    // flag, and chooses the positions itself.
    NKRESULT hr = src->Init(spec->pStream, 0, spec->nReadKind, 0, in, spec->dwOwnerBits);
    if (NK_FAILED(hr))
        return hr;
    // The loop stage already delivers the destination rate, so this path adds no resampler.
    const WAVEFORMATEX W = AudioFormat_Make(D.wFormatTag, 2, D.nSamplesPerSec, D.wBitsPerSample);
    CLoopStage* loop = Push<CLoopStage>(c);
    if (!loop)
        return NK_E_OUTOFMEMORY;
    // Times are in units of 100 ns, rounded to the nearest frame: 5000000 is half a second, or
    // 22050 frames at 44100 Hz.
    auto frames = [&](int64_t t) { return static_cast<int64_t>(floor(t * 1e-7 * S.nSamplesPerSec + 0.5)); };
    const int64_t regionLength = spec->tRegionLength > 0 ? frames(spec->tRegionLength) : 0;
    // A region start without a positive length is ignored.
    const int64_t regionStart = regionLength ? frames(spec->tRegionStart) : 0;
    // In this path dStretch is a divisor and not a ratio: 120 gives 500000.
    hr = loop->Setup(W, spec->pStream, static_cast<const tLOOPINFO*>(spec->pLoopInfo), perOutput,
                     static_cast<int64_t>(floor(6e7 / spec->dStretch + 0.5)), spec->bLooped, c->m_nSourceStart,
                     regionStart, regionLength);
    if (NK_FAILED(hr))
        return hr;
    if (back) {
        CReverseStage* s = Push<CReverseStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Init(W)))
            return hr;
    }
    if (S.nChannels > 1 && spec->nChannelMode != CHANMODE_UNCHANGED) {
        CChannelStage* s = Push<CChannelStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Init(W, W, spec->nChannelMode)))
            return hr;
    }
    return NK_S_OK;
}

NKRESULT BuildStages(CConvChain* c, const tCONVSPEC* spec)
{
    const WAVEFORMATEX& dspec = spec->wfxDest;
    WAVEFORMATEX D = AudioFormat_Make(PlainTag(dspec), dspec.nChannels, dspec.nSamplesPerSec, dspec.wBitsPerSample);
    if (spec->bTapSource)
        return NK_E_NOTIMPL;  // record input taps feed chains of their own
    tMEDIASTREAM* stream = spec->pStream;
    if (!stream || stream->nType != MEDIASTREAM_AUDIO || !stream->audio.pFormat)
        return NK_E_INVALIDARG;
    const WAVEFORMATEX& S = *stream->audio.pFormat;
    // The comparison of dSpeed with itself is false only for NaN. A speed of zero would divide by
    // zero below.
    if (!S.nSamplesPerSec || !S.nChannels || !D.nSamplesPerSec || !D.nChannels || spec->dSpeed == 0 ||
        !(spec->dSpeed == spec->dSpeed))
        return NK_E_INVALIDARG;
    // Output frames per source frame, negative for backward play. 44100 Hz to 44100 Hz at speed 2
    // gives 0.5; at speed -1 it gives -1.
    double f = static_cast<double>(D.nSamplesPerSec) / S.nSamplesPerSec / spec->dSpeed;
    c->m_nSourceStart = static_cast<int64_t>(
        floor((spec->tSourceOffset + spec->tSourceOffset2) * 1e-7 * S.nSamplesPerSec + 0.5));
    // Both 0 and 1 mean no stretching.
    const bool stretch = spec->dStretch != 0 && spec->dStretch != 1;
    if (spec->pLoopInfo)
        return BuildLoopStages(c, spec, S, D, f);

    // W is the format at the head of the chain so far. Each step that changes the format must
    // update it, because the next stage is set up from it.
    WAVEFORMATEX W = AudioFormat_Make(D.wFormatTag, S.nChannels, S.nSamplesPerSec, D.wBitsPerSample);
    const bool back = f < 0;
    if (back)
        f = -f;
    const int32_t mode = spec->nChannelMode;
    const bool channelStage = S.nChannels > 1 && mode != CHANMODE_UNCHANGED;
    // A mode that ends in one channel is applied right above the source, so that the later stages
    // carry one channel instead of two.
    const bool early = channelStage && ChannelMode_OutputChannels(mode) < S.nChannels;

    CMediaSourceStage* src = Push<CMediaSourceStage>(c);
    if (!src)
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = src->Init(stream, c->m_nSourceStart, spec->nReadKind, spec->bLooped, W, spec->dwOwnerBits);
    if (NK_FAILED(hr))
        return hr;
    if (early) {
        WAVEFORMATEX W1 = AudioFormat_Make(W.wFormatTag, 1, W.nSamplesPerSec, W.wBitsPerSample);
        CChannelStage* s = Push<CChannelStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Init(W, W1, mode)))
            return hr;
        W = W1;
    }
    // With the direction settled here, the stretch and resample stages above run forward with a
    // positive factor.
    if (back) {
        CReverseStage* s = Push<CReverseStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Init(W)))
            return hr;
    }
    if (stretch) {
        CStretchStage* s = Push<CStretchStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Setup(W, spec->dStretch, spec->nStretchMode)))
            return hr;
    }
    auto resample = [&]() -> NKRESULT {
        CResampleStage* s = Push<CResampleStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        NKRESULT r = s->Init(W, f, spec->nResampleQuality);
        if (NK_FAILED(r))
            return r;
        W = AudioFormat_Make(W.wFormatTag, W.nChannels, static_cast<DWORD>(f * W.nSamplesPerSec), W.wBitsPerSample);
        return NK_S_OK;
    };
    // Placed so that the channel stage handles fewer frames: a factor below 1 resamples before it,
    // a factor above 1 after it. At exactly 1 no resampler is added.
    if (f < 1 && NK_FAILED(hr = resample()))
        return hr;
    if (channelStage && !early) {
        CChannelStage* s = Push<CChannelStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Init(W, W, mode)))
            return hr;
    }
    if (f > 1 && NK_FAILED(hr = resample()))
        return hr;
    // Covers both a mono source and one reduced by the early channel stage.
    if (W.nChannels == 1 && D.nChannels > 1) {
        CMonoSpreadStage* s = Push<CMonoSpreadStage>(c);
        if (!s)
            return NK_E_OUTOFMEMORY;
        if (NK_FAILED(hr = s->Init(W, 0, D.nChannels)))
            return hr;
        W.nChannels = D.nChannels;
    }
    if (W.nChannels != D.nChannels)
        return NK_E_INVALIDARG;  // a source of other than one or two channels in a chain of another count
    return NK_S_OK;
}

void DestroyStages(CConvChain* c)
{
    // Walks from the head down to the source. The link is read before Destroy, which deletes the
    // stage, and the head is cleared first so the chain never points at a freed stage.
    CConvStage* s = c->m_pHead;
    c->m_pHead = nullptr;
    while (s) {
        CConvStage* next = s->m_pInput;
        s->Destroy(1);
        s = next;
    }
}

} // namespace

// Bit 0 deletes the object. An override must finish its own cleanup before it calls this, and
// touch no member afterwards.
void CConvStage::Destroy(uint32_t flags)
{
    if (flags & 1)
        delete this;
}

int32_t ChannelMode_OutputChannels(int32_t mode)
{
    return mode == CHANMODE_RIGHT || mode == CHANMODE_LEFT || mode == CHANMODE_COMBINE ? 1 : 2;
}

// Grows the calling thread's buffers and never shrinks them. Growing does not keep the contents
// and invalidates earlier pointers, so it belongs before a chain pulls data, not in the middle.
NKRESULT ConvScratch_Ensure(uint32_t bytes)
{
    tSCRATCH& s = t_Scratch;
    // The pointer test makes a first request of 0 bytes allocate too.
    if (bytes <= s.bytes && s.p[0])
        return NK_S_OK;
    HGLOBAL mem[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The extra 16 bytes make room for moving the start up to an aligned address.
        mem[i] = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes) + 16);
        if (!mem[i]) {
            if (i)
                GlobalFree(mem[0]);
            return NK_E_OUTOFMEMORY;
        }
    }
    // The old buffers go only after both new ones exist, so a failed allocation leaves the thread
    // with what it had.
    FreeScratch(s);
    for (int i = 0; i < 2; ++i) {
        s.mem[i] = mem[i];
        uintptr_t p = reinterpret_cast<uintptr_t>(GlobalLock(mem[i]));
        // Rounds up to the next multiple of 16: 0x1008 becomes 0x1010, and 0x1010 stays.
        s.p[i] = reinterpret_cast<void*>((p + 15) & ~static_cast<uintptr_t>(15));
    }
    s.bytes = bytes;
    return NK_S_OK;
}

// The index must be 0 or 1. The pointer holds until this thread's buffers grow or are released.
void* ConvScratch_At(int32_t index)
{
    return t_Scratch.p[index];
}

// Frees the calling thread's buffers alone, so a worker has to call it itself; the count of live
// chains does not change.
void ConvScratch_ReleaseThread()
{
    FreeScratch(t_Scratch);
}

void ConvScratch_Release()
{
    // With two chains alive the count drops to 1 and the buffers stay; the next call brings it to
    // 0 and frees them. The test for a positive count keeps it from going below zero.
    if (g_LiveChains > 0 && --g_LiveChains > 0)
        return;
    FreeScratch(t_Scratch);
}

int32_t ConvScratch_GetLiveChains()
{
    return g_LiveChains;
}

// To be called once on a new holder, before any other function, and matched by one
// ConvChain_Destroy. It overwrites the head without freeing stages, so a used chain needs
// ConvChain_Reset instead.
void ConvChainHolder_Init(CConvChain* c)
{
    if (!c)
        return;
    memset(&c->m_spec, 0, sizeof(c->m_spec));
    c->m_nSourceStart = 0;
    c->m_pHead = nullptr;
    c->m_bBuilt = 0;
    ++g_LiveChains;
}

NKRESULT ConvChain_Build(CConvChain* c, const tCONVSPEC* spec)
{
    if (!c || !spec)
        return NK_E_POINTER;
    // Comes before the copy because it clears m_spec of a built chain. A spec pointer into that
    // same chain would therefore be wiped before it is read.
    ConvChain_Reset(c);
    c->m_spec = *spec;
    c->m_bBuilt = 1;
    // The first failure is the answer; a chain that could not be finished holds no stages.
    NKRESULT hr = BuildStages(c, spec);
    if (NK_FAILED(hr)) {
        DestroyStages(c);
        c->m_bBuilt = 0;
    }
    return hr;
}

NKRESULT ConvChain_BuildResampler(CConvChain* c, CConvStage* input, const WAVEFORMATEX& format, uint32_t rate,
                                  int32_t quality)
{
    if (!c || !input || !format.nSamplesPerSec || !rate) {
        // The input belongs to this function from the call on, even when the arguments are
        // refused, so the caller must not free it after a failure.
        if (input)
            input->Destroy(1);
        return NK_E_INVALIDARG;
    }
    ConvChain_Reset(c);
    c->m_pHead = input;
    c->m_bBuilt = 1;
    // The factor as a source's own chain at speed 1 computes it, so that both resample alike.
    const double f = static_cast<double>(rate) / format.nSamplesPerSec / 1.0;
    // If this allocation fails, the head is still the input, and DestroyStages frees it.
    CResampleStage* s = Push<CResampleStage>(c);
    NKRESULT hr = s ? s->Init(format, f, quality) : NK_E_OUTOFMEMORY;
    if (NK_FAILED(hr)) {
        DestroyStages(c);
        c->m_bBuilt = 0;
    }
    return hr;
}

int32_t ConvChain_GetPhasePeriod(const CConvChain* c)
{
    return c && c->m_pHead ? c->m_pHead->PhasePeriod() : 0;
}

NKRESULT ConvChain_ProcessInto(CConvChain* c, int64_t position, int32_t frames, uint32_t flags, float* dst, float gain)
{
    if (!c || !c->m_bBuilt || !c->m_pHead || !dst)
        return NK_E_UNEXPECTED;
    // Sizing the scratch buffers is left to the head stage. NK_S_FALSE is passed on as it is, and
    // a caller has to tell it from NK_S_OK, as the block may then be unwritten.
    return c->m_pHead->ProcessInto(position, frames, flags, dst, gain);
}

// The returned pointer is into a scratch buffer or a reader block. It stays valid until the next
// call on this chain or another chain's run on the same thread, so the caller must use or copy the
// frames first.
NKRESULT ConvChain_Process(CConvChain* c, tMEDIASTREAM*, int32_t, int64_t position, int32_t frames, uint32_t flags,
                           void** data)
{
    if (data)
        *data = nullptr;
    if (!c || !c->m_bBuilt || !c->m_pHead)
        return NK_E_UNEXPECTED;
    // Sized for the whole chain before the first stage runs, since growing later would free a
    // buffer that a stage is still reading.
    NKRESULT hr = ConvScratch_Ensure(c->m_pHead->ScratchBytes(position, frames > 0 ? frames : 0));
    if (NK_FAILED(hr))
        return hr;
    // An empty request succeeds with null data, and still checks that the buffers can be
    // allocated.
    if (frames < 1)
        return NK_S_OK;
    tCONVBUF out = {};
    int32_t got = 0;
    hr = c->m_pHead->Process(position, frames, flags, &got, &out);
    if (NK_FAILED(hr))
        return hr;
    if (data)
        *data = out.pData;
    return NK_S_OK;
}

void ConvChain_Reset(CConvChain* c)
{
    // Stages can hang on a chain that is not marked as built; they are freed here as well.
    if (!c || !c->m_bBuilt) {
        if (c && c->m_pHead)
            DestroyStages(c);
        return;
    }
    DestroyStages(c);
    c->m_bBuilt = 0;
    memset(&c->m_spec, 0, sizeof(c->m_spec));
}

void ConvChain_Destroy(CConvChain* c, uint32_t flags)
{
    if (!c)
        return;
    // The stages go before the scratch buffers they work in, and the holder itself goes last, if
    // bit 0 asks for it.
    ConvChain_Reset(c);
    ConvScratch_Release();
    if (flags & 1)
        delete c;
}

int ConvSpec_Differs(const tCONVSPEC* a, const tCONVSPEC* b)
{
    // A missing spec, or one not marked present, counts as different even from another such one.
    if (!a || !b || !a->bPresent || !b->bPresent)
        return 1;
    // Compares raw bytes: pointers by address, and any padding too. Two specs match reliably only
    // if both were zeroed before they were filled.
    return memcmp(a, b, sizeof(tCONVSPEC)) != 0 ? 1 : 0;
}

double EventAudio_PitchFactor(const tAUDIOEVENTPROPS* props)
{
    if (!props || props->nKind != 38)
        return 1.0;
    // Twelve steps double the factor: 12 gives 2.0, -12 gives 0.5, and 0 leaves 1.0.
    return pow(2.0, props->dPitch / 12.0);
}

WAVEFORMATEX AudioFormat_Make(WORD tag, WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX w = {};
    w.wFormatTag = tag;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    // Bytes of one frame over all channels: 2 channels of 16 bits give 4, and at 48000 Hz the byte
    // rate below becomes 192000.
    w.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    return w;
}
