/*
 * Captures a mixer strip into a state, stores the state as a byte-counted record, and reverses
 * both steps. Capture gathers engine settings and, in the full form, memory streams that the state
 * then owns. Write fills in its byte count last; Read accepts that record or an older form and
 * frees what it gathered when a part is bad. Apply sets a state on the engine strip, then matches
 * the automation envelopes to the effect graph. BusModel_ApplySavedStrips runs Read and Apply over
 * the stream kept in the project and copies the outputs into the audio block.
 */
#include "model/bus_strip_state.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "include/prefs.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/model_hooks.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "model/track_fx.h"
#include "nkengine.h"
#include "nklist.h"

namespace {

// Channel masks of the six levels, in record order.
constexpr uint32_t kLevelMasks[STRIPSTATE_LEVELS] = {0x1, 0x2, 0x10, 0x20, 0x4, 0x8};

// Does not count the leading size field: Write puts out 148 bytes, the size itself and then 144
// bytes that begin with the flags. Write and Read use the same record offsets, so a layout change
// has to be made in both.
constexpr uint32_t kHeaderSize = 144;
constexpr uint32_t kOldHeaderSize = 140;   // the version-2 header, which starts with its flags
constexpr uint32_t kVersion = 5;
// Shares one dword with the version number and the synth bit. A full record written here carries
// 0x40000005, a light one 0xC0000005, and Read masks both top bits off before it compares
// versions.
constexpr uint32_t kFlagLight = 0x80000000u;
constexpr uint32_t kFlagSynthBlock = 0x40000000u;
constexpr uint32_t kSynthBlock = 28;
// Bounds of what one record may declare.
constexpr uint32_t kMaxHeader = 4096;
// 64 MiB for one embedded stream. The check stands beside the one against the bytes left, so a
// huge size in damaged data is refused before memory is set aside for it.
constexpr uint64_t kMaxPart = 64u << 20;
// The sum is 188. A larger count at the head of the saved stream is taken as damage before a
// single record is read.
constexpr uint32_t kMaxSavedStrips = 2 + 26 + 32 + 128;

// External control: changed strip controls.
constexpr uint32_t kExtCtlLevel = 0x8080000;
constexpr uint32_t kExtCtlPan = 0x8100000;

// TRUE ties the memory block to the stream, so the last Release frees both. The caller owns the
// one reference returned, or gets null.
IStream* NewStream()
{
    IStream* s = nullptr;
    return SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &s)) ? s : nullptr;
}

