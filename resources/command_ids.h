// The command ids of the menus, accelerators, toolbars, keys, scripts and the command line: one name
// each, used by the resources, the dispatcher, the menus and the tests. Plain #defines, so that the
// resource compiler reads them too. FIRST and LAST name the ends of a run of consecutive commands.
#pragma once

// Its relatives are spread out: the other group commands are 32321 to 32324, 33078 and 33079. A
// handler for event groups has to name them one by one, as no range covers them.
#define ID_EDIT_GROUP_COPY_ALL                         16462   // the one command below the menus' range

// A command of the Video Preview window itself (its output effects), sent to it by the dispatcher.
#define ID_PREVIEW_VIDEO_OUTPUT_FX                     1569

// The Video Preview window's own commands (its toolbar, menus and context menu).
#define ID_PREVIEW_EXTERNAL_MONITOR                    32792
// From here on many ids exceed 32767. WM_COMMAND carries an id in the low 16 bits of wParam, so
// keep it unsigned: read as a signed short, 32785 turns into -32751 and fails both equality and
// range tests. For the same reason no id may exceed 65535.
#define ID_PREVIEW_SPLIT_SCREEN                        32785
// The id of the quality control as a whole. The settings behind it are the separate run 32924 to
// 32931, so a test for that run doesn't match this one.
#define ID_PREVIEW_QUALITY                             32787
#define ID_PREVIEW_OVERLAYS                            32788
// The snapshot commands have small numbers, in the region where dialog controls are numbered too.
// They are kept apart from control notifications by the window that receives them, so check a new
// control id against them if it shares a window with these commands.
#define ID_PREVIEW_COPY_SNAPSHOT                       1188
#define ID_PREVIEW_SAVE_SNAPSHOT                       1204
#define ID_PREVIEW_HISTOGRAM_FIRST                     32886   // off, luminance, red, green, blue, alpha
#define ID_PREVIEW_HISTOGRAM_LAST                      32890
#define ID_PREVIEW_GRID                                32891
#define ID_PREVIEW_SAFE_AREAS                          32892
// Isolating covers the three colours, while the grey views that follow have a fourth id for alpha.
// Going from a colour's isolate id to its grey id adds 3, as in 32893 to 32896; alpha has no
// isolate partner, and 32899 - 3 would give 32896, the grey view of red.
#define ID_PREVIEW_ISOLATE_RED                         32893
#define ID_PREVIEW_ISOLATE_GREEN                       32894
#define ID_PREVIEW_ISOLATE_BLUE                        32895
#define ID_PREVIEW_GREY_RED                            32896
#define ID_PREVIEW_GREY_GREEN                          32897
#define ID_PREVIEW_GREY_BLUE                           32898
#define ID_PREVIEW_GREY_ALPHA                          32899
// Eight ids, so the setting is id - 32924, from 0 to 7: 32925 gives 1, Best (Full), and 32931
// gives 7, Draft (Full). The order of the settings is part of the numbering, so inserting one in
// the middle shifts the meaning of those after it.
#define ID_PREVIEW_QUALITY_FIRST                       32924   // Best (Auto), Best (Full) ... Draft (Full)
#define ID_PREVIEW_QUALITY_LAST                        32931
// The split view's choices lie in two places, 33005 to 33006 and 33041 to 33043. The ids in
// between belong to other commands, such as 33007 for the audio bus tracks and 33023 for closing a
// window, so a range test from the first to the last would catch those too.
#define ID_PREVIEW_SPLIT_FX_BYPASSED                   33005
#define ID_PREVIEW_SPLIT_CLIPBOARD                     33006
#define ID_PREVIEW_SPLIT_LEFT_HALF                     33041
#define ID_PREVIEW_SPLIT_RIGHT_HALF                    33042
#define ID_PREVIEW_SPLIT_ALL                           33043
// The three backgrounds are consecutive, which suits a radio group in a menu: CheckMenuRadioItem
// takes a first and a last id and clears the others between them. Keep them together if they are
// renumbered.
#define ID_PREVIEW_WHITE_BACKGROUND                    1556
#define ID_PREVIEW_BLACK_BACKGROUND                    1557
#define ID_PREVIEW_DEFAULT_BACKGROUND                  1558
#define ID_PREVIEW_SIMULATE_ASPECT                     1566
#define ID_PREVIEW_SHOW_TOOLBAR                        1551
#define ID_PREVIEW_SHOW_STATUS                         1570
#define ID_PREVIEW_FIT                                 1548
#define ID_PREVIEW_PROJECT_PROPERTIES_VIDEO            1567
#define ID_PREVIEW_BURN_IN                             1561
// The first id stands for no isolation, so the field number is id - 1626 - 1: 1627 gives field 0
// and 1628 gives field 1. Without the extra 1 the fields would be off by one.
#define ID_PREVIEW_ISOLATE_FIELD_FIRST                 1626    // none, field 0, field 1
#define ID_PREVIEW_ISOLATE_FIELD_LAST                  1628
#define ID_PREVIEW_REMOVE_OUTPUT_FX                    1576
// Two alternatives for the pixel format rather than one on/off command, so each can be sent
// without knowing the present state.
#define ID_PREVIEW_PIXELS_8BIT                         1581
#define ID_PREVIEW_PIXELS_FLOAT                        1582

// Transport.
#define ID_TRANSPORT_PLAY                              31001
// Play, stop and pause have plain ids and also toggling forms further down, 31017 and 31018. A
// script or key that must reach a definite state should send the plain one, as the result of a
// toggle depends on what the transport is doing.
#define ID_TRANSPORT_STOP                              31002
#define ID_TRANSPORT_PAUSE                             31003
#define ID_TRANSPORT_REWIND                            31004
#define ID_TRANSPORT_STEP_BACK                         31005
#define ID_TRANSPORT_STEP_FORWARD                      31006
#define ID_TRANSPORT_FASTFORWARD                       31007
#define ID_TRANSPORT_PLAY_FROM_START                   31008
// 31009 is skipped before this id and 31011 to 31014 after it, so the transport commands aren't
// one unbroken run and can't serve as an index into a table without holes.
#define ID_TRANSPORT_RECORD                            31010
#define ID_TRANSPORT_LOOP_PLAYBACK                     31015
#define ID_TRANSPORT_PLAY_IN_REVERSE                   31016
#define ID_TRANSPORT_PLAY_TOGGLE                       31017
#define ID_TRANSPORT_TOGGLE_PLAY_FROM_START            31018
#define ID_TRANSPORT_CURSOR_PREVIEW                    31019
// The scrub ids run left, pause, right, with the neutral one in the middle: id - 31021 gives -1, 0
// or 1. The shuttle ids below don't follow this pattern; there stop comes first, then reverse and
// forward.
#define ID_TRANSPORT_SCRUB_LEFT                        31020
#define ID_TRANSPORT_SCRUB_PAUSE                       31021
#define ID_TRANSPORT_SCRUB_RIGHT                       31022
#define ID_SHUTTLE_STOP                                31030
#define ID_SHUTTLE_JOG_REVERSE                         31031
#define ID_SHUTTLE_JOG_FORWARD                         31032
// The rate is the offset from the start of the run, so 31047 is rate 7 backwards. Adding 10 gives
// the same rate forwards, 31057.
#define ID_SHUTTLE_STEP_REVERSE_FIRST                  31040   // rates 0-9 backwards
#define ID_SHUTTLE_STEP_REVERSE_LAST                   31049
// This run starts directly after the reverse one, at 31050 after 31049. Both ends belong to a run,
// so the tests have to include LAST and must not reach one further, or rate 0 forwards would be
// taken for a reverse rate of 10.
#define ID_SHUTTLE_STEP_FORWARD_FIRST                  31050   // rates 0-9 forwards
#define ID_SHUTTLE_STEP_FORWARD_LAST                   31059
// This id lies far from the other transport commands, which end at 31059, so code that recognises
// them by range has to test for it separately.
#define ID_TRANSPORT_SET_PATH_AND_RECORD               32005

