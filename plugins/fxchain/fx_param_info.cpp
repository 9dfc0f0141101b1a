// What an effect-parameter envelope shows of its parameter: the plug-in's name and the parameter's
// label, units, type and curve capabilities, as the plug-in describes them.
#include "plugins/plugins.h"

#include <medparam.h>

#include "include/envelope.h"
#include "include/media.h"
#include "nkplugin.h"

#include <cwchar>

namespace {
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
}

// Finds the plug-in's catalog node for the name, then creates a short-lived instance just to ask
// for the parameter's description. The envelope is written only after both have succeeded, so a
// failure leaves its old texts and type in place.
NKRESULT Plugins_LoadParamInfo(tENVELOPE* envelope)
{
    if (!envelope)
        return NK_E_INVALIDARG;
    tNKPLUGINNODE node;
    if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &envelope->clsidPlugIn, &node) != 0)
        return NK_E_PLUGINMISSING;
    IMediaParamInfo* info = nullptr;
    NKRESULT hr = NkPlugIn_Create(&envelope->clsidPlugIn, &kIID_IMediaParamInfo, reinterpret_cast<void**>(&info));
    // A success code without an object is turned into NK_E_FAIL, so that it cannot pass for
    // success.
    if (NK_FAILED(hr) || !info)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    MP_PARAMINFO pi{};
    hr = info->GetParamInfo(envelope->dwParamIndex, &pi);
    info->Release();
    if (FAILED(hr))
        return hr;
    // wcsncpy adds no terminator when the source fills the count, hence the explicit zero after
    // each copy.
    std::wcsncpy(envelope->szName, node.szName, 63);
    envelope->szName[63] = 0;
    std::wcsncpy(envelope->szLabel, pi.szLabel, 31);
    envelope->szLabel[31] = 0;
    std::wcsncpy(envelope->szUnits, pi.szUnitText, 31);
    envelope->szUnits[31] = 0;
    envelope->dwParamType = static_cast<uint32_t>(pi.mpType);
    // This is an equality and not a bit test: a parameter that can jump and also follow other
    // curves gives 0.
    envelope->dwCurveCaps = pi.mopCaps == MP_CAPS_CURVE_JUMP ? 1 : 0;
    return NK_S_OK;
}