// CopyTo and Read start at the current position, and a stream that was just written stands at its
// end. Without the rewind a copy would find nothing left to take.
void Rewind(IStream* s)
{
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

uint64_t SizeOf(IStream* s)
{
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here. A null
    // stream has size 0, which PutStream stores as an absent part.
    STATSTG st = {};
    return s && SUCCEEDED(s->Stat(&st, STATFLAG_NONAME)) ? st.cbSize.QuadPart : 0;
}

// Zero bytes succeed without touching the stream, so empty texts need no test at the call. A short
// write can still return a success code, hence the comparison of done with size.
NKRESULT Put(IStream* s, const void* data, uint32_t size)
{
    if (!size)
        return NK_S_OK;
    ULONG done = 0;
    HRESULT hr = s->Write(data, size, &done);
    return FAILED(hr) ? hr : done == size ? NK_S_OK : NK_E_FAIL;
}

NKRESULT Put32(IStream* s, uint32_t v)
{
    return Put(s, &v, 4);
}

// A whole stream from its start, as an 8-byte size and its bytes (size 0 for none).
NKRESULT PutStream(IStream* out, IStream* part)
{
    uint64_t size = SizeOf(part);
    NKRESULT hr = Put(out, &size, 8);
    if (NK_FAILED(hr) || !size)
        return hr;
    Rewind(part);
    ULARGE_INTEGER n;
    n.QuadPart = size;
    ULARGE_INTEGER read = {}, written = {};
    hr = part->CopyTo(out, n, &read, &written);
    if (FAILED(hr))
        return hr;
    // CopyTo can stop early and still succeed. The size is already in the output by now, so a
    // short copy has to fail or the reader would take the following bytes as part of this stream.
    return written.QuadPart == size ? NK_S_OK : NK_E_FAIL;
}

// The count includes the terminator, but an empty text has no bytes at all. "Bus 1" gives (5 + 1)
// * 2 = 12, and "" gives 0.
uint32_t TextBytes(const wchar_t* text)
{
    return text[0] ? static_cast<uint32_t>((std::wcslen(text) + 1) * 2) : 0;
}

// Reads within a record's byte count.
class CRecordReader {
public:
    // Borrows the stream without adding a reference. The count passed in is the record's byte
    // count, and the methods lower it by what they consume, so one record cannot read into the
    // next.
    CRecordReader(IStream* s, uint32_t left) : m_s(s), m_left(left) {}
    uint32_t Left() const { return m_left; }

    NKRESULT Bytes(void* data, uint32_t size)
    {
        // Checked before the read, so a size taken from damaged data moves neither the stream nor
        // the count. The count drops only after the whole read succeeded.
        if (size > m_left)
            return NK_E_BADDATA;
        ULONG done = 0;
        HRESULT hr = m_s->Read(data, size, &done);
        if (FAILED(hr))
            return hr;
        if (done != size)
            return NK_E_BADDATA;
        m_left -= size;
        return NK_S_OK;
    }
    NKRESULT U32(uint32_t* v) { return Bytes(v, 4); }
    // Read, not sought past: a count that runs past the stream's end is damage.
    NKRESULT Skip(uint64_t size)
    {
        if (size > m_left)
            return NK_E_BADDATA;
        // Works through a fixed buffer whatever the size: 1200 bytes go as 512, 512 and 176.
        uint8_t scrap[512];
        while (size) {
            const uint32_t n = size < sizeof scrap ? static_cast<uint32_t>(size) : sizeof scrap;
            NKRESULT hr = Bytes(scrap, n);
            if (NK_FAILED(hr))
                return hr;
            size -= n;
        }
        return NK_S_OK;
    }
    // A text of a byte size, kept to the field; the rest is skipped.
    NKRESULT Text(uint32_t bytes, wchar_t* field, uint32_t chars)
    {
        field[0] = 0;
        if (bytes > m_left)
            return NK_E_BADDATA;
        // Leaves room for the terminator set below. With a field of 64 characters, 12 bytes keep 6
        // characters; 200 bytes keep 63, read as 126 bytes, and the other 74 are skipped so that
        // the next item starts in the right place.
        const uint32_t keep = bytes / 2 < chars ? bytes / 2 : chars - 1;
        NKRESULT hr = Bytes(field, keep * 2);
        if (NK_FAILED(hr))
            return hr;
        field[keep] = 0;
        return Skip(bytes - keep * 2);
    }
    // An 8-byte size and that many bytes into a new stream (none for size 0).
    NKRESULT Stream(IStream** out)
    {
        *out = nullptr;
        uint64_t size = 0;
        NKRESULT hr = Bytes(&size, 8);
        if (NK_FAILED(hr) || !size)
            return hr;
        // Has to come before the copy, because CopyTo works on the record's stream directly and
        // does not pass through Bytes and its check.
        if (size > m_left || size > kMaxPart)
            return NK_E_BADDATA;
        IStream* part = NewStream();
        if (!part)
            return NK_E_OUTOFMEMORY;
        ULARGE_INTEGER n;
        n.QuadPart = size;
        ULARGE_INTEGER read = {}, written = {};
        hr = m_s->CopyTo(part, n, &read, &written);
        // A source that ends early makes CopyTo read less without an error, so the count read
        // decides. The partial stream is released here and the caller's pointer stays null.
        if (FAILED(hr) || read.QuadPart != size) {
            part->Release();
            return FAILED(hr) ? hr : NK_E_BADDATA;
        }
        // The cast loses nothing, since size was found to be no larger than the 32-bit m_left.
        m_left -= static_cast<uint32_t>(size);
        // The copy left the new stream at its end; whoever receives it can read from the start.
        Rewind(part);
        *out = part;
        return NK_S_OK;
    }

private:
    IStream* m_s;
    uint32_t m_left;
};

// The engine's strip of a kind and index (bus from 1), counted.
INKMixerStrip* FindEngineStrip(INKMixer* mixer, int32_t kind, int32_t index)
{
    // Stays null for an unknown kind. The engine numbers buses from 0 and the model from 1, so bus
    // 3 is looked up as 2; effects and synths use the same index on both sides.
    INKMixerStrip* e = nullptr;
    switch (kind) {
    case STRIPKIND_PREVIEW: mixer->FindStrip(&e, STRIPKIND_PREVIEW, 0); break;
    case STRIPKIND_MASTER: mixer->FindStrip(&e, STRIPKIND_MASTER, 0); break;
    case STRIPKIND_BUS: mixer->FindStrip(&e, STRIPKIND_BUS, index - 1); break;
    case STRIPKIND_FX:
    case STRIPKIND_SYNTH: mixer->FindStrip(&e, kind, index); break;
    default: break;
    }
    return e;
}

// Screens the kind in Apply, where it may come straight from a file. An unlisted kind ends there
// with NK_S_FALSE and leaves the engine alone.
bool KindIsStrip(int32_t kind)
{
    return kind == STRIPKIND_MASTER || kind == STRIPKIND_BUS || kind == STRIPKIND_FX || kind == STRIPKIND_SYNTH ||
           kind == STRIPKIND_PREVIEW;
}

} // namespace

// Overwrites the stream pointers without releasing them, so it suits a fresh or already freed
// state. One that may hold streams has to go through BusStripState_Clear.
void BusStripState_Init(tBUSSTRIPSTATE* s)
{
    if (!s)
        return;
    std::memset(s, 0, sizeof(*s));
    for (double& l : s->adLevel)
        l = 1.0;
    s->adInputLevel[0] = s->adInputLevel[1] = 1.0;
}

// Frees first, while the stream pointers are still there, and then resets. The state can be filled
// again afterwards.
void BusStripState_Clear(tBUSSTRIPSTATE* s)
{
    if (!s)
        return;
    BusModel_FreeStripState(s);
    BusStripState_Init(s);
}

