// Resource ids of the framework tests' own dialogs.
#pragma once

// Gives the test resources their integer ids: 9001 to 9003 for dialogs, 101 and 102 for controls
// inside them, 9101 to 9108 for TGA entries.
#define IDD_TEST_MODAL      9001
#define IDD_TEST_PAGE1      9002
#define IDD_TEST_PAGE2      9003
#define IDC_TEST_EDIT       101
#define IDC_TEST_CHECK      102
#define IDT_TEST_TGA_TOPDOWN     9101
#define IDT_TEST_TGA_BOTTOMUP    9102
#define IDT_TEST_TGA_WITHID      9103
#define IDT_TEST_TGA_24BIT       9104
#define IDT_TEST_TGA_RLE         9105
#define IDT_TEST_TGA_RIGHTTOLEFT 9106
#define IDT_TEST_TGA_SHORT       9107
#define IDT_TEST_TGA_TOOWIDE     9108
