// Dialog field binders: one value tied to one or two controls of a dialog (by control id). A binder
// shows its value in the controls, takes edits back, and tells whether a change is still live (the
// user is dragging a spinner or a trackbar) or committed (the edit box lost the focus, the drag
// ended, the box was clicked). Values that the controls cannot show, typed text that reads as no
// value, and values outside the range are normalised here, the same way for every dialog: typed text
// that is no value puts the old value back; a value outside the range is held at the nearer end.
//
// CNkFieldSet keeps a dialog's binders sorted by control id and hands each dialog message to the
// binder that owns the control. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/nkobject.h"
#include "framework/nkstring.h"
#include "include/timeformat.h"
#include "nklist.h"
#include "result.h"

// State bits of a binder.
enum : uint32_t {
    NKFIELD_MIXED = 0x1,  // the bound objects disagree: the controls show no value
};

// What a handled message did to the value.
enum : int32_t {
    NKFIELD_UNCHANGED = 0,
    NKFIELD_LIVE = 2,       // changed; the user is still at it
    NKFIELD_COMMITTED = 3,  // changed for good
};

// The longest text a field reads back from its edit box.
enum : int32_t { NKFIELD_MAXTEXT = 260 };

class CNkFieldBinder : public CNkHeapObject {
public:
    explicit CNkFieldBinder(int controlId);
    // 1. destroy.
    virtual ~CNkFieldBinder();
    // 2. true when the id is one of the binder's controls (the first control by default).
    virtual BOOL OwnsControl(int id);
    // 3. nonzero when the message was the binder's; *result is then NKFIELD_UNCHANGED, _LIVE or
    //    _COMMITTED. Nothing is handled by default.
    virtual BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result);
    // 4. shows the value; full also sets ranges and limits. Nothing by default.
    virtual void ToControls(HWND dialog, BOOL full);
    // 5. takes the controls' content into the value; nonzero when the value changed. Nothing by default.
    virtual BOOL FromControls(HWND dialog);
    // 6. number of controls (1).
    virtual int ControlCount();
    // 7. control window by index (the first control by default).
    virtual HWND ControlByIndex(HWND dialog, int index);

    int m_nControlId;    // the first control; 0: no control, every operation does nothing
    uint32_t m_dwState;  // NKFIELD_MIXED
};

// A floating-point number in an edit box with a spinner beside it. The value is kept within
// minimum..maximum; positions of the spinner are value x scale, rounded half away from zero.
class CNkNumberField : public CNkFieldBinder {
public:
    CNkNumberField(int editId, int spinnerId);
    ~CNkNumberField() override;
    BOOL OwnsControl(int id) override;
    BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result) override;
    void ToControls(HWND dialog, BOOL full) override;
    BOOL FromControls(HWND dialog) override;
    int ControlCount() override;
    HWND ControlByIndex(HWND dialog, int index) override;

    int m_nSpinnerId;
    double m_dMin;
    double m_dMax;
    double m_dDefault;
    double m_dValue;
    double m_dScale;       // value to spinner position
    double m_dResolution;  // a new value counts as a change only beyond half of it
    double m_dSmallStep;   // spinner steps, in value units
    double m_dLargeStep;
    int32_t m_nSpinParam;  // handed to the spinner with its buddy
    CNkString m_strFormat; // printf-style, one double
    int32_t m_bDragChanged;  // the value changed during the present spin
};

// Stores a value and clears the mixed bit (the controls are not touched).
void CNkNumberField_SetValue(CNkNumberField* field, double value);
// The from-controls operation: 1 when the value changed.
BOOL CNkNumberField_ParseText(CNkNumberField* field, HWND dialog);
BOOL CNkNumberField_OnMessage(CNkNumberField* field, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam,
                              int32_t* result);
void CNkNumberField_ToControls(CNkNumberField* field, HWND dialog, BOOL full);
// The spinner position of a value: value x scale, rounded half away from zero, held to 32 bits.
int32_t CNkNumberField_Position(const CNkNumberField* field, double value);

// A number in an edit box with a trackbar (msctls_trackbar32) beside it: dragging the thumb is live,
// its end (TB_ENDTRACK) commits; the edit box commits when it loses the focus. Trackbar positions
// are value x scale, as for the spinner.
class CNkTrackbarField : public CNkNumberField {
public:
    CNkTrackbarField(int editId, int trackbarId);
    BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result) override;
    void ToControls(HWND dialog, BOOL full) override;
};

// A check box: 0 or 1; mixed shows the indeterminate state (the box is made three-state for it).
// A click is a commit.
class CNkCheckField : public CNkFieldBinder {
public:
    explicit CNkCheckField(int checkId);
    BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result) override;
    void ToControls(HWND dialog, BOOL full) override;
    BOOL FromControls(HWND dialog) override;

    int32_t m_bValue;
};

// A text in an edit box of at most m_nMaxLength characters (full sets the limit). Typing is live,
// losing the focus commits; surrounding blanks are trimmed when m_bTrim is set. Clearing a mixed
// field leaves it mixed.
class CNkTextField : public CNkFieldBinder {
public:
    explicit CNkTextField(int editId);
    BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result) override;
    void ToControls(HWND dialog, BOOL full) override;
    BOOL FromControls(HWND dialog) override;

    CNkString m_strValue;
    int32_t m_nMaxLength;  // 1..NKFIELD_MAXTEXT - 1
    int32_t m_bTrim;
    int32_t m_bTyping;     // EN_CHANGE came from the user since the last commit
    int32_t m_bSetting;    // the field itself is writing the edit box
};

// A time (100-ns units) shown in a time format; typed text is read in the same format, and a leading
// + or - moves the present value by the typed amount. Held within minimum..maximum.
class CNkTimeField : public CNkFieldBinder {
public:
    explicit CNkTimeField(int editId);
    BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result) override;
    void ToControls(HWND dialog, BOOL full) override;
    BOOL FromControls(HWND dialog) override;

    int64_t m_nValue;
    int64_t m_nMin;
    int64_t m_nMax;
    tTIMEFORMAT m_Format;
    uint32_t m_dwTimeFlags;  // NKTIME_DURATION for lengths
};

// A dialog's binders, sorted by their first control id; it owns and destroys them.
class CNkFieldSet : public CNkHeapObject {
public:
    CNkFieldSet();
    virtual ~CNkFieldSet();

    tNKLIST* m_pFields;  // CNkFieldBinder pointers, by first control id
};

// Adds a binder (the set owns it from now on, also when adding fails: it is then destroyed).
[[nodiscard]] NKRESULT CNkFieldSet_Add(CNkFieldSet* set, CNkFieldBinder* field);
// The binder that owns a control id, or null.
CNkFieldBinder* CNkFieldSet_Find(const CNkFieldSet* set, int controlId);
// Offers a dialog message to the binder of its control (WM_COMMAND by id, WM_HSCROLL and WM_VSCROLL
// by the control in lParam); nonzero when a binder handled it, with its result and the binder.
BOOL CNkFieldSet_OnMessage(CNkFieldSet* set, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result,
                           CNkFieldBinder** field);
void CNkFieldSet_ToControls(CNkFieldSet* set, HWND dialog, BOOL full);
// Every binder's from-controls; nonzero when any value changed.
BOOL CNkFieldSet_FromControls(CNkFieldSet* set, HWND dialog);
