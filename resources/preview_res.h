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
