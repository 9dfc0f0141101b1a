// Named numbers of the undo machinery: edit kinds, save kinds, image ids and subtypes, refresh
// bits, stack states and the history's commands.
#pragma once

#include <stdint.h>

#include "resources/command_ids.h"

// Commands of the Edit menu and the toolbar.
enum : int32_t {
    UNDOCMD_UNDO = ID_EDIT_UNDO,
    UNDOCMD_REDO = ID_EDIT_REDO,
    UNDOCMD_UNDOALL = ID_EDIT_UNDO_ALL,
    UNDOCMD_CLEARHISTORY = ID_EDIT_CLEAR_EDIT_HISTORY,
};

// Edit kinds that name an operation (the description comes from the string table). The last
// valid kind is EDITKIND_LAST; kinds outside 1..EDITKIND_LAST have no text.
enum : int32_t {
    EDITKIND_NONE = 0,
    EDITKIND_MARKERNAME = 1,
    EDITKIND_REGIONNAME = 2,
    EDITKIND_INSERTMARKER = 3,
    EDITKIND_INSERTREGION = 4,
    EDITKIND_DELETEMARKER = 5,
    EDITKIND_DELETEREGION = 6,
    EDITKIND_MOVEMARKER = 7,
    EDITKIND_MOVEREGION = 8,
    EDITKIND_COMMANDNAME = 61,
    EDITKIND_COMMANDPROPS = 62,
    EDITKIND_INSERTCOMMAND = 65,
    EDITKIND_DELETECOMMAND = 66,
    EDITKIND_MOVECOMMAND = 67,
    EDITKIND_TRACKNAME = 13,
    EDITKIND_TRACKCOLOR = 14,
    EDITKIND_ADDTRACK = 15,
    EDITKIND_RECORD = 16,
    EDITKIND_DUPLICATETRACK = 17,
    EDITKIND_DELETETRACK = 18,
    EDITKIND_MOVETRACK = 19,
    EDITKIND_PHASEINVERT = 91,
    EDITKIND_INPUTMONITORMODE = 92,
    EDITKIND_ADDEVENT = 20,
    EDITKIND_CUTEVENT = 21,
    EDITKIND_DELETEEVENT = 22,
    EDITKIND_PASTEEVENT = 23,
    EDITKIND_MOVEEVENT = 24,
    EDITKIND_MOVEEVENTS = 25,
    EDITKIND_SIZEEVENT = 26,
    EDITKIND_SPLITEVENT = 27,
    EDITKIND_SPLITEVENTS = 28,
    EDITKIND_INSERTTIME = 29,
    EDITKIND_TRIMEVENT = 30,
    EDITKIND_TRIMEVENTS = 31,
    EDITKIND_ADDTAKE = 33,
    EDITKIND_CREATEGROUP = 41,
    EDITKIND_REMOVEFROMGROUP = 42,
    EDITKIND_CLEARGROUP = 43,
    EDITKIND_EVENTOFFSET = 44,
    EDITKIND_TAKENAME = 47,
    EDITKIND_ACTIVETAKE = 48,
    EDITKIND_DELETEACTIVETAKE = 49,
    EDITKIND_DELETETAKE = 50,
    EDITKIND_EDITEVENTENVELOPE = 53,
    EDITKIND_EVENTPITCH = 59,
    EDITKIND_EDITTRACKENVELOPE = 77,
    EDITKIND_INSERTTRACKENVELOPE = 78,
    EDITKIND_INSERTTRACKENVELOPES = 79,
    EDITKIND_DELETETRACKENVELOPE = 80,
    EDITKIND_DELETETRACKENVELOPES = 81,
    EDITKIND_TRACKFXAUTOMATION = 82,
    EDITKIND_TRACKMUTEAUTOMATION = 83,
    EDITKIND_TRACKBUS = 84,
    EDITKIND_TRACKVOLUME = 88,
    EDITKIND_TRACKPAN = 89,
    EDITKIND_PROJECTPROPERTIES = 155,
    EDITKIND_INSERTBUS = 156,
    EDITKIND_MASTERLEVEL = 157,
    EDITKIND_MIXERROUTING = 211,
    EDITKIND_BUSCHANNELS = 212,
    EDITKIND_DELETEBUSES = 213,
    EDITKIND_MASTERFXCHAIN = 214,
    EDITKIND_MASTERFXCHANGE = 241,       // a strip's effect automation
    EDITKIND_ADDASSIGNABLEFX = 322,
    EDITKIND_REMOVEASSIGNABLEFX = 323,
    EDITKIND_FXLEVEL = 324,              // + the assignable effect's index
    EDITKIND_FXINPUTLEVEL = 356,         // + the assignable effect's index
    EDITKIND_BUSPANTYPE = 551,
    EDITKIND_BUSPAN = 552,
    EDITKIND_BUSSURROUNDPAN = 553,
    EDITKIND_BUSSURROUNDCENTER = 554,
    EDITKIND_TRACKFXCHAIN = 558,
    EDITKIND_TRACKFXCHANGE = 559,
    EDITKIND_TRACKFXPRESET = 560,
    EDITKIND_TRACKFXBYPASS = 561,
    EDITKIND_REMOVEUNUSEDMEDIA = 562,
    EDITKIND_MEDIAADDED = 564,
    EDITKIND_MEDIAREMOVED = 565,
    EDITKIND_MEDIACOMMENT = 566,
    EDITKIND_MEDIABINS = 570,
    EDITKIND_IMPORTEDL = 571,
    EDITKIND_REPLACETRANSITION = 574,
    EDITKIND_ADDPLUGIN = 576,
    EDITKIND_REMOVEPLUGIN = 578,
    EDITKIND_DELETEBUSENVELOPE = 548,
    EDITKIND_ADDBUSENVELOPE = 549,
    EDITKIND_LANECHANGE = 589,
    EDITKIND_LANEKEYFRAME = 590,
    EDITKIND_LANEPRESET = 591,
    EDITKIND_LANEENABLE = 592,
    EDITKIND_LANEDISABLE = 593,
    EDITKIND_ADDFILES = 600,
    EDITKIND_REPLACEMEDIA = 602,
    EDITKIND_TRACKOVERLAYTYPE = 603,
    EDITKIND_OUTPUTFADECOLOR = 605,
    EDITKIND_TRACKFADECOLOR = 607,
    EDITKIND_COMPOSITENESTING = 608,
    EDITKIND_BYPASSBLUR = 611,
    EDITKIND_CDITEMPROPS = 613,
    EDITKIND_CDITEMNAME = 612,
    EDITKIND_CDITEMTYPE = 614,
    EDITKIND_INSERTCDITEM = 616,
    EDITKIND_DELETECDITEM = 617,
    EDITKIND_MOVECDITEM = 618,
    EDITKIND_PASTECDITEM = 619,
    EDITKIND_CUTCDITEM = 620,
    EDITKIND_PASTEMARKER = 9,
    EDITKIND_PASTEREGION = 10,
    EDITKIND_CUTMARKER = 11,
    EDITKIND_CUTREGION = 12,
    EDITKIND_PASTECOMMAND = 68,
    EDITKIND_CUTCOMMAND = 69,
    EDITKIND_KEYFRAMENAME = 70,
    EDITKIND_INSERTKEYFRAME = 71,
    EDITKIND_DELETEKEYFRAME = 72,
    EDITKIND_MOVEKEYFRAME = 73,
    EDITKIND_PASTEKEYFRAME = 74,
    EDITKIND_CUTKEYFRAME = 75,
    EDITKIND_COMMANDTYPE = 63,
    EDITKIND_COMMANDPARAMETER = 64,
    EDITKIND_SNAPOFFSET = 45,
    EDITKIND_EVENTSWITCHES = 52,
    EDITKIND_MEDIATAPENAME = 567,
    EDITKIND_PASTECELL = 572,
    EDITKIND_CDLAYOUTFROMEVENTS = 621,
    EDITKIND_POSTEDITRIPPLE = 622,
    EDITKIND_DELETEVIDEOBUSENVELOPE = 625,
    EDITKIND_ADDVIDEOBUSENVELOPE = 626,
    EDITKIND_PASTEEVENTATTRIBUTES = 624,
    EDITKIND_RUNSCRIPT = 627,
    EDITKIND_TRACKMOTIONCHANGE = 579,
    EDITKIND_TRACKMOTIONKEYFRAME = 580,
    EDITKIND_PANCROPCHANGE = 628,
    EDITKIND_PANCROPKEYFRAME = 629,
    EDITKIND_PANCROPPOSITIONKEY = 630,
    EDITKIND_PANCROPMASKKEY = 631,
    EDITKIND_PANCROPMASKENABLE = 632,
    EDITKIND_PANCROPMASKDISABLE = 633,
    EDITKIND_LAST = 633,
    EDITKIND_NODESCRIPTION = -666,
};

