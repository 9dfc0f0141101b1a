// Resource ids of the timeline editing dialogs: Paste Repeat, Insert Time and Paste Options.
#pragma once

#define IDD_PASTEREPEAT             193
#define IDD_INSERTTIME              205
#define IDD_PASTEOPTIONS            225
// Command Properties: a command marker's type, parameter, comment and position, and the templates.
#define IDD_COMMANDPROPS            187
#define IDC_CP_COMMAND              1858
#define IDC_CP_TEMPLATE             1859
#define IDC_CP_PARAMETER            1860
#define IDC_CP_POSITION             1861
#define IDC_CP_COMMENT              1862
#define IDC_CP_SAVETEMPLATE         1050
#define IDC_CP_DELETETEMPLATE       1051
#define IDS_CP_TOO_LONG             16522
// Edit Details.
#define IDS_ED_TITLE                17107
#define IDS_ED_OUT_OF_RANGE         17108
#define IDS_ED_ALL_FIELDS           17088
#define IDS_ED_ACTIVE_TAKES         17089
#define IDS_ED_ROWS_ONTO_CELLS      17090
#define IDS_ED_CELLS_ONTO_ROWS      17091
#define IDS_ED_CELL_AREA_SIZE       17092
#define IDS_ED_ROW_AREA_SIZE        17093
#define IDS_ED_EVENTS_INCOMPATIBLE  17094
#define IDS_ED_ROWS_INCOMPATIBLE    17095
#define IDS_ED_UNTITLED             17102
#define IDS_ED_SAVE                 17103
#define IDS_ED_DELETE               17104
#define IDS_ED_SHOW                 17105
#define IDS_ED_CANT_DELETE_BUILTIN  17110
#define IDS_ED_CANT_SAVE_BUILTIN    17111
#define IDS_ED_UNREADABLE           17109

// Paste Repeat (the count edit is also Insert Time's amount).
#define IDC_PR_COUNT                1369
#define IDC_PR_SPACING              1370
#define IDC_PR_ENDTOEND             1377
#define IDC_PR_EVEN                 1412
#define IDC_PR_UNIT                 1221
#define IDC_PR_COUNTSPIN            1302
#define IDC_PR_SPACINGSPIN          1305
#define IDC_IT_AMOUNT               1369

// Paste Options.
#define IDC_PO_COPY                 1770
#define IDC_PO_REFERENCE            1771

// Help topics of the three dialogs (their Help buttons) and of their controls (F1); OK, Cancel and
// Help share the help file's own three.
#define IDH_BUTTON_OK               2
#define IDH_BUTTON_CANCEL           3
#define IDH_BUTTON_HELP             4
#define IDH_PASTEREPEAT             38805
#define IDH_PASTEOPTIONS            38815
#define IDH_INSERTTIME              38825
#define IDH_PR_COUNT                38800
#define IDH_PR_MODE                 38801
#define IDH_PR_SPACING              38802
#define IDH_PR_UNIT                 38803
#define IDH_PO_COPY                 38810
#define IDH_PO_REFERENCE            38811
#define IDH_IT_AMOUNT               38820

// The spacing units, in the order of the combo box.
#define IDS_UNIT_FIRST              16572

// The track area's popup menus and their submenus by position.
#define IDM_MARKERBAR_POPUPS        279
#define IDM_TIMELINE_POPUPS         280
#define IDM_ENVELOPE_POPUPS         281
#define TLMENU_AUDIOTRACKHEADER     0
#define TLMENU_VIDEOTRACKHEADER     1
#define TLMENU_HEADERNONDATA        2
#define TLMENU_AUDIOEVENT           3
#define TLMENU_VIDEOEVENT           4
#define TLMENU_VIDEOTRANSITION      5
#define TLMENU_AUDIOTRACKNONDATA    6
#define TLMENU_VIDEOTRACKNONDATA    7
#define TLMENU_RIGHTDRAG            8
#define TLMENU_TRACKTIMESELECTION   12
#define TLMENU_VIDEOSURFACE         13
#define TLMENU_DEFAULTSPEED         14
#define TLMENU_BUSHEADER            15
#define TLMENU_VIDEOBUSHEADER       16
#define TLMENU_BUSAUTOMATION        17

// The surround pan control's tooltip.
#define IDS_TIP_SURROUNDPAN         17786
// The surround pan control's menu: its items and the pan models.
#define IDS_SP_PANNER               17787
#define IDS_SP_SURROUND             17788
#define IDS_SP_LFEONLY              17789
#define IDS_SP_PANTYPE              17790
#define IDS_SP_MODEL_FIRST          17791   // + the pan model, 0 to 5
// The bus headers' tooltips.
#define IDS_BUSTIP_TRACKNAME        17750
#define IDS_BUSTIP_BUSNAME          17751
#define IDS_BUSTIP_MUTE             17752
#define IDS_BUSTIP_SOLO             17753
#define IDS_BUSTIP_MINIMIZE         17754
#define IDS_BUSTIP_RESTORE          17755
#define IDS_BUSTIP_MAXIMIZE         17756
#define IDS_BUSTIP_EXPANDKEYS       17757
#define IDS_BUSTIP_COLLAPSEKEYS     17758
#define IDS_BUSTIP_BYPASS           17759
#define IDS_BUSTIP_MASTERFX         17760
#define IDS_BUSTIP_BUSFX            17761
#define IDS_BUSTIP_ASSIGNABLEFX     17762
#define IDS_BUSTIP_OUTPUTFX         17763
#define IDS_BUSTIP_AUTOMATION       17764
#define IDS_BUSTIP_VIDEO            17765
#define IDS_BUSTIP_DEVICE           17778

