// Ids of the Media Pool's sheets: the media Properties page, its controls and strings.
#pragma once

// Ties the page's template, controls and texts to the code by number; control ids must differ
// within the dialog, string ids across the module's whole string table.
#define IDD_MEDIAPROPS_GENERATED   217

#define IDC_MP_ATTRLABEL     1525
#define IDC_MP_FIELDORDER    1536
#define IDC_MP_ALPHA         1538
#define IDC_MP_ATTRIBUTES    1542
#define IDC_MP_WIDTH         1543
#define IDC_MP_HEIGHT        1544
#define IDC_MP_STREAM        1549
#define IDC_MP_FILENAME      1550
#define IDC_MP_ASPECT        1555
#define IDC_MP_STREAMGROUP   1565
#define IDC_MP_STREAMLABEL   1567
#define IDC_MP_SIZELABEL     1630
#define IDC_MP_LENGTHLABEL   1631
#define IDC_MP_RATELABEL     1632
#define IDC_MP_WIDTHSPIN     1633
#define IDC_MP_HEIGHTSPIN    1634
#define IDC_MP_TIMES         1635
#define IDC_MP_TAPENAME      1638
#define IDC_MP_FORMATLABEL   1763
#define IDC_MP_FORMAT        1764
#define IDC_MP_FRAMERATE     1795
#define IDC_MP_FIELDLABEL    1765
#define IDC_MP_ASPECTLABEL   1766
#define IDC_MP_ALPHALABEL    1767
#define IDC_MP_RATE          1911
#define IDC_MP_LENGTH        1912

// Same order as the run at IDS_PP_FIELD_FIRST in persist_res.h: none, upper, lower. Upper is the
// first id plus 1 in both, 16838 here and 26721 there.
#define IDS_MP_FIELD_NONE      16837
#define IDS_MP_FIELD_UPPER     16838
#define IDS_MP_FIELD_LOWER     16839
#define IDS_MP_ALPHA_UNDEFINED 17240
#define IDS_MP_ALPHA_NONE      17241
#define IDS_MP_ALPHA_STRAIGHT  17242
#define IDS_MP_ALPHA_PREMUL    17243
#define IDS_MP_ALPHA_DIRTY     17244
#define IDS_MP_STILL           17268
// Stands alone: 17382 and 17384 on either side belong to media_res.h, so no text can be added next
// to it.
#define IDS_MP_OFFLINE         17383
#define IDS_MP_NONE            17391
#define IDS_MP_AUDIO           17414
#define IDS_MP_VIDEO           17415
#define IDS_MP_UNKNOWN         17418