// Keyboard commands of the timeline (the keyboard map's; no menu item). Of a pair the odd id is the
// same command extending the selection.
#define ID_TRACKVIEW_MARK_IN                           30001
// The four ids 30001 to 30004 are single commands. The pairing by even and odd numbers starts with
// the cursor movements at 30100; here 30002 and 30003 are unrelated.
#define ID_TRACKVIEW_MARK_OUT                          30002
#define ID_TRACKVIEW_FOCUS_TO_NEXT                     30003
#define ID_TRACKVIEW_FOCUS_TO_PREV                     30004
// The names go up in steps of two because the odd number after each belongs to the selecting form:
// 30100 moves the cursor left by a pixel, and 30101 does so while extending the selection. The odd
// ids have no names, so a search for 30101 finds nothing; handlers can take id & 1 as the extend
// flag and id & ~1 as the movement.
#define ID_CURSORTO_LEFT_BY_PIXEL                      30100
#define ID_CURSORTO_LEFT_BY_FRAME                      30102
#define ID_CURSORTO_RIGHT_BY_PIXEL                     30104
#define ID_CURSORTO_RIGHT_BY_FRAME                     30106
#define ID_CURSORTO_LEFT_BY_GRID                       30108
#define ID_CURSORTO_RIGHT_BY_GRID                      30110
#define ID_CURSORTO_HOME                               30112
#define ID_CURSORTO_END                                30114
#define ID_CURSORTO_LOOP_HOME                          30116
#define ID_CURSORTO_LOOP_END                           30118
#define ID_CURSORTO_LEFT_BY_MARKER                     30120
#define ID_CURSORTO_RIGHT_BY_MARKER                    30122
#define ID_CURSORTO_LEFT_BY_EDIT                       30124
#define ID_CURSORTO_RIGHT_BY_EDIT                      30126
// The CD movements continue after a jump: tracks have 30128 and 30130, indexes 30138 and 30140.
// Adding 10 leads from a track movement to the index movement in the same direction.
#define ID_CURSORTO_LEFT_BY_CDTRACK                    30128
#define ID_CURSORTO_RIGHT_BY_CDTRACK                   30130
#define ID_CURSORTO_LEFT_BY_CDINDEX                    30138
#define ID_CURSORTO_RIGHT_BY_CDINDEX                   30140
#define ID_CURSORTO_CENTER                             30142
// 30143 is a command of its own, although it is the odd number after 30142. Masking off the lowest
// bit here would turn swapping the cursor into centring, so the pair rule has to stop before this
// id.
#define ID_TRACKVIEW_SWAP_CURSOR                       30143
// Here each number is a marker, odd or even: the marker is id - 30144, so 30149 is marker 5. The
// pair rule doesn't apply, and testing id & 1 for the selection would make half of the markers
// extend it.
#define ID_CURSORTO_MARKER_FIRST                       30144   // markers 0-9
#define ID_CURSORTO_MARKER_LAST                        30153
// Setting the height to its minimum, maximum or default is absolute, while the ids from 30159 to
// 30162 change it step by step. In that group the coarse step comes first and its BY1 form
// directly after, so the odd number means the coarse step and has nothing to do with the
// selection.
#define ID_TRACKVIEW_MIN_TRACK_HEIGHT                  30154
#define ID_TRACKVIEW_MAX_TRACK_HEIGHT                  30155
#define ID_TRACKVIEW_DEFAULT_TRACK_HEIGHT              30156
#define ID_TRACKVIEW_LESS_TRACK_HEIGHT                 30159
#define ID_TRACKVIEW_LESS_TRACK_HEIGHT_BY1             30160
#define ID_TRACKVIEW_MORE_TRACK_HEIGHT                 30161
#define ID_TRACKVIEW_MORE_TRACK_HEIGHT_BY1             30162
// The digit is the offset, so 30174 is 0 and 30181 is 7. The run is full: the next id, 30184,
// already moves the track cursor up.
#define ID_TRACKVIEW_TRACK_CURSOR_TO_FIRST             30174   // the digits 0-9
#define ID_TRACKVIEW_TRACK_CURSOR_TO_LAST              30183
// Steps of two again, as with the cursor movements: 30184 moves up and 30185 is its selecting
// form. The pairs go on to page down, 30194 with 30195.
#define ID_TRACKVIEW_TRACK_CURSOR_UP                   30184
#define ID_TRACKVIEW_TRACK_CURSOR_DOWN                 30186
#define ID_TRACKVIEW_TRACK_CURSOR_HOME                 30188
#define ID_TRACKVIEW_TRACK_CURSOR_END                  30190
#define ID_TRACKVIEW_TRACK_CURSOR_PAGE_UP              30192
#define ID_TRACKVIEW_TRACK_CURSOR_PAGE_DOWN            30194
// Volume and pan aren't numbered by the pair rule: 30213 is odd and yet a command by itself, not a
// selecting form of 30212.
#define ID_TRACKVIEW_TRACK_VOLUME_DOWN                 30210
#define ID_TRACKVIEW_TRACK_PAN_RIGHT                   30213
// These three are numbered among the menu commands. Refresh, 32144, sits directly before the first
// recent file, 32145, so a range test for recent files that starts one too low would run it.
#define ID_TRACKVIEW_REFRESH                           32144
#define ID_TRACKVIEW_SCROLL_TO_FOCUS_TRACK             32367
#define ID_TRACKVIEW_SELECT_LOOP                       32495
// Start, end and length are consecutive, and their offsets 0, 1 and 2 tell which value of the
// selection is meant.
#define ID_EDIT_SELECTION_START                        32977
#define ID_EDIT_SELECTION_END                          32978
#define ID_EDIT_SELECTION_LENGTH                       32979

// File.
#define ID_FILE_NEW                                    32129
#define ID_FILE_OPEN                                   32130
#define ID_FILE_CLOSE                                  32131
#define ID_FILE_SAVE                                   32132
#define ID_FILE_SAVE_AS                                32133
#define ID_FILE_RENDER_AS                              32134
#define ID_POPUP1_FIRST                                32138
#define ID_FILE_PROPERTIES                             32141
#define ID_FILE_EXIT                                   32142
// Ten entries, with the list index id - 32145: 32148 is the fourth file, index 3. The run is
// hemmed in by 32144, refresh, and 32155, the quick new project, so the list can't grow in place.
// An eleventh entry numbered by the same rule would send ID_FILE_NEW_QUICK.
#define ID_FILE_RECENT_FIRST                           32145
#define ID_FILE_RECENT_LAST                            32154
#define ID_FILE_NEW_QUICK                              32155
#define ID_FILE_PUBLISH                                32156
#define ID_FILE_PUBLISH_SETUP                          32157
#define ID_FILE_DOWNLOAD_MEDIA                         32158