// The state must hold no streams on entry, because it is initialised without a release. The light
// form stops after names, levels and pan; the full form adds view records and the effect chain. On
// a failure in that second part the streams gathered so far are freed before the return.
NKRESULT BusStripState_Capture(tPROJECT* p, tMIXERSTRIP* strip, int light, tBUSSTRIPSTATE* s)
{
    if (!p || !strip || !s)
        return NK_E_INVALIDARG;
    BusStripState_Init(s);
    s->nKind = strip->nKind;
    s->nIndex = strip->nIndex;
    s->bFull = 1;
    s->bLight = light ? 1 : 0;
    const tAUDIOPROPS& a = p->audio;
    if (s->nKind == STRIPKIND_MASTER)
        std::memcpy(s->aMasterOutputs, a.aMasterOutputs, sizeof s->aMasterOutputs);
    else
        s->nRouting = BusModel_GetStripOutput(p, s->nKind, s->nIndex);
    INKMixerStrip* e = strip->pEngine;
    if (!e) {
        // With no engine strip the snapshot still succeeds, holding kind, index and routing with
        // the default levels. The number falls back to the model's index, or to -1 for the
        // preview.
        s->nNumber = s->nKind == STRIPKIND_PREVIEW ? -1 : s->nIndex;
        return NK_S_OK;
    }
    s->nNumber = e->GetNumber();
    const int32_t output = s->nKind == STRIPKIND_MASTER ? s->aMasterOutputs[0] : s->nRouting;
    if (output >= 0 && s->nKind != STRIPKIND_PREVIEW)
        e->GetOutputName(s->szOutputName, STRIPSTATE_TEXT);
    e->GetName(s->szName, STRIPSTATE_TEXT);
    e->GetLabel(s->szLabel, STRIPSTATE_TEXT);
    // Ends the three texts whatever the engine put in the last place, since Write measures them
    // with wcslen.
    s->szOutputName[STRIPSTATE_TEXT - 1] = s->szName[STRIPSTATE_TEXT - 1] = s->szLabel[STRIPSTATE_TEXT - 1] = 0;
    for (int i = 0; i < STRIPSTATE_LEVELS; ++i)
        e->GetLevel(kLevelMasks[i], &s->adLevel[i]);
    e->GetInputLevel(0x1, &s->adInputLevel[0]);
    e->GetInputLevel(0x2, &s->adInputLevel[1]);
    s->bMono = e->IsMono() == S_OK;
    s->bMute = e->IsMuted() == S_OK;
    s->bSolo = e->IsSolo() == S_OK;
    tNKPAN pan = {};
    e->GetPan(&pan);
    const double values[6] = {pan.x, pan.y, pan.depth, pan.fourth, pan.center, pan.speakerMask};
    for (int i = 0; i < 6; ++i)
        s->afPan[i] = static_cast<float>(values[i]);
    s->nPanType = e->GetPanType();
    s->bPostFader = MixerStrip_IsFxPostFader(strip) ? 1 : 0;
    if (light)
        return NK_S_OK;
    // Every record a view keeps on the strip saves itself.
    if (tNKLIST* data = strip->pData) {
        auto** records = static_cast<CStripData**>(data->pItems);
        for (int32_t i = 0; i < data->nCount && s->nData < STRIPSTATE_MAXDATA; ++i) {
            IStream* saved = NewStream();
            if (!saved) {
                // Frees the streams already saved, as the caller gets an error and not a state it
                // would have to clear.
                BusModel_FreeStripState(s);
                return NK_E_OUTOFMEMORY;
            }
            // One record that cannot save itself is left out and the capture goes on. nData
            // advances only for streams kept, so the array has no gaps.
            if (NK_FAILED(records[i]->Save(saved))) {
                saved->Release();
                continue;
            }
            Rewind(saved);
            s->apData[s->nData++] = saved;
        }
    }
    if (e->HasFxGraph() == S_OK) {
        // Asked for only when the engine reports a graph; otherwise pFxChain stays null and the
        // flag 0, which a reader of the record takes as an empty chain.
        NKRESULT hr = BusModel_SaveFxChain(strip, &s->pFxChain);
        if (NK_FAILED(hr)) {
            BusModel_FreeStripState(s);
            return hr;
        }
        s->nGraph1Flag = s->pFxChain ? 1 : 0;
    }
    return NK_S_OK;
}

