// Resource ids of the Preferences sheet and its pages (templates, controls, strings).
#pragma once

// Page templates.
#define IDD_PREF_GENERAL            199
// Templates, controls and strings are looked up separately, so only the templates must differ from
// one another. Their numbers do not follow the page order (199, 200, 239, 414, 321, 163), so pick
// a page by name and not by counting up.
#define IDD_PREF_VIDEO              200
#define IDD_PREF_EDITING            239
#define IDD_PREF_DISPLAY            414
#define IDD_PREF_AUDIO              321
#define IDD_PREF_INTERNAL           163

// Shared by the pages.
#define IDC_PREF_DEFAULTALL         1178
// Two pages carry a control of this id, so look it up on the page's own dialog: GetDlgItem
// searches only the direct children of the window it is given.
#define IDC_PREF_LIST               1082    // the General check list, the Internal rows

// General.
#define IDC_PREF_RECENT             1448
#define IDC_PREF_RECENTCOUNT        1450
#define IDC_PREF_RECENTSPIN         1452
#define IDC_PREF_TEMPFOLDER         1316
#define IDC_PREF_TEMPBROWSE         1182
#define IDC_PREF_TEMPFREE           1454

// Video.
#define IDC_PREF_RAMPREVIEW         1537
// A spin button's id has no fixed distance from its field's: 1315 goes with 1537 here, but 1452
// with 1450 and 1461 with 1460. Tie each pair by its two names, since an offset that fits one pair
// fails for another.
#define IDC_PREF_RAMPREVIEWSPIN     1315
#define IDC_PREF_RAMMAX             1796
#define IDC_PREF_FRAMENUMBERS       1604
#define IDC_PREF_CAPTUREAPP         1733
#define IDC_PREF_CAPTUREBROWSE      1734
#define IDC_PREF_ACTIONSAFE         1534
#define IDC_PREF_ACTIONSAFESPIN     1307
#define IDC_PREF_TITLESAFE          1285
#define IDC_PREF_TITLESAFESPIN      1303
#define IDC_PREF_GRIDX              1535
#define IDC_PREF_GRIDXSPIN          1313
#define IDC_PREF_GRIDY              1533
#define IDC_PREF_GRIDYSPIN          1311
#define IDC_PREF_PROJECTSIZE        1414
#define IDC_PREF_DEVICEASPECT       1399
#define IDC_PREF_BACKGROUND         1737
#define IDC_PREF_FADETOP            1592
#define IDC_PREF_FADEBOTTOM         1594

// Editing.
#define IDC_PREF_LOOPEVENTS         1740
#define IDC_PREF_PRESERVEPITCH      1742
#define IDC_PREF_COLLAPSELOOP       1396
#define IDC_PREF_AUTOOVERLAP        1580
#define IDC_PREF_JKLSPEED           1602
#define IDC_PREF_QUICKFADE          1456
#define IDC_PREF_QUICKFADESPIN      1458
#define IDC_PREF_STILLLENGTH        1760
#define IDC_PREF_STILLLENGTHSPIN    1761
#define IDC_PREF_STILLFRAMES        1762
// This pair and the next interleave: 1822 goes with 1825, 1823 with 1826. A range test from 1822
// to 1825 would take in the cursor preview field too.
#define IDC_PREF_CDGAP              1822
#define IDC_PREF_CDGAPSPIN          1825
#define IDC_PREF_CURSORPREVIEW      1823
#define IDC_PREF_CURSORPREVIEWSPIN  1826
#define IDC_PREF_CURSORFRAMES       1763
#define IDC_PREF_OVERLAP            1583
#define IDC_PREF_OVERLAPSPIN        1596
#define IDC_PREF_OVERLAPFRAMES      1598
#define IDC_PREF_ALIGNMENT          1601
#define IDC_PREF_AUDIOFADETYPE      1850
#define IDC_PREF_VIDEOFADETYPE      1851

// Display.
#define IDC_PREF_ENVTYPE            1852
#define IDC_PREF_TRACKCOLOR         1853
#define IDC_PREF_ENVCOLORBTN        1936
#define IDC_PREF_TRACKCOLORBTN      1937
#define IDC_PREF_SATURATION         1958
#define IDC_PREF_SATURATIONTEXT     1959
#define IDC_PREF_TINT               1961
#define IDC_PREF_TINTTEXT           1962