// Edit, Insert, View, Options, Tools and Help.
#define ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR            32066
// Names with KEYFRAMES belong to the keyframe rows' menus, and those with KEYFRAME in the
// singular, 32722 to 32728, are another set. ID_KEYFRAMES_DELETE and ID_KEYFRAME_DELETE are thus
// different commands, 32098 and 32728, and a slip of one letter still compiles.
#define ID_KEYFRAMES_CUT                               32095
#define ID_KEYFRAMES_COPY                              32096
#define ID_KEYFRAMES_PASTE                             32097
#define ID_KEYFRAMES_DELETE                            32098
// The six types in order are linear, hold, slow, fast, smooth and sharp, so type 4 gives 32103,
// smooth. A seventh type would land on 32105, which moves keyframes, so check the type's range
// before adding it, and keep the order in step with the type's values.
#define ID_KEYFRAMES_LINEAR                            32099   // + the interpolation type (0..5)
#define ID_KEYFRAMES_HOLD                              32100   // the timeline's keyframe rows' menus
#define ID_KEYFRAMES_SLOW                              32101
#define ID_KEYFRAMES_FAST                              32102
#define ID_KEYFRAMES_SMOOTH                            32103
#define ID_KEYFRAMES_SHARP                             32104
#define ID_KEYFRAMES_MOVE_HERE                         32105
#define ID_KEYFRAMES_CANCEL_DRAG                       32106
// Not the same as ID_KEYFRAMES_DELETE, 32098: the menu of the video bus row has its own ids.
// Adding a keyframe is 32914 and the lane's properties are 32915, while the lane's bypass is far
// away at 32718, so the lane commands need separate cases.
#define ID_KEYFRAMES_DELETE_KEYFRAME                   32913   // the video bus row's keyframe menu
#define ID_KEYFRAMES_LANE_PROPERTIES                   32915   // a video track's keyframe lane menu
#define ID_KEYFRAMES_LANE_BYPASS                       32718
#define ID_KEYFRAMES_ADD_KEYFRAME                      32914
// Undo and redo step through the history, whereas 32193 and 32194 further down act on the history
// as a whole. The clipboard commands start at 32162; 32161 isn't used between them.
#define ID_EDIT_UNDO                                   32159
#define ID_EDIT_REDO                                   32160
#define ID_EDIT_CUT                                    32162
#define ID_EDIT_COPY                                   32163
#define ID_EDIT_PASTE                                  32164
#define ID_EDIT_CROP                                   32165
#define ID_EDIT_DELETE                                 32166
#define ID_EDIT_SELECT_ALL                             32167
#define ID_EDIT_SELECT_NONE                            32168
#define ID_INSERT_AUDIO_TRACK                          32169
#define ID_INSERT_VIDEO_TRACK                          32170
#define ID_EDIT_PASTE_REPEAT                           32172
#define ID_EDIT_LOCK_EVENTS                            32173
#define ID_OPTIONS_AUTO_CROSSFADE                      32174
#define ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS            32176
#define ID_OPTIONS_IGNORE_EVENT_GROUPING               32177
// The four editing tools are consecutive, normal to zoom, so the tool is id - 32178 and zoom gives
// 3. The commands for the next and previous tool, 32197 and 32198, lie outside this run and are
// relative to the current tool.
#define ID_EDIT_TOOL_NORMAL                            32178
#define ID_EDIT_TOOL_ENVELOPE                          32179
#define ID_EDIT_TOOL_SELECTION                         32180
#define ID_EDIT_TOOL_ZOOM                              32181
#define ID_EDIT_DELETE_TRACKS                          32182
#define ID_INSERT_TIME                                 32184
#define ID_TOOLS_CLEAN_MEDIA_POOL                      32185
#define ID_FILE_CAPTURE_VIDEO                          32186
#define ID_EDIT_PASTE_EVENT_ATTRIBUTES                 32187
// Three scopes of the same edit, consecutive in the order all, all affected, affected tracks. They
// are commands that ripple once; the lasting option is ID_OPTIONS_DO_AUTO_RIPPLE, 32550.
#define ID_EDIT_RIPPLE_ALL                             32190
#define ID_EDIT_RIPPLE_ALL_AFFECTED                    32191
#define ID_EDIT_RIPPLE_AFFECTED_TRACKS                 32192
#define ID_EDIT_UNDO_ALL                               32193
#define ID_EDIT_CLEAR_EDIT_HISTORY                     32194
#define ID_EDIT_PASTE_INSERT                           32195
#define ID_EDIT_TOOL_NEXT                              32197
#define ID_EDIT_TOOL_PREV                              32198
#define ID_WINDOW_CAPTION1                             32201
#define ID_WINDOW_CAPTION2                             32202
#define ID_WINDOW_CAPTION3                             32203
#define ID_WINDOW_MAXIMIZE_IN_COLUMN                   32204
// The four sources of the time display are consecutive, 32205 to 32208. The following id, 32209,
// shows the display itself, so a radio group over the sources has to end at 32208.
#define ID_TIMEDISPLAY_TIME_AT_CURSOR                  32205
#define ID_TIMEDISPLAY_MTC_IN                          32206
#define ID_TIMEDISPLAY_MTC_OUT                         32207
#define ID_TIMEDISPLAY_CLOCK_OUT                       32208
#define ID_VIEW_TIME_DISPLAY                           32209
#define ID_VIEW_MINIMIZE_ALL_TRACKS                    32216
#define ID_VIEW_REBUILD_AUDIO_PEAKS                    32217
#define ID_VIEW_FOCUS_TO_TRACK_VIEW                    32218
// The window's slot is id - 32219: the mixer is slot 2 and the audio plug-ins slot 12, thirteen
// windows in all. Code that uses the run through ID_VIEW_TOOLWINDOW_FIRST and LAST depends on this
// order, so a new window can't be put in the middle without moving the slots behind it.
#define ID_VIEW_EXPLORER                               32219
#define ID_VIEW_TRIMMER                                32220
#define ID_VIEW_MIXER                                  32221
#define ID_VIEW_VIDEO_PREVIEW                          32222
#define ID_VIEW_MEDIA_POOL                             32223
#define ID_VIEW_EDIT_DETAILS                           32224
#define ID_VIEW_TRANSITIONS                            32225
#define ID_VIEW_VIDEO_FX                               32226
#define ID_VIEW_MEDIA_GENERATORS                       32227
#define ID_VIEW_PLUG_IN_MANAGER                        32228
#define ID_VIEW_VIDEO_SCOPES                           32229
#define ID_VIEW_SURROUND_PANNER                        32230
#define ID_VIEW_AUDIO_PLUGINS                          32231
// This name is at once a command and the first of the toolbar rows. The run to 32249 holds eleven
// ids, with the row as the offset: 32242 is row 3. The id after it saves a layout, so a row index
// of 11 would do that instead.
#define ID_VIEW_TOOLBAR                                32239
#define ID_VIEW_TOOLBAR_LAST                           32249
// The tenth layout comes first, so the offset is the layout number modulo 10: layout 3 is 32253
// and layout 10 is 32250. A menu that lists 1 to 10 in order has to wrap at the end rather than
// count on.
#define ID_VIEW_SAVE_ARRANGEMENT10                     32250
#define ID_VIEW_SAVE_ARRANGEMENT1                      32251
#define ID_VIEW_SAVE_ARRANGEMENT2                      32252
#define ID_VIEW_SAVE_ARRANGEMENT3                      32253
#define ID_VIEW_SAVE_ARRANGEMENT4                      32254
#define ID_VIEW_SAVE_ARRANGEMENT5                      32255
#define ID_VIEW_SAVE_ARRANGEMENT6                      32256
#define ID_VIEW_SAVE_ARRANGEMENT7                      32257
#define ID_VIEW_SAVE_ARRANGEMENT8                      32258
#define ID_VIEW_SAVE_ARRANGEMENT9                      32259
// Recalling a layout is its saving id plus 10: layout 3 is saved by 32253 and recalled by 32263.
// The two runs touch, 32259 and 32260, and a test that reaches one too far would overwrite a
// layout instead of recalling it, or the reverse.
#define ID_VIEW_USE_ARRANGEMENT10                      32260
#define ID_VIEW_USE_ARRANGEMENT1                       32261
#define ID_VIEW_USE_ARRANGEMENT2                       32262
#define ID_VIEW_USE_ARRANGEMENT3                       32263
#define ID_VIEW_USE_ARRANGEMENT4                       32264
#define ID_VIEW_USE_ARRANGEMENT5                       32265
#define ID_VIEW_USE_ARRANGEMENT6                       32266
#define ID_VIEW_USE_ARRANGEMENT7                       32267
#define ID_VIEW_USE_ARRANGEMENT8                       32268
#define ID_VIEW_USE_ARRANGEMENT9                       32269
// Minimising and toggling are separate commands for the windows and for the labels: the first
// gives a definite state, the second depends on the present one. Minimising the tracks is yet
// another command, 32216.
#define ID_VIEW_MINIMIZE_ALL                           32270
#define ID_VIEW_TOGGLE_MINIMIZE_ALL                    32271
#define ID_VIEW_TOGGLE_LABELS                          32272
#define ID_VIEW_MINIMIZE_LABELS                        32273
#define ID_VIEW_MINIMIZE_DOCK                          32274
#define ID_VIEW_NEXT                                   32275
#define ID_VIEW_PREV                                   32276
#define ID_VIEW_TOGGLE_DOCK                            32277
#define ID_TOOLS_AUDIO_REMOVE_FX                       32278
#define ID_TOOLS_AUDIO_INSERT_FX                       32279
#define ID_OPTIONS_SNAP_TO_MILLISECONDS                32280
#define ID_OPTIONS_SNAP_TO_SECONDS                     32281
#define ID_OPTIONS_SNAP_TO_MINUTES                     32282
// The numbers jump from 32282 to 32286 here. Ruler marks is the fourth spacing by name but has the
// offset 6 from milliseconds, so the offset isn't the position in a list without holes.
#define ID_OPTIONS_SNAP_TO_RULER_MARKS                 32286
#define ID_OPTIONS_SNAP_TO_FRAMES                      32287
#define ID_OPTIONS_SNAP_TO_MEASURES                    32288
// From here straight and triplet spacings alternate, from the quarter to the 32nd note. Counting
// from 32289, an even offset is straight and an odd one its triplet: 32293 has offset 4, straight
// 16ths, and 32294 offset 5, their triplets.
#define ID_OPTIONS_SNAP_TO_QUARTER_NOTES               32289
#define ID_OPTIONS_SNAP_TO_QUARTER_NOTE_TRIPLETS       32290
#define ID_OPTIONS_SNAP_TO_8TH_NOTES                   32291
#define ID_OPTIONS_SNAP_TO_8TH_NOTE_TRIPLETS           32292
#define ID_OPTIONS_SNAP_TO_16TH_NOTES                  32293
#define ID_OPTIONS_SNAP_TO_16TH_NOTE_TRIPLETS          32294
#define ID_OPTIONS_SNAP_TO_32ND_NOTES                  32295
#define ID_OPTIONS_SNAP_TO_32ND_NOTE_TRIPLETS          32296
#define ID_OPTIONS_SET_TIME_AT_CURSOR                  32300
#define ID_OPTIONS_MUTE_ALL_AUDIO                      32302
#define ID_OPTIONS_MUTE_ALL_VIDEO                      32303
#define ID_VIEW_SHOW_KEYFRAME_RULER                    32304
#define ID_OPTIONS_QUANTIZE_TO_FRAMES                  32305
#define ID_VIEW_SHOW_VIDEO_RULER                       32307
#define ID_VIEW_SHOW_COMMAND_RULER                     32308
// Snapping as a whole, to the grid and to markers are three independent switches. Their ids lie
// beyond the grid spacings, which end at 32296, so they must not be handled as a choice of
// spacing.
#define ID_OPTIONS_ENABLE_SNAPPING                     32309
#define ID_OPTIONS_SNAP_TO_GRID                        32310
#define ID_OPTIONS_SNAP_TO_MARKERS                     32311
#define ID_OPTIONS_CUSTOMIZE_TOOLBAR                   32312
#define ID_OPTIONS_CUSTOMIZE_KEYBOARD                  32316   // the Customize Keyboard page in a sheet of its own
#define ID_OPTIONS_PREFERENCES                         32313
#define ID_OPTIONS_BYPASS_ALL_AUDIO_FX                 32314
#define ID_OPTIONS_QUICKFADE_AUDIO_EDITS               32315
#define ID_EDIT_EVENT_NORMALIZE                        32319
#define ID_EDIT_EVENT_RESERVED                         32320
#define ID_EDIT_GROUP_SELECT_ALL                       32321
#define ID_EDIT_GROUP_CREATE_NEW                       32322
#define ID_EDIT_GROUP_REMOVE_FROM                      32323
#define ID_EDIT_GROUP_CLEAR                            32324
#define ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR            32326
// This acts on the active take, while 32361 is the general delete for takes. Likewise 32360
// renames the active take and 32359, in the timeline's popup menus, renames the event.
#define ID_EDIT_TAKE_DELETE_ACTIVE                     32327
#define ID_EDIT_EVENT_LOOP                             32328
#define ID_EDIT_EVENT_INVERT_PHASE                     32331
#define ID_EDIT_SELECT_EVENT_START                     32337
#define ID_EDIT_SELECT_EVENT_END                       32338
#define ID_EDIT_EVENT_LOCK_IN_PLACE                    32339
#define ID_TOOLS_AUDIO_APPLY_EVENT_FX                  32341
#define ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR       32342
#define ID_EDIT_EVENT_MUTE                             32346
#define ID_EDIT_EVENT_LOCK                             32349
#define ID_EDIT_SPLIT                                  32357
#define ID_EDIT_TAKE_RENAME_ACTIVE                     32360
#define ID_EDIT_TAKE_DELETE                            32361
#define ID_EDIT_TAKE_CHOOSE_ACTIVE                     32362
#define ID_EDIT_TAKE_NEXT_TAKE                         32363
#define ID_EDIT_TAKE_PREVIOUS_TAKE                     32364
#define ID_INSERT_EMPTY_EVENT                          32368
#define ID_INSERT_TEXT_MEDIA                           32369
#define ID_INSERT_GENERATED_MEDIA                      32370
#define ID_MARKERBAR_GOTO                              32464   // cursor to the marker
#define ID_INSERT_MARKER                               32465
#define ID_MARKERBAR_DELETE                            32466
#define ID_MARKERBAR_RENAME                            32467
#define ID_INSERT_REGION                               32491
#define ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO            32500
// Three alternatives for resampling, consecutive from 32501 to 32503. The neighbours 32500 and
// 32506 are independent switches of the event, so a radio group must not take them in.
#define ID_EDIT_EVENT_SMART_RESAMPLE                   32501
#define ID_EDIT_EVENT_FORCE_RESAMPLE                   32502
#define ID_EDIT_EVENT_DISABLE_RESAMPLE                 32503
#define ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER         32506
#define ID_TOOLS_VIDEO_VIDEO_EVENT_FX                  32535
#define ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP            32536
// The commands showing these three envelopes are numbered the other way round: progress is 32537
// here and 40192 there, velocity 32539 here and 40190 there. No fixed difference leads from
// inserting to showing, so map them by name.
#define ID_INSERT_ENVELOPE_TRANSITION_PROGRESS         32537
#define ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE           32538
#define ID_INSERT_ENVELOPE_EVENT_VELOCITY              32539
#define ID_TOOLS_VIDEO_MEDIA_FX                        32545
#define ID_OPTIONS_DO_AUTO_RIPPLE                      32550
#define ID_HELP_PRODUCT_HOME_PAGE                      32556
#define ID_TRACK_VIEW_EVENT_PITCH_CENT_UP              32557
#define ID_TRACK_VIEW_EVENT_PITCH_RESET                32565
#define ID_TOOLS_RENDER_TO_NEW                         32600
#define ID_TOOLS_PREVIEW_IN_PLAYER                     32601
#define ID_TOOLS_DELETE_PRERENDERED_VIDEO              32603
#define ID_TOOLS_VIDEO_VIDEO_TRACK_FX                  32610
#define ID_TOOLS_VIDEO_VIDEO_OUTPUT_FX                 32611
#define ID_TOOLS_VIDEO_TRACK_MOTION                    32612
#define ID_TOOLS_PRERENDER_VIDEO                       32614
#define ID_TOOLS_PRINT_TO_TAPE                         32615
#define ID_TOOLS_BUILD_RAM_PREVIEW                     32616
// The disc commands are tested as the run 32620 to 32628, and the commands named inside it are
// 32621 to 32627. Extracting audio from a CD, 32622, belongs to it in spite of its FILE name,
// while ID_TOOLS_DISC_EXTRA, 32632, lies outside and needs its own test.
#define ID_TOOLS_DISC_FIRST                            32620
#define ID_TOOLS_BURN_VIDEO_CD                         32621
#define ID_FILE_EXTRACT_AUDIO_FROM_CD                  32622
#define ID_TOOLS_BURN_DISC_AT_ONCE_AUDIO_CD            32623
#define ID_TOOLS_BURN_MULTIMEDIA_CD                    32624
#define ID_TOOLS_BURN_TRACK_AT_ONCE_AUDIO_CD           32625
#define ID_TOOLS_LAY_OUT_AUDIO_CD                      32626
#define ID_TOOLS_CD_LAYOUT_FROM_MARKERS                32627
#define ID_TOOLS_DISC_LAST                             32628
// The track region and index commands follow the disc run directly, at 32629 and 32631. Raising
// ID_TOOLS_DISC_LAST by even one would draw the first of them into it.
#define ID_INSERT_AUDIO_CD_TRACK_REGION                32629
#define ID_INSERT_AUDIO_CD_TRACK_INDEX                 32631
#define ID_TOOLS_DISC_EXTRA                            32632
#define ID_FILE_RUN_SCRIPT_FILE                        32635
// These ids run or rescan scripts in general. The scripts listed in the menu have a run of their
// own, ID_SCRIPT_FIRST to ID_SCRIPT_LAST.
#define ID_TOOLS_RUN_SCRIPT                            32636
#define ID_TOOLS_RESCAN_SCRIPT_MENU                    32638
#define ID_HELP_CONTENTS                               32650
#define ID_HELP_WHATS_THIS                             32651
#define ID_HELP_PRODUCT_NEWS                           32653
#define ID_HELP_KNOWLEDGE_BASE                         32654
#define ID_HELP_PRODUCT_SUPPORT                        32655
#define ID_HELP_FEEDBACK                               32657
#define ID_HELP_COMPANY_HOME_PAGE                      32658
#define ID_HELP_ABOUT                                  32659
// The debug commands are scattered among the help commands: 32660, 32670 and 32672 to 32676. To
// leave them out of a menu, name them singly; a range from 32660 would also drop the keyboard
// help, the update check and the getting started page.
#define ID_HELP_DEBUG_DUMP_PROJECT                     32660
#define ID_HELP_KEYBOARD                               32661
#define ID_HELP_CHECK_FOR_UPDATES                      32663
#define ID_HELP_GETTING_STARTED                        32667
#define ID_HELP_DEBUG_TRACE_WINDOWS                    32670
#define ID_HELP_DEBUG_EXCEPTION_TEST                   32672
#define ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES       32673
#define ID_HELP_DEBUG_VALIDATE_CD_LAYOUT               32674
#define ID_HELP_DEBUG_DUMP_MEDIA_POOL                  32675
#define ID_HELP_DEBUG_DUMP_UNDO                        32676
#define ID_SYNC_LISTEN_TO_MTC                          32680
#define ID_SYNC_GENERATE_MTC                           32681
#define ID_SYNC_GENERATE_MIDI                          32683
#define ID_INSERT_AUDIO_BUS                            32698
#define ID_VIEW_MIXER_PREVIEW_FADER                    32702
#define ID_MIXER_DOWNMIX                               32706
#define ID_MIXER_DIM                                   32707
#define ID_INSERT_COMMAND                              32720
#define ID_INSERT_COMMAND_LAST                         32721
#define ID_KEYFRAME_SYNC_CURSOR                        32722
// FIRST and LAST are no plain run markers here. PREVIOUS and NEXT stand between them, and the four
// together move among the keyframes, so 32723 and 32726 need handlers of their own like the two
// between.
#define ID_KEYFRAME_FIRST                              32723
#define ID_KEYFRAME_PREVIOUS                           32724
#define ID_KEYFRAME_NEXT                               32725
#define ID_KEYFRAME_LAST                               32726
#define ID_KEYFRAME_CREATE                             32727
#define ID_KEYFRAME_DELETE                             32728
// The trimmer's two adding commands stand apart from its other ids. They pair with the syncing
// ones further down: from the cursor is 32744 and 32740, up to the cursor 32745 and 32741, a
// difference of 4 in both cases.
#define ID_TRIMMER_ADD_FROM_CURSOR                     32744
#define ID_TRIMMER_ADD_UP_TO_CURSOR                    32745
// Two colours with two commands each: the pairs are text and background, and within a pair the
// default comes before the chooser.
#define ID_TIMEDISPLAY_TEXT_DEFAULT                    32779
#define ID_TIMEDISPLAY_TEXT_CHOOSE                     32780
#define ID_TIMEDISPLAY_BACK_DEFAULT                    32781
#define ID_TIMEDISPLAY_BACK_CHOOSE                     32782
#define ID_OPTIONS_METRONOME                           32783
#define ID_FILE_MAKE_MOVIE                             32864
#define ID_FILE_GET_PHOTO                              32865
#define ID_FILE_IMPORT_MEDIA                           32866
// The numbered forms are 32875 + n for n from 1 to 4, so the third is 32878. The form without a
// number is 32864 and doesn't fit that sum; n = 0 would give 32875.
#define ID_FILE_MAKE_MOVIE1                            32876
#define ID_FILE_MAKE_MOVIE2                            32877
#define ID_FILE_MAKE_MOVIE3                            32878
#define ID_FILE_MAKE_MOVIE4                            32879
#define ID_EDIT_DETAILS_COMMAND                        32905
// Seven channel choices, consecutive from 32906 to 32912, ending with both channels. The
// neighbours at either end, 32905 and 32913, belong to the edit details and the keyframes, so the
// run can't be extended in place.
#define ID_EDIT_CHANNELS_LEFT_ONLY                     32906
#define ID_EDIT_CHANNELS_RIGHT_ONLY                    32907
#define ID_EDIT_CHANNELS_COMBINE                       32908
#define ID_EDIT_CHANNELS_SWAP                          32909
#define ID_EDIT_CHANNELS_LEFT_TO_MONO                  32910
#define ID_EDIT_CHANNELS_RIGHT_TO_MONO                 32911
#define ID_EDIT_CHANNELS_BOTH                          32912
#define ID_VIEW_STATUS_BAR                             32936