// A mixer strip's popup menus (its bus row's and the Mixer's), by position.
#define IDM_STRIP_POPUPS            306
#define STRIPMENU_PANMODELS         0
#define STRIPMENU_SURROUNDPAN       1
#define IDM_STRIPFADER_POPUPS       390
#define STRIPMENU_PREPOST           0
#define STRIPMENU_AUTOMATION        1
#define IDM_STRIPFX_POPUPS          291
#define STRIPMENU_FX                0   // assignable effects
#define STRIPMENU_BUSFX             1   // the others
#define IDM_MIXER_POPUPS            282
#define MIXERMENU_CONTEXT           0
#define MIXERMENU_METER             1
#define ENVMENU_LINE                0
#define ENVMENU_POINT               1

// Menu texts the timeline adds or changes.
#define IDS_TL_INSERT_EMPTY_EVENT   16716
#define IDS_TL_ZOOM_SELECTION       16717
#define IDS_TL_FADE_TYPE            16715
#define IDS_TL_ACTIVE_TAKE          16459
#define IDS_TL_INSERT_TEXT_MEDIA    17456
#define IDS_TL_INSERT_GENERATED     17457
#define IDS_TL_TRANSITION_INSERT    17419
#define IDS_TL_TRANSITION_INSERT_RECENT 17420
#define IDS_TL_TRANSITION_INSERT_OTHER  17421
#define IDS_TL_TRANSITION_CHANGE    17422
#define IDS_TL_TRANSITION_CHANGE_RECENT 17423
#define IDS_TL_TRANSITION_CHANGE_OTHER  17424
#define IDS_TL_TRANSITION_MENU      17425
#define IDS_TL_TRANSITION_PROPERTIES 17426
#define IDS_TL_CONVERT_TO_CUT       17429
#define IDS_ENV_SELECT_NONE         16028
// The take lists: delete takes and the take chooser.
#define IDS_TAKE_NONE               16722
#define IDS_TAKE_UNNAMED            16723
#define IDS_TAKE_DELETE_TITLE       16724
#define IDS_TAKE_DELETE_PROMPT      16725
#define IDS_TAKE_CHOOSER_TITLE      16726
#define IDS_TAKE_CHOOSER_PROMPT     16727
// Envelope point tooltips: the names with a time ("... at") and without one.
#define IDS_ENVPT_VOLUME_AT         16029
#define IDS_ENVPT_PAN_AT            16030
#define IDS_ENVPT_FXSEND_AT         16127
#define IDS_ENVPT_BUSSEND_AT        16128
#define IDS_ENVPT_VOLUME            17690
#define IDS_ENVPT_PAN               17691
#define IDS_ENVPT_BUSSEND           17692
#define IDS_ENVPT_FXSEND            17693
#define IDS_ENV_FLIP_SELECTED       17817
#define IDS_ENV_THIN_SELECTED       17948
#define IDS_ENV_SET_TO_LABEL        17949
// The track header's menus.
#define IDS_HDR_RECORD_INPUTS       17513
#define IDS_HDR_FX_AUTOMATION       18041
#define IDS_HDR_PAN_ITEM            18059
#define IDS_HDR_SURROUND_PAN_ITEM   18060
#define IDS_HDR_SHOW_ALL_FX_ENV     18079
#define IDS_HDR_HIDE_ALL_FX_ENV     18080
#define IDS_HDR_TRACK_COLOR         16934
#define IDS_HDR_FADE_TOP_TITLE      17333
#define IDS_HDR_FADE_BOTTOM_TITLE   17334

// Tooltips of the track headers.
#define IDS_TLTIP_TRACKNAME         16730
#define IDS_TLTIP_UNTITLED          16731
#define IDS_TLTIP_MUTE              16732
#define IDS_TLTIP_SOLO              16733
#define IDS_TLTIP_ARM               16734
#define IDS_TLTIP_RESTOREHEIGHT     16735
#define IDS_TLTIP_MINIMIZEHEIGHT    16736
#define IDS_TLTIP_MAXIMIZEHEIGHT    16738
#define IDS_TLTIP_TRACKFX           16741
#define IDS_TLTIP_TRACKNUMBER       16743
#define IDS_TLTIP_COLLAPSEKEYS      16744
#define IDS_TLTIP_EXPANDKEYS        16745
#define IDS_TLTIP_TRACKMOTION       16748
#define IDS_TLTIP_BUS               16749
#define IDS_TLTIP_INVERTPHASE       16804
#define IDS_TLTIP_KEYFRAMES         17831
#define IDS_TLTIP_BYPASSBLUR        16457
#define IDS_TLTIP_AUTOMATION        16482
#define IDS_TLTIP_PARENTMOTION      16690
#define IDS_TLTIP_PARENTCOMPOSITE   16691
#define IDS_TLTIP_COMPOSITEMODE     16692
#define IDS_TLTIP_MAKECHILD         16693
#define IDS_TLTIP_MAKEPARENT        16694
#define IDS_TLTIP_RECORDINPUT       16695
#define IDS_TLTIP_MASTER            16696
#define IDS_TL_MEDIAOFFLINE         16058

// The questions before a track's motion changes between 2D and 3D.
#define IDD_MOTION_TO3D             416
#define IDD_MOTION_TO2D             417
#define IDC_MD_DONTSHOW             1386