// Audio.
#define IDC_PREF_RECWAVEFORM        1735
#define IDC_PREF_NORMALIZE          1460
#define IDC_PREF_NORMALIZESPIN      1461
#define IDC_PREF_SOUNDEDITOR        1314
#define IDC_PREF_SOUNDBROWSE        1181
#define IDC_PREF_DEFAULTTICKS       1378
#define IDC_PREF_CUSTOMTICKS        1394
#define IDC_PREF_TICKLABEL          1738
#define IDC_PREF_ACCENTLABEL        1739
// These four run file, file, browse, browse, so a browse button's field is two below it: 1717 goes
// with 1715. One below 1717 is the accent's field.
#define IDC_PREF_TICKFILE           1715
#define IDC_PREF_ACCENTFILE         1716
#define IDC_PREF_TICKBROWSE         1717
#define IDC_PREF_ACCENTBROWSE       1718
// Several pages have a defaults button of their own instead of the shared 1178: 44537 here, 1053
// on MIDI, 1641 on Video Device, 1492 on Sync and 1609 on External Control. A handler that tests
// for 1178 alone does not answer them. 44537 is above 32767, so hold it in an unsigned or wider
// type; a signed short turns it into -20999.
#define IDC_PREF_AUDIODEFAULTALL    44537

// MIDI.
#define IDD_PREF_MIDI               1368
#define IDC_PREF_MIDIOUT            1659
#define IDC_PREF_MIDIIN             1663
#define IDC_PREF_MIDIDEFAULTALL     1053

// Video Device.
#define IDD_PREF_VIDEODEVICE        19950
#define IDC_PREF_DEVICE             1639
#define IDC_PREF_DEVICEHOST         1640
#define IDC_PREF_DEVICEDEFAULTALL   1641
#define IDC_PREF_DEVICEDETAILS      1642
#define IDC_PREF_RECOMPRESS         1643
#define IDC_PREF_DEVICETABS         1644

// Sync and its advanced pages.
#define IDD_PREF_SYNC               186
#define IDD_PREF_MTCINPUT           245
#define IDD_PREF_MTCOUTPUT          183
#define IDD_PREF_CLOCKOUTPUT        246
#define IDC_PREF_MTCOUTDEVICE       1334
#define IDC_PREF_MTCOUTRATE         1320
#define IDC_PREF_MTCOUTRATELABEL    1482
#define IDC_PREF_CLOCKDEVICE        1339
#define IDC_PREF_MTCINDEVICE        1483
#define IDC_PREF_MTCINRATE          1318
#define IDC_PREF_MTCINRATELABEL     1480
#define IDC_PREF_SYNCADVANCED       1491
#define IDC_PREF_SYNCDEFAULTALL     1492
#define IDC_PREF_FREEWHEEL          1319
#define IDC_PREF_FREEWHEELTIME      1353
#define IDC_PREF_FREEWHEELTIMESPIN  1374
#define IDC_PREF_FREEWHEELSLACK     1354
#define IDC_PREF_FREEWHEELSLACKSPIN 1382
#define IDC_PREF_SYNCDELAY          1358
#define IDC_PREF_SYNCDELAYSPIN      1404
#define IDC_PREF_QFADJUST           1360
#define IDC_PREF_QFADJUSTSPIN       1416
// Less the first id, these three give 0, 2 and 3, because the group skips 1507, while 1512 to 1514
// below give 0, 1 and 2. Map the ids to settings by name, as one subtraction does not suit both
// groups.
#define IDC_PREF_FFNEVER            1506
#define IDC_PREF_FFPLAY             1508
#define IDC_PREF_FFALWAYS           1509
#define IDC_PREF_CLOCKSTART         1364
#define IDC_PREF_SPPNEVER           1512
#define IDC_PREF_SPPPLAY            1513
#define IDC_PREF_SPPALWAYS          1514

// Audio Device.
#define IDD_PREF_AUDIODEVICE        368
#define IDC_PREF_DEVICETYPE         1516
// The Display page's IDC_PREF_ENVTYPE is 1852 as well. Control ids need to be unique only within
// one dialog, but a single switch serving both pages could not hold both as case labels. The rear
// and center ports are 1635 and 1636, so the three ports are no range.
#define IDC_PREF_FRONTPORT          1852
#define IDC_PREF_REARPORT           1635
#define IDC_PREF_CENTERPORT         1636
#define IDC_PREF_RECORDPORT         1515
#define IDC_PREF_BUFFERING          1227
#define IDC_PREF_BUFFERINGTEXT      1238
#define IDC_PREF_BUFFERINGLABEL     1676
#define IDC_PREF_AUTOLATENCY        1727
#define IDC_PREF_LATENCY            1729
#define IDC_PREF_LATENCYTEXT        1730
#define IDC_PREF_LATENCYLABEL       1728
#define IDC_PREF_AUDIOADVANCED      1299
#define IDD_PREF_AUDIODRIVERPAGE    348
#define IDC_PREF_DRIVERPAGEAREA     1683
#define IDC_PREF_DRIVERPAGESEP      1684
// A string id among control ids: it is for loading text, not for GetDlgItem.
#define IDS_PREF_DEVICEFORMAT       17689
#define IDC_PREF_DEVICEDEFAULTS     44538

