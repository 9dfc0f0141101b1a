// Resource ids of the timeline editing dialogs: Paste Repeat, Insert Time and Paste Options.
#pragma once

#define IDD_PASTEREPEAT             193
#define IDD_INSERTTIME              205
#define IDD_PASTEOPTIONS            225

// Paste Repeat (the count edit is also Insert Time's amount).
#define IDC_PR_COUNT                1369
#define IDC_PR_SPACING              1370
#define IDC_PR_ENDTOEND             1377
#define IDC_PR_EVEN                 1412
#define IDC_PR_UNIT                 1221
#define IDC_PR_COUNTSPIN            1302
#define IDC_PR_SPACINGSPIN          1305
#define IDC_IT_AMOUNT               1369

// Paste Options.
#define IDC_PO_COPY                 1770
#define IDC_PO_REFERENCE            1771

// The spacing units, in the order of the combo box.
#define IDS_UNIT_FIRST              16572
