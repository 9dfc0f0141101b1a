// Ids of the Explorer window: its title and texts.
#pragma once

#define IDS_EXPLORER_TITLE 16528
#define IDS_EXPLORER_FILEPROPERTIES 16416
// The storage object's names and column layouts.
#define IDS_EXPLORER_DESKTOP        16290
#define IDS_EXPLORER_DOCUMENTS      16291
#define IDS_EXPLORER_FAVORITES      16292
#define IDS_EXPLORER_NETWORK        16293
#define IDS_EXPLORER_SYSTEMFOLDER   16294
#define IDS_EXPLORER_FILECOLUMNS    16295
#define IDS_EXPLORER_DRIVECOLUMNS   16296
#define IDS_EXPLORER_FAVCOLUMNS     16297
// Summaries, questions and failures.
#define IDS_EXPLORER_VIDEO          16530
#define IDS_EXPLORER_AUDIO          16531
#define IDS_EXPLORER_UNKNOWNATTRIBUTES 16532
#define IDS_EXPLORER_DELETEINUSE    16533
#define IDS_EXPLORER_CONFIRMINUSE   16534
#define IDS_EXPLORER_RENAMEPLAYING  16535
#define IDS_EXPLORER_RENAMEFAILED   16536
// The toolbar's tips, in the order of its commands 40031-40039, then 40047.
#define IDS_EXPLORER_TIP_FIRST      16537
#define IDS_EXPLORER_TIP_WEB        16546