// Writes at the stream's current position and ends behind the record, so records can follow one
// another. The stream must support seeking, because the byte count is put in afterwards. On an
// error a partial record may remain in the stream.
NKRESULT BusStripState_Write(const tBUSSTRIPSTATE* s, IStream* out, int light)
{
    if (!s || !out)
        return NK_E_INVALIDARG;
    // One buffer for the size field and the 144 bytes behind it, so the offsets below are counted
    // from the start of the record. The last field, at 144, ends at 148.
    uint8_t h[kHeaderSize + 4] = {};
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(h + at, &v, 4); };
    // Measured once, as the same sizes go into the header and then govern how many bytes of each
    // text are written. The two must agree or the reader loses its place.
    const uint32_t texts[3] = {TextBytes(s->szOutputName), TextBytes(s->szName), TextBytes(s->szLabel)};
    const int32_t output = s->nKind == STRIPKIND_MASTER ? s->aMasterOutputs[0] : s->nRouting;
    put32(0, kHeaderSize);
    put32(4, kFlagSynthBlock | kVersion | (light ? kFlagLight : 0));
    put32(8, kHeaderSize);
    put32(12, static_cast<uint32_t>(s->nKind));
    put32(16, static_cast<uint32_t>(output));
    put32(20, static_cast<uint32_t>(s->nNumber));
    std::memcpy(h + 24, s->adLevel, 8 * STRIPSTATE_LEVELS);
    std::memcpy(h + 72, s->adInputLevel, 16);
    put32(88, static_cast<uint32_t>(s->bMono));
    put32(92, static_cast<uint32_t>(s->bMute));
    put32(96, static_cast<uint32_t>(s->bSolo));
    std::memcpy(h + 100, s->afPan, 24);
    put32(124, static_cast<uint32_t>(s->nPanType));
    put32(128, texts[0]);
    put32(132, texts[1]);
    put32(136, texts[2]);
    // A light record declares 0 view records to match its body, even if the state holds some.
    const int32_t records = light ? 0 : (s->nData < STRIPSTATE_MAXDATA ? s->nData : STRIPSTATE_MAXDATA);
    put32(140, static_cast<uint32_t>(records));
    put32(144, static_cast<uint32_t>(s->bPostFader));
    NKRESULT hr = Put(out, h, kHeaderSize + 4);
    // The byte count of the rest, written once the rest is.
    ULARGE_INTEGER countAt = {};
    LARGE_INTEGER zero = {};
    // Seeking by zero from the current position only reports where the count will go. It need not
    // be 148, as earlier records may precede this one.
    if (NK_SUCCEEDED(hr))
        hr = out->Seek(zero, STREAM_SEEK_CUR, &countAt);
    if (NK_SUCCEEDED(hr))
        hr = Put32(out, 0);
    const wchar_t* textFields[3] = {s->szOutputName, s->szName, s->szLabel};
    for (int i = 0; i < 3 && NK_SUCCEEDED(hr); ++i)
        hr = Put(out, textFields[i], texts[i]);
    if (!light) {
        for (int32_t i = 0; i < records && NK_SUCCEEDED(hr); ++i)
            hr = PutStream(out, s->apData[i]);
        if (s->nKind == STRIPKIND_SYNTH && NK_SUCCEEDED(hr)) {
            const uint32_t synthTexts[3] = {TextBytes(s->aszSynthText[0]), TextBytes(s->aszSynthText[1]),
                                            TextBytes(s->aszSynthText[2])};
            // The first value is the size of what follows, seven dwords or 28 bytes; the second is
            // the block's own size field. The reader takes the first alone and finds dwSynthValue
            // at index 1 of the rest.
            const uint32_t block[8] = {kSynthBlock, kSynthBlock, s->dwSynthValue, synthTexts[0], synthTexts[1],
                                       synthTexts[2], s->adwSynthTail[0], s->adwSynthTail[1]};
            hr = Put(out, block, sizeof block);
            for (int i = 0; i < 3 && NK_SUCCEEDED(hr); ++i)
                hr = Put(out, s->aszSynthText[i], synthTexts[i]);
            if (NK_SUCCEEDED(hr))
                hr = PutStream(out, s->pSynthState);
        }
        if (NK_SUCCEEDED(hr))
            hr = Put32(out, static_cast<uint32_t>(s->nGraph1Flag));
        if (NK_SUCCEEDED(hr))
            hr = PutStream(out, s->pFxChain);
        if (NK_SUCCEEDED(hr))
            hr = Put32(out, static_cast<uint32_t>(s->nGraph2Flag));
        if (NK_SUCCEEDED(hr))
            hr = PutStream(out, s->pGraph2);
    }
    if (NK_FAILED(hr))
        return hr;
    ULARGE_INTEGER end = {};
    hr = out->Seek(zero, STREAM_SEEK_CUR, &end);
    if (FAILED(hr))
        return hr;
    // The 4 subtracted is the count field itself. With the count at 148 and three texts of 12
    // bytes in a light record, the end is 188 and the count 188 - 148 - 4 = 36.
    const uint64_t count = end.QuadPart - countAt.QuadPart - 4;
    if (count > 0xFFFFFFFFu)
        return NK_E_FAIL;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(countAt.QuadPart);
    hr = out->Seek(at, STREAM_SEEK_SET, nullptr);
    if (NK_SUCCEEDED(hr))
        hr = Put32(out, static_cast<uint32_t>(count));
    LARGE_INTEGER back;
    back.QuadPart = static_cast<LONGLONG>(end.QuadPart);
    // Goes back to the end even when writing the count failed, so the position is not left in the
    // middle of the record. The write error takes precedence over a seek error.
    HRESULT seek = out->Seek(back, STREAM_SEEK_SET, nullptr);
    return NK_FAILED(hr) ? hr : FAILED(seek) ? seek : NK_S_OK;
}

