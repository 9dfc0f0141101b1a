// Track record (kind 32) and track blocks (kinds 33 and 34). A first, partial body: the track's
// fixed fields and name, the audio block's routing, volume, pans and sends, and the video
// block's switches, colours and compositing fields round-trip, with the automation modes and the
// automatable values of the track's parameter set. Not yet: deep (undo) forms, and the older video
// block forms.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "include/event.h"
#include "include/track.h"
#include "model/param_set.h"
#include "model/track.h"

#include <string.h>

namespace {

using namespace recfield;

// ---- track ----

NKRESULT TrackPersist(void* object, void*, IStream* stream, int)
{
    tTRACK* t = static_cast<tTRACK*>(object);
    if (!t)
        return NK_E_POINTER;
    // Offset 24 is never filled and stays 0, which TrackRead takes as "place the track at the
    // caller's index".
    uint8_t rec[48] = {};
    Put32(rec + 0, 48);
    // A track cut again only in part waits for a rebuild as much as one flagged whole.
    Put32(rec + 4, (t->dwFlags | (t->bRangeChanged ? uint32_t(TRKF_CONTENTCHANGED) : 0u)) & ~TRKF_ARMED);
    Put32(rec + 8, static_cast<uint32_t>(t->nHeight));
    Put32(rec + 12, static_cast<uint32_t>(t->nType));
    // Measured once, so the size in the record and the length written after it cannot differ.
    uint32_t nameSize = Stream_TextSize(t->pszName);
    Put32(rec + 16, nameSize);
    Put32(rec + 20, static_cast<uint32_t>(t->nColorIndex));
    Put32(rec + 28, t->dwId);
    Put32(rec + 32, static_cast<uint32_t>(t->nChangeCount));
    if (const CParamSet* set = t->pParamSet) {
        Put32(rec + 36, static_cast<uint32_t>(set->m_nAutomationState));
        Put32(rec + 40, static_cast<uint32_t>(set->m_nWriteMode));
        Put32(rec + 44, static_cast<uint32_t>(set->m_nAdjustMode));
    }
    NKRESULT hr = Stream_WriteExact(stream, rec, 48);
    // A size of 0 means no name bytes follow the record.
    if (NK_SUCCEEDED(hr) && nameSize)
        hr = Stream_WriteWideString(t->pszName, stream, nameSize);
    return hr;
}

NKRESULT TrackRead(IStream* stream, int, tPROJIOARGS* args)
{
    uint32_t size = Stream_PeekDword(stream);
    // Only these exact sizes are known, and none exceeds the 48-byte buffer.
    if (size != 48 && size != 40 && size != 36 && size != 32 && size != 28)
        return NK_E_RECORDSIZE;
    uint8_t rec[48] = {};
    // Default change count for the 28 and 32-byte records, which end before this field.
    Put32(rec + 32, 1);
    NKRESULT hr = Stream_ReadExact(stream, rec, size);
    if (NK_FAILED(hr))
        return hr;
    // 0 uses the caller's index and 1 passes -1 to Track_Create; other values are refused.
    uint32_t placement = Get32(rec + 24);
    if (placement > 1)
        return NK_E_UNEXPECTED;
    int32_t type = static_cast<int32_t>(Get32(rec + 12));
    if (type != TRACKTYPE_AUDIO && type != TRACKTYPE_VIDEO)
        return NK_E_BADDATA;
    wchar_t name[TRACK_NAME_MAX + 2];
    // The length comes from the file, so the buffer's limit is passed along with it.
    hr = Stream_ReadWString(stream, name, TRACK_NAME_MAX + 1, Get32(rec + 16));
    if (NK_FAILED(hr))
        return hr;
    int32_t index = placement == 1 ? -1 : args->nIndex;
    tTRACK* t = nullptr;
    // All checks on the record and its name come before this call, so bad data never leaves a
    // half-made track behind. An empty name is passed as null.
    hr = Track_Create(&t, args->pProject, type, index, name[0] ? name : nullptr);
    // Creation can fail with a track already made; it is handed to the caller through pOut instead
    // of being lost.
    if (NK_FAILED(hr)) {
        if (t)
            args->pOut = t;
        return hr;
    }
    // A loaded track is always marked as changed, whatever was stored. The hidden, ruler events
    // and armed flags are dropped.
    uint32_t flags = (Get32(rec + 4) | TRKF_CONTENTCHANGED) & ~(TRKF_HIDDEN | TRKF_RULEREVENTS | TRKF_ARMED);
    // If the new track already has its removed flag set, the flag survives the overwrite.
    t->dwFlags = flags | (t->dwFlags & TRKF_REMOVED);
    int32_t height = static_cast<int32_t>(Get32(rec + 8));
    // Heights from 1 to 9999 are taken; 0, negative values or 10000 leave the new track's height.
    if (height > 0 && height < 10000)
        t->nHeight = height;
    t->nColorIndex = static_cast<int32_t>(Get32(rec + 20));
    // A stored id of 0 keeps the id the track was created with.
    if (Get32(rec + 28))
        t->dwId = Get32(rec + 28);
    int32_t changes = static_cast<int32_t>(Get32(rec + 32));
    // The count is at least 1: a stored 0 or -5 becomes 1.
    t->nChangeCount = changes < 1 ? 1 : changes;
    // The automation modes, write and adjust first; shorter records keep the new track's.
    if (CParamSet* set = t->pParamSet) {
        // Each limit is the field's offset plus 4. A 40-byte record thus sets only the automation
        // state, and a 48-byte one sets all three.
        if (size >= 44)
            set->m_nWriteMode = static_cast<int32_t>(Get32(rec + 40));
        if (size >= 48)
            set->m_nAdjustMode = static_cast<int32_t>(Get32(rec + 44));
        if (size >= 40)
            set->m_nAutomationState = static_cast<int32_t>(Get32(rec + 36));
    }
    args->pOut = t;
    // These are the flags as stored, before the masking above, so the caller can still see the
    // dropped ones.
    args->nOutValue = static_cast<int32_t>(Get32(rec + 4));
    return NK_S_OK;
}

// ---- the set's automatable values ----

// A block keeps the automatable values of the track's set: where no envelope holds one it is
// nowhere else, and an undo image or a file without it would lose it.
float StoredValue(const tTRACK* t, int32_t type, int32_t index, float fallback)
{
    // Without a parameter set the fallback is written, so the field always holds a usable value.
    return t->pParamSet ? t->pParamSet->GetStoredValue(type, index) : fallback;
}

// Read back into the new track's set as it is being made: no notices.
void ReadValue(tTRACK* t, int32_t type, int32_t index, float value)
{
    // A value is dropped silently when the track has no set or the set has no such parameter.
    if (tPARAMRECORD* r = t->pParamSet ? t->pParamSet->GetParamRecord(type, index) : nullptr)
        r->value = value;
}

// ---- audio block ----

const uint32_t kAudioBlock = 772;

NKRESULT AudioBlockPersist(void* object, void* extra, IStream* stream, int)
{
    // The track arrives through extra, and object is not used. Kind and type are checked before
    // its audio block is read.
    tTRACK* t = static_cast<tTRACK*>(extra);
    if (!t || t->nKind != OBJKIND_TRACK || t->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    const tAUDIOTRACKBLOCK& b = t->block.audio;
    uint8_t rec[kAudioBlock] = {};
    Put32(rec + 0, kAudioBlock);
    Put32(rec + 4, static_cast<uint32_t>(b.nRecordPort));
    Put32(rec + 8, static_cast<uint32_t>(b.nOutputBus));
    PutF(rec + 12, b.fVolume);
    PutF(rec + 16, b.fPan[0]);
    PutF(rec + 20, b.fPan[1]);
    PutF(rec + 24, b.fPan[2]);
    // The effect sends have 256 bytes, up to offset 288, and the bus sends 212, up to 500. Larger
    // arrays would run into the fields behind them.
    memcpy(rec + 32, b.aFxSends, sizeof(b.aFxSends));
    memcpy(rec + 288, b.aBusSends, sizeof(b.aBusSends));
    Put32(rec + 500, static_cast<uint32_t>(b.nRecordChannel));
    Put32(rec + 504, static_cast<uint32_t>(b.nPanType));
    Put32(rec + 508, t->audioState.dwAudioFlags);
    Put32(rec + 512, static_cast<uint32_t>(b.nSpeakerMask));
    // From here on come the parameter set's values, kept apart from the block's own volume, pans
    // and sends above.
    PutF(rec + 516, StoredValue(t, PARAM_VOLUME, 0, 1.0f));
    PutF(rec + 520, StoredValue(t, PARAM_PAN, 0, 0.0f));
    PutF(rec + 524, StoredValue(t, PARAM_SURROUNDY, 0, 0.0f));
    // Send i goes to 528 + 4 * i, so send 3 is at 540. There is room for 32 values before the bus
    // sends at 656, and for 26 of those before 760.
    for (int i = 0; i < TRACK_FX_SENDS; ++i)
        PutF(rec + 528 + 4 * i, StoredValue(t, PARAM_FXSEND, i, 0.0f));
    for (int i = 0; i < TRACK_BUS_SENDS; ++i)
        PutF(rec + 656 + 4 * i, StoredValue(t, PARAM_BUSSEND, i, 0.0f));
    PutF(rec + 760, StoredValue(t, PARAM_CENTER, 0, 1.0f));
    PutF(rec + 764, StoredValue(t, PARAM_SMOOTHNESS, 0, 1.0f));
    // Mute is stored as 0 or 1, so any nonzero value, such as 0.5, comes back as 1.0.
    Put32(rec + 768, StoredValue(t, PARAM_MUTE, 0, 0.0f) != 0.0f ? 1 : 0);
    (void)object;
    return Stream_WriteExact(stream, rec, kAudioBlock);
}

NKRESULT AudioBlockRead(IStream* stream, int, tPROJIOARGS* args)
{
    tTRACK* t = static_cast<tTRACK*>(args->pOwner);
    if (t->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    uint32_t size = Stream_PeekDword(stream);
    // Each size is a point where the record once could end, and all fit the 772-byte buffer.
    switch (size) {
    case 500: case 504: case 508: case 512: case 516: case 760: case 768: case 772: break;
    default: return NK_E_RECORDSIZE;
    }
    uint8_t rec[kAudioBlock] = {};
    tAUDIOTRACKBLOCK& b = t->block.audio;
    // Defaults: what the track has now.
    Put32(rec + 500, static_cast<uint32_t>(b.nRecordChannel));
    // The read overwrites only the first size bytes, so these prefilled values remain where the
    // record is shorter. A 504-byte record brings its own record channel but keeps the track's pan
    // type.
    Put32(rec + 504, static_cast<uint32_t>(b.nPanType));
    Put32(rec + 508, t->audioState.dwAudioFlags);
    Put32(rec + 512, static_cast<uint32_t>(b.nSpeakerMask));
    NKRESULT hr = Stream_ReadExact(stream, rec, size);
    if (NK_FAILED(hr))
        return hr;
    b.nRecordPort = static_cast<int32_t>(Get32(rec + 4));
    b.nOutputBus = static_cast<int32_t>(Get32(rec + 8));
    b.fVolume = GetF(rec + 12);
    b.fPan[0] = GetF(rec + 16);
    // Records up to 512 bytes set only the first pan value; the other two stay as the track has
    // them.
    if (size > 512) {
        b.fPan[1] = GetF(rec + 20);
        b.fPan[2] = GetF(rec + 24);
    }
    memcpy(b.aFxSends, rec + 32, sizeof(b.aFxSends));
    memcpy(b.aBusSends, rec + 288, sizeof(b.aBusSends));
    b.nRecordChannel = static_cast<int32_t>(Get32(rec + 500));
    b.nPanType = static_cast<int32_t>(Get32(rec + 504));
    uint32_t switches = Get32(rec + 508);
    // The bits in 0x1C count only together with 0x2. Without 0x2 they are cleared, so 0x18 becomes
    // 0; with 0x2 but none of them, 0x4 is added, so 0x2 becomes 0x6. 0x12 stays as it is.
    if (!(switches & 0x2))
        switches &= ~0x1Cu;
    else if (!(switches & 0x1C))
        switches |= 0x4;
    t->audioState.dwAudioFlags = switches;
    b.nSpeakerMask = static_cast<int32_t>(Get32(rec + 512));
    // Shorter records leave the new track's defaults.
    if (size >= 760) {
        // These values fill offsets 516 to 759, so a 760-byte record is the first to hold them
        // all.
        ReadValue(t, PARAM_VOLUME, 0, GetF(rec + 516));
        ReadValue(t, PARAM_PAN, 0, GetF(rec + 520));
        ReadValue(t, PARAM_SURROUNDY, 0, GetF(rec + 524));
        for (int i = 0; i < TRACK_FX_SENDS; ++i)
            ReadValue(t, PARAM_FXSEND, i, GetF(rec + 528 + 4 * i));
        for (int i = 0; i < TRACK_BUS_SENDS; ++i)
            ReadValue(t, PARAM_BUSSEND, i, GetF(rec + 656 + 4 * i));
    }
    if (size >= 768) {
        // The two fields end at 768, hence the limit.
        ReadValue(t, PARAM_CENTER, 0, GetF(rec + 760));
        ReadValue(t, PARAM_SMOOTHNESS, 0, GetF(rec + 764));
    }
    // Mute was appended last, and a shorter record leaves the parameter untouched instead of
    // unmuting it.
    if (size >= 772)
        ReadValue(t, PARAM_MUTE, 0, Get32(rec + 768) ? 1.0f : 0.0f);
    return NK_S_OK;
}

// ---- video block ----

const uint32_t kVideoBlock = 180;

void PutColor(uint8_t* p, const tMODELCOLOR& c)
{
    // Written one component at a time, blue first, so the stored order does not depend on how
    // tMODELCOLOR is laid out. GetColor must keep the same order.
    PutF(p, c.b);
    PutF(p + 4, c.g);
    PutF(p + 8, c.r);
    PutF(p + 12, c.a);
}
void GetColor(const uint8_t* p, tMODELCOLOR* c)
{
    c->b = GetF(p);
    c->g = GetF(p + 4);
    c->r = GetF(p + 8);
    c->a = GetF(p + 12);
}

NKRESULT VideoBlockPersist(void* object, void* extra, IStream* stream, int)
{
    // As with the audio block, the track comes in extra and must be of the matching type before
    // its block is used.
    tTRACK* t = static_cast<tTRACK*>(extra);
    if (!t || t->nKind != OBJKIND_TRACK || t->nType != TRACKTYPE_VIDEO)
        return NK_E_INVALIDARG;
    const tVIDEOTRACKBLOCK& b = t->block.video;
    // Offsets that get no value below, such as 4 to 11 and 80 to 99, go out as zero.
    uint8_t rec[kVideoBlock] = {};
    Put32(rec + 0, kVideoBlock);
    Put32(rec + 12, b.dwSwitches);
    PutColor(rec + 16, b.color);
    PutColor(rec + 48, b.fadeTop);
    PutColor(rec + 64, b.fadeBottom);
    Put32(rec + 100, static_cast<uint32_t>(b.composite.nMode));
    PutF(rec + 104, b.composite.fLevel);
    memcpy(rec + 108, &b.composite.clsidCompositor, 16);
    Put32(rec + 128, static_cast<uint32_t>(b.parentComposite.nMode));
    PutF(rec + 132, b.parentComposite.fLevel);
    memcpy(rec + 136, &b.parentComposite.clsidCompositor, 16);
    PutF(rec + 164, StoredValue(t, PARAM_COMPOSITE, 0, 1.0f));
    PutF(rec + 168, StoredValue(t, PARAM_FADETOCOLOR, 0, 0.0f));
    // Bit 5 of the switches is stored a second time as 0 or 1: 0x20 gives 1. VideoBlockRead takes
    // it from the full switches at offset 12 and does not look here.
    Put32(rec + 172, (b.dwSwitches >> 5) & 1);
    Put32(rec + 176, StoredValue(t, PARAM_MUTE, 0, 0.0f) != 0.0f ? 1 : 0);
    (void)object;
    return Stream_WriteExact(stream, rec, kVideoBlock);
}

NKRESULT VideoBlockRead(IStream* stream, int, tPROJIOARGS* args)
{
    tTRACK* t = static_cast<tTRACK*>(args->pOwner);
    if (t->nType != TRACKTYPE_VIDEO)
        return NK_E_INVALIDARG;
    uint32_t size = Stream_PeekDword(stream);
    // Unlike the audio block, this is a lower limit and not a list, so longer records are accepted
    // too.
    if (size < 149)
        return NK_E_BADDATA;
    uint8_t rec[kVideoBlock] = {};
    // Only the first 180 bytes mean anything; the rest of a longer record is stepped over.
    uint32_t take = size < kVideoBlock ? size : kVideoBlock;
    NKRESULT hr = Stream_ReadExact(stream, rec, take);
    // The skip leaves the stream at the end of the record: of 200 bytes, 180 are read and 20
    // passed over.
    if (NK_SUCCEEDED(hr) && size > take)
        hr = Stream_Skip(stream, size - take);
    if (NK_FAILED(hr))
        return hr;
    // The track is first changed here, after both the read and the skip have succeeded.
    tVIDEOTRACKBLOCK& b = t->block.video;
    b.dwSwitches = Get32(rec + 12);
    GetColor(rec + 16, &b.color);
    GetColor(rec + 48, &b.fadeTop);
    GetColor(rec + 64, &b.fadeBottom);
    b.composite.nMode = static_cast<int32_t>(Get32(rec + 100));
    b.composite.fLevel = GetF(rec + 104);
    memcpy(&b.composite.clsidCompositor, rec + 108, 16);
    b.parentComposite.nMode = static_cast<int32_t>(Get32(rec + 128));
    b.parentComposite.fLevel = GetF(rec + 132);
    memcpy(&b.parentComposite.clsidCompositor, rec + 136, 16);
    // The second value ends at 172. Shorter records leave both parameters as the new track has
    // them.
    if (take >= 172) {
        ReadValue(t, PARAM_COMPOSITE, 0, GetF(rec + 164));
        ReadValue(t, PARAM_FADETOCOLOR, 0, GetF(rec + 168));
    }
    // take never exceeds 180, so this holds for full records and for longer ones.
    if (take >= 180)
        ReadValue(t, PARAM_MUTE, 0, Get32(rec + 176) ? 1.0f : 0.0f);
    return NK_S_OK;
}

} // namespace

void Persist_RegisterTrackRecords()
{
    // The track record stands alone, while both block kinds are registered with a track as owner.
    // Their read functions rely on that, taking args->pOwner as the track to fill.
    ProjIo_RegisterKind(OBJKIND_TRACK, TrackPersist, TrackRead, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_AUDIOTRACKBLOCK, AudioBlockPersist, AudioBlockRead, PROJIO_OWNER_TRACK);
    ProjIo_RegisterKind(OBJKIND_VIDEOTRACKBLOCK, VideoBlockPersist, VideoBlockRead, PROJIO_OWNER_TRACK);
}
