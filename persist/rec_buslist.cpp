// The records of the project file's bus list: the audio routing block (master format, device,
// counts, every routing slot, the recording format) and one strip record per mixer strip. A read
// list leaves the engine alone: its strip records wait in a stream of the audio block until the
// first routing rebuild applies them.
#include "persist/chunk_ids.h"
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "include/prefs.h"
#include "model/bus_model.h"
#include "model/bus_routing.h"
#include "model/bus_strip_state.h"

#include <string.h>
#include <wchar.h>

namespace {

using namespace recfield;

// Turns the audio routing block and the mixer strip states into chunk records and back, and reads
// an older pair of records into the same structures. The routing readers fill a block the caller
// has already made and check mode and counts before changing it. The strip readers hand back no
// object: they put each state through BusStripState_Write onto a saved stream and raise the
// caller's counter. Legacy reading also moves outputs to the device named in the preferences, so
// g_Prefs has to be filled before a project is read. The registration function ties the readers
// and writers to their chunk ids.
constexpr uint32_t kVersion = 4;
constexpr uint32_t kLight = 0x80000000u;
// The bytes behind the 8-byte head of version and size: AT_END 1772 - 8 = 1764, so the two have to
// change together.
constexpr uint32_t kBody = 1764;
constexpr NKRESULT kOtherVersion = static_cast<NKRESULT>(0x8004E01C);

// Body offsets (from the record's start).
enum : uint32_t {
    // The room of an array is the gap to the next offset: the driver name has 544 - 24 = 520
    // bytes, or 260 two-byte characters, and the bus routes have 732 - 604 = 128 bytes, or 32
    // four-byte slots. Both directions copy by the size of the tAUDIOPROPS member, so a member
    // that grows would run into the field behind it.
    AT_MODE = 12, AT_CHANNELS = 16, AT_DRIVER = 20, AT_DRIVERNAME = 24, AT_MIDI = 544, AT_MIDI2 = 548,
    AT_BUSES = 552, AT_FX = 556, AT_SYNTHS = 560, AT_MASTEROUT = 564, AT_BUSROUTE = 604, AT_FXROUTE = 732,
    AT_SYNTHROUTE = 1244, AT_PREVIEW = 1756, AT_TAG = 1760, AT_RATE = 1764, AT_BITS = 1768, AT_END = 1772,
};

// Builds the whole record in a buffer and writes it with one call, so the size in its head is
// known beforehand and needs no patching.
NKRESULT PropsWrite(void* object, void*, IStream* stream)
{
    const tPROJECT* p = static_cast<const tPROJECT*>(object);
    if (!p)
        return NK_E_POINTER;
    const tAUDIOPROPS& a = p->audio;
    uint8_t rec[AT_END] = {};
    Put32(rec + 0, kVersion);
    Put32(rec + 4, AT_END - 8);
    Put32(rec + 8, kBody);
    Put32(rec + AT_MODE, static_cast<uint32_t>(a.nMasterMode));
    Put32(rec + AT_CHANNELS, a.dwMasterChannels);
    Put32(rec + AT_DRIVER, static_cast<uint32_t>(a.nDriverModel));
    wchar_t name[260] = {};
    // At most 259 characters go into a zeroed buffer of 260, so the stored name always ends in a
    // zero and nothing stale follows it.
    wcsncpy(name, a.szDriverModelName, 259);
    memcpy(rec + AT_DRIVERNAME, name, sizeof name);
    Put32(rec + AT_MIDI, static_cast<uint32_t>(a.nMidiDriverType));
    Put32(rec + AT_MIDI2, static_cast<uint32_t>(a.nMidiValue2));
    Put32(rec + AT_BUSES, static_cast<uint32_t>(a.nBusCount));
    Put32(rec + AT_FX, static_cast<uint32_t>(a.nFxCount));
    Put32(rec + AT_SYNTHS, static_cast<uint32_t>(a.nSynthCount));
    memcpy(rec + AT_MASTEROUT, a.aMasterOutputs, sizeof a.aMasterOutputs);
    memcpy(rec + AT_BUSROUTE, a.aBusRouting, sizeof a.aBusRouting);
    memcpy(rec + AT_FXROUTE, a.aFxRouting, sizeof a.aFxRouting);
    memcpy(rec + AT_SYNTHROUTE, a.aSynthRouting, sizeof a.aSynthRouting);
    Put32(rec + AT_PREVIEW, static_cast<uint32_t>(a.nPreviewOutput));
    Put32(rec + AT_TAG, static_cast<uint32_t>(a.nFormatTag));
    Put32(rec + AT_RATE, a.dwSampleRate);
    Put32(rec + AT_BITS, a.dwBitsPerSample);
    return Stream_WriteExact(stream, rec, AT_END);
}

// Into the block the owner names (made by BusModel_InitProps).
NKRESULT PropsRead(IStream* stream, tPROJIOARGS* args)
{
    tAUDIOPROPS* a = static_cast<tAUDIOPROPS*>(args->pOwner);
    if (!a)
        return NK_E_INVALIDARG;
    // This only peeks, so a record of another version is refused with the stream still at its
    // start. The kLight bit is masked off first: 0x80000004 counts as version 4.
    if ((Stream_PeekDword(stream) & ~kLight) != kVersion)
        return kOtherVersion;
    uint8_t rec[AT_END];
    NKRESULT hr = Stream_ReadExact(stream, rec, 8);
    if (NK_FAILED(hr))
        return hr;
    // A larger size is accepted, but only the first 1764 bytes are read; a smaller one would leave
    // fields without data.
    if (Get32(rec + 4) < kBody)
        return NK_E_RECORDSIZE;
    hr = Stream_ReadExact(stream, rec + 8, kBody);
    if (NK_FAILED(hr))
        return hr;
    const int32_t mode = static_cast<int32_t>(Get32(rec + AT_MODE));
    const int32_t buses = static_cast<int32_t>(Get32(rec + AT_BUSES));
    const int32_t fx = static_cast<int32_t>(Get32(rec + AT_FX));
    const int32_t synths = static_cast<int32_t>(Get32(rec + AT_SYNTHS));
    // These checks come before the first store into the block, so a refused record leaves it as it
    // was.
    if ((mode != 1 && mode != 2) || buses < 0 || buses > BUSMODEL_MAX_BUSES || fx < 0 || fx > BUSMODEL_MAX_FX ||
        synths < 0 || synths > AUDIOPROPS_FX_SLOTS)
        return NK_E_BADDATA;
    a->nMasterMode = mode;
    // The channel count follows from the mode and the stored one is not used: mode 2 gives 6, mode
    // 1 gives 2.
    a->dwMasterChannels = mode == 2 ? 6 : 2;
    a->nDriverModel = static_cast<int32_t>(Get32(rec + AT_DRIVER));
    memcpy(a->szDriverModelName, rec + AT_DRIVERNAME, sizeof a->szDriverModelName);
    // The file may hold 260 characters without a zero among them, so the last one is forced to be
    // the terminator.
    a->szDriverModelName[259] = 0;
    a->nMidiDriverType = 1;
    a->nMidiValue2 = static_cast<int32_t>(Get32(rec + AT_MIDI2));
    a->nBusCount = buses;
    a->nFxCount = fx;
    a->nSynthCount = synths;
    memcpy(a->aMasterOutputs, rec + AT_MASTEROUT, sizeof a->aMasterOutputs);
    memcpy(a->aBusRouting, rec + AT_BUSROUTE, sizeof a->aBusRouting);
    memcpy(a->aFxRouting, rec + AT_FXROUTE, sizeof a->aFxRouting);
    memcpy(a->aSynthRouting, rec + AT_SYNTHROUTE, sizeof a->aSynthRouting);
    // Negative effect and synth routes become 0, while negative values in aBusRouting are kept as
    // read.
    for (int32_t& v : a->aFxRouting)
        v = v < 0 ? 0 : v;
    for (int32_t& v : a->aSynthRouting)
        v = v < 0 ? 0 : v;
    a->nPreviewOutput = static_cast<int32_t>(Get32(rec + AT_PREVIEW));
    a->nFormatTag = static_cast<int32_t>(Get32(rec + AT_TAG));
    a->dwSampleRate = Get32(rec + AT_RATE);
    a->dwBitsPerSample = Get32(rec + AT_BITS);
    // A rate or sample size of 0 means none was stored, and the preferences fill it in.
    if (!a->dwSampleRate)
        a->dwSampleRate = g_Prefs.projectSampleRate;
    if (!a->dwBitsPerSample)
        a->dwBitsPerSample = g_Prefs.projectBitsPerSample;
    return NK_S_OK;
}

NKRESULT StripWrite(void* object, void*, IStream* stream)
{
    return BusStripState_Write(static_cast<const tBUSSTRIPSTATE*>(object), stream, 0);
}

// Appends the record read to the saved-strip stream the owner names and counts it.
NKRESULT StripRead(IStream* stream, tPROJIOARGS* args)
{
    // The owner is the stream that collects the strips, not a model object, and the extra is their
    // counter; neither may be null.
    IStream* saved = static_cast<IStream*>(args->pOwner);
    uint32_t* count = static_cast<uint32_t*>(args->pExtra);
    if (!saved || !count)
        return NK_E_INVALIDARG;
    tBUSSTRIPSTATE s;
    NKRESULT hr = BusStripState_Read(stream, &s);
    if (NK_SUCCEEDED(hr))
        hr = BusStripState_Write(&s, saved, 0);
    // The counter rises only after the write has succeeded, so a failed strip is not counted.
    if (NK_SUCCEEDED(hr))
        ++*count;
    BusStripState_Clear(&s);
    return hr;
}

// ---- the legacy layout (read only) ----

constexpr uint32_t kLegacyPropsVersion = 4;
// Mode and driver model (8 bytes), the 520-byte driver name and seven 32-bit values: 8 + 520 + 28
// = 556.
constexpr uint32_t kLegacyPropsBlock = 556;
constexpr uint32_t kLegacyStripVersion = 1;
// The most bytes one legacy strip record may declare.
constexpr uint32_t kMaxLegacyStrip = 16u << 20;

// Reads fields of a record until its byte count is used up; a field that does not fit ends the
// record (what came before stands).
class CLegacyFields {
public:
    // The count comes from the record's head. Since Bytes tests it before touching the stream, a
    // read cannot run past the record into what follows.
    CLegacyFields(IStream* s, uint32_t left) : m_s(s), m_left(left) {}
    bool Bytes(void* to, uint32_t n)
    {
        // Dropping the remainder to 0 makes later reads fail too, so no field is taken from the
        // wrong position after one that did not fit.
        if (n > m_left || NK_FAILED(Stream_ReadExact(m_s, to, n))) {
            m_left = 0;
            return false;
        }
        m_left -= n;
        return true;
    }
    bool U32(uint32_t* v) { return Bytes(v, 4); }
    bool Double(double* v) { return Bytes(v, 8); }
    bool Skip(uint64_t n)
    {
        // Reads into a scrap buffer piece by piece, 600 bytes as 256 + 256 + 88, because Bytes is
        // the one place that keeps the count.
        uint8_t scrap[256];
        while (n) {
            const uint32_t k = n < sizeof scrap ? static_cast<uint32_t>(n) : sizeof scrap;
            if (!Bytes(scrap, k))
                return false;
            n -= k;
        }
        return true;
    }
    // A character count and that many characters, kept to the field.
    bool Text(wchar_t* field, uint32_t chars)
    {
        uint32_t n = 0;
        // Comparing with half the remainder avoids doubling n, which could overflow 32 bits for a
        // damaged count.
        if (!U32(&n) || n > m_left / 2)
            return m_left = 0, false;
        // One place is kept for the terminator. With chars 4 and a count of 6, three characters
        // are read, field[3] is set to 0 and the other 6 bytes are skipped, so the next field
        // starts in the right place.
        const uint32_t keep = n < chars ? n : chars - 1;
        if (!Bytes(field, keep * 2))
            return false;
        field[keep] = 0;
        return Skip(static_cast<uint64_t>(n - keep) * 2);
    }
    uint32_t Left() const { return m_left; }

private:
    IStream* m_s;
    uint32_t m_left;
};

// The owner is the block (made by BusModel_InitProps), the extra a flag: the device was not the
// preferred one.
NKRESULT LegacyPropsRead(IStream* stream, tPROJIOARGS* args)
{
    tAUDIOPROPS* a = static_cast<tAUDIOPROPS*>(args->pOwner);
    bool* changed = static_cast<bool*>(args->pExtra);
    if (!a || !changed)
        return NK_E_INVALIDARG;
    uint8_t head[8];
    NKRESULT hr = Stream_ReadExact(stream, head, 8);
    if (NK_FAILED(hr))
        return hr;
    if (Get32(head) != kLegacyPropsVersion)
        return kOtherVersion;
    uint32_t left = Get32(head + 4);
    if (left < kLegacyPropsBlock)
        return NK_E_RECORDSIZE;
    uint8_t b[kLegacyPropsBlock];
    hr = Stream_ReadExact(stream, b, kLegacyPropsBlock);
    if (NK_FAILED(hr))
        return hr;
    left -= kLegacyPropsBlock;
    const int32_t mode = static_cast<int32_t>(Get32(b + 0));
    // The stored count is one higher than nBusCount: 3 gives 2 buses, and 0 gives -1, which the
    // range check refuses.
    const int32_t buses = static_cast<int32_t>(Get32(b + 536)) - 1;
    const int32_t fx = static_cast<int32_t>(Get32(b + 540));
    if ((mode != 1 && mode != 2) || buses < 0 || buses > BUSMODEL_MAX_BUSES || fx < 0 || fx > BUSMODEL_MAX_FX)
        return NK_E_BADDATA;
    a->nMasterMode = mode;
    a->dwMasterChannels = 2;
    a->nDriverModel = static_cast<int32_t>(Get32(b + 4));
    memcpy(a->szDriverModelName, b + 8, sizeof a->szDriverModelName);
    a->szDriverModelName[259] = 0;
    a->nMidiDriverType = static_cast<int32_t>(Get32(b + 528));
    a->nMidiValue2 = static_cast<int32_t>(Get32(b + 532));
    a->nBusCount = buses;
    a->nFxCount = fx;
    const int32_t tag = static_cast<int32_t>(Get32(b + 544));
    a->nFormatTag = tag ? tag : 1;
    a->dwSampleRate = Get32(b + 548);
    a->dwBitsPerSample = Get32(b + 552);
    if (!a->dwSampleRate)
        a->dwSampleRate = g_Prefs.projectSampleRate;
    if (!a->dwBitsPerSample)
        a->dwBitsPerSample = g_Prefs.projectBitsPerSample;
    // While bytes remain: the first master pair's output, each bus's routing, each effect's, the
    // preview's.
    CLegacyFields f(stream, left);
    // The first field that is missing ends the run, and the values behind it keep what the block
    // already held.
    uint32_t v = 0;
    if (f.U32(&v))
        a->aMasterOutputs[0] = static_cast<int32_t>(v);
    // The index is tested before the read; the other way round, the loop would swallow the first
    // effect's route after the last bus.
    for (int32_t i = 0; i < buses && f.U32(&v); ++i)
        a->aBusRouting[i] = static_cast<int32_t>(v);
    for (int32_t i = 0; i < fx && f.U32(&v); ++i)
        a->aFxRouting[i] = static_cast<int32_t>(v) < 0 ? 0 : static_cast<int32_t>(v);
    if (f.U32(&v))
        a->nPreviewOutput = static_cast<int32_t>(v);
    *changed = a->nDriverModel != g_Prefs.mixerDriverModel;
    // This has to follow the comparison above, since it overwrites nDriverModel with the preferred
    // one. It also replaces the master and preview outputs just read; effect routes and negative
    // bus routes survive.
    BusList_ResetLegacyDeviceRouting(a);
    return NK_S_OK;
}

// Appends the strip state read to the saved-strip stream the owner names; the extra is the
// legacy walk's record.
NKRESULT LegacyStripRead(IStream* stream, tPROJIOARGS* args)
{
    IStream* saved = static_cast<IStream*>(args->pOwner);
    tBUSLEGACYWALK* walk = static_cast<tBUSLEGACYWALK*>(args->pExtra);
    if (!saved || !walk)
        return NK_E_INVALIDARG;
    uint8_t head[8];
    NKRESULT hr = Stream_ReadExact(stream, head, 8);
    if (NK_FAILED(hr))
        return hr;
    if (Get32(head) != kLegacyStripVersion)
        return NK_E_BADDATA;
    if (Get32(head + 4) > kMaxLegacyStrip)
        return NK_E_RECORDSIZE;
    tBUSSTRIPSTATE s;
    BusStripState_Init(&s);
    // The state starts from the preferences for surround position and pan type, because the legacy
    // record has no such fields.
    s.bFull = 1;
    const tPREFS& prefs = g_Prefs;
    const float pan[6] = {prefs.surroundPanX, prefs.surroundPanY, 1.0f, 0.0f, prefs.surroundCenter,
                          static_cast<float>(prefs.surroundSpeakerMask)};
    memcpy(s.afPan, pan, sizeof pan);
    s.nPanType = prefs.defaultTrackPanType;
    CLegacyFields f(stream, Get32(head + 4));
    uint32_t kind = 0, flag = 0, output = 0, number = 0, skip = 0, mono = 0, mute = 0, solo = 0, graph = 0;
    // The chain stops at the first field that does not fit. The numbers behind it stay 0 and the
    // texts and levels stay as BusStripState_Init left them, so a short record still gives a
    // strip.
    f.U32(&kind) && f.U32(&flag) && f.U32(&output) && f.Text(s.szOutputName, STRIPSTATE_TEXT) &&
        f.Text(s.szName, STRIPSTATE_TEXT) && f.Text(s.szLabel, STRIPSTATE_TEXT) && f.U32(&number) && f.U32(&skip) &&
        f.Skip(skip) && f.Double(&s.adLevel[0]) && f.Double(&s.adLevel[1]) && f.Double(&s.adInputLevel[0]) &&
        f.Double(&s.adInputLevel[1]) && f.U32(&mono) && f.U32(&mute) && f.U32(&solo) && f.U32(&graph);
    uint64_t graphBytes = 0;
    // A chain that broke off has left nothing in Left(), so this test then fails by itself.
    if (f.Left() >= 8 && f.Bytes(&graphBytes, 8) && graphBytes) {
        // An old effect graph is not rebuilt: the project notes it as not kept.
        walk->bDroppedGraph = true;
        f.Skip(graphBytes);
    }
    int32_t k = static_cast<int32_t>(kind);
    // Kind 3 is the master unless both flag and number are set: 3 with flag 1 and number 2 becomes
    // bus 2, 3 with number 0 the master. Kind 4 becomes a bus only with its flag set, and other
    // values pass through unchanged.
    if ((kind == 3 && (flag == 0 || number == 0)))
        k = STRIPKIND_MASTER;
    else if (kind == 3 || kind == 4)
        k = flag ? STRIPKIND_BUS : k;
    else if (kind == 5)
        k = STRIPKIND_FX;
    s.nKind = k;
    s.nNumber = static_cast<int32_t>(number);
    s.nIndex = k == STRIPKIND_MASTER ? 0 : static_cast<int32_t>(number);
    s.bMono = mono ? 1 : 0;
    s.bMute = mute ? 1 : 0;
    s.bSolo = solo ? 1 : 0;
    // The one stored output belongs in a different member depending on the kind, so the kind has
    // to be settled first.
    if (k == STRIPKIND_MASTER)
        s.aMasterOutputs[0] = static_cast<int32_t>(output);
    else
        s.nRouting = static_cast<int32_t>(output);
    // On another device the stored ports mean nothing, so the preferred ones take their place. A
    // negative bus route names no port and is kept.
    if (walk->bDeviceChanged) {
        if (k == STRIPKIND_MASTER) {
            s.aMasterOutputs[0] = prefs.defaultMasterPort;
            s.aMasterOutputs[1] = prefs.defaultCenterPort;
            s.aMasterOutputs[2] = prefs.defaultRearPort;
        } else if ((k == STRIPKIND_BUS && s.nRouting >= 0) || k == STRIPKIND_PREVIEW) {
            s.nRouting = prefs.defaultMasterPort;
        }
    }
    hr = BusStripState_Write(&s, saved, 0);
    if (NK_SUCCEEDED(hr))
        ++walk->nCount;
    BusStripState_Clear(&s);
    return hr;
}

} // namespace

