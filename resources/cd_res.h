// Resource ids of audio CDs: the CD Settings page, the burn progress window, PQ Item Properties.
#pragma once

// Dialog templates, controls and strings are looked up in separate id spaces, so one value may
// serve in more than one of them. Two dialog templates of the same module need different values,
// as 176, 243, 255 and 262 have here.
#define IDD_BURNPROGRESS            176
#define IDD_CDSETTINGS              243
#define IDD_PQITEM                  255

// CD Settings.
#define IDC_CDS_DRIVE               1736
// A control id has to be unique within its dialog, because GetDlgItem and WM_COMMAND tell a child
// window by this number. The values follow no order: 1773 and 1774 are neighbours, yet 1774 closes
// the list, so don't loop over the page by number.
#define IDC_CDS_SPEED               1773
#define IDC_CDS_OPTIMISE            1864
#define IDC_CDS_OPTNAME             1881
#define IDC_CDS_OPTTEXT             1882
#define IDC_CDS_AUTONAME            1778
#define IDC_CDS_REDBOOK             1779
#define IDC_CDS_WIDESCSI            1780
#define IDC_CDS_SKIPDB              1781
#define IDC_CDS_DEFAULTALL          1774

// Burn progress.
#define IDC_BP_STATUS               1494
#define IDC_BP_STATUS2              1495
#define IDC_BP_METER                1498
// The label has an id of its own beside the value's, so code can reach both, for instance to hide
// them together: 1500 goes with 1501, 1469 with 1472.
#define IDC_BP_LEFTLABEL            1500
#define IDC_BP_LEFT                 1501
#define IDC_BP_BUFFERLABEL          1469
#define IDC_BP_BUFFER               1472

// PQ Item Properties.
#define IDC_PQ_NAME                 1788
#define IDC_PQ_ISRC                 1787
#define IDC_PQ_POSITION             1786
#define IDC_PQ_LENGTH               1863
#define IDC_PQ_COPYPROTECT          1783
#define IDC_PQ_EMPHASIS             1784

// Windows stores strings in blocks of sixteen, numbered id / 16 + 1, so 16254 lies in block 1016
// and 16257 in block 1017.
#define IDS_CD_AUDIOTRACK           421
#define IDS_CD_SETTINGS             16254
#define IDS_CD_NODEVICE             16257
#define IDS_CD_INSERTDISC           16258
#define IDS_CD_CHOOSEBURNER         16279
#define IDS_CD_CANCELWARNING        16281
#define IDS_CD_CANCELED             16282
#define IDS_CD_TOOLARGE             17602

// Burn Video CD / Burn Multimedia CD.
#define IDD_VCDBURN                 262
#define IDC_VCD_RENDER              1818
#define IDC_VCD_EXISTING            1848
#define IDC_VCD_PATH                1836
#define IDC_VCD_BROWSE              1805
#define IDC_VCD_FORMAT              1229
#define IDC_VCD_TEMPLATE            1823
#define IDC_VCD_DESCRIPTION         1801
#define IDC_VCD_LOOPONLY            1803
#define IDC_VCD_SIZELABEL           1260
#define IDC_VCD_SIZE                1261
#define IDC_VCD_STRETCH             1832
#define IDC_VCD_FREELABEL           1272
#define IDC_VCD_FREE                1273
#define IDC_VCD_FASTRESIZE          1883
#define IDC_VCD_EXISTINGLABEL       1835
#define IDC_VCD_EXISTINGPATH        1831
#define IDC_VCD_EXISTINGBROWSE      1806
#define IDC_VCD_INSIDEPAGE          1415
#define IDC_VCD_INSTALLER           1402
#define IDC_VCD_INSTALLERPATH       1844
#define IDC_VCD_INSTALLERBROWSE     1845
#define IDC_VCD_SPEED               1141
#define IDC_VCD_BURN                1120
#define IDC_VCD_TESTBURN            1123
#define IDC_VCD_TESTONLY            1125