// The timeline's popup menus (track area, envelope lanes).
#define ID_TAKE_ITEM_FIRST                             1000    // + take index, to 1100
// The upper end is included, so the run holds 101 ids for take indexes 0 to 100. Check an index
// before adding it to 1000, or a longer list of takes would run past the end.
#define ID_TAKE_ITEM_LAST                              1100
// Ten ids, 32108 to 32117, against 101 in the run above. An event with twelve takes therefore has
// two that this submenu can't reach.
#define ID_TIMELINE_TAKE_LIST_FIRST                    32108   // the last ten takes of the take submenu
#define ID_TIMELINE_TAKE_LIST_LAST                     32117
#define ID_TIMELINE_ZOOM_SELECTION                     32214
#define ID_EDIT_SELECT_IN_MEDIA_POOL                   32317
#define ID_EDIT_SELECT_EVENTS_TO_END                   32318
#define ID_EDIT_OPEN_IN_TRIMMER                        32325
#define ID_EDIT_EVENT_PROPERTIES                       32340
#define ID_EDIT_EVENT_RENAME                           32359
#define ID_EDIT_EVENT_MEDIA_PROPERTIES                 32343
#define ID_EDIT_VIDEO_EVENT_PROPERTIES                 32344
#define ID_EDIT_EVENT_HIDE                             32348
#define ID_EDIT_EVENT_REVERSE_FLAG                     32351
#define ID_TRACK_DELETE                                32372
#define ID_TRACK_TOGGLE_MUTE                           32373
#define ID_TRACK_TOGGLE_SOLO                           32374
#define ID_TRACK_TOGGLE_HIDDEN                         32375
#define ID_TRACK_TOGGLE_LOCKED                         32376
#define ID_TRACK_DUPLICATE                             32378
#define ID_TRACK_PROPERTIES                            32379
#define ID_TRACK_INVERT_PHASE                          32392
#define ID_TRACK_NEXT_FX_ENVELOPE                      32393
#define ID_TRACK_PREV_FX_ENVELOPE                      32394
#define ID_TRACK_FX_AUTOMATION                         32395
#define ID_TRACK_SET_DEFAULT_PROPERTIES                32398
// The curve types aren't numbered like the keyframes' types: fast comes before slow here, smooth
// and sharp are 32425 and 32426, and hold is 32554. Translate them with a table or a switch;
// adding the type to 32401 would give slow for fast and a wrong command for later types.
#define ID_ENVELOPE_LINEAR                             32401
#define ID_ENVELOPE_FAST                               32402
#define ID_ENVELOPE_SLOW                               32403
// Maximum, default and minimum set a point to a fixed value, while 32421 sets it to a given one.
// The numbers go from high to low, which matters if an offset is ever turned into a value.
#define ID_ENVELOPE_SET_MAXIMUM                        32404
#define ID_ENVELOPE_SET_DEFAULT                        32405
#define ID_ENVELOPE_SET_MINIMUM                        32406
#define ID_ENVELOPE_DELETE_POINT                       32417
#define ID_ENVELOPE_ADD_POINT                          32418
#define ID_ENVELOPE_SELECT_ALL                         32419
#define ID_ENVELOPE_RESET_ALL                          32420
#define ID_ENVELOPE_SET_TO                             32421
#define ID_ENVELOPE_SMOOTH                             32425
#define ID_ENVELOPE_SHARP                              32426
// 35 ids, both ends included. The run ends at 32461 and the marker bar's commands begin at 32464,
// which leaves two spare numbers for more fade types.
#define ID_FADE_TYPE_FIRST                             32427
#define ID_FADE_TYPE_LAST                              32461
#define ID_TRACK_VIDEO_COLOR                           32520
#define ID_TRACK_FADE_COLOR_TOP                        32521
#define ID_TRACK_FADE_COLOR_BOTTOM                     32522
#define ID_TRACK_EXPAND_AB                             32523
#define ID_TRANSITION_PROPERTIES_IN                    32543
#define ID_TRANSITION_PROPERTIES_OUT                   32544
#define ID_ENVELOPE_FLIP                               32553
#define ID_ENVELOPE_HOLD                               32554
#define ID_ENVELOPE_THIN                               32555
#define ID_EDIT_GENERATED_MEDIA                        32613
#define ID_TRANSITION_TO_CUT                           32793
// The standard transitions have no LAST name; their room ends where the recent ones start. That
// makes three ids, 32794 to 32796, and a fourth entry would be taken for the first recent
// transition.
#define ID_TRANSITION_STANDARD_FIRST                   32794
// The next name is ID_TRANSITION_OTHER, 32806, so there is room for nine recent transitions, 32797
// to 32805. Cap the list at nine, or the tenth entry would open the command for other transitions.
#define ID_TRANSITION_RECENT_FIRST                     32797
#define ID_TRANSITION_OTHER                            32806
// Four default rates, offsets 0 to 3. They belong to the slider's popup, which is described with
// the track list's menus further down.
#define ID_RATE_DEFAULT_FIRST                          32849
#define ID_RATE_DEFAULT_LAST                           32852
#define ID_BUS_TRACK_OUTPUT                            32959
// The timeline's own command. The Trimmer has a separate one, 33064, directly before it, so both
// windows can offer subclips without the dispatcher having to guess the source.
#define ID_EDIT_CREATE_SUBCLIP                         33065
#define ID_EDIT_REVERSE                                33066
// The lowest number in the file, far from the other envelope commands at 32401 and up. A check
// that accepts commands by a lower limit has to let it through separately.
#define ID_ENVELOPE_FX_PROPERTIES                      374

