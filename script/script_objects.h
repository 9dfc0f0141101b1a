// The object model that scripts see: the application object's member tables for the project and its
// settings, tracks and buses, events and takes, media and streams, and the child objects they make.
// The application object lists these tables after its own; their handlers use only Owner() of the
// object they are called on.
#pragma once

#include "script/dispatch.h"

#include <objidl.h>
#include <string>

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
// The makers of effect chains, marker lists, envelopes and pan/crop objects: not offered yet, each
// fails with E_NOTIMPL and says what it would make.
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
