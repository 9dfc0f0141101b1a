// Resource ids of the framework's own dialogs and texts: the "Select one" list dialog and the colour
// picker dialog.
#pragma once

#define IDD_SELECTONE               197
#define IDC_SELECTONE_LABEL         1438
#define IDC_SELECTONE_LIST          1224
// The class of the list box made in code in place of the template's.
#define IDS_SELECTONE_LISTCLASS     16781

#define IDD_COLORPICKER             219
#define IDC_COLORPICKER_PICKER      1744
#define IDC_COLORPICKER_REDLABEL    1745
#define IDC_COLORPICKER_RED         1746
#define IDC_COLORPICKER_GREENLABEL  1747
#define IDC_COLORPICKER_GREEN       1748
#define IDC_COLORPICKER_BLUELABEL   1749
#define IDC_COLORPICKER_BLUE        1750
#define IDC_COLORPICKER_HUELABEL    1751
#define IDC_COLORPICKER_HUE         1752
#define IDC_COLORPICKER_SATLABEL    1753
#define IDC_COLORPICKER_SAT         1754
#define IDC_COLORPICKER_LUMLABEL    1755
#define IDC_COLORPICKER_LUM         1756
#define IDC_COLORPICKER_ALPHALABEL  1757
#define IDC_COLORPICKER_ALPHA       1758
