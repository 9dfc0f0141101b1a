// Helpers shared by the application object's member handlers.
#pragma once

#include "result.h"
#include "script/dispatch.h"
#include "script/scope.h"
#include "script/script_ids.h"
#include "include/track.h"

#define SCRIPT_CHECK(expr)              \
    do {                                \
        HRESULT hr_ = (expr);           \
        if (FAILED(hr_))                \
            return hr_;                 \
    } while (0)

// The run's change notice (nothing when no owner runs a script).
inline HRESULT ScriptApp_Note(CDispatchObject* self, uint32_t kind)
{
    return self->Owner() ? self->Owner()->NoteChanges(kind) : S_OK;
}

// The failure of an operation whose object is not there (or no project is open).
inline HRESULT ScriptApp_Missing(tDISPCALL& call, const wchar_t* what)
{
    return Dispatch_Missing(call, what);
}

// Finds the operation's object from its leading arguments (their identifier types last); the handler
// goes on with name bound to the scope. fits (or nullptr) checks the kind of object found.
#define SCRIPT_FIND(name, Scope, what, fits, ...)                                           \
    std::optional<Scope> name##Found_;                                                       \
    SCRIPT_CHECK((Dispatch_Find<Scope, __VA_ARGS__>(c, name##Found_, what, fits)));         \
    Scope& name = *name##Found_

inline bool ScriptScope_IsAudio(const CTrackScope& s)
{
    return s.IsType(TRACKTYPE_AUDIO);
}
inline bool ScriptScope_IsVideo(const CTrackScope& s)
{
    return s.IsType(TRACKTYPE_VIDEO);
}
inline bool ScriptScope_IsAudioEvent(const CEventScope& s)
{
    return s.IsType(TRACKTYPE_AUDIO);
}
inline bool ScriptScope_IsVideoEvent(const CEventScope& s)
{
    return s.IsType(TRACKTYPE_VIDEO);
}

inline HRESULT ScriptApp_NoProject(tDISPCALL& call)
{
    return call.Fail(NK_E_FAIL, L"No project is open.");
}

inline HRESULT ScriptApp_OutOfRange(tDISPCALL& call, const wchar_t* what)
{
    std::wstring text = what;
    text += L" is out of range.";
    return call.Fail(NK_E_FAIL, text.c_str());
}

struct tMEDIA;
// The pseudo-path kind of a media: 0 a file, else the kind of its "META:\" path (1 video
// generator, 2 image sequence, 3 subclip).
NKRESULT Media_GetMetaKind(const tMEDIA* media, int32_t* kind);

// A packed colour (red in the low byte, alpha in the high byte) and the model's colour (blue, green,
// red, alpha, 0..1), as four floats in the model's order or as the record.
struct tMODELCOLOR;
void ScriptColor_Unpack(uint32_t packed, float out[4]);
uint32_t ScriptColor_Pack(const float in[4], bool round);
uint32_t ScriptColor_PackModel(const tMODELCOLOR& color);
