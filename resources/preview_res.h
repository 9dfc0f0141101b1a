// Resource ids of the preview windows: the Video Preview's title, its empty text, its toolbar's
// tips and its snapshot dialog.
#pragma once

#define IDS_VP_TITLE                16876   // "Video Preview"
#define IDS_VP_NOVIDEO              16836   // "-- No Video --"
#define IDS_VP_TIP_PROPERTIES       16862
#define IDS_VP_TIP_EXTERNAL         17594
#define IDS_VP_TIP_OUTPUTFX         17588
#define IDS_VP_TIP_SPLIT            17589
#define IDS_VP_TIP_QUALITY          17591
#define IDS_VP_TIP_OVERLAYS         17592
#define IDS_VP_TIP_COPYSNAPSHOT     16835
#define IDS_VP_TIP_SAVESNAPSHOT     17570
#define IDS_VP_TIP_PREFERENCES      16881
#define IDS_VP_IMAGE                17596   // the snapshot's file name
#define IDS_VP_SNAPSHOTFILTER       17597   // tab-separated pairs
#define IDS_VP_EXT_JPG              17598
#define IDS_VP_EXT_PNG              17599
#define IDS_VP_SNAPSHOTTITLE        17600

// Clean Up Prerendered Video.
#define IDD_PRERENDERCLEANUP        218
#define IDC_PC_INACTIVE             1376
#define IDC_PC_ALL                  1388
#define IDC_PC_SELECTION            1741

// The Video Scopes.
#define IDS_SCOPES_TITLE            18061   // "Video Scopes"
#define IDS_SCOPES_VECTORSCOPE      18062
#define IDS_SCOPES_WAVEFORM         18063
#define IDS_SCOPES_HISTOGRAM        18064
#define IDS_SCOPES_PARADE           18065
#define IDS_SCOPES_TIP_SETTINGS     18066
#define IDS_SCOPES_TIP_PLAYING      18067
#define IDS_SCOPES_LAYOUT_VECTOR    18068   // the layout names follow in their order
#define IDS_SCOPES_LAYOUT_WAVE      18069
#define IDS_SCOPES_LAYOUT_HIST      18070
#define IDS_SCOPES_LAYOUT_PARADE    18071
#define IDS_SCOPES_LAYOUT_VW        18072
#define IDS_SCOPES_LAYOUT_VWH       18073
#define IDS_SCOPES_LAYOUT_ALL       18074
#define IDS_SCOPES_LAYOUT_VP        18093
#define IDM_SCOPES_VECTORSCOPE      349     // the panes' option menus
#define IDM_SCOPES_WAVEFORM         352
#define IDM_SCOPES_HISTOGRAM        355
#define IDD_SCOPES_SETTINGS         362
#define IDC_SCOPES_SETUP            1386
#define IDC_SCOPES_STUDIORGB        1597

// The Trimmer.
#define IDS_TRIMMER_TITLE           17123   // "Trimmer"
#define IDS_TRIMMER_NONE            16709   // "(None)"
#define IDS_TRIMMER_VIDEOTRACK      16710   // "Trimmer Video"
#define IDS_TRIMMER_AUDIOTRACK      17174   // "Trimmer Audio"
#define IDS_TRIMMER_TIP_CLEAR       17175
#define IDS_TRIMMER_TIP_REMOVE      17176
#define IDS_TRIMMER_TIP_SORT        17180
#define IDS_TRIMMER_TIP_SAVEMARKERS 16711
#define IDS_TRIMMER_TIP_SUBCLIP     16480
#define IDS_TRIMMER_TIP_PARENT      16481
#define IDS_TRIMMER_PEAKSBUSY       17352
#define IDS_TRIMMER_CANNOTSAVE      17360
#define IDS_TRIMMER_SAVEOFFLINE     17361
#define IDS_TRIMMER_NOAUDIO         17362
#define IDS_TRIMMER_AUDIOOFFLINE    17363
#define IDS_TRIMMER_IMAGEOFFLINE    17364
#define IDS_TRIMMER_NOVIDEO         17365
#define IDS_TRIMMER_SELECT_BOTH     16409
#define IDS_TRIMMER_SELECT_VIDEO    16410
#define IDS_TRIMMER_SELECT_AUDIO    16411
#define IDS_TRIMMER_VIDEO_LARGER    16404
#define IDS_TRIMMER_EQUAL           16405
#define IDS_TRIMMER_AUDIO_LARGER    16406
#define IDM_TRIMMER                 288     // popup 0 over the rows, popup 1 elsewhere
#define IDM_TRIMMER_DROP            283     // popup 1: what a right-button drop of files does
#define IDD_TRIMMER_SUBCLIP         389
#define IDC_TRIMMER_SUBCLIPNAME     1283
#define IDC_TRIMMER_SUBCLIPREVERSE  1386
#define TRIMMERID_VIEW              1007
#define TRIMMERID_HISTORY           1210
#define TRIMMERID_TOOLBAR           1263