// More commands.
#define ID_VIEW_AUDIO_BUS_TRACKS                       33007
#define ID_WINDOW_CLOSE_ACTIVE                         33023
#define ID_WINDOW_CASCADE                              33024
#define ID_WINDOW_TILE_HORZ                            33025
#define ID_WINDOW_TILE_VERT                            33026
#define ID_WINDOW_ARRANGE_ICONS                        33027
#define ID_VIEW_AUTO_HIDE_DOCK                         33037
#define ID_VIEW_EDGE_FRAMES_DURING_EDITS               33038
#define ID_VIEW_EVENT_MEDIA_MARKERS                    33039
#define ID_VIEW_VIDEO_BUS_TRACK                        33040
#define ID_EDIT_GROUP_DELETE_ALL                       33078
#define ID_EDIT_GROUP_CUT_ALL                          33079
#define ID_TOOLS_AUDIO_EDIT_TRACK_FX                   33080
#define ID_VIEW_SHOW_ENVELOPES                         33087

// Envelopes, scripts, ruler formats and external control.
#define ID_FILE_GET_MEDIA_FROM_WEB                     40047
// From here to 40166 the id for inserting the same envelope is 100 higher: volume is 40100 and
// 40200, the video mute 40166 and 40266. Renumber both blocks together, or the sum breaks.
#define ID_VIEW_ENVELOPE_TRACK_VOLUME                  40100
#define ID_VIEW_ENVELOPE_TRACK_PAN                     40101
#define ID_VIEW_AUDIO_ENVELOPES_MUTE                   40102
// 32 ids for the effects, 40103 to 40134, and 26 for the buses, 40136 to 40161. The number 40135
// between them belongs to neither run, so subtract each run's own FIRST: bus index 0 is 40136, not
// 40135.
#define ID_VIEW_ENVELOPE_FX_FIRST                      40103
#define ID_VIEW_ENVELOPE_FX_LAST                       40134
#define ID_VIEW_ENVELOPE_BUS_FIRST                     40136
#define ID_VIEW_ENVELOPE_BUS_LAST                      40161
#define ID_VIEW_ENVELOPE_TRACK_COMPOSITE_LEVEL         40162
#define ID_VIEW_ENVELOPE_TRACK_FADE_TO_COLOR           40163
#define ID_VIEW_ENVELOPE_MOTION_BLUR_AMOUNT            40164
#define ID_VIEW_ENVELOPE_VIDEO_SUPERSAMPLING           40165
#define ID_VIEW_VIDEO_ENVELOPES_MUTE                   40166
// The rule of adding 100 ends before this id. Velocity, event fade and transition progress are
// inserted by 32539, 32538 and 32537, and 40290 and up aren't their partners; from 40300 on, such
// a sum would even hit the scripts.
#define ID_VIEW_ENVELOPE_EVENT_VELOCITY                40190
#define ID_VIEW_VIDEO_ENVELOPES_EVENT_FADE             40191
#define ID_VIEW_ENVELOPE_TRANSITION_PROGRESS           40192
#define ID_VIEW_AUDIO_ENVELOPES_EVENT_ENVELOPES        40193
#define ID_VIEW_ENVELOPE_TRACK_KEYFRAMES               40194
#define ID_VIEW_VIDEO_ENVELOPES_PROJECT_KEYFRAMES      40195
#define ID_INSERT_ENVELOPE_TRACK_VOLUME                40200
#define ID_INSERT_ENVELOPE_TRACK_PAN                   40201
#define ID_INSERT_AUDIO_ENVELOPES_MUTE                 40202
// This range spans both send runs and the unused 40235 between them. Its ends have the same values
// as ID_INSERT_ENVELOPE_FXSEND_FIRST and ID_INSERT_ENVELOPE_BUSSEND_LAST, so a switch can't have
// both names as cases; the compiler rejects the duplicate.
#define ID_INSERT_ENVELOPE_TRACK_FIRST                 40203
#define ID_INSERT_ENVELOPE_TRACK_LAST                  40261
// Within that range: one send envelope per assignable effect, then one per bus.
#define ID_INSERT_ENVELOPE_FXSEND_FIRST                40203
// Subtract the run's own start to get the index: 40210 is effect 7, and 40240 is bus 4 counted
// from 40236. An id that passes the wider test but is 40235 has no effect or bus.
#define ID_INSERT_ENVELOPE_FXSEND_LAST                 40234
#define ID_INSERT_ENVELOPE_BUSSEND_FIRST               40236
#define ID_INSERT_ENVELOPE_BUSSEND_LAST                40261
#define ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL       40262
#define ID_INSERT_ENVELOPE_TRACK_FADE_TO_COLOR         40263
#define ID_INSERT_VIDEO_ENVELOPES_MOTION_BLUR_AMOUNT   40264
#define ID_INSERT_VIDEO_ENVELOPES_VIDEO_SUPERSAMPLING  40265
#define ID_INSERT_VIDEO_ENVELOPES_MUTE                 40266
#define ID_SCRIPT_FIRST                                40300
// Both ends count, which gives 201 scripts, indexes 0 to 200. A menu filled from a folder has to
// stop there, since the index is what ties the item to its script.
#define ID_SCRIPT_LAST                                 40500
#define ID_OPTIONS_RULER_FORMAT_SAMPLES                44501
#define ID_OPTIONS_RULER_FORMAT_TIME                   44502
#define ID_OPTIONS_RULER_FORMAT_SECONDS                44503
#define ID_OPTIONS_RULER_FORMAT_TIME_FRAMES            44504
#define ID_OPTIONS_RULER_FORMAT_ABSOLUTE_FRAMES        44505
#define ID_OPTIONS_RULER_FORMAT_MEASURES_AND_BEATS     44506
#define ID_OPTIONS_RULER_FORMAT_SMPTE_NON_DROP         44507
#define ID_OPTIONS_RULER_FORMAT_SMPTE_30               44508
#define ID_OPTIONS_RULER_FORMAT_SMPTE_DROP             44509
#define ID_OPTIONS_RULER_FORMAT_SMPTE_EBU              44510
#define ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC        44511
// This marks the end of the first block of formats, thirteen ids from 44501. The formats from
// 44516 to 44519 lie outside it, so a range test for ruler formats needs a second part for them.
#define ID_OPTIONS_RULER_FORMAT_RUN_LAST               44513
#define ID_OPTIONS_RULER_FORMAT_FEET_AND_FRAMES_16MM   44516
#define ID_OPTIONS_RULER_FORMAT_FEET_AND_FRAMES_35MM   44517
#define ID_OPTIONS_RULER_FORMAT_CD_TIME                44518
// Not to be mixed up with 44511, the film sync format without IVTC; the two lie in different
// blocks.
#define ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC_IVTC   44519
#define ID_EXTCTL_FIRST                                44540
// Seventeen ids, offsets 0 to 16.
#define ID_EXTCTL_LAST                                 44556