// The state must hold no streams on entry. Header errors return at once, as no stream has been
// made by then; later errors go through fail, which frees the streams already read.
NKRESULT BusStripState_Read(IStream* in, tBUSSTRIPSTATE* s)
{
    if (!in || !s)
        return NK_E_INVALIDARG;
    BusStripState_Init(s);
    // The header: its size first, or (version 2) its flags.
    uint32_t first = 0;
    ULONG got = 0;
    HRESULT hr = in->Read(&first, 4, &got);
    if (FAILED(hr))
        return hr;
    if (got != 4)
        return NK_E_BADDATA;
    uint8_t h[kHeaderSize] = {};
    // The first dword tells the forms apart: version 2 gives 2 or 0x80000002, and neither lies in
    // the accepted header sizes of 144 to 4096.
    if ((first & ~kFlagLight) == 2) {
        // 140 bytes from the flags on: the v5 layout without its second size field.
        std::memcpy(h, &first, 4);
        got = 0;
        // Starts at h + 8 to leave the absent size field zero. The 4 bytes of flags and these 136
        // make up the 140 of the old header, and the last ends at 144 as in the newer form.
        hr = in->Read(h + 8, kOldHeaderSize - 4, &got);
        if (FAILED(hr) || got != kOldHeaderSize - 4)
            return FAILED(hr) ? hr : NK_E_BADDATA;
    } else {
        if (first < kHeaderSize || first > kMaxHeader)
            return NK_E_RECORDSIZE;
        got = 0;
        hr = in->Read(h, kHeaderSize, &got);
        if (FAILED(hr) || got != kHeaderSize)
            return FAILED(hr) ? hr : NK_E_BADDATA;
        // A longer header is accepted and its tail passed over: with a size of 160, 144 bytes are
        // used and 16 skipped.
        if (first > kHeaderSize) {
            LARGE_INTEGER by;
            by.QuadPart = first - kHeaderSize;
            hr = in->Seek(by, STREAM_SEEK_CUR, nullptr);
            if (FAILED(hr))
                return hr;
        }
    }
    // Offsets into h are the record's offsets less the leading size.
    auto get32 = [&](uint32_t at) {
        // The size was read separately, so h begins at record offset 4. get32(12), the kind,
        // therefore reads from h + 8, and the direct copies below are shifted alike: levels at 24
        // come from h + 20.
        uint32_t v;
        std::memcpy(&v, h + at - 4, 4);
        return v;
    };
    const uint32_t flags = get32(4);
    const uint32_t version = flags & ~(kFlagLight | kFlagSynthBlock);
    s->bLight = (flags & kFlagLight) ? 1 : 0;
    uint32_t count = 0;
    got = 0;
    hr = in->Read(&count, 4, &got);
    if (FAILED(hr) || got != 4)
        return FAILED(hr) ? hr : NK_E_BADDATA;
    s->bFull = 1;
    s->nKind = static_cast<int32_t>(get32(12));
    int32_t output = static_cast<int32_t>(get32(16));
    // Effects and synths get output 0 for a negative one. Buses and the master keep the negative
    // value, and Apply leaves the routing alone for -1.
    if ((s->nKind == STRIPKIND_FX || s->nKind == STRIPKIND_SYNTH) && output < 0)
        output = 0;
    if (s->nKind == STRIPKIND_MASTER)
        s->aMasterOutputs[0] = output;
    else
        s->nRouting = output;
    s->nNumber = static_cast<int32_t>(get32(20));
    // The record has no index of its own; the stored number serves as one, except for the master,
    // which uses 0.
    s->nIndex = s->nKind == STRIPKIND_MASTER ? 0 : s->nNumber;
    std::memcpy(s->adLevel, h + 20, 8 * STRIPSTATE_LEVELS);
    std::memcpy(s->adInputLevel, h + 68, 16);
    s->bMono = get32(88) ? 1 : 0;
    s->bMute = get32(92) ? 1 : 0;
    s->bSolo = get32(96) ? 1 : 0;
    std::memcpy(s->afPan, h + 96, 24);
    s->nPanType = static_cast<int32_t>(get32(124));
    const uint32_t records = get32(140);
    s->bPostFader = get32(144) ? 1 : 0;

    // From here on reads go through the reader, so a wrong size inside the record fails at the
    // record's end and does not eat into the next one.
    CRecordReader r(in, count);
    NKRESULT result = r.Text(get32(128), s->szOutputName, STRIPSTATE_TEXT);
    if (NK_SUCCEEDED(result))
        result = r.Text(get32(132), s->szName, STRIPSTATE_TEXT);
    if (NK_SUCCEEDED(result))
        result = r.Text(get32(136), s->szLabel, STRIPSTATE_TEXT);
    auto fail = [&](NKRESULT code) {
        BusModel_FreeStripState(s);
        return code;
    };
    if (NK_FAILED(result))
        return fail(result);
    // From here the record may end wherever its byte count does.
    for (uint32_t i = 0; i < records && r.Left(); ++i) {
        IStream* data = nullptr;
        result = r.Stream(&data);
        if (NK_FAILED(result))
            return fail(result);
        // Once stored, the stream belongs to the state. Records beyond the array are read all the
        // same, to keep the position right, and released; empty ones take no place.
        if (data && s->nData < STRIPSTATE_MAXDATA)
            s->apData[s->nData++] = data;
        else if (data)
            data->Release();
    }
    if (!s->bLight && r.Left() && s->nKind == STRIPKIND_SYNTH) {
        if (flags & kFlagSynthBlock) {
            uint32_t size = 0;
            uint32_t block[7] = {};
            result = r.U32(&size);
            // The block's own size field and dwSynthValue are the least it can hold. A block
            // shorter than 28 bytes leaves the missing values at zero, and a longer one has its
            // extra bytes skipped.
            if (NK_SUCCEEDED(result) && size < 8)
                result = NK_E_BADDATA;
            if (NK_SUCCEEDED(result))
                result = r.Bytes(block, size < sizeof block ? size : sizeof block);
            if (NK_SUCCEEDED(result) && size > sizeof block)
                result = r.Skip(size - sizeof block);
            s->dwSynthValue = block[1];
            s->adwSynthTail[0] = block[5];
            s->adwSynthTail[1] = block[6];
            for (int t = 0; t < 3 && NK_SUCCEEDED(result); ++t)
                result = r.Text(block[2 + t], s->aszSynthText[t], STRIPSTATE_TEXT);
        } else {
            uint32_t chars = 0;
            result = r.U32(&s->dwSynthValue);
            if (NK_SUCCEEDED(result))
                result = r.U32(&chars);
            // This form stores characters, not bytes. The limit of 0x3FFFFFFF keeps the doubling
            // within 32 bits; without it a large count could wrap to a small size and pass the
            // reader's check.
            if (NK_SUCCEEDED(result))
                result = chars > 0x7FFFFFFFu / 2 ? NK_E_BADDATA : r.Text(chars * 2, s->aszSynthText[0], STRIPSTATE_TEXT);
        }
        if (NK_SUCCEEDED(result) && r.Left())
            result = r.Stream(&s->pSynthState);
        if (NK_FAILED(result))
            return fail(result);
    }
    if (!s->bLight && r.Left()) {
        // Assumes an empty chain until a positive flag or a stored stream says otherwise. Flag 0
        // without a stream makes Apply empty the engine's graph; flag 1 without a stream makes it
        // leave the graph as it is. A record that ends before this point leaves both marks 0.
        s->bClearGraph1 = 1;
        uint32_t flag = 0;
        result = r.U32(&flag);
        s->nGraph1Flag = static_cast<int32_t>(flag);
        if (s->nGraph1Flag > 0)
            s->bClearGraph1 = 0;
        if (NK_SUCCEEDED(result) && r.Left())
            result = r.Stream(&s->pFxChain);
        if (s->pFxChain)
            s->bClearGraph1 = 0;
        // The second graph is read for version 5 alone. In other versions the bytes left over go
        // to the final skip.
        if (NK_SUCCEEDED(result) && version == kVersion && r.Left()) {
            s->bClearGraph2 = 1;
            result = r.U32(&flag);
            s->nGraph2Flag = static_cast<int32_t>(flag);
            if (s->nGraph2Flag > 0)
                s->bClearGraph2 = 0;
            if (NK_SUCCEEDED(result) && r.Left())
                result = r.Stream(&s->pGraph2);
            if (s->pGraph2)
                s->bClearGraph2 = 0;
        }
        if (NK_FAILED(result))
            return fail(result);
    }
    // What this build does not read (a track snapshot) is stepped over.
    result = r.Skip(r.Left());
    // Success here means the byte count was used up exactly, so the stream stands at the next
    // record.
    return NK_FAILED(result) ? fail(result) : NK_S_OK;
}

