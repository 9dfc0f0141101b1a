/*
 * Holds the built-in key bindings of the keyboard contexts and the tables that tie command names
 * in the keyboard file to command ids. It is all constant data. A binding table ends with a row of
 * four 0xFFFF and feeds a list kept in CompareKeyBindings order, so its rows need not be sorted; a
 * name table has no end row and is measured with sizeof. Default flags combine 0x100 with
 * modifiers and pass bits: 0x106 is built-in Ctrl+Shift. Rows with a second key are chords: Alt+D,
 * then 1 gives 32261, and a plain Alt+D row would stay hidden, as the lookup prefers chords.
 */
#include "framework/keymap_defaults.h"

// Each entry: key, second key of a chord, flags (modifiers, pass bits, built-in), command.

extern const tKEYBINDING kGlobalDefaults[] = {
    {78, 0, 0x106, 32155},   // File.New.Quick
    {78, 0, 0x104, 32129},   // File.New
    {79, 0, 0x104, 32130},   // File.Open
    {115, 0, 0x104, 32131},   // File.Close
    {83, 0, 0x104, 32132},   // File.Save
    {13, 0, 0x108, 32141},   // File.Properties
    {115, 0, 0x108, 32142},   // File.Exit
    {48, 0, 0x108, 32218},   // View.FocusToTrackView
    {49, 0, 0x108, 32219},   // View.Explorer
    {50, 0, 0x108, 32220},   // View.Trimmer
    {51, 0, 0x108, 32221},   // View.Mixer
    {52, 0, 0x108, 32222},   // View.Video Preview
    {53, 0, 0x108, 32223},   // View.MediaPool
    {54, 0, 0x108, 32224},   // View.EditDetails
    {55, 0, 0x108, 32225},   // View.Transitions
    {56, 0, 0x108, 32226},   // View.VideoFX
    {57, 0, 0x108, 32227},   // View.MediaGenerators
    {49, 0, 0x10C, 32228},   // View.Plug-InManager
    {50, 0, 0x10C, 32229},   // View.VideoScopes
    {51, 0, 0x10C, 32230},   // View.SurroundPanner
    {122, 0, 0x100, 32274},   // View.MinimizeDock
    {122, 0, 0x102, 32273},   // View.MinimizeLabels
    {122, 0, 0x104, 32270},   // View.MinimizeAll
    {192, 0, 0x108, 32277},   // View.ToggleDock
    {192, 0, 0x10A, 32272},   // View.ToggleLabels
    {192, 0, 0x10C, 32271},   // View.ToggleMinimizeAll
    {9, 0, 0x104, 32275},   // View.Next
    {9, 0, 0x106, 32276},   // View.Prev
    {69, 0, 0x106, 33087},   // View.ShowEnvelopes
    {68, 49, 0x108, 32261},   // View.UseArrangement1
    {68, 50, 0x108, 32262},   // View.UseArrangement2
    {68, 51, 0x108, 32263},   // View.UseArrangement3
    {68, 52, 0x108, 32264},   // View.UseArrangement4
    {68, 53, 0x108, 32265},   // View.UseArrangement5
    {68, 54, 0x108, 32266},   // View.UseArrangement6
    {68, 55, 0x108, 32267},   // View.UseArrangement7
    {68, 56, 0x108, 32268},   // View.UseArrangement8
    {68, 57, 0x108, 32269},   // View.UseArrangement9
    {68, 48, 0x108, 32260},   // View.UseArrangement10
    {68, 49, 0x10C, 32251},   // View.SaveArrangement1
    {68, 50, 0x10C, 32252},   // View.SaveArrangement2
    {68, 51, 0x10C, 32253},   // View.SaveArrangement3
    {68, 52, 0x10C, 32254},   // View.SaveArrangement4
    {68, 53, 0x10C, 32255},   // View.SaveArrangement5
    {68, 54, 0x10C, 32256},   // View.SaveArrangement6
    {68, 55, 0x10C, 32257},   // View.SaveArrangement7
    {68, 56, 0x10C, 32258},   // View.SaveArrangement8
    {68, 57, 0x10C, 32259},   // View.SaveArrangement9
    {68, 48, 0x10C, 32250},   // View.SaveArrangement10
    {118, 0, 0x100, 32681},   // Sync.GenerateMTC
    {118, 0, 0x102, 32683},   // Sync.GenerateMIDI
    {118, 0, 0x104, 32680},   // Sync.ListenToMTC
    {117, 0, 0x100, 32275},   // View.Next
    {117, 0, 0x102, 32276},   // View.Prev
    {32, 0, 0x104, 31017},   // Transport.PlayToggle
    {123, 0, 0x100, 31017},   // Transport.PlayToggle
    {123, 0, 0x102, 31008},   // Transport.PlayFromStart
    {123, 0, 0x104, 31003},   // Transport.Pause
    {123, 0, 0x106, 32707},   // Mixer.Dim
    {112, 0, 0x102, 32651},   // Help.WhatsThis
    {112, 0, 0x100, 32650},   // Help.Contents
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Pass bits widen a row: 0x124 on Left (37) is Ctrl with Shift ignored, so Ctrl+Left and
// Ctrl+Shift+Left both give 30120 and the lookup reports Shift to its caller. Check neighbours
// before adding such a bit. On R, 0x184 ignores Alt only, so Ctrl+Alt+Shift+R keeps Shift and
// Ctrl, misses 31010 and reaches 32005. Digit ids run in step with the keys, key + 30096: key 51
// gives 30147. Keys 128 to 134 (F17 to F23) do the same from 31050 plain and from 31040 with Ctrl:
// key 130 gives 31052 or 31042.
extern const tKEYBINDING kTrackViewDefaults[] = {
    {9, 0, 0x120, 30003},   // TrackView.FocusToNext
    {48, 0, 0x120, 30144},   // CursorTo.Marker0
    {49, 0, 0x120, 30145},   // CursorTo.Marker1
    {50, 0, 0x120, 30146},   // CursorTo.Marker2
    {51, 0, 0x120, 30147},   // CursorTo.Marker3
    {52, 0, 0x120, 30148},   // CursorTo.Marker4
    {53, 0, 0x120, 30149},   // CursorTo.Marker5
    {54, 0, 0x120, 30150},   // CursorTo.Marker6
    {55, 0, 0x120, 30151},   // CursorTo.Marker7
    {56, 0, 0x120, 30152},   // CursorTo.Marker8
    {57, 0, 0x120, 30153},   // CursorTo.Marker9
    {74, 0, 0x100, 31020},   // Transport.ScrubLeft
    {75, 0, 0x100, 31021},   // Transport.ScrubPause
    {76, 0, 0x100, 31022},   // Transport.ScrubRight
    {76, 0, 0x104, 32550},   // Options.DoAutoRipple
    {76, 0, 0x102, 32495},   // TrackView.Select.Loop
    {76, 0, 0x106, 31015},   // Transport.LoopPlayback
    {88, 0, 0x106, 32174},   // Options.AutoCrossfade
    {96, 0, 0x100, 31019},   // Transport.CursorPreview
    {37, 0, 0x124, 30120},   // CursorTo.LeftByMarker
    {39, 0, 0x124, 30122},   // CursorTo.RightByMarker
    {37, 0, 0x12C, 30124},   // CursorTo.LeftByEdit
    {39, 0, 0x12C, 30126},   // CursorTo.RightByEdit
    {38, 0, 0x106, 30161},   // TrackView.Zoom.MoreTrackHeight
    {40, 0, 0x106, 30159},   // TrackView.Zoom.LessTrackHeight
    {38, 0, 0x10E, 30162},   // TrackView.Zoom.MoreTrackHeightBy1
    {40, 0, 0x10E, 30160},   // TrackView.Zoom.LessTrackHeightBy1
    {38, 0, 0x10A, 30184},   // TrackView.Track.CursorUp
    {40, 0, 0x10A, 30186},   // TrackView.Track.CursorDown
    {73, 0, 0x100, 30001},   // TrackView.Select.MarkIn
    {79, 0, 0x100, 30002},   // TrackView.Select.MarkOut
    {219, 0, 0x100, 32337},   // TrackView.Select.EventStart
    {103, 0, 0x100, 32337},   // TrackView.Select.EventStart
    {221, 0, 0x100, 32338},   // TrackView.Select.EventEnd
    {105, 0, 0x100, 32338},   // TrackView.Select.EventEnd
    {70, 0, 0x100, 32192},   // Edit.RippleAffectedTracks
    {70, 0, 0x104, 32191},   // Edit.RippleAllAffected
    {70, 0, 0x106, 32190},   // Edit.RippleAll
    {86, 0, 0x100, 40100},   // View.Envelope.TrackVolume
    {86, 0, 0x102, 40200},   // Insert.Envelope.TrackVolume
    {80, 0, 0x100, 40101},   // View.Envelope.TrackPan
    {80, 0, 0x102, 40201},   // Insert.Envelope.TrackPan
    {66, 0, 0x100, 33007},   // View.AudioBusTracks
    {66, 0, 0x102, 32616},   // Tools.BuildRAMPreview
    {66, 0, 0x104, 32172},   // Edit.PasteRepeat
    {66, 0, 0x106, 33040},   // View.VideoBusTrack
    {83, 0, 0x110, 32357},   // Edit.Split
    {84, 0, 0x100, 32363},   // Edit.NextTake
    {84, 0, 0x102, 32364},   // Edit.PreviousTake
    {84, 0, 0x104, 32165},   // Edit.Crop
    {82, 0, 0x100, 32491},   // Insert.Region
    {82, 0, 0x184, 31010},   // Transport.Record
    {82, 0, 0x10E, 32005},   // Transport.SetPathAndRecord
    {77, 0, 0x110, 32465},   // Insert.Marker
    {77, 0, 0x102, 32614},   // Tools.PrerenderVideo
    {77, 0, 0x104, 32600},   // Tools.RenderToNew
    {77, 0, 0x106, 32601},   // Tools.PreviewInPlayer
    {78, 0, 0x110, 32629},   // Insert.CDTrackRegion
    {78, 0, 0x112, 32631},   // Insert.CDTrackIndex
    {69, 0, 0x100, 32393},   // TrackView.Track.ShowNextFxEnvelope
    {69, 0, 0x102, 32394},   // TrackView.Track.ShowPrevFxEnvelope
    {69, 0, 0x104, 32326},   // TrackView.Event.OpenInAudioEditor
    {87, 0, 0x120, 30112},   // CursorTo.Home
    {90, 0, 0x100, 32373},   // TrackView.Track.ToggleMute
    {90, 0, 0x102, 33082},   // TrackView.Track.ToggleMuteExclusive
    {88, 0, 0x100, 32374},   // TrackView.Track.ToggleSolo
    {88, 0, 0x102, 33083},   // TrackView.Track.ToggleSoloExclusive
    {67, 0, 0x110, 32720},   // Insert.Command
    {81, 0, 0x100, 31015},   // Transport.LoopPlayback
    {81, 0, 0x102, 32495},   // TrackView.Select.Loop
    {81, 0, 0x104, 32169},   // Insert.AudioTrack
    {81, 0, 0x106, 32170},   // Insert.VideoTrack
    {71, 0, 0x100, 32322},   // Edit.Group.CreateNew
    {71, 0, 0x102, 32321},   // Edit.Group.SelectAll
    {71, 0, 0x104, 32977},   // Edit.Selection.Start
    {71, 0, 0x106, 32978},   // Edit.Selection.End
    {85, 0, 0x100, 32323},   // Edit.Group.RemoveFrom
    {85, 0, 0x104, 32324},   // Edit.Group.Clear
    {85, 0, 0x106, 32177},   // Options.IgnoreEventGrouping
    {65, 0, 0x100, 32744},   // Edit.Trimmer.CutFromCursor
    {65, 0, 0x102, 32745},   // Edit.Trimmer.CutToCursor
    {68, 0, 0x100, 32197},   // Edit.Tool.Next
    {68, 0, 0x102, 32198},   // Edit.Tool.Prev
    {68, 0, 0x104, 32178},   // Edit.Tool.Normal
    {192, 0, 0x100, 30154},   // TrackView.Zoom.MinTrackHeight
    {192, 0, 0x104, 30156},   // TrackView.Zoom.DefaultTrackHeight
    {116, 0, 0x100, 32144},   // TrackView.Refresh
    {116, 0, 0x102, 32217},   // View.RebuildAudioPeaks
    {119, 0, 0x100, 32309},   // Options.EnableSnapping
    {119, 0, 0x102, 32311},   // Options.SnapToMarkers
    {119, 0, 0x104, 32310},   // Options.SnapToGrid
    {119, 0, 0x108, 32305},   // Options.QuantizeToFrames
    {97, 0, 0x1E0, 30165},   // TrackView.Nudge.LeftByFrames
    {99, 0, 0x1E0, 30171},   // TrackView.Nudge.RightByFrames
    {100, 0, 0x1E0, 30164},   // TrackView.Nudge.LeftByPixels
    {102, 0, 0x1E0, 30170},   // TrackView.Nudge.RightByPixels
    {101, 0, 0x160, 30163},   // TrackView.ExitEventTrimMode
    {98, 0, 0x160, 30172},   // TrackView.Nudge.Down
    {104, 0, 0x160, 30173},   // TrackView.Nudge.Up
    {111, 0, 0x104, 32793},   // Edit.ConvertTranstionToCut
    {111, 0, 0x100, 32794},   // Insert.Transition1
    {106, 0, 0x100, 32795},   // Insert.Transition2
    {109, 0, 0x100, 32796},   // Insert.Transition3
    {188, 0, 0x120, 30138},   // CursorTo.LeftByCDIndex
    {190, 0, 0x120, 30140},   // CursorTo.RightByCDIndex
    {188, 0, 0x124, 30128},   // CursorTo.LeftByCDTrack
    {190, 0, 0x124, 30130},   // CursorTo.RightByCDTrack
    {114, 0, 0x1F0, 31031},   // TrackView.Shuttle.JogReverse
    {120, 0, 0x1F0, 31032},   // TrackView.Shuttle.JogForward
    {127, 0, 0x1E0, 31030},   // TrackView.Shuttle.Stop
    {128, 0, 0x104, 31040},   // TrackView.Shuttle.StepReverse0
    {129, 0, 0x104, 31041},   // TrackView.Shuttle.StepReverse1
    {130, 0, 0x104, 31042},   // TrackView.Shuttle.StepReverse2
    {131, 0, 0x104, 31043},   // TrackView.Shuttle.StepReverse3
    {132, 0, 0x104, 31044},   // TrackView.Shuttle.StepReverse4
    {133, 0, 0x104, 31045},   // TrackView.Shuttle.StepReverse5
    {134, 0, 0x104, 31046},   // TrackView.Shuttle.StepReverse6
    {128, 0, 0x100, 31050},   // TrackView.Shuttle.StepForward0
    {129, 0, 0x100, 31051},   // TrackView.Shuttle.StepForward1
    {130, 0, 0x100, 31052},   // TrackView.Shuttle.StepForward2
    {131, 0, 0x100, 31053},   // TrackView.Shuttle.StepForward3
    {132, 0, 0x100, 31054},   // TrackView.Shuttle.StepForward4
    {133, 0, 0x100, 31055},   // TrackView.Shuttle.StepForward5
    {134, 0, 0x100, 31056},   // TrackView.Shuttle.StepForward6
    {176, 0, 0x120, 30186},   // TrackView.Track.CursorDown
    {176, 0, 0x124, 30190},   // TrackView.Track.CursorEnd
    {177, 0, 0x120, 30184},   // TrackView.Track.CursorUp
    {177, 0, 0x124, 30188},   // TrackView.Track.CursorHome
    {178, 0, 0x100, 31002},   // Transport.Stop
    {179, 0, 0x100, 31003},   // Transport.Pause
    {179, 0, 0x102, 31018},   // Transport.TogglePlayFromStart
    {173, 0, 0x100, 32373},   // TrackView.Track.ToggleMute
    {173, 0, 0x102, 33082},   // TrackView.Track.ToggleMuteExclusive
    {173, 0, 0x104, 32374},   // TrackView.Track.ToggleSolo
    {173, 0, 0x106, 33083},   // TrackView.Track.ToggleSoloExclusive
    {174, 0, 0x100, 30210},   // TrackView.Track.VolumeDown
    {174, 0, 0x102, 30212},   // TrackView.Track.PanLeft
    {175, 0, 0x100, 30211},   // TrackView.Track.VolumeUp
    {175, 0, 0x102, 30213},   // TrackView.Track.PanRight
    {187, 0, 0x100, 32559},   // TrackView.Event.PitchSemiUp
    {189, 0, 0x100, 32560},   // TrackView.Event.PitchSemiDown
    {187, 0, 0x104, 32557},   // TrackView.Event.PitchCentUp
    {189, 0, 0x104, 32558},   // TrackView.Event.PitchCentDown
    {187, 0, 0x102, 32563},   // TrackView.Event.PitchOctaveUp
    {189, 0, 0x102, 32564},   // TrackView.Event.PitchOctaveDown
    {187, 0, 0x106, 32565},   // TrackView.Event.PitchReset
    {189, 0, 0x106, 32565},   // TrackView.Event.PitchReset
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// The same key may mean something else here than in kTrackViewDefaults, since every context has
// its own list: 3 gives 30177 instead of marker command 30147, and numpad 1 (97) gives 30201
// instead of a nudge. Numpad ids are key + 30104, so 105 gives 30209. Left and Right use 0x1C0 and
// 0x1C2: Ctrl and Alt are ignored and passed on, but Shift is matched, because it chooses between
// the volume and pan commands. Adding 0x20 to the 0x1C0 rows would let Shift+Left match the volume
// row too.
extern const tKEYBINDING kTrackListDefaults[] = {
    {38, 0, 0x120, 30184},   // TrackView.Track.CursorUp
    {40, 0, 0x120, 30186},   // TrackView.Track.CursorDown
    {34, 0, 0x120, 30194},   // TrackView.Track.CursorPageDown
    {33, 0, 0x120, 30192},   // TrackView.Track.CursorPageUp
    {34, 0, 0x124, 30190},   // TrackView.Track.CursorEnd
    {33, 0, 0x124, 30188},   // TrackView.Track.CursorHome
    {36, 0, 0x120, 30188},   // TrackView.Track.CursorHome
    {35, 0, 0x120, 30190},   // TrackView.Track.CursorEnd
    {38, 0, 0x106, 30161},   // TrackView.Zoom.MoreTrackHeight
    {40, 0, 0x106, 30159},   // TrackView.Zoom.LessTrackHeight
    {37, 0, 0x1C0, 30210},   // TrackView.Track.VolumeDown
    {37, 0, 0x1C2, 30212},   // TrackView.Track.PanLeft
    {39, 0, 0x1C0, 30211},   // TrackView.Track.VolumeUp
    {39, 0, 0x1C2, 30213},   // TrackView.Track.PanRight
    {48, 0, 0x120, 30174},   // TrackView.Track.CursorTo0
    {49, 0, 0x120, 30175},   // TrackView.Track.CursorTo1
    {50, 0, 0x120, 30176},   // TrackView.Track.CursorTo2
    {51, 0, 0x120, 30177},   // TrackView.Track.CursorTo3
    {52, 0, 0x120, 30178},   // TrackView.Track.CursorTo4
    {53, 0, 0x120, 30179},   // TrackView.Track.CursorTo5
    {54, 0, 0x120, 30180},   // TrackView.Track.CursorTo6
    {55, 0, 0x120, 30181},   // TrackView.Track.CursorTo7
    {56, 0, 0x120, 30182},   // TrackView.Track.CursorTo8
    {57, 0, 0x120, 30183},   // TrackView.Track.CursorTo9
    {97, 0, 0x1E0, 30201},   // TrackView.Track.PanNum1
    {98, 0, 0x1E0, 30202},   // TrackView.Track.PanNum2
    {99, 0, 0x1E0, 30203},   // TrackView.Track.PanNum3
    {100, 0, 0x1E0, 30204},   // TrackView.Track.PanNum4
    {101, 0, 0x1E0, 30205},   // TrackView.Track.PanNum5
    {102, 0, 0x1E0, 30206},   // TrackView.Track.PanNum6
    {103, 0, 0x1E0, 30207},   // TrackView.Track.PanNum7
    {104, 0, 0x1E0, 30208},   // TrackView.Track.PanNum8
    {105, 0, 0x1E0, 30209},   // TrackView.Track.PanNum9
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Source of key texts for menus and tooltips, not of behaviour: the timeline reads these keys
// itself, so editing a row changes what is shown and leaves the key as it is. The menu lists are
// searched TrackView, Global, then this one, so a row counts only when the first two do not bind
// the command. With the defaults, Undo (32159) gets its Ctrl+Z text from here, while Crop (32165)
// is already found in kTrackViewDefaults. Redo has two rows; which one is shown follows from the
// sorted order of the built list, not from the order here.
extern const tKEYBINDING kEditKeyTexts[] = {
    {90, 0, 0x106, 32160},   // Edit.Redo
    {89, 0, 0x104, 32160},   // Edit.Redo
    {90, 0, 0x104, 32159},   // Edit.Undo
    {88, 0, 0x104, 32162},   // Edit.Cut
    {67, 0, 0x104, 32163},   // Edit.Copy
    {86, 0, 0x104, 32164},   // Edit.Paste
    {84, 0, 0x104, 32165},   // Edit.Crop
    {65, 0, 0x104, 32167},   // Edit.Select.All
    {46, 0, 0x100, 32166},   // Edit.Delete
    {32, 0, 0x100, 31001},   // Transport.Play
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Names for the Global context, and also for the display context and the contexts without
// defaults, such as Explorer or Scopes. The name is what the keyboard file carries, so its
// spelling is part of the file format: after a rename, existing files would refer to a name that
// is gone. A few names hold a space ("View.Video Preview"), so a name cannot be cut at the first
// blank. The rows are not strictly sorted (View.UseArrangement1 precedes View.MediaGenerators),
// which rules out a binary search. Flags of 0x10 make bindings of that command report auto-repeat,
// as for Edit.Split.
extern const tKEYCOMMANDNAME kGlobalCommandNames[] = {
    {L"Edit.ClearEditHistory", 0x00, 32194},
    {L"Edit.Copy", 0x00, 32163},
    {L"Edit.Crop", 0x00, 32165},
    {L"Edit.Cut", 0x00, 32162},
    {L"Edit.Delete", 0x00, 32166},
    {L"Edit.Event.DisableResample", 0x00, 32503},
    {L"Edit.Event.ForceResample", 0x00, 32502},
    {L"Edit.Event.InvertPhase", 0x00, 32331},
    {L"Edit.Event.Lock", 0x00, 32349},
    {L"Edit.Event.Loop", 0x00, 32328},
    {L"Edit.Event.MaintainAspectRatio", 0x00, 32500},
    {L"Edit.Event.Mute", 0x00, 32346},
    {L"Edit.Event.Normalize", 0x00, 32319},
    {L"Edit.Event.ReduceInterlaceFlicker", 0x00, 32506},
    {L"Edit.Event.SmartResample", 0x00, 32501},
    {L"Edit.Group.Clear", 0x00, 32324},
    {L"Edit.Group.CreateNew", 0x00, 32322},
    {L"Edit.Group.RemoveFrom", 0x00, 32323},
    {L"Edit.Group.SelectAll", 0x00, 32321},
    {L"Edit.Paste", 0x00, 32164},
    {L"Edit.PasteEventAttributes", 0x00, 32187},
    {L"Edit.PasteInsert", 0x00, 32195},
    {L"Edit.PasteRepeat", 0x00, 32172},
    {L"Edit.Redo", 0x00, 32160},
    {L"Edit.Ripple.AffectedTracks", 0x00, 32192},
    {L"Edit.Ripple.All", 0x00, 32190},
    {L"Edit.Ripple.AllAffected", 0x00, 32191},
    {L"Edit.Select.All", 0x00, 32167},
    {L"Edit.Select.None", 0x00, 32168},
    {L"Edit.Select.EventEnd", 0x00, 32338},
    {L"Edit.Select.EventStart", 0x00, 32337},
    {L"Edit.Split", 0x10, 32357},
    {L"Edit.Take.ChooseActive", 0x00, 32362},
    {L"Edit.Take.Delete", 0x00, 32361},
    {L"Edit.Take.DeleteActive", 0x00, 32327},
    {L"Edit.Take.NextTake", 0x00, 32363},
    {L"Edit.Take.PreviousTake", 0x00, 32364},
    {L"Edit.Take.RenameActive", 0x00, 32360},
    {L"Edit.Tool.Envelope", 0x00, 32179},
    {L"Edit.Tool.Next", 0x00, 32197},
    {L"Edit.Tool.Normal", 0x00, 32178},
    {L"Edit.Tool.Prev", 0x00, 32198},
    {L"Edit.Tool.Selection", 0x00, 32180},
    {L"Edit.Tool.Zoom", 0x00, 32181},
    {L"Edit.Undo", 0x00, 32159},
    {L"Edit.UndoAll", 0x00, 32193},
    {L"File.CaptureVideo", 0x00, 32186},
    {L"File.Close", 0x00, 32131},
    {L"File.DownloadMedia", 0x00, 32158},
    {L"File.Exit", 0x00, 32142},
    {L"File.ExtractAudioFromCD", 0x00, 32622},
    {L"File.GetMediaFromWeb", 0x00, 40047},
    {L"File.GetPhoto", 0x00, 32865},
    {L"File.ImportMedia", 0x00, 32866},
    {L"File.MakeMovie", 0x00, 32864},
    {L"File.New", 0x00, 32129},
    {L"File.New.Quick", 0x00, 32155},
    {L"File.Open", 0x00, 32130},
    {L"File.Properties", 0x00, 32141},
    {L"File.Publish", 0x00, 32156},
    {L"File.PublishSetup", 0x00, 32157},
    {L"File.RenderAs", 0x00, 32134},
    {L"File.Save", 0x00, 32132},
    {L"File.SaveAs", 0x00, 32133},
    {L"Help.Contents", 0x00, 32650},
    {L"Help.GettingStarted", 0x00, 32667},
    {L"Help.Keyboard", 0x00, 32661},
    {L"Help.Register", 0x00, 32664},
    {L"Help.SerialNumber", 0x00, 32665},
    {L"Help.ZarnMediaSoftwareHomePage", 0x00, 32658},
    {L"Help.Feedback", 0x00, 32657},
    {L"Help.KnowledgeBase", 0x00, 32654},
    {L"Help.ProductNews", 0x00, 32653},
    {L"Help.ProductSupport", 0x00, 32655},
    {L"Help.Upgrade", 0x00, 32666},
    {L"Help.WhatsThis", 0x00, 32651},
    {L"Insert.AudioBus", 0x00, 32698},
    {L"Insert.AudioCDTrackIndex", 0x00, 32631},
    {L"Insert.AudioCDTrackRegion", 0x00, 32629},
    {L"Insert.AudioTrack", 0x00, 32169},
    {L"Insert.Command", 0x00, 32720},
    {L"Insert.EmptyEvent", 0x00, 32368},
    {L"Insert.Envelope.EventVelocity", 0x00, 32539},
    {L"Insert.Envelope.TrackPan", 0x00, 40201},
    {L"Insert.Envelope.TrackCompositeLevel", 0x00, 40262},
    {L"Insert.Envelope.TrackFadeToColor", 0x00, 40263},
    {L"Insert.Envelope.TransitionProgress", 0x00, 32537},
    {L"Insert.Envelope.TrackVolume", 0x00, 40200},
    {L"Insert.GeneratedMedia", 0x00, 32370},
    {L"Insert.Marker", 0x10, 32465},
    {L"Insert.Region", 0x10, 32491},
    {L"Insert.TextMedia", 0x00, 32369},
    {L"Insert.Time", 0x00, 32184},
    {L"Insert.VideoTrack", 0x00, 32170},
    {L"Mixer.Dim", 0x00, 32707},
    {L"Mixer.Downmix", 0x00, 32706},
    {L"Options.AutoCrossfade", 0x00, 32174},
    {L"Options.DoAutoRipple", 0x00, 32550},
    {L"Options.BypassAllAudioFX", 0x00, 32314},
    {L"Options.CustomizeToolbar", 0x00, 32312},
    {L"Options.EnableSnapping", 0x00, 32309},
    {L"Options.IgnoreEventGrouping", 0x00, 32177},
    {L"Options.LockEnvelopesToEvents", 0x00, 32176},
    {L"Options.Metronome", 0x00, 32783},
    {L"Options.MuteAllAudio", 0x00, 32302},
    {L"Options.MuteAllVideo", 0x00, 32303},
    {L"Options.Preferences", 0x00, 32313},
    {L"Options.QuantizeToFrames", 0x00, 32305},
    {L"Options.QuickfadeAudioEdits", 0x00, 32315},
    {L"Options.RulerFormatAbsoluteFrames", 0x00, 44505},
    {L"Options.RulerFormatCDTime", 0x00, 44518},
    {L"Options.RulerFormatFeetandFrames16mm", 0x00, 44516},
    {L"Options.RulerFormatFeetandFrames35mm", 0x00, 44517},
    {L"Options.RulerFormatMeasuresAndBeats", 0x00, 44506},
    {L"Options.RulerFormatSamples", 0x00, 44501},
    {L"Options.RulerFormatSeconds", 0x00, 44503},
    {L"Options.RulerFormatSMPTE30", 0x00, 44508},
    {L"Options.RulerFormatSMPTEDrop", 0x00, 44509},
    {L"Options.RulerFormatSMPTEEBU", 0x00, 44510},
    {L"Options.RulerFormatSMPTEFilmSync", 0x00, 44511},
    {L"Options.RulerFormatSMPTEFilmSyncIVTC", 0x00, 44519},
    {L"Options.RulerFormatSMPTENon-Drop", 0x00, 44507},
    {L"Options.RulerFormatTime", 0x00, 44502},
    {L"Options.RulerFormatTimeFrames", 0x00, 44504},
    {L"Options.SetTimeAtCursor", 0x00, 32300},
    {L"Options.SnapTo&32ndNotes", 0x00, 32295},
    {L"Options.SnapTo16thNotes", 0x00, 32293},
    {L"Options.SnapTo16thNoteTriplets", 0x00, 32294},
    {L"Options.SnapTo32ndNoteTriplets", 0x00, 32296},
    {L"Options.SnapTo8thNotes", 0x00, 32291},
    {L"Options.SnapTo8thNoteTriplets", 0x00, 32292},
    {L"Options.SnapToFrames", 0x00, 32287},
    {L"Options.SnapToGrid", 0x00, 32310},
    {L"Options.SnapToMarkers", 0x00, 32311},
    {L"Options.SnapToMeasures", 0x00, 32288},
    {L"Options.SnapToMilliseconds", 0x00, 32280},
    {L"Options.SnapToMinutes", 0x00, 32282},
    {L"Options.SnapToQuarterNotes", 0x00, 32289},
    {L"Options.SnapToQuarterNoteTriplets", 0x00, 32290},
    {L"Options.SnapToRulerMarks", 0x00, 32286},
    {L"Options.SnapToSeconds", 0x00, 32281},
    {L"Sync.GenerateMIDI", 0x00, 32683},
    {L"Sync.GenerateMTC", 0x00, 32681},
    {L"Sync.ListenToMTC", 0x00, 32680},
    {L"Tools.Audio.ApplyEventFX", 0x00, 32341},
    {L"Tools.Audio.EditTrackFX", 0x00, 33080},
    {L"Tools.Audio.InsertFX", 0x00, 32279},
    {L"Tools.Audio.OpenCopyInAudioEditor", 0x00, 32342},
    {L"Tools.Audio.OpenInAudioEditor", 0x00, 32326},
    {L"Tools.Audio.RemoveFX", 0x00, 32278},
    {L"Tools.BuildRAMPreview", 0x00, 32616},
    {L"Tools.Burn.Disc-at-OnceAudioCD", 0x00, 32623},
    {L"Tools.Burn.MultimediaCD", 0x00, 32624},
    {L"Tools.Burn.Track-at-OnceAudioCD", 0x00, 32625},
    {L"Tools.Burn.VideoCD", 0x00, 32621},
    {L"Tools.CleanMediaPool", 0x00, 32185},
    {L"Tools.DeletePrerenderedVideo", 0x00, 32603},
    {L"Tools.LayOutAudioCD", 0x00, 32626},
    {L"Tools.PrerenderVideo", 0x00, 32614},
    {L"Tools.PreviewInPlayer", 0x00, 32601},
    {L"Tools.PrintToTape", 0x00, 32615},
    {L"Tools.RenderToNew", 0x00, 32600},
    {L"Tools.RunScript", 0x00, 32636},
    {L"Tools.Video.MediaFX", 0x00, 32545},
    {L"Tools.Video.TrackMotion", 0x00, 32612},
    {L"Tools.Video.VideoEventFX", 0x00, 32535},
    {L"Tools.Video.VideoEventPanCrop", 0x00, 32536},
    {L"Tools.Video.VideoOutputFX", 0x00, 32611},
    {L"Tools.Video.VideoTrackFX", 0x00, 32610},
    {L"Transport.LoopPlayback", 0x00, 31015},
    {L"Transport.Pause", 0x00, 31003},
    {L"Transport.PlayFromStart", 0x00, 31008},
    {L"Transport.PlayToggle", 0x00, 31017},
    {L"Transport.Record", 0x00, 31010},
    {L"View.AudioBusTracks", 0x00, 33007},
    {L"View.EditDetails", 0x00, 32224},
    {L"View.Envelope.EventVelocity", 0x00, 40190},
    {L"View.Envelope.MotionBlurAmount", 0x00, 40164},
    {L"View.Envelope.TrackComposite Level", 0x00, 40162},
    {L"View.Envelope.TrackFade to Color", 0x00, 40163},
    {L"View.Envelope.TrackKeyframes", 0x00, 40194},
    {L"View.Envelope.TrackPan", 0x00, 40101},
    {L"View.Envelope.TrackVolume", 0x00, 40100},
    {L"View.Envelope.TransitionProgress", 0x00, 40192},
    {L"View.Envelope.VideoSupersampling", 0x00, 40165},
    {L"View.EventMediaMarkers", 0x00, 33039},
    {L"View.ShowEnvelopes", 0x00, 33087},
    {L"View.Explorer", 0x00, 32219},
    {L"View.FocusToTrackView", 0x00, 32218},
    {L"View.UseArrangement1", 0x00, 32261},
    {L"View.UseArrangement2", 0x00, 32262},
    {L"View.UseArrangement3", 0x00, 32263},
    {L"View.UseArrangement4", 0x00, 32264},
    {L"View.UseArrangement5", 0x00, 32265},
    {L"View.UseArrangement6", 0x00, 32266},
    {L"View.UseArrangement7", 0x00, 32267},
    {L"View.UseArrangement8", 0x00, 32268},
    {L"View.UseArrangement9", 0x00, 32269},
    {L"View.UseArrangement10", 0x00, 32260},
    {L"View.MediaGenerators", 0x00, 32227},
    {L"View.MediaPool", 0x00, 32223},
    {L"View.MinimizeAll", 0x00, 32270},
    {L"View.MinimizeAllTracks", 0x00, 32216},
    {L"View.MinimizeDock", 0x00, 32274},
    {L"View.MinimizeLabels", 0x00, 32273},
    {L"View.Mixer", 0x00, 32221},
    {L"View.MixerPreviewFader", 0x00, 32702},
    {L"View.Next", 0x00, 32275},
    {L"View.Plug-InManager", 0x00, 32228},
    {L"View.Prev", 0x00, 32276},
    {L"View.RebuildAudioPeaks", 0x00, 32217},
    {L"View.SaveArrangement1", 0x00, 32251},
    {L"View.SaveArrangement2", 0x00, 32252},
    {L"View.SaveArrangement3", 0x00, 32253},
    {L"View.SaveArrangement4", 0x00, 32254},
    {L"View.SaveArrangement5", 0x00, 32255},
    {L"View.SaveArrangement6", 0x00, 32256},
    {L"View.SaveArrangement7", 0x00, 32257},
    {L"View.SaveArrangement8", 0x00, 32258},
    {L"View.SaveArrangement9", 0x00, 32259},
    {L"View.SaveArrangement10", 0x00, 32250},
    {L"View.StatusBar", 0x00, 32936},
    {L"View.SurroundPanner", 0x00, 32230},
    {L"View.ToggleDock", 0x00, 32277},
    {L"View.ToggleLabels", 0x00, 32272},
    {L"View.ToggleMinimizeAll", 0x00, 32271},
    {L"View.Toolbar", 0x00, 32239},
    {L"View.Transitions", 0x00, 32225},
    {L"View.Trimmer", 0x00, 32220},
    {L"View.Video Preview", 0x00, 32222},
    {L"View.VideoBusTrack", 0x00, 33040},
    {L"View.VideoFX", 0x00, 32226},
    {L"View.VideoScopes", 0x00, 32229},
};

// Serves both TrackView and TrackList, which is why it names commands such as 30201 that only
// kTrackListDefaults binds. A name has meaning only together with its table: 32363 is
// "Edit.NextTake" here but "Edit.Take.NextTake" in the Global table, so a line moved to another
// section of the keyboard file may not be recognised. A flag of 0x20 makes Shift irrelevant to
// matching: binding CursorTo.Home to Shift+W gives modifiers 0x02 with 0x20, whose effective
// modifiers are 0, so it counts as the same binding as plain W and replaces it. 0xE0 does this for
// Shift, Ctrl and Alt together.
extern const tKEYCOMMANDNAME kTrackViewCommandNames[] = {
    {L"Edit.Copy", 0x00, 32163},
    {L"Edit.Crop", 0x00, 32165},
    {L"Edit.Cut", 0x00, 32162},
    {L"Edit.ConvertTranstionToCut", 0x00, 32793},
    {L"Edit.Delete", 0x00, 32166},
    {L"Edit.Group.Clear", 0x00, 32324},
    {L"Edit.Group.CopyAll", 0x00, 16462},
    {L"Edit.Group.CreateNew", 0x00, 32322},
    {L"Edit.Group.CutAll", 0x00, 33079},
    {L"Edit.Group.DeleteAll", 0x00, 33078},
    {L"Edit.Group.RemoveFrom", 0x00, 32323},
    {L"Edit.Group.SelectAll", 0x00, 32321},
    {L"Edit.NextTake", 0x00, 32363},
    {L"Edit.Paste", 0x00, 32164},
    {L"Edit.PasteInsert", 0x00, 32195},
    {L"Edit.PasteRepeat", 0x00, 32172},
    {L"Edit.PreviousTake", 0x00, 32364},
    {L"Edit.Redo", 0x00, 32160},
    {L"Edit.RippleAffectedTracks", 0x00, 32192},
    {L"Edit.RippleAll", 0x00, 32190},
    {L"Edit.RippleAllAffected", 0x00, 32191},
    {L"Edit.Select.All", 0x00, 32167},
    {L"Edit.Select.None", 0x00, 32168},
    {L"Edit.Split", 0x10, 32357},
    {L"Edit.Tool.Envelope", 0x00, 32179},
    {L"Edit.Tool.Next", 0x00, 32197},
    {L"Edit.Tool.Normal", 0x00, 32178},
    {L"Edit.Tool.Prev", 0x00, 32198},
    {L"Edit.Tool.Selection", 0x00, 32180},
    {L"Edit.Tool.Zoom", 0x00, 32181},
    {L"Edit.Trimmer.CutFromCursor", 0x00, 32744},
    {L"Edit.Trimmer.CutToCursor", 0x00, 32745},
    {L"Edit.Undo", 0x00, 32159},
    {L"Edit.UndoAll", 0x00, 32193},
    {L"Insert.AudioTrack", 0x00, 32169},
    {L"Insert.CDTrackIndex", 0x10, 32631},
    {L"Insert.CDTrackRegion", 0x10, 32629},
    {L"Insert.Command", 0x10, 32720},
    {L"Insert.Envelope.TrackPan", 0x00, 40201},
    {L"Insert.Envelope.TrackVolume", 0x00, 40200},
    {L"Insert.Marker", 0x10, 32465},
    {L"Insert.Region", 0x10, 32491},
    {L"Insert.Transition1", 0x00, 32794},
    {L"Insert.Transition2", 0x00, 32795},
    {L"Insert.Transition3", 0x00, 32796},
    {L"Insert.VideoTrack", 0x00, 32170},
    {L"Options.AutoCrossfade", 0x00, 32174},
    {L"Options.DoAutoRipple", 0x00, 32550},
    {L"Options.EnableSnapping", 0x00, 32309},
    {L"Options.IgnoreEventGrouping", 0x00, 32177},
    {L"Options.QuantizeToFrames", 0x00, 32305},
    {L"Options.SnapToGrid", 0x00, 32310},
    {L"Options.SnapToMarkers", 0x00, 32311},
    {L"Tools.BuildRAMPreview", 0x00, 32616},
    {L"Tools.PrerenderVideo", 0x00, 32614},
    {L"Tools.PreviewInPlayer", 0x00, 32601},
    {L"Tools.RenderToNew", 0x00, 32600},
    {L"Transport.CursorPreview", 0x00, 31019},
    {L"Transport.Fastforward", 0x00, 31007},
    {L"Transport.LoopPlayback", 0x00, 31015},
    {L"Transport.Play", 0x00, 31001},
    {L"Transport.PlayFromStart", 0x00, 31008},
    {L"Transport.PlayInReverse", 0x00, 31016},
    {L"Transport.Pause", 0x00, 31003},
    {L"Transport.Record", 0x00, 31010},
    {L"Transport.Rewind", 0x00, 31004},
    {L"Transport.SetPathAndRecord", 0x00, 32005},
    {L"Transport.StepBack", 0x00, 31005},
    {L"Transport.StepForward", 0x00, 31006},
    {L"Transport.Stop", 0x00, 31002},
    {L"Transport.TogglePlay", 0x00, 31017},
    {L"Transport.TogglePlayFromStart", 0x00, 31018},
    {L"CursorTo.Center", 0x00, 30142},
    {L"CursorTo.End", 0x20, 30114},
    {L"CursorTo.Home", 0x20, 30112},
    {L"CursorTo.LeftByCDIndex", 0x20, 30138},
    {L"CursorTo.LeftByCDTrack", 0x20, 30128},
    {L"CursorTo.LeftByEdit", 0x20, 30124},
    {L"CursorTo.LeftByFrame", 0x20, 30102},
    {L"CursorTo.LeftByGrid", 0x20, 30108},
    {L"CursorTo.LeftByMarker", 0x20, 30120},
    {L"CursorTo.LeftByPixel", 0x20, 30100},
    {L"CursorTo.LoopEnd", 0x20, 30118},
    {L"CursorTo.LoopHome", 0x20, 30116},
    {L"CursorTo.Marker0", 0x20, 30144},
    {L"CursorTo.Marker1", 0x20, 30145},
    {L"CursorTo.Marker2", 0x20, 30146},
    {L"CursorTo.Marker3", 0x20, 30147},
    {L"CursorTo.Marker4", 0x20, 30148},
    {L"CursorTo.Marker5", 0x20, 30149},
    {L"CursorTo.Marker6", 0x20, 30150},
    {L"CursorTo.Marker7", 0x20, 30151},
    {L"CursorTo.Marker8", 0x20, 30152},
    {L"CursorTo.Marker9", 0x20, 30153},
    {L"CursorTo.RightByCDIndex", 0x20, 30140},
    {L"CursorTo.RightByCDTrack", 0x20, 30130},
    {L"CursorTo.RightByEdit", 0x20, 30126},
    {L"CursorTo.RightByFrame", 0x20, 30106},
    {L"CursorTo.RightByGrid", 0x20, 30110},
    {L"CursorTo.RightByMarker", 0x20, 30122},
    {L"CursorTo.RightByPixel", 0x20, 30104},
    {L"Edit.Selection.End", 0x00, 32978},
    {L"Edit.Selection.Length", 0x00, 32979},
    {L"Edit.Selection.Start", 0x00, 32977},
    {L"TrackView.Event.PitchCentDown", 0x00, 32558},
    {L"TrackView.Event.PitchCentUp", 0x00, 32557},
    {L"TrackView.Event.PitchOctaveDown", 0x00, 32564},
    {L"TrackView.Event.PitchOctaveUp", 0x00, 32563},
    {L"TrackView.Event.PitchReset", 0x00, 32565},
    {L"TrackView.Event.PitchSemiDown", 0x00, 32560},
    {L"TrackView.Event.PitchSemiUp", 0x00, 32559},
    {L"TrackView.Event.PitchThirdDown", 0x00, 32562},
    {L"TrackView.Event.PitchThirdUp", 0x00, 32561},
    {L"TrackView.Event.OpenInAudioEditor", 0x00, 32326},
    {L"TrackView.Event.OpenInTrimmer", 0x00, 32325},
    {L"TrackView.Event.SelectInMediaPool", 0x00, 32317},
    {L"TrackView.FocusToNext", 0x00, 30003},
    {L"TrackView.FocusToPrev", 0x00, 30004},
    {L"TrackView.Nudge.Down", 0x00, 30172},
    {L"TrackView.Nudge.LeftByFrames", 0x00, 30165},
    {L"TrackView.Nudge.LeftByPixels", 0x00, 30164},
    {L"TrackView.Nudge.RightByFrames", 0x00, 30171},
    {L"TrackView.Nudge.RightByPixels", 0x00, 30170},
    {L"TrackView.Nudge.Up", 0x00, 30173},
    {L"TrackView.Refresh", 0x00, 32144},
    {L"Transport.ScrubLeft", 0x00, 31020},
    {L"Transport.ScrubPause", 0x00, 31021},
    {L"Transport.ScrubRight", 0x00, 31022},
    {L"TrackView.Select.EventEnd", 0x00, 32338},
    {L"TrackView.Select.EventStart", 0x00, 32337},
    {L"TrackView.Select.Loop", 0x00, 32495},
    {L"TrackView.Select.MarkIn", 0x00, 30001},
    {L"TrackView.Select.MarkOut", 0x00, 30002},
    {L"TrackView.Select.SwapCursor", 0x00, 30143},
    {L"TrackView.Shuttle.JogForward", 0xE0, 31032},
    {L"TrackView.Shuttle.JogReverse", 0xE0, 31031},
    {L"TrackView.Shuttle.StepForward0", 0x00, 31050},
    {L"TrackView.Shuttle.StepForward1", 0x00, 31051},
    {L"TrackView.Shuttle.StepForward2", 0x00, 31052},
    {L"TrackView.Shuttle.StepForward3", 0x00, 31053},
    {L"TrackView.Shuttle.StepForward4", 0x00, 31054},
    {L"TrackView.Shuttle.StepForward5", 0x00, 31055},
    {L"TrackView.Shuttle.StepForward6", 0x00, 31056},
    {L"TrackView.Shuttle.StepForward7", 0x00, 31057},
    {L"TrackView.Shuttle.StepForward8", 0x00, 31058},
    {L"TrackView.Shuttle.StepForward9", 0x00, 31059},
    {L"TrackView.Shuttle.StepReverse0", 0x00, 31040},
    {L"TrackView.Shuttle.StepReverse1", 0x00, 31041},
    {L"TrackView.Shuttle.StepReverse2", 0x00, 31042},
    {L"TrackView.Shuttle.StepReverse3", 0x00, 31043},
    {L"TrackView.Shuttle.StepReverse4", 0x00, 31044},
    {L"TrackView.Shuttle.StepReverse5", 0x00, 31045},
    {L"TrackView.Shuttle.StepReverse6", 0x00, 31046},
    {L"TrackView.Shuttle.StepReverse7", 0x00, 31047},
    {L"TrackView.Shuttle.StepReverse8", 0x00, 31048},
    {L"TrackView.Shuttle.StepReverse9", 0x00, 31049},
    {L"TrackView.Shuttle.Stop", 0x00, 31030},
    {L"TrackView.ExitEventTrimMode", 0x00, 30163},
    {L"TrackView.Track.AutomationLatch", 0x00, 44604},
    {L"TrackView.Track.AutomationOff", 0x00, 44601},
    {L"TrackView.Track.AutomationRead", 0x00, 44602},
    {L"TrackView.Track.AutomationTouch", 0x00, 44603},
    {L"TrackView.Track.CursorTo0", 0x20, 30174},
    {L"TrackView.Track.CursorTo1", 0x20, 30175},
    {L"TrackView.Track.CursorTo2", 0x20, 30176},
    {L"TrackView.Track.CursorTo3", 0x20, 30177},
    {L"TrackView.Track.CursorTo4", 0x20, 30178},
    {L"TrackView.Track.CursorTo5", 0x20, 30179},
    {L"TrackView.Track.CursorTo6", 0x20, 30180},
    {L"TrackView.Track.CursorTo7", 0x20, 30181},
    {L"TrackView.Track.CursorTo8", 0x20, 30182},
    {L"TrackView.Track.CursorTo9", 0x20, 30183},
    {L"TrackView.Track.CursorUp", 0x20, 30184},
    {L"TrackView.Track.CursorDown", 0x20, 30186},
    {L"TrackView.Track.CursorHome", 0x20, 30188},
    {L"TrackView.Track.CursorEnd", 0x20, 30190},
    {L"TrackView.Track.CursorPageUp", 0x20, 30192},
    {L"TrackView.Track.CursorPageDown", 0x20, 30194},
    {L"TrackView.Track.InputAuto", 0x00, 44632},
    {L"TrackView.Track.InputOff", 0x00, 44630},
    {L"TrackView.Track.InputOn", 0x00, 44631},
    {L"TrackView.Track.PanLeft", 0x00, 30212},
    {L"TrackView.Track.PanNum1", 0x00, 30201},
    {L"TrackView.Track.PanNum2", 0x00, 30202},
    {L"TrackView.Track.PanNum3", 0x00, 30203},
    {L"TrackView.Track.PanNum4", 0x00, 30204},
    {L"TrackView.Track.PanNum5", 0x00, 30205},
    {L"TrackView.Track.PanNum6", 0x00, 30206},
    {L"TrackView.Track.PanNum7", 0x00, 30207},
    {L"TrackView.Track.PanNum8", 0x00, 30208},
    {L"TrackView.Track.PanNum9", 0x00, 30209},
    {L"TrackView.Track.PanRight", 0x00, 30213},
    {L"TrackView.Track.ShowAutomationControls", 0x00, 32599},
    {L"TrackView.Track.ShowNextFxEnvelope", 0x00, 32393},
    {L"TrackView.Track.ShowPrevFxEnvelope", 0x00, 32394},
    {L"TrackView.Track.ToggleMute", 0x00, 32373},
    {L"TrackView.Track.ToggleMuteExclusive", 0x00, 33082},
    {L"TrackView.Track.ToggleSolo", 0x00, 32374},
    {L"TrackView.Track.ToggleSoloExclusive", 0x00, 33083},
    {L"TrackView.Track.ToggleNonAutomatedMute", 0x00, 33084},
    {L"TrackView.Track.VolumeDown", 0x00, 30210},
    {L"TrackView.Track.VolumeUp", 0x00, 30211},
    {L"TrackView.Zoom.DefaultTrackHeight", 0x00, 30156},
    {L"TrackView.Zoom.LessTrackHeight", 0x00, 30159},
    {L"TrackView.Zoom.LessTrackHeightBy1", 0x00, 30160},
    {L"TrackView.Zoom.MaxTrackHeight", 0x00, 30155},
    {L"TrackView.Zoom.MinTrackHeight", 0x00, 30154},
    {L"TrackView.Zoom.MoreTrackHeight", 0x00, 30161},
    {L"TrackView.Zoom.MoreTrackHeightBy1", 0x00, 30162},
    {L"View.AudioBusTracks", 0x00, 33007},
    {L"View.Envelope.TrackPan", 0x00, 40101},
    {L"View.Envelope.TrackVolume", 0x00, 40100},
    {L"View.RebuildAudioPeaks", 0x00, 32217},
    {L"View.VideoBusTrack", 0x00, 33040},
};

// Name tables have no closing row, so a loop over them depends on this count; it follows the array
// by itself when rows are added or removed. The division has to stand in this file, after the
// array: where only an extern declaration without a bound is visible, the array type is incomplete
// and sizeof does not compile. The cast is there because sizeof yields size_t while
// KeyMap_GetNameTable hands lengths out through an int pointer.
const int kGlobalCommandNameCount = (int)(sizeof(kGlobalCommandNames) / sizeof(kGlobalCommandNames[0]));
// Being a constant expression, the count is fixed at compile time and can be read even while other
// files' static objects are still being constructed. A const at namespace scope has internal
// linkage unless an earlier declaration says extern, so other files can link to this one only if
// the included header declares it that way. The arrays spell extern out in their definitions for
// the same reason.
const int kTrackViewCommandNameCount = (int)(sizeof(kTrackViewCommandNames) / sizeof(kTrackViewCommandNames[0]));

extern const tKEYBINDING kTrimmerDefaults[] = {
    {9, 0, 0x100, 32731},   // Trimmer.SelectNextTrack
    {9, 0, 0x102, 32732},   // Trimmer.SelectPrevTrack
    {48, 0, 0x120, 30144},   // CursorTo.Marker0
    {49, 0, 0x120, 30145},   // CursorTo.Marker1
    {50, 0, 0x120, 30146},   // CursorTo.Marker2
    {51, 0, 0x120, 30147},   // CursorTo.Marker3
    {52, 0, 0x120, 30148},   // CursorTo.Marker4
    {53, 0, 0x120, 30149},   // CursorTo.Marker5
    {54, 0, 0x120, 30150},   // CursorTo.Marker6
    {55, 0, 0x120, 30151},   // CursorTo.Marker7
    {56, 0, 0x120, 30152},   // CursorTo.Marker8
    {57, 0, 0x120, 30153},   // CursorTo.Marker9
    {37, 0, 0x124, 30120},   // CursorTo.LeftByMarker
    {39, 0, 0x124, 30122},   // CursorTo.RightByMarker
    {38, 0, 0x106, 30161},   // Zoom.MoreTrackHeight
    {40, 0, 0x106, 30159},   // Zoom.LessTrackHeight
    {74, 0, 0x100, 31020},   // Transport.ScrubLeft
    {75, 0, 0x100, 31021},   // Transport.ScrubPause
    {76, 0, 0x100, 31022},   // Transport.ScrubRight
    {76, 0, 0x104, 32550},   // Options.DoAutoRipple
    {76, 0, 0x102, 32495},   // Edit.Select.Loop
    {76, 0, 0x106, 31015},   // Transport.LoopPlayback
    {81, 0, 0x100, 31015},   // Transport.LoopPlayback
    {81, 0, 0x102, 32495},   // Edit.Select.Loop
    {73, 0, 0x100, 30001},   // Edit.Select.MarkIn
    {79, 0, 0x100, 30002},   // Edit.Select.MarkOut
    {219, 0, 0x100, 30001},   // Edit.Select.MarkIn
    {221, 0, 0x100, 30002},   // Edit.Select.MarkOut
    {69, 0, 0x120, 30114},   // CursorTo.End
    {87, 0, 0x120, 30112},   // CursorTo.Home
    {69, 0, 0x104, 33049},   // Trimmer.OpenInAudioEditor
    {77, 0, 0x110, 33051},   // Trimmer.InsertMarker
    {82, 0, 0x100, 33052},   // Trimmer.InsertRegion
    {71, 0, 0x104, 32977},   // Edit.Selection.Start
    {71, 0, 0x102, 32979},   // Edit.Selection.Length
    {71, 0, 0x106, 32978},   // Edit.Selection.End
    {70, 0, 0x100, 32192},   // Edit.RippleAffectedTracks
    {70, 0, 0x104, 32191},   // Edit.RippleAllAffected
    {70, 0, 0x106, 32190},   // Edit.RippleAll
    {84, 0, 0x100, 32740},   // Trimmer.SyncSelectionFromCursor
    {84, 0, 0x102, 32741},   // Trimmer.SyncSelectionUpToCursor
    {65, 0, 0x100, 32744},   // Trimmer.AddMediaFromCursor
    {65, 0, 0x102, 32745},   // Trimmer.AddMediaUpToCursor
    {83, 0, 0x100, 33053},   // Trimmer.SaveMarkers
    {83, 0, 0x102, 32739},   // Trimmer.AutoSaveMarkers
    {72, 0, 0x100, 33058},   // Trimmer.History.SortAscending
    {72, 0, 0x102, 33059},   // Trimmer.History.SortDecending
    {72, 0, 0x104, 33057},   // Trimmer.History.Delete
    {72, 0, 0x106, 33056},   // Trimmer.History.PurgeUnused
    {116, 0, 0x100, 32144},   // Trimmer.Refresh
    {116, 0, 0x102, 32217},   // View.RebuildAudioPeaks
    {119, 0, 0x100, 32309},   // Options.EnableSnapping
    {119, 0, 0x102, 32311},   // Options.SnapToMarkers
    {119, 0, 0x104, 32310},   // Options.SnapToGrid
    {119, 0, 0x108, 32305},   // Options.QuantizeToFrames
    {114, 0, 0x1F0, 31031},   // Shuttle.JogReverse
    {120, 0, 0x1F0, 31032},   // Shuttle.JogForward
    {127, 0, 0x1E0, 31030},   // Shuttle.Stop
    {128, 0, 0x104, 31040},   // Shuttle.StepReverse0
    {129, 0, 0x104, 31041},   // Shuttle.StepReverse1
    {130, 0, 0x104, 31042},   // Shuttle.StepReverse2
    {131, 0, 0x104, 31043},   // Shuttle.StepReverse3
    {132, 0, 0x104, 31044},   // Shuttle.StepReverse4
    {133, 0, 0x104, 31045},   // Shuttle.StepReverse5
    {134, 0, 0x104, 31046},   // Shuttle.StepReverse6
    {128, 0, 0x100, 31050},   // Shuttle.StepForward0
    {129, 0, 0x100, 31051},   // Shuttle.StepForward1
    {130, 0, 0x100, 31052},   // Shuttle.StepForward2
    {131, 0, 0x100, 31053},   // Shuttle.StepForward3
    {132, 0, 0x100, 31054},   // Shuttle.StepForward4
    {133, 0, 0x100, 31055},   // Shuttle.StepForward5
    {134, 0, 0x100, 31056},   // Shuttle.StepForward6
    {178, 0, 0x100, 31002},   // Transport.Stop
    {179, 0, 0x100, 31017},   // Transport.TogglePlay
    {179, 0, 0x102, 31018},   // Transport.TogglePlayFromStart
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Repeats the Z and X rows of kTrackViewDefaults with the same command ids, because a context's
// list holds only its own bindings; a changed default has to be changed in both tables if the two
// are to stay alike. There are no pass bits, so the modifiers must match exactly: Z gives 32373,
// Shift+Z gives 33082, and Ctrl+Z matches nothing here. Adding 0x40 to the Z row would make it
// match Ctrl+Z too, the combination kEditKeyTexts shows for Undo.
extern const tKEYBINDING kMixerDefaults[] = {
    {90, 0, 0x100, 32373},   // ToggleMute
    {90, 0, 0x102, 33082},   // ToggleMuteExclusive
    {88, 0, 0x100, 32374},   // ToggleSolo
    {88, 0, 0x102, 33083},   // ToggleSoloExclusive
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Only three of the eight names in kEditDetailsCommandNames have a key by default; the rest are
// there to be assigned. Shift separates two unrelated commands on T: 0x100 & 0x0E is 0 and gives
// 32325, while 0x102 & 0x0E is 2 and gives 32362. A 0x20 bit on the first row would make Shift+T
// fit both rows, leaving the choice to their order in the sorted list.
extern const tKEYBINDING kEditDetailsDefaults[] = {
    {84, 0, 0x100, 32325},   // Event.OpenInTrimmer
    {84, 0, 0x102, 32362},   // Details.ChooseTake
    {80, 0, 0x100, 32317},   // Event.SelectInMediaPool
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Binds each command of kTrackMotionCommandNames exactly once, so a command added there has no key
// until a row is added here. The ids run in step with the keys: the digits 1 to 6 are key + 44565,
// so 3 (51) gives 44616. The X, Y and Z keys (88 to 90) are key + 31814 plain and key + 31822 with
// Shift, so Y gives 31903 and Shift+Y gives 31911. The end row is needed as in the other binding
// tables, since no count goes with it.
extern const tKEYBINDING kTrackMotionDefaults[] = {
    {49, 0, 0x100, 44614},   // 3DLayout1
    {50, 0, 0x100, 44615},   // 3DLayout2
    {51, 0, 0x100, 44616},   // 3DLayout3
    {52, 0, 0x100, 44617},   // 3DLayout4
    {53, 0, 0x100, 44618},   // 3DLayout5
    {54, 0, 0x100, 44619},   // 3DLayout6
    {119, 0, 0x100, 31925},   // Toggle.EnableSnap
    {119, 0, 0x102, 31914},   // Toggle.EnableRotation
    {79, 0, 0x100, 31901},   // Toggle.ObjectSpace
    {88, 0, 0x100, 31902},   // Toggle.Constrain.X
    {89, 0, 0x100, 31903},   // Toggle.Constrain.Y
    {90, 0, 0x100, 31904},   // Toggle.Constrain.Z
    {67, 0, 0x100, 31908},   // Toggle.Constrain.Center
    {65, 0, 0x100, 31909},   // Toggle.Constrain.Aspect
    {88, 0, 0x102, 31910},   // Toggle.Constrain.ScaleX
    {89, 0, 0x102, 31911},   // Toggle.Constrain.ScaleY
    {90, 0, 0x102, 31912},   // Toggle.Constrain.ScaleZ
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Many ids are shared with the TrackView table under other names, and the id, not the name, is
// what a binding stores: 32744 is "Trimmer.AddMediaFromCursor" here and
// "Edit.Trimmer.CutFromCursor" there, and 30161 loses its "TrackView." prefix. A new id given to a
// shared command therefore has to be changed in both name tables and both default tables. Rows
// without a default key, such as Shuttle.StepForward7 to StepForward9, still matter: they give the
// command a name under which it can be bound.
extern const tKEYCOMMANDNAME kTrimmerCommandNames[] = {
    {L"Trimmer.OpenInAudioEditor", 0x00, 33049},
    {L"Trimmer.EditCopyInAudioEditor", 0x00, 33050},
    {L"Trimmer.Select.VideoAndAudio", 0x00, 32736},
    {L"Trimmer.Select.VideoOnly", 0x00, 32737},
    {L"Trimmer.Select.AudioOnly", 0x00, 32738},
    {L"Trimmer.VideoHeightLarger", 0x00, 33061},
    {L"Trimmer.EqualHeight", 0x00, 33062},
    {L"Trimmer.AudioHeightLarger", 0x00, 33063},
    {L"Trimmer.InsertMarker", 0x00, 33051},
    {L"Trimmer.InsertRegion", 0x00, 33052},
    {L"Trimmer.CreateSubclip", 0x00, 33064},
    {L"Trimmer.SaveMarkers", 0x00, 33053},
    {L"Trimmer.AutoSaveMarkers", 0x00, 32739},
    {L"Trimmer.SyncSelectionFromCursor", 0x00, 32740},
    {L"Trimmer.SyncSelectionUpToCursor", 0x00, 32741},
    {L"Trimmer.ZoomSelection", 0x00, 32214},
    {L"Trimmer.AddMediaFromCursor", 0x00, 32744},
    {L"Trimmer.AddMediaUpToCursor", 0x00, 32745},
    {L"Options.Preferences", 0x00, 32313},
    {L"Options.EnableSnapping", 0x00, 32309},
    {L"Options.SnapToFrames", 0x00, 32287},
    {L"Options.QuantizeToFrames", 0x00, 32305},
    {L"Options.SnapToGrid", 0x00, 32310},
    {L"Options.SnapToMarkers", 0x00, 32311},
    {L"Options.DoAutoRipple", 0x00, 32550},
    {L"CursorTo.Center", 0x00, 30142},
    {L"CursorTo.End", 0x20, 30114},
    {L"CursorTo.Home", 0x20, 30112},
    {L"CursorTo.LeftByFrame", 0x20, 30102},
    {L"CursorTo.LeftByGrid", 0x20, 30108},
    {L"CursorTo.LeftByMarker", 0x20, 30120},
    {L"CursorTo.LeftByPixel", 0x20, 30100},
    {L"CursorTo.LoopEnd", 0x20, 30118},
    {L"CursorTo.LoopHome", 0x20, 30116},
    {L"CursorTo.Marker0", 0x20, 30144},
    {L"CursorTo.Marker1", 0x20, 30145},
    {L"CursorTo.Marker2", 0x20, 30146},
    {L"CursorTo.Marker3", 0x20, 30147},
    {L"CursorTo.Marker4", 0x20, 30148},
    {L"CursorTo.Marker5", 0x20, 30149},
    {L"CursorTo.Marker6", 0x20, 30150},
    {L"CursorTo.Marker7", 0x20, 30151},
    {L"CursorTo.Marker8", 0x20, 30152},
    {L"CursorTo.Marker9", 0x20, 30153},
    {L"CursorTo.RightByFrame", 0x20, 30106},
    {L"CursorTo.RightByGrid", 0x20, 30110},
    {L"CursorTo.RightByMarker", 0x20, 30122},
    {L"CursorTo.RightByPixel", 0x20, 30104},
    {L"Zoom.LessTrackHeight", 0x00, 30159},
    {L"Zoom.MoreTrackHeight", 0x00, 30161},
    {L"Edit.Selection.End", 0x00, 32978},
    {L"Edit.Selection.Length", 0x00, 32979},
    {L"Edit.Selection.Start", 0x00, 32977},
    {L"Edit.RippleAffectedTracks", 0x00, 32192},
    {L"Edit.RippleAll", 0x00, 32190},
    {L"Edit.RippleAllAffected", 0x00, 32191},
    {L"Trimmer.History.SortAscending", 0x00, 33058},
    {L"Trimmer.History.SortDecending", 0x00, 33059},
    {L"Trimmer.History.Delete", 0x00, 33057},
    {L"Trimmer.History.Next", 0x00, 32733},
    {L"Trimmer.History.Prev", 0x00, 32734},
    {L"Trimmer.History.PurgeUnused", 0x00, 33056},
    {L"Trimmer.SelectNextTrack", 0x00, 32731},
    {L"Trimmer.SelectPrevTrack", 0x00, 32732},
    {L"Trimmer.Refresh", 0x00, 32144},
    {L"View.RebuildAudioPeaks", 0x00, 32217},
    {L"Transport.Fastforward", 0x00, 31007},
    {L"Transport.LoopPlayback", 0x00, 31015},
    {L"Transport.Play", 0x00, 31001},
    {L"Transport.PlayFromStart", 0x00, 31008},
    {L"Transport.Pause", 0x00, 31003},
    {L"Transport.Rewind", 0x00, 31004},
    {L"Transport.StepBack", 0x00, 31005},
    {L"Transport.StepForward", 0x00, 31006},
    {L"Transport.Stop", 0x00, 31002},
    {L"Transport.TogglePlay", 0x00, 31017},
    {L"Transport.TogglePlayFromStart", 0x00, 31018},
    {L"Transport.ScrubLeft", 0x00, 31020},
    {L"Transport.ScrubPause", 0x00, 31021},
    {L"Transport.ScrubRight", 0x00, 31022},
    {L"Edit.Select.Loop", 0x00, 32495},
    {L"Edit.Select.MarkIn", 0x00, 30001},
    {L"Edit.Select.MarkOut", 0x00, 30002},
    {L"Edit.Select.SwapCursor", 0x00, 30143},
    {L"Shuttle.JogForward", 0xE0, 31032},
    {L"Shuttle.JogReverse", 0xE0, 31031},
    {L"Shuttle.StepForward0", 0x00, 31050},
    {L"Shuttle.StepForward1", 0x00, 31051},
    {L"Shuttle.StepForward2", 0x00, 31052},
    {L"Shuttle.StepForward3", 0x00, 31053},
    {L"Shuttle.StepForward4", 0x00, 31054},
    {L"Shuttle.StepForward5", 0x00, 31055},
    {L"Shuttle.StepForward6", 0x00, 31056},
    {L"Shuttle.StepForward7", 0x00, 31057},
    {L"Shuttle.StepForward8", 0x00, 31058},
    {L"Shuttle.StepForward9", 0x00, 31059},
    {L"Shuttle.StepReverse0", 0x00, 31040},
    {L"Shuttle.StepReverse1", 0x00, 31041},
    {L"Shuttle.StepReverse2", 0x00, 31042},
    {L"Shuttle.StepReverse3", 0x00, 31043},
    {L"Shuttle.StepReverse4", 0x00, 31044},
    {L"Shuttle.StepReverse5", 0x00, 31045},
    {L"Shuttle.StepReverse6", 0x00, 31046},
    {L"Shuttle.StepReverse7", 0x00, 31047},
    {L"Shuttle.StepReverse8", 0x00, 31048},
    {L"Shuttle.StepReverse9", 0x00, 31049},
    {L"Shuttle.Stop", 0x00, 31030},
};
// Divides the size of the whole array by the size of one row, so padding inside a row cancels out.
// With 8-byte pointers a row is 8 + 2 + 2 bytes padded to 16, and with 4-byte pointers it is 8;
// the result is the same number of rows in both cases.
const int kTrimmerCommandNameCount = (int)(sizeof(kTrimmerCommandNames) / sizeof(kTrimmerCommandNames[0]));

// The names have no group prefix, unlike those of the Global table, so they are clear only within
// the mixer's own section: "Dim" here and "Mixer.Dim" there are both 32707. An id can also carry
// different names by context: 32278 is "DeleteSelectedBusses" here and "Tools.Audio.RemoveFX" in
// the Global table, so a command id alone does not tell which name to write; the context has to
// choose the table first. Only the first four rows have a default key in this context.
extern const tKEYCOMMANDNAME kMixerCommandNames[] = {
    {L"ToggleMute", 0x00, 32373},
    {L"ToggleSolo", 0x00, 32374},
    {L"ToggleMuteExclusive", 0x00, 33082},
    {L"ToggleSoloExclusive", 0x00, 33083},
    {L"ToggleNonAutomatedMute", 0x00, 33084},
    {L"DeleteSelectedBusses", 0x00, 32278},
    {L"AddBus", 0x00, 32698},
    {L"Downmix", 0x00, 32706},
    {L"Dim", 0x00, 32707},
    {L"AddFX", 0x00, 32699},
    {L"ShowPreview", 0x00, 32702},
    {L"ShowFX", 0x00, 32704},
    {L"Configure", 0x00, 32705},
};
// The divisor is the size of row 0, which needs at least one row in the array; 13 rows of 16 bytes
// on a 64-bit build are 208 bytes, and 208 / 16 gives 13. Rows can be reordered freely, as neither
// the count nor the ids depend on their position.
const int kMixerCommandNameCount = (int)(sizeof(kMixerCommandNames) / sizeof(kMixerCommandNames[0]));

extern const tKEYCOMMANDNAME kEditDetailsCommandNames[] = {
    {L"Details.Edit", 0x00, 32694},
    {L"Details.Delete", 0x00, 32693},
    {L"Details.Cut", 0x00, 32690},
    {L"Details.Copy", 0x00, 32691},
    {L"Details.Paste", 0x00, 32692},
    {L"Details.ChooseTake", 0x00, 32362},
    {L"Event.OpenInTrimmer", 0x00, 32325},
    {L"Event.SelectInMediaPool", 0x00, 32317},
};
// Measures the name table and not kEditDetailsDefaults: it gives 8, while the defaults hold three
// bindings plus an end row. The two tables are not parallel, so an index into one must not be used
// for the other; the command id is what links them.
const int kEditDetailsCommandNameCount = (int)(sizeof(kEditDetailsCommandNames) / sizeof(kEditDetailsCommandNames[0]));

// Rows are grouped by kind and not in the order of kTrackMotionDefaults, so the two tables have to
// be matched by id: the first row here is 31902, the first default is 44614. All flags are 0, so a
// binding made by name matches its modifiers exactly. That keeps X and Shift+X apart, which stand
// for Toggle.Constrain.X (31902) and Toggle.Constrain.ScaleX (31910); with 0x20 they would count
// as the same binding, and assigning one would replace the other.
extern const tKEYCOMMANDNAME kTrackMotionCommandNames[] = {
    {L"Toggle.Constrain.X", 0x00, 31902},
    {L"Toggle.Constrain.Y", 0x00, 31903},
    {L"Toggle.Constrain.Z", 0x00, 31904},
    {L"Toggle.Constrain.Center", 0x00, 31908},
    {L"Toggle.Constrain.Aspect", 0x00, 31909},
    {L"Toggle.Constrain.ScaleX", 0x00, 31910},
    {L"Toggle.Constrain.ScaleY", 0x00, 31911},
    {L"Toggle.Constrain.ScaleZ", 0x00, 31912},
    {L"Toggle.EnableRotation", 0x00, 31914},
    {L"Toggle.EnableSnap", 0x00, 31925},
    {L"Toggle.ObjectSpace", 0x00, 31901},
    {L"3DLayout1", 0x00, 44614},
    {L"3DLayout2", 0x00, 44615},
    {L"3DLayout3", 0x00, 44616},
    {L"3DLayout4", 0x00, 44617},
    {L"3DLayout5", 0x00, 44618},
    {L"3DLayout6", 0x00, 44619},
};
// Gives 17, the same as the number of bindings in kTrackMotionDefaults without its end row. The
// match holds only because every command there has exactly one key, so this count must not serve
// as the length of the defaults; those are read up to their 0xFFFF row.
const int kTrackMotionCommandNameCount = (int)(sizeof(kTrackMotionCommandNames) / sizeof(kTrackMotionCommandNames[0]));
