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