// Returns NK_S_FALSE, a success code, when the engine has no such strip and none is made, so a run
// over several records goes on. The state is kept by the caller, though its streams are
// repositioned.
NKRESULT BusStripState_Apply(tPROJECT* p, const tBUSSTRIPSTATE* s, int notify)
{
    if (!p || !s)
        return NK_E_INVALIDARG;
    if (!KindIsStrip(s->nKind))
        return NK_S_FALSE;
    INKMixer* mixer = nullptr;
    HRESULT hr = Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer));
    if (FAILED(hr) || !mixer)
        return FAILED(hr) ? hr : NK_E_UNEXPECTED;
    const tAUDIOPROPS& a = p->audio;
    const int32_t ports = mixer->GetStripCount(NKSTRIP_OUTPUTPORT);
    int32_t output = s->nKind == STRIPKIND_MASTER ? s->aMasterOutputs[0] : s->nRouting;
    INKMixerStrip* e = FindEngineStrip(mixer, s->nKind, s->nIndex);
    // A missing bus or effect the block counts is made; a record beyond the block's counts names
    // no strip of this project.
    if (s->nKind == STRIPKIND_BUS && output >= ports)
        output = BUSROUTE_MASTER;
    if (!e && s->nKind == STRIPKIND_BUS && s->nIndex >= 1 && s->nIndex <= a.nBusCount)
        mixer->AddBus(output, &e);
    // Effect indexes start at 0 and bus indexes at 1, hence the different bounds: with three of
    // each, effects 0 to 2 and buses 1 to 3 may be added.
    if (!e && s->nKind == STRIPKIND_FX && s->nIndex >= 0 && s->nIndex < a.nFxCount)
        mixer->AddAssignableFx(output, &e);
    if (s->nKind == STRIPKIND_MASTER && output >= ports)
        output = g_Prefs.defaultMasterPort;
    if (!e) {
        mixer->Release();
        return NK_S_FALSE;
    }
    // The model's side of the strip when the lists hold it; else one for this apply (the next
    // load of the lists points the records it attaches at the lasting one).
    tMIXERSTRIP* model = BusModel_FindStrip(p, s->nKind, s->nIndex);
    // BusModel_FindStrip refuses the preview kind, so that strip is fetched separately.
    if (s->nKind == STRIPKIND_PREVIEW)
        model = BusModel_GetPreviewStrip(p);
    // Lives on the stack and borrows e without a reference of its own. It must not go through the
    // code that frees strips, which would release e a second time.
    tMIXERSTRIP stand = {s->nKind, s->nIndex, nullptr, e};
    if (!model || model->pEngine != e) {
        void* data = nullptr;
        if (SUCCEEDED(e->GetDataList(&data, nullptr)))
            stand.pData = static_cast<tNKLIST*>(data);
        model = &stand;
    }
    // An output of -1 leaves the routing untouched. With notify set, the call is also spared when
    // the project block already holds this output; without it the block may be out of date, so the
    // engine is set regardless.
    if (output != -1 && (!notify || BusModel_GetStripOutput(p, s->nKind, s->nIndex) != output))
        e->SetOutput(output, NKMASK_FRONT);
    e->SetName(s->szName);
    e->SetLabel(s->szLabel);
    for (int32_t i = 0; i < s->nData; ++i) {
        if (!s->apData[i])
            continue;
        Rewind(s->apData[i]);
        MixerStrip_ReadData(s->apData[i], model, p);
    }
    if (!s->bLight) {
        uint32_t changed = 0, channels = 0;
        tNKPAN pan = {s->afPan[0], s->afPan[1], s->afPan[2], s->afPan[3], s->afPan[4], s->afPan[5]};
        // The comparison has to run before the setters below, which would make old and new equal.
        // Levels collect a channel mask as well; pan sets its own bit.
        if (notify) {
            for (int i = 0; i < STRIPSTATE_LEVELS; ++i) {
                double now = 0;
                if (SUCCEEDED(e->GetLevel(kLevelMasks[i], &now)) && now != s->adLevel[i]) {
                    changed |= kExtCtlLevel;
                    channels |= kLevelMasks[i];
                }
            }
            tNKPAN was = {};
            e->GetPan(&was);
            // Narrowed to float because the state stores floats. Compared at higher precision, a
            // value such as 0.1 would look changed after a mere round trip.
            if (static_cast<float>(was.x) != s->afPan[0] || static_cast<float>(was.y) != s->afPan[1] ||
                static_cast<float>(was.center) != s->afPan[4])
                changed |= kExtCtlPan;
        }
        for (int i = 0; i < STRIPSTATE_LEVELS; ++i)
            e->SetLevel(s->adLevel[i], kLevelMasks[i]);
        e->SetPan(&pan, s->nPanType);
        e->SetInputLevel(s->adInputLevel[0], 0x1);
        e->SetInputLevel(s->adInputLevel[1], 0x2);
        e->SetMono(s->bMono);
        e->SetMute(s->bMute);
        e->SetSolo(s->bSolo);
        e->SetPanType(s->nPanType);
        e->SetFxPostFader(s->bPostFader, -1);
        // The chain: the one kept, or emptied when the record had none.
        if (s->nGraph1Flag > 0 && s->pFxChain)
            BusModel_LoadFxChain(model, s->pFxChain);
        else if (s->bClearGraph1 && MixerStrip_GetHooks().pfnFxRemoveAll && e->HasFxGraph() == S_OK)
            MixerStrip_GetHooks().pfnFxRemoveAll(model);
        // The row's effect envelopes follow the plug-ins the graph now holds.
        BusStripState_RebindEnvelopes(model);
        // Sent last, when the engine already has the new values and a listener that queries the
        // strip sees them.
        if (notify && changed) {
            const tMIXERHOOKS& hooks = MixerStrip_GetHooks();
            if (s->nKind == STRIPKIND_MASTER && a.nMasterMode == 2 && hooks.pfnExtCtlControlChange)
                hooks.pfnExtCtlControlChange(model, channels, 0x10000, changed);
            else
                ModelHook_ExtCtlNotify(4, 0x10000, changed, model, nullptr);
        }
    }
    e->Release();
    mixer->Release();
    return NK_S_OK;
}