// What a before-image call saves (the save kind chooses the image).
enum : int32_t {
    UNDOSAVE_TRACKEVENTS = 1,       // "tkls"
    UNDOSAVE_EVENT = 2,             // "tkev"
    UNDOSAVE_MARKERS = 3,           // "mkls": every marker
    UNDOSAVE_MARKER = 4,            // "mark": one marker
    UNDOSAVE_REGIONS = 5,           // "cmls"
    UNDOSAVE_REGION = 6,            // "cmrk"
    UNDOSAVE_COMMANDMARKERS = 7,    // "kmls"
    UNDOSAVE_COMMANDMARKER = 8,     // "kmrk"
    UNDOSAVE_CDTRACKS = 9,          // "dmls"
    UNDOSAVE_CDTRACK = 10,          // "dmrk"
    UNDOSAVE_EVENTINSERTED = 45,    // "tkev" subtype 2, saved right after the event was made
    UNDOSAVE_TRACKINSERTED = 11,    // "trak" subtype 2
    UNDOSAVE_TRACKREMOVED = 12,     // "trak" subtype 1
    UNDOSAVE_TRACKHEADER = 13,      // "tkhd"
    UNDOSAVE_TRACKBLOCK = 14,       // "tkau"
    UNDOSAVE_TRACKENVELOPES = 15,   // "tkes"
    UNDOSAVE_TRACKORDER = 16,       // "tklo"
    UNDOSAVE_SETTINGS = 17,         // "prja"
    UNDOSAVE_SUMMARY = 18,          // "prjs"
    UNDOSAVE_AUDIOPROPS = 19,       // "prm "
    UNDOSAVE_AUDIOPROPSONLY = 20,   // "prml"
    UNDOSAVE_STRIP = 22,            // "mxb " subtype 0
    UNDOSAVE_STRIPLEVELS = 23,      // "mxbl"
    UNDOSAVE_STRIPOUTPUT = 24,      // "mxb " subtype 0, key4 1
    UNDOSAVE_BUSINSERTED = 25,      // "mxb " subtype 2
    UNDOSAVE_BUSREMOVED = 26,       // "mxb " subtype 1
    UNDOSAVE_STRIPFX = 27,          // "mxf "
    UNDOSAVE_STRIPFXONLY = 28,      // "mxfl"
    UNDOSAVE_STRIPROUTING = 29,     // "mxrg"
    UNDOSAVE_STRIPCHANGED = 30,     // "mxb " subtype 0
    UNDOSAVE_FXINSERTED = 32,       // "mxb " subtype 2
    UNDOSAVE_FXREMOVED = 33,        // "mxb " subtype 1
    UNDOSAVE_BLOCKANDENVELOPES = 31, // "tkau" then "tkes"
    UNDOSAVE_TRACKFXLIST = 34,      // "tkfl"
    UNDOSAVE_TRACKFX = 35,          // "tkfx"
    UNDOSAVE_VIDEOSETTINGS = 36,    // "prjv"
    UNDOSAVE_OUTPUTFX = 37,         // "pvfx"
    UNDOSAVE_MEDIA = 38,            // "med " subtype 0
    UNDOSAVE_MEDIAPOOL = 39,        // "medp"
    UNDOSAVE_MEDIAADDED = 40,       // "med " subtype 2
    UNDOSAVE_MEDIAREMOVED = 41,     // "med " subtype 1
    UNDOSAVE_VIDEOBLOCK = 42,       // "tkvh"
    UNDOSAVE_EVENTFX = 43,          // "evfx"
    UNDOSAVE_RIPPLESTATE = 47,      // "prpl"
    UNDOSAVE_OUTPUTENVELOPES = 48,  // "pves"
    UNDOSAVE_MEDIABINS = 49,        // "medb"
    UNDOSAVE_ALLTRACKS = 50,        // "tkli"
    UNDOSAVE_EVENTPANCROP = 51,     // "evpc"
    UNDOSAVE_KEYFRAMEMARKERS = 52,  // "fmls": every keyframe marker
    UNDOSAVE_KEYFRAMEMARKER = 53,   // "fmrk": one keyframe marker
};

