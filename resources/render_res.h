// Resource ids of rendering and saving: the render progress dialog, the template pane of the Save
// dialog, the copy media options and their strings.
#pragma once

#define IDD_RENDERPROGRESS          166
#define IDD_TEMPLATEPANE            207
#define IDD_COPYMEDIA               233
#define IDD_CUSTOMTEMPLATE          234
#define IDD_PREVIEWTEMPLATE         209
#define IDD_TAKECHAIN               5701

// The take chain dialog (effects rendered into a new take).
#define IDC_TC_CHAIN                5710
#define IDC_TC_CHOOSE               5711
#define IDC_TC_REMOVE               5712
#define IDC_TC_SAVEAS               5713
#define IDC_TC_PAGE                 5714
#define IDC_TC_PARAM0               5720   // a slider per parameter
#define IDC_TC_LABEL0               5740
#define IDC_TC_VALUE0               5760
#define TAKECHAIN_MAXPARAMS         8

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
