// Ids of the Event Properties sheet: its two event pages, their controls and texts.
#pragma once

// Numbers the sheet's dialogs, controls and strings for both the resource script and the C++ code;
// they are macros because the resource compiler reads preprocessor lines, not C++ constants.
#define IDD_EVENTPROPS_AUDIO 202
#define IDD_EVENTPROPS_VIDEO 214

#define IDC_EP_METHOD        1213
#define IDC_EP_ATTRIBUTES    1237
#define IDC_EP_TAKENAME      1255
#define IDC_EP_LOCKSTRETCH   1386
#define IDC_EP_INVERT        1390
#define IDC_EP_LOCK          1410
#define IDC_EP_LOOP          1418
#define IDC_EP_EDGEEDITS     1419
#define IDC_EP_MUTE          1423
#define IDC_EP_REDUCEFLICKER 1432
#define IDC_EP_NORMALIZE     1466
#define IDC_EP_RATE          1529
#define IDC_EP_KEEPASPECT    1530
#define IDC_EP_UNDERSAMPLE   1531
#define IDC_EP_FPS           1800
#define IDC_EP_ORIGINAL      1871
#define IDC_EP_NEWVALUE      1872
#define IDC_EP_PITCH         1873
#define IDC_EP_ORIGINALLABEL 1874
#define IDC_EP_NEWLABEL      1876
#define IDC_EP_PITCHLABEL    1877
#define IDC_EP_ATTRLABEL     1878

// The next string id these headers define is 16416, so a run from here has 34 ids at most.
#define IDS_EP_ATTR_FIRST    16382
