// String ids of the project persistence and the undo history.
#pragma once

// Edit kind descriptions: IDS_EDITKIND_BASE + the first kind of the range sharing the text.
#define IDS_EDITKIND_BASE 24000

// The Project Properties sheet: its pages and their controls.
#define IDS_PP_CAPTION              16045
#define IDS_PP_BADVALUE             16046
#define IDS_PP_RECORDFOLDER         16248
#define IDS_PP_STEREO               17062
#define IDS_PP_SURROUND             17064
#define IDS_PP_QUALITY_PREVIEW      17182
#define IDS_PP_QUALITY_GOOD         17183
#define IDS_PP_QUALITY_BEST         17184
#define IDS_PP_CUTOFF_DOLBY         1574
#define IDS_PP_CUTOFF_DTS           1575
#define IDS_PP_CUTOFF_FILM          1576
#define IDS_PP_CUTOFF_CUSTOM        1577

#define IDD_PP_AUDIO                263
#define IDD_PP_SUMMARY              177
#define IDC_PP_DEFAULTS             1062
#define IDC_PP_MASTERMODE           1345
#define IDC_PP_BUSCOUNT             1350
#define IDC_PP_BUSSPIN              1352
#define IDC_PP_RATE                 1341
#define IDC_PP_BITS                 1342
#define IDC_PP_RESAMPLE             1343
#define IDC_PP_LOWPASS              1001
#define IDC_PP_CUTOFF               1117
#define IDC_PP_CUTOFFLABEL          1654
#define IDC_PP_LPQUALITY            1078
#define IDC_PP_LPQUALITYLABEL       1690
#define IDC_PP_RECFOLDER            1317
#define IDC_PP_RECBROWSE            1183
#define IDC_PP_RECFREE              1455
#define IDC_PP_TITLE                1322
#define IDC_PP_ARTIST               1324
#define IDC_PP_ENGINEER             1325
#define IDC_PP_COPYRIGHT            1327
#define IDC_PP_COMMENTS             1329

#define IDS_PP_BADNUMBER            16049
#define IDS_PP_PREVIEWFOLDER        16247
#define IDS_PP_SQUARE               17859
#define IDS_PP_TEMPLATEFORMAT       17157
#define IDD_PP_VIDEO                206
#define IDD_PP_RULER                195
#define IDC_PP_TEMPLATE             1228
#define IDC_PP_WIDTH                1504
#define IDC_PP_HEIGHT               1507
#define IDC_PP_FIELDORDER           1241
#define IDC_PP_PIXELASPECT          1260
#define IDC_PP_FRAMERATE            1505
#define IDC_PP_QUALITY              1294
#define IDC_PP_MOTIONBLUR           1218
#define IDC_PP_DEINTERLACE          1517
#define IDC_PP_PREFOLDER            1056
#define IDC_PP_PREBROWSE            1057
#define IDC_PP_PREFREE              1058
#define IDC_PP_TIMEFORMAT           1230
#define IDC_PP_RULERSTART           1442
#define IDC_PP_TEMPO                1421
#define IDC_PP_TEMPOSPIN            1305
#define IDC_PP_BEATS                1256
#define IDC_PP_BEATSSPIN            1302
#define IDC_PP_BEATNOTE             1214

// The New Project sheet, the Audio CD page and the Video page's templates.
#define IDS_PP_NEWCAPTION           16047
#define IDS_PP_UNTITLEDTEMPLATE     17178
#define IDS_PP_TPL_NONAME           1578
#define IDS_PP_TPL_RENAMEUNTITLED   1579
#define IDS_PP_TPL_BUILTIN          1580
#define IDS_PP_TPL_SAMEBUILTIN      1581
#define IDS_PP_TPL_SAMEUSER         1582
#define IDS_PP_TPL_OVERWRITE        1583
#define IDS_PP_TPL_SAVEFAILED       1584
#define IDS_PP_TPL_NODELETE         1585
#define IDS_PP_TIP_SAVETEMPLATE     1590
#define IDS_PP_TIP_DELETETEMPLATE   1591
#define IDS_PP_TIP_MATCHMEDIA       1592
#define IDS_PP_RATE_HALFFILM        17168
#define IDS_PP_RATE_HALFPAL         17172
#define IDS_PP_RATE_HALFNTSC        17170
#define IDS_PP_RATE_MULTIMEDIA      17166
#define IDS_PP_RATE_IVTC            17810
#define IDS_PP_RATE_FILM            17167
#define IDS_PP_RATE_PAL             17171
#define IDS_PP_RATE_NTSC            17169
// The built-in templates' names, in their table order.
#define IDS_PP_TPLNAME_FIRST        26700
// Combo texts of the Video and Ruler pages.
#define IDS_PP_FIELD_FIRST          26720   // 3: none, upper, lower
#define IDS_PP_RQUALITY_FIRST       26723   // 4: draft, preview, good, best
#define IDS_PP_BLUR_FIRST           26727   // 6
#define IDS_PP_DEINT_FIRST          26733   // 3
#define IDS_PP_NOTE_FIRST           26736   // 6: whole .. 32nd
#define IDS_PP_RULERFMT_FIRST       26742   // 15, in the page's order
#define IDS_PP_FREESPACE            26757
#define IDS_PP_MATCHMEDIA_TITLE     26758
#define IDS_PP_MATCHMEDIA_NOVIDEO   26759

#define IDD_PP_CD                   189
#define IDC_PP_TEMPLATEBAR          1229
#define IDC_PP_UPC                  1355
#define IDC_PP_FIRSTTRACK           1725
#define IDC_PP_FIRSTTRACKSPIN       1728
#define IDC_PP_MATCHMEDIA           1769
#define IDC_PP_SAVETEMPLATE         32791
#define IDC_PP_DELETETEMPLATE       32805

// The Project Recorded Files Folder dialog, asked before a track is first armed.
#define IDD_RECORDFOLDER            192
#define IDC_RF_NOPROMPT             1828