void Persist_RegisterBusListRecords()
{
    ProjectFile_RegisterChunk(&CHUNKID_BUS_ROUTING, PropsWrite, PropsRead);
    ProjectFile_RegisterChunk(&CHUNKID_BUS_STRIP, StripWrite, StripRead);
    // The legacy chunks have no writer, so projects with them can be read, but saving uses the two
    // records above.
    ProjectFile_RegisterChunk(&CHUNKID_BUS_LEGACYPROPS, nullptr, LegacyPropsRead);
    ProjectFile_RegisterChunk(&CHUNKID_BUS_LEGACYSTRIP, nullptr, LegacyStripRead);
}

// Applies without a condition, unlike BusList_ResetDeviceRouting. It touches only the first
// nBusCount routes and leaves negative ones, while the effect and synth routes are not changed.
void BusList_ResetLegacyDeviceRouting(tAUDIOPROPS* a)
{
    const tPREFS& prefs = g_Prefs;
    a->nDriverModel = prefs.mixerDriverModel;
    wcsncpy(a->szDriverModelName, prefs.mixerDriverModelName, 259);
    a->szDriverModelName[259] = 0;
    a->aMasterOutputs[0] = prefs.defaultMasterPort;
    a->aMasterOutputs[1] = prefs.defaultCenterPort;
    a->aMasterOutputs[2] = prefs.defaultRearPort;
    for (int32_t i = 0; i < a->nBusCount && i < AUDIOPROPS_BUS_SLOTS; ++i)
        if (a->aBusRouting[i] >= 0)
            a->aBusRouting[i] = prefs.defaultMasterPort;
    a->nPreviewOutput = prefs.defaultMasterPort;
}

void BusList_ResetDeviceRouting(tAUDIOPROPS* a)
{
    const tPREFS& prefs = g_Prefs;
    // A block already on the preferred device keeps its whole routing; model and name both have to
    // match. The test must come before the assignments that would make them equal.
    if (a->nDriverModel == prefs.mixerDriverModel && wcscmp(a->szDriverModelName, prefs.mixerDriverModelName) == 0)
        return;
    a->nDriverModel = prefs.mixerDriverModel;
    wcsncpy(a->szDriverModelName, prefs.mixerDriverModelName, 259);
    a->szDriverModelName[259] = 0;
    a->aMasterOutputs[0] = prefs.defaultMasterPort;
    a->aMasterOutputs[1] = prefs.defaultCenterPort;
    a->aMasterOutputs[2] = prefs.defaultRearPort;
    // Every bus slot goes to the master here, the unused ones and those with a negative route
    // included.
    for (int32_t& v : a->aBusRouting)
        v = BUSROUTE_MASTER;
    a->nPreviewOutput = prefs.defaultMasterPort;
}
