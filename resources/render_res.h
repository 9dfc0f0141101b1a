// Resource ids of rendering and saving: the render progress dialog, the template pane of the Save
// dialog, the copy media options and their strings.
#pragma once

#define IDD_RENDERPROGRESS          166
#define IDD_TEMPLATEPANE            207
#define IDD_COPYMEDIA               233
#define IDD_CUSTOMTEMPLATE          234
#define IDD_PREVIEWTEMPLATE         209

// Render progress.
#define IDC_RP_STATUS               1562
#define IDC_RP_BAR                  1559
#define IDC_RP_BAR2                 1558
#define IDC_RP_LEFTLABEL            1564
#define IDC_RP_LEFT                 1556
#define IDC_RP_ELAPSEDLABEL         1557
#define IDC_RP_ELAPSED              1563
#define IDC_RP_CLOSEWHENDONE        1724
#define IDC_RP_OPEN                 1723
#define IDC_RP_OPENFOLDER           1722

// The template pane.
#define IDC_TP_TEMPLATE             1071
#define IDC_TP_CUSTOM               1053
#define IDC_TP_DESCRIPTION          1247
#define IDC_TP_ABOUT                1054
#define IDC_TP_COPYTRIM             1426
#define IDC_TP_LOOPONLY             1419
#define IDC_TP_STRETCH              1444
#define IDC_TP_MARKERS              1443
#define IDC_TP_NETWORK              44539
// The preview and prerender template dialog (its template and description share the pane's ids).
#define IDC_PV_TYPELABEL            1766
#define IDC_PV_TYPE                 1076
#define IDC_PV_STRETCH              1428

// The custom template dialog.
#define IDC_CT_NAME                 2301
#define IDC_CT_DESCRIPTION          2302
#define IDC_CT_AUDIO                2303
#define IDC_CT_RATE                 2304
#define IDC_CT_BITS                 2305
#define IDC_CT_CHANNELS             2306
#define IDC_CT_SPLIT                2307
#define IDC_CT_VIDEO                2308
#define IDC_CT_WIDTH                2309
#define IDC_CT_HEIGHT               2310
#define IDC_CT_FRAMERATE            2311
#define IDC_CT_ASPECT               2312
#define IDC_CT_FIELD                2313
#define IDC_CT_SAVE                 2314
#define IDC_CT_DELETE               2315
#define IDC_CT_QUALITY              1294   // the template's video rendering quality

// Copy media options.
#define IDC_CM_COPY                 1812
#define IDC_CM_TRIM                 1814
#define IDC_CM_EXTRA                1817
#define IDC_CM_SPIN                 1819
#define IDC_CM_EXTRALABEL           1821

// Messages to the progress dialog.
#define WM_RENDERPROGRESS_COMPLETE  8041
// The done bar's range and position.
#define DONEBAR_SETRANGE            1549
#define DONEBAR_SETPOS              1548

// Strings.
#define IDS_RENDER_RENDERING        16156   // "Rendering %s"
#define IDS_RENDER_AUDIOSTREAM      16906   // "Audio Stream:%s"
#define IDS_RENDER_VIDEOSTREAM      16911   // "Video Stream:$d"
#define IDS_RENDER_TITLE            17407   // "Render As"
#define IDS_SAVEAS_TITLE            16625   // "Save As"
#define IDS_RENDER_TEMPLATEFAILED   17437
#define IDS_RENDER_SAMENAME         17439
#define IDS_RENDER_NOTEMPLATE       17450
#define IDS_RENDER_NOTEMPLATES      17451
#define IDS_RENDER_CANCELLED        17452
#define IDS_RENDER_COMPLETE         17453
#define IDS_RENDER_OPENFAILED       17454
#define IDS_RENDER_NOPLAYER         17371
#define IDS_RENDER_COPYFAILED       17455
#define IDS_RENDER_RENAMED          19960
#define IDS_RENDER_COPYING          19961
#define IDS_RENDER_PROJECTTYPE      17458
#define IDS_RENDER_EDLTYPE          17459
#define IDS_RENDER_CUSTOMFILTERED   17814
#define IDS_RENDER_CUSTOMINVALID    17815
#define IDS_RENDER_PRERENDERFILE    16288   // "$(AppName) Prerendered Video File "
#define IDS_RENDER_NEWTRACK_TITLE   17366   // "Render to New Track"
#define IDS_RENDER_NEWTRACKNAME     17118   // "New track %d.*"
#define IDS_RENDER_PREVIEWFILE      17508   // "$(AppName) Preview File "
#define IDS_RENDER_PREVIEW_TITLE    17347   // "Preview in Player"
#define IDS_RENDER_PRERENDER_TITLE  17348   // "Prerender Video"
#define IDS_RENDER_PREVIEWAS        17820   // "&Preview as:"
#define IDS_RENDER_PRERENDERAS      17821   // "&Prerender as:"
#define IDS_RENDER_NOPREVIEWTEMPLATES 17822 // "No existing templates support the media."