namespace {

// The class id of the plug-in at a position of the strip's graph.
bool GraphClsid(tMIXERSTRIP* strip, int32_t position, GUID* clsid)
{
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    IUnknown* plugIn = nullptr;
    // A missing hook, a failed call and an empty position all give false and leave clsid as it
    // was. RebindSet relies on that, having set it to GUID_NULL.
    if (!h.pfnFxGetAt || NK_FAILED(h.pfnFxGetAt(strip, position, &plugIn)) || !plugIn)
        return false;
    IPersist* persist = nullptr;
    bool ok = SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist &&
              SUCCEEDED(persist->GetClassID(clsid));
    if (persist)
        persist->Release();
    plugIn->Release();
    return ok;
}

// Takes the envelopes in turn: one whose position still holds its plug-in stays, one whose plug-in
// moved gets the new position, and one whose plug-in is gone is removed. Without a usable count
// the graph is treated as empty.
void RebindSet(tENVELOPESET* set, tMIXERSTRIP* strip)
{
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    int32_t count = 0;
    if (!h.pfnGetFxCount || NK_FAILED(h.pfnGetFxCount(strip, &count)))
        count = 0;
    std::vector<GUID> graph;
    for (int32_t i = 0; i < count; ++i) {
        GUID c = GUID_NULL;
        // A position that yields no class id is still added, as GUID_NULL, so that an index into
        // the vector remains a position in the graph.
        GraphClsid(strip, i, &c);
        graph.push_back(c);
    }
    auto find = [&](const GUID& clsid, int32_t from) {
        for (int32_t i = from; i < count; ++i)
            if (IsEqualGUID(graph[i], clsid))
                return i;
        return -1;
    };
    int32_t running = 0;
    // The loop header does not advance i. The paths that keep an envelope do so themselves; after
    // a removal i stays, because the next envelope has moved into that place.
    for (int32_t i = 0; i < EnvelopeSet_GetCount(set);) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, i);
        if (!EnvelopeKind_IsPlugIn(e->nKind) || e->nEffectId == -1) {
            ++i;
            continue;
        }
        const int32_t at = e->nEffectId;
        if (at >= 0 && at < count && !IsEqualGUID(graph[at], e->clsidPlugIn)) {
            GUID mapped = e->clsidPlugIn;
            TrackFx_MapLegacyClsid(&mapped);
            // The mapped id is taken over only when it is the one found at this position;
            // otherwise the envelope keeps its own id for the search below.
            if (IsEqualGUID(graph[at], mapped))
                e->clsidPlugIn = mapped;
        }
        if (at >= 0 && at < count && IsEqualGUID(graph[at], e->clsidPlugIn)) {
            Envelope_LoadPlugInParamInfo(e);
            ++i;
            continue;
        }
        // Elsewhere in the graph: from where the last one was found, then (so that a reordered
        // chain keeps its automation) from the start.
        int32_t found = find(e->clsidPlugIn, running);
        if (found < 0)
            found = find(e->clsidPlugIn, 0);
        if (found >= 0) {
            // Set to the position found, not the one after it, since several envelopes can belong
            // to one plug-in. With graph X, Y, Z and two envelopes of Y at old position 0, the
            // first finds 1 and the second, searching from 1, finds 1 again.
            running = found;
            e->nEffectId = found;
            Envelope_LoadPlugInParamInfo(e);
            ++i;
            continue;
        }
        EnvelopeSet_RemoveKind(set, nullptr, e->nKind);
    }
}

} // namespace