// The ends of runs the dispatcher and the menus treat as one.
#define ID_VIEW_TOOLWINDOW_FIRST        ID_VIEW_EXPLORER                // the tool windows, in slot order
// The names below stand for other names, not numbers, so a run's end follows when its command is
// renumbered. The consecutive order in between is not checked by anything here and has to be kept
// by hand.
#define ID_VIEW_TOOLWINDOW_LAST         ID_VIEW_AUDIO_PLUGINS
#define ID_VIEW_TOOLBAR_FIRST           ID_VIEW_TOOLBAR                 // the toolbar rows
// An alias has the value of the command it names, so FIRST and ID_VIEW_SAVE_ARRANGEMENT10 can't
// both be cases of one switch. Test the run before the switch or list the commands singly.
#define ID_VIEW_SAVE_ARRANGEMENT_FIRST  ID_VIEW_SAVE_ARRANGEMENT10      // layouts 0 (the tenth) to 9
#define ID_VIEW_SAVE_ARRANGEMENT_LAST   ID_VIEW_SAVE_ARRANGEMENT9
#define ID_VIEW_USE_ARRANGEMENT_FIRST   ID_VIEW_USE_ARRANGEMENT10
#define ID_VIEW_USE_ARRANGEMENT_LAST    ID_VIEW_USE_ARRANGEMENT9
#define ID_OPTIONS_GRID_FIRST           ID_OPTIONS_SNAP_TO_MILLISECONDS // the grid spacings, in table order
// The range covers 17 numbers for 14 named spacings, because 32283 to 32285 lie inside it. Code
// that walks from FIRST to LAST meets these three and has to skip them.
#define ID_OPTIONS_GRID_LAST            ID_OPTIONS_SNAP_TO_32ND_NOTE_TRIPLETS

