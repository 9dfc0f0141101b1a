// The engine preferences the mixer reads: answered through its preference callback, and sent to it
// in one order whenever its devices open or the routing pushes them.
#include "transport/transport.h"

#include <string.h>

#include "include/prefs.h"

namespace {

// The ids whose value is 64-bit.
bool IsWide(int32_t id)
{
    return id == 6 || id == 7 || id == 10 || id == 11 || id == 145;
}

// The buffer time: the latency times half the circular-buffer multiplier, kept in the preferences.
int64_t BufferTime()
{
    const int64_t t = g_Prefs.engineLatency * static_cast<int64_t>(g_Prefs.mixerCircbufMultiplier) / 2;
    g_Prefs.engineBufferTime = t;
    return t;
}

// The value of an id; false when the table has no such row for that use (callback or sending).
bool Value(int32_t id, bool callback, int64_t* v)
{
    const tPREFS& p = g_Prefs;
    switch (id) {
    case 6: *v = p.engineLatency; return true;
    case 7: *v = BufferTime(); return true;
    case 10: *v = p.previewBufferTime; return true;
    case 11: *v = p.previewMinBufferTime; return true;
    case 16: *v = p.engineFormatTag; return !callback;
    case 17: *v = p.engineBitsPerSample; return !callback;
    case 64: *v = p.maxNumberOfFXPerGraph; return true;
    case 96: *v = p.meterBufferSize; return true;
    case 97: *v = p.meterPeakSampleSize; return true;
    case 112: *v = p.pref10223; return true;
    case 113: *v = p.pref10225; return true;
    case 114: *v = p.try24BitPackedFirstOnPlay; return true;
    case 115: *v = p.pref10276; return true;
    case 116: *v = p.try24BitPackedFirstOnRec; return true;
    case 128: *v = p.pref10227; return true;
    case 129: *v = p.pref10228; return true;
    case 130: *v = callback ? p.pref10231 : (p.closePortsOnFocusLoss ? 0 : 1); return true;
    case 131: *v = p.groupFxWithBuses; return true;
    case 144: *v = p.pref10441; return true;
    case 145: *v = p.pref10442; return true;
    case 146: *v = p.mixerRenderBufSizeMs; return !callback;
    case 147: *v = p.mixerRenderCircBufMultiplier; return !callback;
    case 256: *v = p.transportUsesPassiveClock; return callback;
    }
    return false;
}

// The order in which the rows are sent.
const int32_t kSendOrder[] = {7, 6, 16, 17, 112, 113, 130, 96, 97, 64, 144, 145, 131, 10, 11, 114, 115, 116, 128, 129,
                              146, 147};

} // namespace

int32_t NKCALL Transport_MixerPrefCallback(INKMixer*, void*, int32_t id, void* out)
{
    int64_t v = 0;
    if (!out || !Value(id, true, &v))
        return 1;
    if (IsWide(id)) {
        memcpy(out, &v, sizeof(v));
    } else {
        const int32_t narrow = static_cast<int32_t>(v);
        memcpy(out, &narrow, sizeof(narrow));
    }
    return 0;
}

NKRESULT Transport_ApplyMixerPrefs(INKMixer* mixer)
{
    if (!mixer)
        return NK_E_INVALIDARG;
    for (int32_t id : kSendOrder) {
        int64_t v = 0;
        Value(id, false, &v);
        const HRESULT hr = mixer->SetPref(id, v);
        if (FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}
