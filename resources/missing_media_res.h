// Resource ids of the missing-media dialogs: the missing file, the search, a file that does not
// open, and the question for a file found where another missing one was.
#pragma once

#define IDD_MISSINGMEDIA            235
#define IDD_MEDIASEARCH             236
#define IDD_MEDIAERROR              249
#define IDD_MEDIAFOUND              250

// The missing-media dialog.
#define IDC_MM_SEARCH               1700
#define IDC_MM_NEWLOCATION          1701
#define IDC_MM_IGNORE               1702
#define IDC_MM_IGNOREALL            1703
#define IDC_MM_PATH                 1704
#define IDC_MM_RECAPTURE            1706
#define IDC_MM_RECAPTUREALL         1709

// The search dialog.
#define IDC_MS_SEARCHNOW            1708
#define IDC_MS_STOP                 1710
#define IDC_MS_NAME                 1711
#define IDC_MS_LOOKIN               1714
#define IDC_MS_RESULTS              1223
#define IDC_MS_STATUS               1226

// The media-error dialog and its outcomes.
#define IDC_ME_TEXT                 1720
#define IDC_ME_PATH                 1721
#define IDC_ME_IGNORE               1722
#define IDC_ME_IGNOREALL            1723
#define IDC_ME_REPLACE              1724
#define MEDIAERR_REPLACE            5001
#define MEDIAERR_IGNORE             5002
#define MEDIAERR_IGNOREALL          5003

// The found-elsewhere question.
#define IDC_MF_TEXT                 1730
#define IDC_MF_YESALL               100

#define IDS_MISSING_ALSOFOUND       16962   // "Media file '%s' was also found in '%s'..."
#define IDS_MISSING_FINDTITLE       16963   // "Find Missing File: %s"
#define IDS_MISSING_REPLACETITLE    16964   // "Replace Media File: %s"

// The capture program.
#define IDS_CAPTURE_NOTSET          17487   // "There is no video capture application specified in Preferences."
#define IDS_CAPTURE_CANNOTOPEN      17488   // "The specified video capture application can not be opened..."
#define IDS_CAPTURE_ERRORCAPTION    17489   // "Error opening video capture application."