// The FX automation menu of a track or bus: one item per effect-parameter envelope kind, all shown,
// all hidden, and the chooser of automatable parameters.
#define ID_FXAUTOMATION_SHOW_FIRST                     44350
// One hundred envelope kinds, indexes 0 to 99: kind 12 is 44362. The commands for all of them at
// once, 44480 and 44481, lie outside the run, so they can't be mistaken for a kind.
#define ID_FXAUTOMATION_SHOW_LAST                      44449
#define ID_FXAUTOMATION_SHOW_ALL                       44480
#define ID_FXAUTOMATION_HIDE_ALL                       44481
#define ID_FXAUTOMATION_CHOOSER                        33009

// A track's automation settings: automation values shown on its controls, and its state.
#define ID_TRACK_SHOW_AUTOMATION                       32599
// The four states are consecutive, off, read, touch and latch, and exclude one another.
// ID_TRACK_SHOW_AUTOMATION is a separate switch for the display, so it doesn't belong in their
// radio group.
#define ID_TRACK_AUTOMATION_OFF                        44601
#define ID_TRACK_AUTOMATION_READ                       44602
#define ID_TRACK_AUTOMATION_TOUCH                      44603
#define ID_TRACK_AUTOMATION_LATCH                      44604

// The track list's header popups: the composite modes of a video track (43550 + i the compositor
// plug-in i), the default playback speeds of the normal-rate slider.
#define ID_COMPOSITE_FIRST                             43500
// The built-in modes have fixed numbers with a gap before 43512, and the whole set of modes
// reaches to 43599. A radio check over the set has to use that full span, or a plug-in's mark
// would stay when a built-in mode is chosen.
#define ID_COMPOSITE_ADD                               43501
#define ID_COMPOSITE_SUBTRACT                          43502
#define ID_COMPOSITE_MULTIPLY                          43503
#define ID_COMPOSITE_SRCALPHA                          43504
#define ID_COMPOSITE_3DSRCALPHA                        43512
#define ID_COMPOSITE_PLUGIN_FIRST                      43550
// Room for 49 plug-ins, i from 0 to 48. With i = 49 the sum gives 43599, the custom mode, so limit
// the count when the menu is filled.
#define ID_COMPOSITE_PLUGIN_LAST                       43598
#define ID_COMPOSITE_CUSTOM                            43599

