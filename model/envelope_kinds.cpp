/*
 * Answers what an envelope kind is: who may own it, its value range and default, the control
 * parameter it belongs to, the curve its new points get and its label. EnvelopeKind_GetInfo is the
 * table behind this; plug-in kinds have no row in it. TrackEnvelope_CreateKind checks the kind and
 * track type against that table, reads the control's current value through a hook and makes an
 * envelope that starts at that value. Some limits and default curves come from g_Prefs at the time
 * of the call.
 */
#include "model/envelope_kinds.h"

#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "include/project.h"
#include "include/track.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

// Fills info and returns true for a kind in the table; on false info is left as it was and must
// not be read. A parameter type of -1 means that the kind has no control to read or reset.
bool EnvelopeKind_GetInfo(int32_t kind, tENVELOPEKINDINFO* info)
{
    auto set = [info](uint32_t owners, float mn, float mx, float def, int32_t type, int32_t index) {
        *info = {owners, mn, mx, def, type, index};
        return true;
    };
    if (kind == ENVKIND_VOLUME)
        return set(ENVOWNER_AUDIO, 0.0f, 2.0f, 1.0f, 1, 0);
    if (kind == ENVKIND_PAN)
        return set(ENVOWNER_AUDIO, -1.0f, 1.0f, 0.0f, 3, 0);
    if (kind == ENVKIND_BUSSENDGROUP)
        return set(ENVOWNER_AUDIO, 0.0f, 2.0f, 1.0f, -1, 0);
    // The parameter index counts from the first bus: the kind two above ENVKIND_BUSSEND_A gets
    // index 2.
    if (kind >= ENVKIND_BUSSEND_A && kind <= ENVKIND_BUSSEND_Z)
        return set(ENVOWNER_AUDIO, 0.0f, 2.0f, 1.0f, 12, kind - ENVKIND_BUSSEND_A);
    if (kind == ENVKIND_COMPOSITELEVEL)
        return set(ENVOWNER_VIDEO, 0.0f, 1.0f, 1.0f, 17, 0);
    if (kind == ENVKIND_FADETOCOLOR)
        return set(ENVOWNER_VIDEO, -1.0f, 1.0f, 0.0f, 19, 0);
    if (kind == ENVKIND_MUTE)
        return set(ENVOWNER_AUDIO | ENVOWNER_VIDEO, 0.0f, 1.0f, 1.0f, 15, 0);
    if (kind == ENVKIND_MOTIONBLUR)
        return set(ENVOWNER_VIDEO, 0.0f, g_Prefs.maxMotionBlurDuration, 0.0f, 21, 0);
    if (kind == ENVKIND_SUPERSAMPLING)
        return set(ENVOWNER_VIDEO, 1.0f, static_cast<float>(g_Prefs.maxSupersamples), 1.0f, 22, 0);
    if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST)
        return set(ENVOWNER_AUDIO, 0.0f, 2.0f, 1.0f, 10, kind - ENVKIND_FXSEND_FIRST);
    if (kind == ENVKIND_SURROUNDPAN)
        return set(ENVOWNER_AUDIO, -1.0f, 1.0f, 0.0f, 5, 0);
    if (kind == ENVKIND_SMOOTHNESS)
        return set(ENVOWNER_AUDIO, 0.0f, 1.0f, 1.0f, 9, 0);
    if (kind == ENVKIND_VOLUMEGROUP1 || kind == ENVKIND_VOLUMEGROUP2)
        return set(ENVOWNER_AUDIO, 0.0f, 2.0f, 1.0f, -1, 0);
    if (kind == ENVKIND_CENTER)
        return set(ENVOWNER_AUDIO, 0.0f, 1.0f, 1.0f, 7, 0);
    if (kind == ENVKIND_EVENTVOLUME)
        return set(ENVOWNER_EVENT, 0.0f, 2.0f, 1.0f, -1, 0);
    if (kind == ENVKIND_TRANSITION)
        return set(ENVOWNER_EVENT, 0.0f, 1.0f, 0.5f, 20, 0);
    if (kind == ENVKIND_EVENTFADE)
        return set(ENVOWNER_EVENT, -1.0f, 1.0f, 0.0f, -1, 0);
    if (kind == ENVKIND_VELOCITY)
        return set(ENVOWNER_EVENT, -1.0f, 3.0f, 1.0f, -1, 0);
    return false;
}