void BusStripState_RebindEnvelopes(tMIXERSTRIP* strip)
{
    CBusTrackRow* row = BusTrackRow_Get(strip);
    if (!row || !strip)
        return;
    // Held to the end of the function, so the envelopes' new positions and the binding to the
    // graph change under one lock.
    CProjectLock lock(row->m_pProject, 1);
    RebindSet(BusTrackRow_GetEnvelopeSet(row, 0), strip);
    FxAutomation_BindBusGraph(strip);
}

// Has an effect once per stream. The first bad record ends the run, since the start of the next is
// then unknown; strips applied before it keep their settings.
NKRESULT BusModel_ApplySavedStrips(tPROJECT* p)
{
    if (!p || !p->audio.pSavedStrips)
        return NK_S_OK;
    tAUDIOPROPS& a = p->audio;
    IStream* saved = a.pSavedStrips;
    // Detached before anything is applied, so a nested or later call finds nothing to do. From
    // here this function owns the stream and releases it below, on failure too.
    a.pSavedStrips = nullptr;
    Rewind(saved);
    uint32_t count = 0;
    ULONG got = 0;
    NKRESULT result = NK_S_OK;
    if (FAILED(saved->Read(&count, 4, &got)) || got != 4 || count > kMaxSavedStrips)
        result = NK_E_BADDATA;
    for (uint32_t i = 0; NK_SUCCEEDED(result) && i < count; ++i) {
        tBUSSTRIPSTATE s;
        result = BusStripState_Read(saved, &s);
        if (NK_FAILED(result))
            break;
        result = BusStripState_Apply(p, &s, 0);
        // The block follows what the strip was given.
        const int32_t output = s.nKind == STRIPKIND_MASTER ? s.aMasterOutputs[0] : s.nRouting;
        // The arrays start at 0 while bus numbers start at 1, so bus 3 goes to aBusRouting[2]. The
        // bounds matter because the index comes from the file and may exceed the project's counts.
        switch (s.nKind) {
        case STRIPKIND_MASTER: a.aMasterOutputs[0] = output; break;
        case STRIPKIND_BUS:
            if (s.nIndex >= 1 && s.nIndex <= a.nBusCount)
                a.aBusRouting[s.nIndex - 1] = output;
            break;
        case STRIPKIND_FX:
            if (s.nIndex >= 0 && s.nIndex < a.nFxCount)
                a.aFxRouting[s.nIndex] = output;
            break;
        case STRIPKIND_SYNTH:
            if (s.nIndex >= 0 && s.nIndex < a.nSynthCount)
                a.aSynthRouting[s.nIndex] = output;
            break;
        case STRIPKIND_PREVIEW:
            a.nPreviewOutput = output;
            g_Prefs.defaultPreviewLevel = static_cast<float>(s.adLevel[0]);
            break;
        default: break;
        }
        // Reached after a failed Apply as well, so the record's streams are released before the
        // loop ends. After a failed Read nothing is left to clear.
        BusStripState_Clear(&s);
    }
    saved->Release();
    Automation_EnsureSurroundPanEnvelopes(p);
    return result;
}