// The Trimmer window: its keys, context menu and toolbar.
#define ID_TRIMMER_SELECT_NEXT_TRACK                   32731
#define ID_TRIMMER_SELECT_PREV_TRACK                   32732
// The history goes next and then previous, as do the track commands before it. Clearing, deleting
// and sorting the history are numbered from 33056 on.
#define ID_TRIMMER_HISTORY_NEXT                        32733
#define ID_TRIMMER_HISTORY_PREV                        32734
#define ID_TRIMMER_OPEN_DROPPED                        32735
// The three choices of streams are consecutive and exclude one another: both, video, audio, with
// offsets 0 to 2.
#define ID_TRIMMER_SELECT_VIDEO_AND_AUDIO              32736
#define ID_TRIMMER_SELECT_VIDEO_ONLY                   32737
#define ID_TRIMMER_SELECT_AUDIO_ONLY                   32738
// A setting that saves markers by itself; saving them once on request is 33053.
#define ID_TRIMMER_AUTOSAVE_MARKERS                    32739
#define ID_TRIMMER_SYNC_FROM_CURSOR                    32740
#define ID_TRIMMER_SYNC_UP_TO_CURSOR                   32741
#define ID_TRIMMER_SUBCLIPS_FOR_REGIONS                32648
#define ID_TRIMMER_SELECT_PARENT_MEDIA                 33048
#define ID_TRIMMER_OPEN_IN_AUDIO_EDITOR                33049
// The Trimmer has its own copy and paste, 33050 and 33055, beside the general 32163 and 32164.
// Sending the general ones when the Trimmer is meant leaves it to the dispatcher which window they
// act on.
#define ID_TRIMMER_COPY                                33050
#define ID_TRIMMER_INSERT_MARKER                       33051
#define ID_TRIMMER_INSERT_REGION                       33052
#define ID_TRIMMER_SAVE_MARKERS                        33053
#define ID_TRIMMER_PROPERTIES                          33054
#define ID_TRIMMER_PASTE                               33055
#define ID_TRIMMER_HISTORY_CLEAR                       33056
#define ID_TRIMMER_HISTORY_DELETE                      33057
// Descending comes before ascending, so offset 0 from here is the descending order. Don't treat
// the offset as an ascending flag of the opposite sense.
#define ID_TRIMMER_HISTORY_SORT_DESCENDING             33058
#define ID_TRIMMER_HISTORY_SORT_ASCENDING              33059
// Three layouts of the Trimmer's rows with the balanced one in the middle: id - 33062 is -1 for
// larger video, 0 for equal and 1 for larger audio.
#define ID_TRIMMER_VIDEO_HEIGHT_LARGER                 33061
#define ID_TRIMMER_EQUAL_HEIGHT                        33062
#define ID_TRIMMER_AUDIO_HEIGHT_LARGER                 33063
#define ID_TRIMMER_CREATE_SUBCLIP                      33064
#define ID_TRIMMER_OPEN_IN_IMAGE_EDITOR                33081
// The timeline's track view: a video event's thumbnails arrived from the background frame cache
// (lParam the event's id, low 32 bits).
#define ID_ASYNCVIDEO_UPDATE                           32200
// The timeline's event colour pickers: the event's colour, its fade top and bottom colours.
#define ID_EVENT_COLOR_BACKGROUND                      32332
// These colours belong to an event. A track's fade colours are 32521 and 32522, with the same
// order of top before bottom.
#define ID_EVENT_COLOR_FADE_TOP                        32333
#define ID_EVENT_COLOR_FADE_BOTTOM                     32334
// The timeline's marker and command bars: delete every item, or those in the time selection.
#define ID_MARKERBAR_DELETE_ALL                        32468
// Three delete commands follow different scopes: 32466 one marker, 32468 the whole bar and this
// one the time selection. A wrong constant among them removes more than was asked for.
#define ID_MARKERBAR_DELETE_ALL_IN_SELECTION           32469
// A command marker's Command Properties.
#define ID_MARKERBAR_PROPERTIES                        32470
// The Media Pool window: its views and the bins tree's commands.
#define ID_POOL_VIEW_THUMBNAILS                        32901
// The pool's three views are consecutive, so they can be checked as one radio group from 32901 to
// 32903. The bin commands are a separate set, 32933 to 32935.
#define ID_POOL_VIEW_LIST                              32902
#define ID_POOL_VIEW_DETAILS                           32903
#define ID_POOL_BIN_CREATE                             32933
#define ID_POOL_BIN_DELETE                             32934
#define ID_POOL_BIN_RENAME                             32935
// The Explorer window's menus.
#define ID_EXPLORER_TREE_VIEW      32048
// The first three show or hide parts of the window, and the numbers after them have holes, at
// 32053, 32054 and from 32056 to 32063. Use the names, not offsets from 32048.
#define ID_EXPLORER_REGION_VIEW    32049
#define ID_EXPLORER_SUMMARY_VIEW   32050
#define ID_EXPLORER_DETAILS        32051
#define ID_EXPLORER_ALL_FILES      32052
#define ID_EXPLORER_REFRESH        32055
#define ID_EXPLORER_PLAY_MEDIA     32064
// Edit Details: cut, copy, paste and delete of its rows and cells, and editing the current cell.
#define ID_EDITDETAILS_CUT                             32690
// Separate from the general clipboard ids 32162 to 32164 and from delete, 32166, because these act
// on rows and cells and not on events. The order is the same, cut, copy, paste, delete, but the
// general ids skip 32165, crop, so adding a constant fails for delete.
#define ID_EDITDETAILS_COPY                            32691
#define ID_EDITDETAILS_PASTE                           32692
#define ID_EDITDETAILS_DELETE                          32693
#define ID_EDITDETAILS_EDITCELL                        32694
