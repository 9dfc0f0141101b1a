// The effect-chain object's common part: one member table over virtual operations, each of which
// a chain that does not offer it answers with E_NOTIMPL.
#pragma once

#include "script/app/app_common.h"
#include "script/script_objects.h"

class CScriptFxChain : public CDispatchObject {
public:
    static const tDISPCLASS kClass;
    explicit CScriptFxChain(IScriptOwner* owner) : CDispatchObject(&kClass, owner) {}

    virtual HRESULT GetTarget(tDISPCALL& c) = 0;
    virtual HRESULT GetCount(tDISPCALL& c) = 0;
    virtual HRESULT GetPlugIn(tDISPCALL& c) = 0;
    virtual HRESULT AddPlugIn(tDISPCALL& c) = 0;
    virtual HRESULT RemovePlugIn(tDISPCALL& c) = 0;
    virtual HRESULT GetPresetCount(tDISPCALL& c) = 0;
    virtual HRESULT GetPresetName(tDISPCALL& c) = 0;
    virtual HRESULT ApplyPreset(tDISPCALL& c) = 0;
    virtual HRESULT GetKeyframeCount(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT GetKeyframeTime(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT MoveKeyframe(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT GetKeyframeType(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT SetKeyframeType(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT AddKeyframe(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT RemoveKeyframe(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT GetPrePost(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT SetPrePost(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT GetParam(tDISPCALL& c) { return NotOffered(c); }
    virtual HRESULT SetParam(tDISPCALL& c) { return NotOffered(c); }

protected:
    static HRESULT NotOffered(tDISPCALL& c);
};

// The failure of a call whose target is gone (code 0x80004005, or 0x8000FFFF where a plug-in is
// handed out or removed).
HRESULT FxChain_Gone(tDISPCALL& c, HRESULT code);
// The target as a record: Id and Kind.
HRESULT FxChain_ReturnTarget(CDispatchObject* self, tDISPCALL& c, int64_t id, int32_t kind);
// The number of a preset of the plug-in whose name equals name ignoring case; -1 when none.
int32_t FxChain_FindPreset(IUnknown* plugIn, const std::wstring& name);
