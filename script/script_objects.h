// The object model that scripts see: the application object's member tables for the project and its
// settings, tracks and buses, events and takes, media and streams, and the child objects they make.
// The application object lists these tables after its own; their handlers use only Owner() of the
// object they are called on.
#pragma once

#include "script/dispatch.h"

#include <objidl.h>
#include <string>

// The interfaces of the object families: each object answers IUnknown, IDispatch and its own.
// {E5825948-DD23-4B7C-984A-FD88389A0269}
inline const IID IID_IScriptApp = {0xE5825948, 0xDD23, 0x4B7C, {0x98, 0x4A, 0xFD, 0x88, 0x38, 0x9A, 0x02, 0x69}};
// {4169D721-BBDA-46FE-A6A7-D71D19188D51}: video and audio chains alike.
inline const IID IID_IScriptFxChain = {0x4169D721, 0xBBDA, 0x46FE, {0xA6, 0xA7, 0xD7, 0x1D, 0x19, 0x18, 0x8D, 0x51}};
// {D9E7BC2F-B20A-42BE-B713-E2C7AE01E8D6}
inline const IID IID_IScriptMarkerList = {0xD9E7BC2F, 0xB20A, 0x42BE, {0xB7, 0x13, 0xE2, 0xC7, 0xAE, 0x01, 0xE8, 0xD6}};
// {9694DDD9-6F08-43B7-9F7F-FDC12747CC1B}
inline const IID IID_IScriptEnvelopes = {0x9694DDD9, 0x6F08, 0x43B7, {0x9F, 0x7F, 0xFD, 0xC1, 0x27, 0x47, 0xCC, 0x1B}};
// {3BA3ACF0-CC44-4F9A-B9C1-9DA9BD73925B}
inline const IID IID_IScriptPanCrop = {0x3BA3ACF0, 0xCC44, 0x4F9A, {0xB9, 0xC1, 0x9D, 0xA9, 0xBD, 0x73, 0x92, 0x5B}};
// {CD5F2465-60D6-44A6-998C-5721317B5F03}
inline const IID IID_IScriptMediaEnum = {0xCD5F2465, 0x60D6, 0x44A6, {0x99, 0x8C, 0x57, 0x21, 0x31, 0x7B, 0x5F, 0x03}};
// {A311FE67-24F9-41BC-A9BF-890F85D184BB}
inline const IID IID_IScriptPlugInNode = {0xA311FE67, 0x24F9, 0x41BC, {0xA9, 0xBF, 0x89, 0x0F, 0x85, 0xD1, 0x84, 0xBB}};

extern const tDISPMEMBER ScriptApp_ProjectMembers[];
extern const tDISPMEMBER ScriptApp_TrackMembers[];
extern const tDISPMEMBER ScriptApp_EventMembers[];
extern const tDISPMEMBER ScriptApp_MediaMembers[];
extern const tDISPMEMBER ScriptApp_BusMembers[];
// Tracks, Events(trackId) and MediaPool: collections of ids for For Each and JScript's Enumerator.
extern const tDISPMEMBER ScriptApp_CollectionMembers[];
// GetPlugInFolder(kind) and FindPlugInNode(kind, "{class id}"): plug-in folder node objects.
extern const tDISPMEMBER ScriptApp_PlugInMembers[];
// The file formats that render, their names and templates.
extern const tDISPMEMBER ScriptApp_FormatMembers[];
// The media bins of the project.
extern const tDISPMEMBER ScriptApp_BinMembers[];
// The makers of effect chains, marker lists, envelopes and pan/crop objects.
extern const tDISPMEMBER ScriptApp_ChildMembers[];

// The type text a render takes for a file format's class id: its identifier, and ";" with the name
// of the template at templateIndex, or (templateIndex -1 with data) of the template whose values the
// data holds as GetTemplateData wrote them. A null class id gives the empty text (the path's
// extension names the type). Failures carry their text in c.
HRESULT ScriptFormats_RenderType(tDISPCALL& c, const GUID* clsid, int32_t templateIndex, IStream* data,
                                 std::wstring* type);

// All of the above, ended by null, for an application class to splice into its table list.
extern const tDISPMEMBER* const ScriptApp_ObjectModelTables[];

// The media pool enumerator: visits the current project's media in the pool's order. It keeps the
// id of the media it stands on, never a pool node, and finds its place again at each step.
CDispatchObject* ScriptMediaEnum_Create(IScriptOwner* owner);

// An event's pan/crop: the position keys of the video event with those ids, found again at every
// call.
CDispatchObject* ScriptPanCrop_Create(IScriptOwner* owner, uint32_t trackId, uint64_t eventId);

// The current project's markers (kind 1), regions (2), CD markers (3), CD regions (4) or command
// markers (5), bound again at every call; null for another kind.
CDispatchObject* ScriptMarkerList_Create(IScriptOwner* owner, int32_t kind);

// A track's envelopes and their points, the track found again at every call.
CDispatchObject* ScriptTrackEnvelopes_Create(IScriptOwner* owner, uint32_t trackId);
// The same for an event's envelopes and for a bus's (-2 the video output's), found again likewise.
CDispatchObject* ScriptEventEnvelopes_Create(IScriptOwner* owner, uint32_t trackId, uint64_t eventId);
CDispatchObject* ScriptBusEnvelopes_Create(IScriptOwner* owner, int32_t busId);

// Effect chains, each finding its target again at every call: the project's video output, a video
// track's, a video event's, an event's fade-in (kind 7) or fade-out (8) transition, a media's and a
// generated media's generator; an audio track's and an audio bus's.
enum EFXCHAINTARGET : int32_t {
    FXTARGET_OUTPUT, FXTARGET_VIDEOTRACK, FXTARGET_EVENT, FXTARGET_TRANSITION, FXTARGET_MEDIA, FXTARGET_GENERATOR,
};
CDispatchObject* ScriptVideoFx_Create(IScriptOwner* owner, EFXCHAINTARGET target, uint32_t trackId,
                                      uint64_t eventId, int32_t transitionKind, int32_t mediaId);
CDispatchObject* ScriptTrackAudioFx_Create(IScriptOwner* owner, uint32_t trackId);
CDispatchObject* ScriptBusAudioFx_Create(IScriptOwner* owner, int32_t busId);

// The plug-in folder node object of a folder kind holding the class id (null when none, result 0),
// and the class id and name of a node object; a failure carries its text in c.
HRESULT ScriptPlugInNode_Return(tDISPCALL& c, IScriptOwner* owner, int32_t kind, const GUID& clsid);
HRESULT ScriptPlugInNode_GetInfo(tDISPCALL& c, int index, GUID* clsid, std::wstring* name);