// Image subtypes.
enum : uint32_t {
    UNDOSUB_CHANGED = 0,
    UNDOSUB_REMOVED = 1,            // the restore re-creates the object
    UNDOSUB_INSERTED = 2,           // the restore deletes it
};

constexpr uint32_t UndoFourCC(const char (&id)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

// Image ids as stored.
enum : uint32_t {
    UNDOIMG_TKLS = UndoFourCC("tkls"),
    UNDOIMG_TKEV = UndoFourCC("tkev"),
    UNDOIMG_TRAK = UndoFourCC("trak"),
    UNDOIMG_TKHD = UndoFourCC("tkhd"),
    UNDOIMG_TKAU = UndoFourCC("tkau"),
    UNDOIMG_TKVH = UndoFourCC("tkvh"),
    UNDOIMG_TKES = UndoFourCC("tkes"),
    UNDOIMG_TKFL = UndoFourCC("tkfl"),
    UNDOIMG_TKFX = UndoFourCC("tkfx"),
    UNDOIMG_TKLO = UndoFourCC("tklo"),
    UNDOIMG_TKLI = UndoFourCC("tkli"),
    UNDOIMG_EVFX = UndoFourCC("evfx"),
    UNDOIMG_EVVM = UndoFourCC("evvm"),
    UNDOIMG_EVPC = UndoFourCC("evpc"),
    UNDOIMG_EGLS = UndoFourCC("egls"),
    UNDOIMG_MKLS = UndoFourCC("mkls"),
    UNDOIMG_CMLS = UndoFourCC("cmls"),
    UNDOIMG_KMLS = UndoFourCC("kmls"),
    UNDOIMG_DMLS = UndoFourCC("dmls"),
    UNDOIMG_MARK = UndoFourCC("mark"),
    UNDOIMG_CMRK = UndoFourCC("cmrk"),
    UNDOIMG_KMRK = UndoFourCC("kmrk"),
    UNDOIMG_DMRK = UndoFourCC("dmrk"),
    UNDOIMG_FMLS = UndoFourCC("fmls"),
    UNDOIMG_FMRK = UndoFourCC("fmrk"),
    UNDOIMG_PRJA = UndoFourCC("prja"),
    UNDOIMG_PRJV = UndoFourCC("prjv"),
    UNDOIMG_PRJS = UndoFourCC("prjs"),
    UNDOIMG_PRM = UndoFourCC("prm "),
    UNDOIMG_PRML = UndoFourCC("prml"),
    UNDOIMG_PVFX = UndoFourCC("pvfx"),
    UNDOIMG_PVES = UndoFourCC("pves"),
    UNDOIMG_PRPL = UndoFourCC("prpl"),
    UNDOIMG_MXB = UndoFourCC("mxb "),
    UNDOIMG_MXBL = UndoFourCC("mxbl"),
    UNDOIMG_MXRG = UndoFourCC("mxrg"),
    UNDOIMG_MXF = UndoFourCC("mxf "),
    UNDOIMG_MXFL = UndoFourCC("mxfl"),
    UNDOIMG_MED = UndoFourCC("med "),
    UNDOIMG_MEDP = UndoFourCC("medp"),
    UNDOIMG_MEDB = UndoFourCC("medb"),
    UNDOIMG_EDTC = UndoFourCC("edtc"),
};

// What a step's images ask the windows to refresh.
enum : uint32_t {
    UNDOREFRESH_MARKERS = 0x1,
    UNDOREFRESH_EVENTS = 0x2,
    UNDOREFRESH_TRACKHEADERS = 0x4,
    UNDOREFRESH_SETTINGS = 0x8,
    UNDOREFRESH_AUDIOPROPS = 0x10,
    UNDOREFRESH_GROUPS = 0x20,
    UNDOREFRESH_MASTERMONO = 0x40,
    UNDOREFRESH_STRIPLEVELS = 0x80,
    UNDOREFRESH_STRIPFX = 0x100,
    UNDOREFRESH_ROUTING = 0x200,
    UNDOREFRESH_TRACKFXLIST = 0x800,
    UNDOREFRESH_TRACKFX = 0x1000,
    UNDOREFRESH_VIDEOSETTINGS = 0x2000,
    UNDOREFRESH_MEDIA = 0x4000,
    UNDOREFRESH_TRACKLIST = 0x8000,
    UNDOREFRESH_TRACKBLOCK = 0x10000,
    UNDOREFRESH_EDITCONTEXT = 0x20000,
    UNDOREFRESH_BINS = 0x40000,
    // Steps with any of these images change what a running transport plays.
    UNDOREFRESH_NEEDSQUIETENGINE = 0x10 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x4000,
};

// Stack states.
enum : uint32_t {
    UNDOSTACKF_FILE = 0x1,
    UNDOSTACKF_STOPTRANSPORT = 0x4,
    UNDOSTACKF_SUSPENDTRANSPORT = 0x8,
    UNDOSTACKF_SUSPENDED = 0x10,
    UNDOSTACKF_WRITTEN = 0x20,
    UNDOSTACKF_PAUSEPREVIEWS = 0x40,
    UNDOSTACKF_PREVIEWSPAUSED = 0x80,
};

// Application state bits the recorder sets and reads.
enum : uint32_t {
    UNDOAPP_MANYSTEP = 0x200,       // a many-step undo or redo applies images
    UNDOAPP_ROLLBACK = 0x400,       // an abandoned transaction is rolled back
    UNDOAPP_SCRIPTBATCH = 0x20000,  // a script batch runs: transactions record nothing
};

// The pending-change bits an undo or redo asks for (title and commands).
#define UNDO_CHANGEBITS 0x208u
