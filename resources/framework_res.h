// Resource ids of the framework's own dialogs and texts: the "Select one" list dialog.
#pragma once

#define IDD_SELECTONE               197
#define IDC_SELECTONE_LABEL         1438
#define IDC_SELECTONE_LIST          1224
// The class of the list box made in code in place of the template's.
#define IDS_SELECTONE_LISTCLASS     16781