int32_t EnvelopeKind_DefaultCurve(int32_t kind)
{
    if (EnvelopeKind_IsPlugIn(kind))
        return g_Prefs.defaultFXParameterAutomationFadeType;
    switch (kind) {
    case ENVKIND_VOLUME:
    case ENVKIND_PAN:
    case ENVKIND_SURROUNDPAN:
    case ENVKIND_SMOOTHNESS:
    case ENVKIND_CENTER:
        return g_Prefs.audioEnvelopeFadeType;
    case ENVKIND_COMPOSITELEVEL:
    case ENVKIND_FADETOCOLOR:
    case ENVKIND_MOTIONBLUR:
    case ENVKIND_SUPERSAMPLING:
    case ENVKIND_TRANSITION:
    case ENVKIND_VELOCITY:
        return g_Prefs.videoEnvelopeFadeType;
    // Mute is on or off, so its points hold their value until the next one instead of ramping.
    case ENVKIND_MUTE:
        return ENVCURVE_HOLD;
    default:
        return ENVCURVE_LINEAR;
    }
}

int EnvelopeKind_GetLabel(int32_t kind, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return 0;
    const wchar_t* text = nullptr;
    int n;
    // Letter and number come straight from the kind's value: kind + 62 is a character code, so 3
    // gives 65, 'A', and kind - 63 makes 64 print as 1. Renumbering the kinds would change these
    // labels.
    if (kind >= ENVKIND_BUSSENDGROUP && kind <= ENVKIND_BUSSEND_Z)
        n = std::swprintf(buffer, capacity, L"Send Bus %lc", static_cast<wchar_t>(kind + 62));
    else if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST)
        n = std::swprintf(buffer, capacity, L"Send FX %d", kind - 63);
    else {
        switch (kind) {
        case ENVKIND_VOLUME: case ENVKIND_EVENTVOLUME: text = L"Volume"; break;
        case ENVKIND_PAN: case ENVKIND_SURROUNDPAN: text = L"Pan"; break;
        case ENVKIND_COMPOSITELEVEL: text = L"Composite Level"; break;
        case ENVKIND_FADETOCOLOR: case ENVKIND_EVENTFADE: text = L"Fade"; break;
        case ENVKIND_MUTE: text = L"Mute"; break;
        case ENVKIND_MOTIONBLUR: text = L"Motion Blur Length"; break;
        case ENVKIND_SUPERSAMPLING: text = L"Video Supersampling"; break;
        case ENVKIND_SMOOTHNESS: text = L"Smoothness"; break;
        case ENVKIND_CENTER: text = L"Center"; break;
        case ENVKIND_TRANSITION: text = L"Transition Progress"; break;
        case ENVKIND_VELOCITY: text = L"Velocity"; break;
        default: text = L""; break;
        }
        n = std::swprintf(buffer, capacity, L"%ls", text);
    }
    // swprintf returns a negative value when the text and its terminator do not fit; that becomes
    // length 0, the same as for a kind without a label.
    return n < 0 ? 0 : n;
}

bool EnvelopeKind_IsInverted(int32_t kind)
{
    return kind == ENVKIND_PAN || kind == ENVKIND_MUTE;
}

// NK_S_FALSE also comes back when the set already holds the kind; the existing envelope then keeps
// its points.
NKRESULT TrackEnvelope_CreateKind(tPROJECT* project, tENVELOPESET* set, int32_t trackType, int32_t kind,
                                  CParamSet* params)
{
    tENVELOPEKINDINFO info;
    if (!set || !EnvelopeKind_GetInfo(kind, &info) || info.dwOwners == ENVOWNER_EVENT)
        return NK_E_INVALIDARG;
    uint32_t owner = trackType == TRACKTYPE_AUDIO ? uint32_t(ENVOWNER_AUDIO) : trackType == TRACKTYPE_VIDEO ? ENVOWNER_VIDEO : 0u;
    if (!(info.dwOwners & owner))
        return NK_S_FALSE;
    CProjectLock lock(project, 1);
    float value = 0.0f;
    // The tests run left to right: a parameter type of -1 or a hook that is not installed leaves
    // haveValue false, and the envelope stays at its default.
    bool haveValue = params && info.nParamType >= 0 && Envelope_GetHooks().pfnGetParamValueAtCursor &&
                     Envelope_GetHooks().pfnGetParamValueAtCursor(params, info.nParamType, info.nParamIndex, &value);
    NKRESULT hr = EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_TRACK, info.fMin, info.fMax, info.fDefault, kind, 0,
                                             nullptr);
    if (hr == NK_S_OK && haveValue) {
        // Mirrors the value within its range: pan 0.3 becomes 1 + -1 - 0.3 = -0.3, and mute 1
        // becomes 1 + 0 - 1 = 0.
        if (EnvelopeKind_IsInverted(kind))
            value = info.fMax + info.fMin - value;
        // std::clamp lets a NaN through, since its comparisons are false, so values that are not
        // finite are replaced first.
        if (!std::isfinite(value))
            value = info.fDefault;
        value = std::clamp(value, info.fMin, info.fMax);
        Envelope_SetValueAt(EnvelopeSet_Find(set, kind), 0, value);
    }
    Model_OrChanges(project, PRJCHG_ENVELOPES);
    return hr;
}