// Print to tape: the wizard's pages and the countdown.
#define IDD_PRINTFORMAT             226
#define IDD_PRINTDEVICE             227
#define IDD_PRINTLEADER             228
#define IDD_PRINTCOUNTDOWN          229
#define IDC_PF_TEMPLATE             1236
#define IDC_PF_CUSTOM               1264
#define IDC_PF_DESCRIPTION          1251
#define IDC_PF_LOOPONLY             1777
#define IDC_PL_PATTERN              1211
#define IDC_PL_PATTERNSECONDS       1249
#define IDC_PL_TONE                 1775
#define IDC_PL_LEADER               1776
#define IDC_PL_TRAILER              1282
#define IDC_PD_MANUAL               1779
#define IDC_PD_CONTROL              1780
#define IDC_PD_TIMECODE             1281
#define IDC_PD_STARTAT              1252
#define IDC_PD_CONFIGURE            1265
#define IDC_PC_DELAY                1250
#define IDC_PC_BEEP                 1389
#define IDC_PC_COUNTDOWN            1782
#define IDC_PC_START                1266
#define IDS_PRINT_PREPARING         17543   // "Preparing to print to tape..."
#define IDS_PRINT_PRINTING          17545   // "Printing to tape"
#define IDS_PRINT_SELECTDEVICE      17544
#define IDS_PRINT_OFFLINE           17548
#define IDS_PRERENDER_PREPARING     17546   // "Preparing for Selective Render..."
#define IDS_PRINT_MOSTTORENDER      17549   // the question when most of the range must be rendered

// Make Movie: the wizard's pages.
#define IDD_MOVIEDEST               167
#define IDD_MOVIESETTINGS           257
#define IDD_MOVIERENDERING          259
#define IDD_MOVIESUMMARY            261
#define IDC_MD_FILE                 1820
#define IDC_MD_TAPE                 1838
#define IDC_MD_CDR                  1840
#define IDC_MD_EMAIL                1842
#define IDC_MD_WEB                  1843
#define IDC_MS_TITLE                1322
#define IDC_MS_ARTIST               1324
#define IDC_MS_ENGINEER             1325
#define IDC_MS_COPYRIGHT            1327
#define IDC_MS_COMMENTS             1329
#define IDC_MR_PATH                 1836
#define IDC_MR_FORMAT               1229
#define IDC_MR_TEMPLATE             1823
#define IDC_MR_DESCRIPTION          1801
#define IDC_MR_LOOPONLY             1803
#define IDC_MR_ESTIMATE             1261
#define IDC_MR_ESTIMATELABEL        1833
#define IDC_MR_FREE                 1273
#define IDC_MR_FREELABEL            1839
#define IDC_MR_CONNECTION           1219
#define IDC_MR_DOWNLOAD             1287
#define IDC_MR_DOWNLOADLABEL        1841
#define IDS_MOVIE_NOCAPTUREAPP      17636   // no capture application: print with our own wizard?
#define IDS_MOVIE_MAILTOOLARGE      17604
#define IDS_MOVIE_MAPIFAILED        17631
#define IDS_MOVIE_MAILBODY          17611
#define IDS_MOVIE_MAILTITLE         17612
#define IDS_MOVIE_MAILARTIST        17613
#define IDS_MOVIE_MAILFOOTER        17614
#define IDS_MOVIE_INVALIDPATH       17618
#define IDS_MOVIE_CHANGEPATH        17620
#define IDC_MR_BROWSE               1805
#define IDC_MR_RENDERTHIS           1818
#define IDC_MR_USEEXISTING          1848
#define IDC_MR_EXISTINGLABEL        1835
#define IDC_MR_EXISTING             1831
#define IDC_MR_EXISTINGBROWSE       1806
#define IDS_MOVIE_NOEXISTING        17630
#define IDC_MG_STATUS               1562
#define IDC_MG_BAR                  1559
#define IDC_MG_MOVIE                1831
#define IDC_MG_KEEP                 1384
#define IDC_MG_PLAY                 1846
#define IDC_MG_EXPLORE              1847
#define IDC_MG_DONE                 1849   // the render ended
// Make Movie: the CD pages.
#define IDD_MOVIECREATECD           258
#define IDD_MOVIEWRITECD            260
#define IDC_MC_VIDEOCD              1809
#define IDC_MC_CDROM                1811
#define IDC_MW_DRIVE                1736
#define IDC_MW_SPEED                1773
#define IDC_MW_WRITE                1120
#define IDC_MW_TESTONLY             1125
#define IDC_MW_INSIDEPAGE           1415
#define IDC_MW_INSTALLER            1402
#define IDC_MW_INSTALLERPATH        1844
#define IDC_MW_INSTALLERBROWSE      1845
#define IDC_MW_TESTPLAY             1846

// Publishing: the service set-up.
#define IDD_PUBLISHSETUP            224
#define IDC_PS_ADDRESS              1209
#define IDC_PS_ACCOUNT              1234
#define IDC_PS_KEY                  1905

// Download Media: the service's media to choose from and the folder they go into.
#define IDD_DOWNLOADMEDIA           230
#define IDC_DL_LIST                 1906
#define IDC_DL_FOLDER               1907
#define IDS_DL_NOCONNECTION         17632   // "$(AppName) did not detect an Internet connection..."
#define IDS_DL_NOMEDIA              17633   // "There are no media providers currently available."
#define IDS_DL_FAILED               17634   // "The network media component failed unexpectedly (0x%x)."
