// Resource ids of the framework tests' own dialogs.
#pragma once

#define IDD_TEST_MODAL      9001
#define IDD_TEST_PAGE1      9002
#define IDD_TEST_PAGE2      9003
#define IDC_TEST_EDIT       101
#define IDC_TEST_CHECK      102