// Internal.
#define IDC_PREF_FILTER             1087
#define IDC_PREF_VALUE              1088    // the selected row's value, edited in place

// Strings.
#define IDS_PREF_GENERAL            16022
#define IDS_PREF_VIDEO              16145
#define IDS_PREF_AUDIO              17698
#define IDS_PREF_EDITING            16251
#define IDS_PREF_DISPLAY            16023
#define IDS_PREF_INTERNAL           16025
#define IDS_PREF_MIDI               1759
#define IDS_PREF_VIDEODEVICE        16250
#define IDS_PREF_AUDIODEVICE        16024
#define IDS_PREF_LEFTCHANNEL        19952
#define IDS_PREF_RIGHTCHANNEL       19953
#define IDS_PREF_SYNC               17397
#define IDS_PREF_ADVANCEDSYNC       17399
// The advanced pages' titles are consecutive, 17400 to 17402, but their templates are 245, 183 and
// 246, so an index can step through the titles only.
#define IDS_PREF_MTCINPUT           17400
#define IDS_PREF_MTCOUTPUT          17401
#define IDS_PREF_CLOCKOUTPUT        17402
// Base of a run: rate index i has the string 17392 + i, with i from 0 to 4. IDS_PREF_SYNC follows
// directly at 17397, so an index of 5 would load that string instead of a rate, and the run cannot
// grow in place.
#define IDS_PREF_SMPTEFIRST         17392   // the five frame rates, 17392 to 17396
#define IDS_PREF_HOTPLUG            16349
#define IDS_PREF_RECOMPRESSES       16350
#define IDS_PREF_CONNECTED          16351
#define IDS_PREF_UNAVAILABLE        16352
#define IDS_PREF_DEVICEWRONG        16353
#define IDS_PREF_NORECOMPRESS       19951
#define IDS_PREF_PORT               2250
#define IDS_PREF_NONE               2102
#define IDS_PREF_CAPTION            16027
#define IDS_PREF_TEMPTITLE          16151
#define IDS_PREF_CAPTURETITLE       16219
#define IDS_PREF_EXEFILTER          16222
#define IDS_PREF_SOUNDTITLE         16152
#define IDS_PREF_TICKTITLE          16357
#define IDS_PREF_ACCENTTITLE        16358
#define IDS_PREF_ENVCOLORTITLE      16460
#define IDS_PREF_TRACKCOLORTITLE    18109
#define IDS_PREF_MAXAVAILABLE       19900
#define IDS_PREF_FRAMESAT           19901
#define IDS_PREF_FREESPACE          19902
#define IDS_PREF_RESTART            19903
#define IDS_PREF_REOPEN             19904
#define IDS_PREF_CHANGETITLE        19905
#define IDS_PREF_COLDESC            19906
#define IDS_PREF_COLVALUE           19907

// The External Control page.
#define IDD_PREF_EXTCTL             204
#define IDC_PREF_EXTSMOOTH          1945
#define IDC_PREF_EXTDEFAULTS        1946
#define IDC_PREF_EXTDRIVERS         1210
#define IDC_PREF_EXTADD             1263
#define IDC_PREF_EXTLISTLABEL       1192
#define IDC_PREF_EXTDEVICES         1222
#define IDC_PREF_EXTADVANCED        1607
#define IDC_PREF_EXTDEFAULTALL      1609
#define IDC_PREF_EXTMIDIIN          2321
#define IDC_PREF_EXTMIDIOUT         2322
#define IDC_PREF_EXTMIDIMAP         2323
#define IDC_PREF_EXTMAPLABEL        2324
#define IDS_PREF_EXTCTL             19962
// The same number as IDC_PREF_FADEBOTTOM, which is no clash between a string and a control. Both
// are plain integers, though, so the compiler accepts one in place of the other.
#define IDS_PREF_EXTHELDELSEWHERE   1594
#define IDS_PREF_EXTCONFIGURE       16464
#define IDS_PREF_EXTREMOVE          16465
#define IDS_PREF_EXTCOLDEVICE       16466
#define IDS_PREF_EXTCOLTEMPLATE     16467
#define IDS_PREF_EXTCOLSTATUS       16468
#define IDS_PREF_EXTCONFIGTITLE     16469
#define IDS_PREF_EXTBADMAP          19963
