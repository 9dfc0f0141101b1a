// Ids of the open list's strings and of the Open dialog's pane (template 216).
#pragma once

// Numbers the messages for opening files, the controls of the Open dialog's pane and the texts
// shown there. The message ids and the pane's text ids share one string table, so a new text in
// either group must avoid the numbers of both.
#define IDS_OPEN_SELFREG_ASK          16013
#define IDS_OPEN_SELFREG_FAILED       16016
#define IDS_OPEN_SELFUNREG_FAILED     16017
#define IDS_OPEN_SELFREG_NOTPLUGIN    16018
#define IDS_OPEN_FILEFAILED           17116
#define IDS_OPEN_CDEXTRACT_FAILED     17117
// Comes directly after IDS_OD_KIND_OTHER (17202), so the run of kind texts cannot grow upwards
// without meeting this id.
#define IDS_OPEN_ZIP_FOLDER           17203
#define IDS_OPEN_ZIP_OVERWRITE        17204
#define IDS_OPEN_ZIP_FAILED           17205

// The Open dialog's pane.
#define IDD_OPENDLG_PANE              216
// Labels carry ids of their own, which lets code reach them with GetDlgItem as it does the fields
// they name.
#define IDC_OD_TYPELABEL              1789
#define IDC_OD_TYPE                   1790
#define IDC_OD_STREAMSLABEL           1937
#define IDC_OD_STREAMS                1067
#define IDC_OD_AUDIOLABEL             1938
#define IDC_OD_AUDIO                  1080
#define IDC_OD_AUDIOLENGTHLABEL       1939
#define IDC_OD_AUDIOLENGTH            1097
#define IDC_OD_VIDEOLABEL             1940
#define IDC_OD_VIDEO                  1085
#define IDC_OD_VIDEOLENGTHLABEL       1941
#define IDC_OD_VIDEOLENGTH            1099
#define IDC_OD_RECENTLABEL            1942
#define IDC_OD_RECENT                 1100
#define IDC_OD_SEQUENCE               1409
#define IDC_OD_RANGELABEL             1793
#define IDC_OD_RANGEFIRST             1253
#define IDC_OD_RANGEEND               1792
#define IDC_OD_CUSTOM                 1943
#define IDC_OD_ABOUT                  1059

// Texts of the Open dialog.
#define IDS_OD_CDAUDIO                17130
#define IDS_OD_EDLTEXT                17131
#define IDS_OD_ARCHIVE                17132
#define IDS_OD_MIVELO                 17133
#define IDS_OD_TESSMARK               17134
#define IDS_OD_PROJECT                17135
#define IDS_OD_ALLPROJECTMEDIA        17136
#define IDS_OD_ALLMEDIA               17137
#define IDS_OD_ALLFILES               17138
#define IDS_OD_STILL                  17139
#define IDS_OD_NOATTRIBS              17140
#define IDS_OD_KIND_PROJECT           17193
#define IDS_OD_KIND_ARCHIVE           17194
#define IDS_OD_KIND_DISCLAYOUT        17195
#define IDS_OD_KIND_UNKNOWN           17196
// Five ids, 17197 to 17201, serve kinds 10 to 14, so the id is 17197 + kind - 10: kind 14 gives
// 17201. A kind 15 would give 17202, which is already IDS_OD_KIND_OTHER.
#define IDS_OD_KIND_EDL               17197   // kinds 10 to 14 follow
#define IDS_OD_KIND_OTHER             17202
