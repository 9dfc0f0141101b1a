#include "framework/field_binder.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "nknumber.h"
#include "nkprintf.h"
#include "nkspinner.h"
#include "nktime.h"

namespace {

const wchar_t kDefaultNumberFormat[] = L"%g";

int32_t RoundHalfAway(double v)
{
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    if (!(r > -2147483648.0))  // also a NaN
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

HWND Control(HWND dialog, int id)
{
    return id && dialog ? GetDlgItem(dialog, id) : nullptr;
}

// Reads a control's text, at most NKFIELD_MAXTEXT characters with the terminator.
void ReadText(HWND wnd, wchar_t (&text)[NKFIELD_MAXTEXT])
{
    text[0] = 0;
    if (wnd)
        GetWindowTextW(wnd, text, NKFIELD_MAXTEXT);
}

const wchar_t* NumberFormat(const CNkNumberField* f)
{
    return f->m_strFormat.IsEmpty() ? kDefaultNumberFormat : f->m_strFormat.c_str();
}

void FormatNumber(const CNkNumberField* f, double value, wchar_t (&text)[NKFIELD_MAXTEXT])
{
    NkPrintFN(text, NKFIELD_MAXTEXT, NumberFormat(f), value);
}

double Scale(const CNkNumberField* f)
{
    return f->m_dScale != 0 && std::isfinite(f->m_dScale) ? f->m_dScale : 1.0;
}

double Clamp(double v, double lo, double hi)
{
    if (!(lo <= hi))
        return v;
    return v < lo ? lo : v > hi ? hi : v;
}

// Beyond half the resolution from the present value.
bool Differs(const CNkNumberField* f, double v)
{
    return std::fabs(v - f->m_dValue) > f->m_dResolution / 2;
}

bool IsEditNotice(WPARAM wParam, int id, WORD code)
{
    return id && LOWORD(wParam) == id && HIWORD(wParam) == code;
}

void TrimInPlace(wchar_t* text)
{
    wchar_t* start = text;
    while (*start && std::iswspace(*start))
        ++start;
    size_t n = wcslen(start);
    while (n && std::iswspace(start[n - 1]))
        --n;
    memmove(text, start, n * sizeof(wchar_t));
    text[n] = 0;
}

// The one notice of a field's control that commits what the controls hold: handled, with the
// result set (the controls show the value again when it changed).
BOOL CommitOnNotice(CNkFieldBinder* f, HWND dialog, UINT msg, WPARAM wParam, WORD code, int32_t* result)
{
    *result = NKFIELD_UNCHANGED;
    if (msg != WM_COMMAND || !IsEditNotice(wParam, f->m_nControlId, code))
        return FALSE;
    if (f->FromControls(dialog)) {
        *result = NKFIELD_COMMITTED;
        f->ToControls(dialog, FALSE);
    }
    return TRUE;
}

} // namespace

// ---- CNkFieldBinder ----

CNkFieldBinder::CNkFieldBinder(int controlId) : m_nControlId(controlId), m_dwState(0) {}
CNkFieldBinder::~CNkFieldBinder() {}

BOOL CNkFieldBinder::OwnsControl(int id)
{
    return m_nControlId && id == m_nControlId;
}

BOOL CNkFieldBinder::OnMessage(HWND, UINT, WPARAM, LPARAM, int32_t* result)
{
    if (result)
        *result = NKFIELD_UNCHANGED;
    return FALSE;
}

void CNkFieldBinder::ToControls(HWND, BOOL) {}
BOOL CNkFieldBinder::FromControls(HWND)
{
    return FALSE;
}
int CNkFieldBinder::ControlCount()
{
    return 1;
}
HWND CNkFieldBinder::ControlByIndex(HWND dialog, int)
{
    return Control(dialog, m_nControlId);
}

// ---- CNkNumberField ----

CNkNumberField::CNkNumberField(int editId, int spinnerId)
    : CNkFieldBinder(editId), m_nSpinnerId(spinnerId), m_dMin(0), m_dMax(0), m_dDefault(0), m_dValue(0),
      m_dScale(0), m_dResolution(0), m_dSmallStep(0), m_dLargeStep(0), m_nSpinParam(0), m_bDragChanged(0)
{
}
CNkNumberField::~CNkNumberField() {}

BOOL CNkNumberField::OwnsControl(int id)
{
    return m_nControlId && (id == m_nControlId || (m_nSpinnerId && id == m_nSpinnerId));
}
BOOL CNkNumberField::OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result)
{
    return CNkNumberField_OnMessage(this, dialog, msg, wParam, lParam, result);
}
void CNkNumberField::ToControls(HWND dialog, BOOL full)
{
    CNkNumberField_ToControls(this, dialog, full);
}
BOOL CNkNumberField::FromControls(HWND dialog)
{
    return CNkNumberField_ParseText(this, dialog);
}
int CNkNumberField::ControlCount()
{
    return 2;
}
HWND CNkNumberField::ControlByIndex(HWND dialog, int index)
{
    return Control(dialog, index == 1 ? m_nSpinnerId : m_nControlId);
}

void CNkNumberField_SetValue(CNkNumberField* field, double value)
{
    field->m_dValue = value;
    field->m_dwState &= ~NKFIELD_MIXED;
}

int32_t CNkNumberField_Position(const CNkNumberField* field, double value)
{
    return RoundHalfAway(value * Scale(field));
}

BOOL CNkNumberField_ParseText(CNkNumberField* f, HWND dialog)
{
    if (!f->m_nControlId)
        return FALSE;
    wchar_t text[NKFIELD_MAXTEXT];
    ReadText(Control(dialog, f->m_nControlId), text);
    const bool mixed = (f->m_dwState & NKFIELD_MIXED) != 0;
    if (!text[0] && mixed)
        return FALSE;
    wchar_t shown[NKFIELD_MAXTEXT];
    FormatNumber(f, f->m_dValue, shown);
    if (!mixed && wcscmp(text, shown) == 0)
        return FALSE;
    const double v = NkTextToDoubleTokenEx(text, mixed ? f->m_dDefault : f->m_dValue, f->m_dMin, f->m_dMax,
                                           nullptr, NKNUMBER_CLAMP);
    if (!Differs(f, v) && !mixed) {
        // Same value in other words (or no number at all): show it the field's way again.
        f->ToControls(dialog, FALSE);
        return FALSE;
    }
    CNkNumberField_SetValue(f, v);
    return TRUE;
}

BOOL CNkNumberField_OnMessage(CNkNumberField* f, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam,
                              int32_t* result)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    *result = NKFIELD_UNCHANGED;
    if (!f->m_nControlId)
        return FALSE;
    if (msg == WM_COMMAND)
        return CommitOnNotice(f, dialog, msg, wParam, EN_KILLFOCUS, result);
    HWND spinner = Control(dialog, f->m_nSpinnerId);
    if (msg == WM_VSCROLL && spinner && reinterpret_cast<HWND>(lParam) == spinner) {
        const int code = LOWORD(wParam);
        bool parsed = false;
        if (code == NKSPIN_SB_BEGIN)
            parsed = CNkNumberField_ParseText(f, dialog) != 0;  // a typed value takes part in the spin
        const double scale = Scale(f);
        const int32_t pos = Spinner_DefScrollProc(msg, wParam, lParam, RoundHalfAway(f->m_dSmallStep * scale),
                                                  RoundHalfAway(f->m_dLargeStep * scale),
                                                  CNkNumberField_Position(f, f->m_dValue));
        const double v = Clamp(pos / scale, f->m_dMin, f->m_dMax);
        if (Differs(f, v) || parsed) {
            CNkNumberField_SetValue(f, v);
            CNkNumberField_ToControls(f, dialog, FALSE);
            f->m_bDragChanged = 1;
            *result = NKFIELD_LIVE;
        }
        if (code == SB_ENDSCROLL && f->m_bDragChanged) {
            *result = NKFIELD_COMMITTED;
            f->m_bDragChanged = 0;
        }
        return TRUE;
    }
    return FALSE;
}

void CNkNumberField_ToControls(CNkNumberField* f, HWND dialog, BOOL full)
{
    if (!f->m_nControlId)
        return;
    const bool mixed = (f->m_dwState & NKFIELD_MIXED) != 0;
    HWND edit = Control(dialog, f->m_nControlId);
    if (HWND spinner = Control(dialog, f->m_nSpinnerId)) {
        if (full) {
            SendMessageW(spinner, NKSPIN_SETMIN, 0, CNkNumberField_Position(f, f->m_dMin));
            SendMessageW(spinner, NKSPIN_SETMAX, 0, CNkNumberField_Position(f, f->m_dMax));
            SendMessageW(spinner, NKSPIN_SETDEFAULT, 0, CNkNumberField_Position(f, f->m_dDefault));
            if (edit)
                SendMessageW(spinner, NKSPIN_SETBUDDY, reinterpret_cast<WPARAM>(edit), f->m_nSpinParam);
        }
        SendMessageW(spinner, NKSPIN_SETPOS, 1, CNkNumberField_Position(f, mixed ? f->m_dDefault : f->m_dValue));
    }
    if (edit) {
        if (mixed)
            SetWindowTextW(edit, L"");
        else
            NkSetWindowText(edit, NumberFormat(f), f->m_dValue);
    }
}

// ---- CNkTrackbarField ----

CNkTrackbarField::CNkTrackbarField(int editId, int trackbarId) : CNkNumberField(editId, trackbarId) {}

BOOL CNkTrackbarField::OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    *result = NKFIELD_UNCHANGED;
    HWND bar = Control(dialog, m_nSpinnerId);
    if ((msg == WM_HSCROLL || msg == WM_VSCROLL) && bar && reinterpret_cast<HWND>(lParam) == bar) {
        const double v = Clamp(static_cast<int32_t>(SendMessageW(bar, TBM_GETPOS, 0, 0)) / Scale(this), m_dMin, m_dMax);
        if (Differs(this, v)) {
            CNkNumberField_SetValue(this, v);
            if (HWND edit = Control(dialog, m_nControlId))
                NkSetWindowText(edit, NumberFormat(this), m_dValue);
            m_bDragChanged = 1;
            *result = NKFIELD_LIVE;
        }
        if (LOWORD(wParam) == TB_ENDTRACK && m_bDragChanged) {
            *result = NKFIELD_COMMITTED;
            m_bDragChanged = 0;
        }
        return TRUE;
    }
    if (msg == WM_VSCROLL || msg == WM_HSCROLL)
        return FALSE;  // not a spinner field: its scroll messages are not ours
    return CNkNumberField::OnMessage(dialog, msg, wParam, lParam, result);
}

void CNkTrackbarField::ToControls(HWND dialog, BOOL full)
{
    if (!m_nControlId)
        return;
    const bool mixed = (m_dwState & NKFIELD_MIXED) != 0;
    if (HWND bar = Control(dialog, m_nSpinnerId)) {
        if (full) {
            SendMessageW(bar, TBM_SETRANGEMIN, FALSE, CNkNumberField_Position(this, m_dMin));
            SendMessageW(bar, TBM_SETRANGEMAX, FALSE, CNkNumberField_Position(this, m_dMax));
            SendMessageW(bar, TBM_SETLINESIZE, 0, std::max(1, CNkNumberField_Position(this, m_dSmallStep)));
            SendMessageW(bar, TBM_SETPAGESIZE, 0, std::max(1, CNkNumberField_Position(this, m_dLargeStep)));
        }
        SendMessageW(bar, TBM_SETPOS, TRUE, CNkNumberField_Position(this, mixed ? m_dDefault : m_dValue));
    }
    if (HWND edit = Control(dialog, m_nControlId)) {
        if (mixed)
            SetWindowTextW(edit, L"");
        else
            NkSetWindowText(edit, NumberFormat(this), m_dValue);
    }
}

// ---- CNkCheckField ----

CNkCheckField::CNkCheckField(int checkId) : CNkFieldBinder(checkId), m_bValue(0) {}

BOOL CNkCheckField::OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM, int32_t* result)
{
    int32_t dummy;
    return CommitOnNotice(this, dialog, msg, wParam, BN_CLICKED, result ? result : &dummy);
}

void CNkCheckField::ToControls(HWND dialog, BOOL)
{
    HWND box = Control(dialog, m_nControlId);
    if (!box)
        return;
    const bool mixed = (m_dwState & NKFIELD_MIXED) != 0;
    // Three states only while mixed: a click then leaves the indeterminate state for good.
    SendMessageW(box, BM_SETSTYLE, mixed ? BS_AUTO3STATE : BS_AUTOCHECKBOX, TRUE);
    SendMessageW(box, BM_SETCHECK, mixed ? BST_INDETERMINATE : m_bValue ? BST_CHECKED : BST_UNCHECKED, 0);
}

BOOL CNkCheckField::FromControls(HWND dialog)
{
    HWND box = Control(dialog, m_nControlId);
    if (!box)
        return FALSE;
    const LRESULT state = SendMessageW(box, BM_GETCHECK, 0, 0);
    if (state == BST_INDETERMINATE)
        return FALSE;
    const int32_t v = state == BST_CHECKED ? 1 : 0;
    const bool changed = (m_dwState & NKFIELD_MIXED) || v != m_bValue;
    m_bValue = v;
    m_dwState &= ~NKFIELD_MIXED;
    return changed;
}

// ---- CNkTextField ----

CNkTextField::CNkTextField(int editId)
    : CNkFieldBinder(editId), m_nMaxLength(NKFIELD_MAXTEXT - 1), m_bTrim(0), m_bTyping(0), m_bSetting(0)
{
}

BOOL CNkTextField::OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM, int32_t* result)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    *result = NKFIELD_UNCHANGED;
    if (msg != WM_COMMAND || !m_nControlId || LOWORD(wParam) != m_nControlId)
        return FALSE;
    if (HIWORD(wParam) == EN_CHANGE) {
        if (m_bSetting)
            return FALSE;  // the field's own writing, not the user's
        if (FromControls(dialog)) {
            m_bTyping = 1;
            *result = NKFIELD_LIVE;
        }
        return TRUE;
    }
    if (HIWORD(wParam) == EN_KILLFOCUS) {
        const bool changed = FromControls(dialog) != 0;
        if (changed || m_bTyping)
            *result = NKFIELD_COMMITTED;
        m_bTyping = 0;
        ToControls(dialog, FALSE);  // trimmed or cut text is shown as it was kept
        return TRUE;
    }
    return FALSE;
}

void CNkTextField::ToControls(HWND dialog, BOOL full)
{
    HWND edit = Control(dialog, m_nControlId);
    if (!edit)
        return;
    if (full)
        SendMessageW(edit, EM_LIMITTEXT, m_nMaxLength, 0);
    const wchar_t* shown = (m_dwState & NKFIELD_MIXED) ? L"" : m_strValue.c_str();
    wchar_t present[NKFIELD_MAXTEXT];
    ReadText(edit, present);
    if (wcscmp(present, shown) == 0)
        return;
    m_bSetting = 1;
    SetWindowTextW(edit, shown);
    m_bSetting = 0;
}

BOOL CNkTextField::FromControls(HWND dialog)
{
    HWND edit = Control(dialog, m_nControlId);
    if (!edit)
        return FALSE;
    wchar_t text[NKFIELD_MAXTEXT];
    ReadText(edit, text);
    const int32_t limit = m_nMaxLength > 0 && m_nMaxLength < NKFIELD_MAXTEXT ? m_nMaxLength : NKFIELD_MAXTEXT - 1;
    text[limit] = 0;
    if (m_bTrim)
        TrimInPlace(text);
    const bool mixed = (m_dwState & NKFIELD_MIXED) != 0;
    if (!text[0] && mixed)
        return FALSE;
    if (!mixed && wcscmp(text, m_strValue.c_str()) == 0)
        return FALSE;
    m_strValue = text;
    m_dwState &= ~NKFIELD_MIXED;
    return TRUE;
}

// ---- CNkTimeField ----

CNkTimeField::CNkTimeField(int editId)
    : CNkFieldBinder(editId), m_nValue(0), m_nMin(INT64_MIN), m_nMax(INT64_MAX), m_Format(), m_dwTimeFlags(0)
{
}

BOOL CNkTimeField::OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM, int32_t* result)
{
    int32_t dummy;
    return CommitOnNotice(this, dialog, msg, wParam, EN_KILLFOCUS, result ? result : &dummy);
}

void CNkTimeField::ToControls(HWND dialog, BOOL)
{
    HWND edit = Control(dialog, m_nControlId);
    if (!edit)
        return;
    wchar_t text[NKTIME_MAXCHARS] = L"";
    if (!(m_dwState & NKFIELD_MIXED))
        NkNanoTimeToTextN(text, NKTIME_MAXCHARS, &m_Format, m_nValue, m_dwTimeFlags);
    SetWindowTextW(edit, text);
}

BOOL CNkTimeField::FromControls(HWND dialog)
{
    HWND edit = Control(dialog, m_nControlId);
    if (!edit)
        return FALSE;
    wchar_t text[NKFIELD_MAXTEXT];
    ReadText(edit, text);
    const bool mixed = (m_dwState & NKFIELD_MIXED) != 0;
    if (!text[0] && mixed)
        return FALSE;
    wchar_t shown[NKTIME_MAXCHARS] = L"";
    NkNanoTimeToTextN(shown, NKTIME_MAXCHARS, &m_Format, m_nValue, m_dwTimeFlags);
    if (!mixed && wcscmp(text, shown) == 0)
        return FALSE;
    int64_t t = 0;
    const wchar_t* end = text;
    if (NkTextToNanoTimeTokenEx(text, &m_Format, m_nValue, m_dwTimeFlags | NKTIME_RELATIVE, &t, &end) != 0) {
        ToControls(dialog, FALSE);  // no time there: the old one comes back
        return FALSE;
    }
    if (m_nMin <= m_nMax)
        t = t < m_nMin ? m_nMin : t > m_nMax ? m_nMax : t;
    if (t == m_nValue && !mixed) {
        ToControls(dialog, FALSE);
        return FALSE;
    }
    m_nValue = t;
    m_dwState &= ~NKFIELD_MIXED;
    return TRUE;
}

// ---- CNkFieldSet ----

CNkFieldSet::CNkFieldSet() : m_pFields(nullptr) {}

CNkFieldSet::~CNkFieldSet()
{
    if (!m_pFields)
        return;
    auto** items = static_cast<CNkFieldBinder**>(m_pFields->pItems);
    for (int32_t i = 0; i < m_pFields->nCount; ++i)
        NkObject_Destroy(items[i], NKOBJ_FREE);
    NkList_Destroy(m_pFields);
}

NKRESULT CNkFieldSet_Add(CNkFieldSet* set, CNkFieldBinder* field)
{
    if (!field)
        return NK_E_INVALIDARG;
    NKRESULT hr = NK_S_OK;
    if (!set->m_pFields)
        hr = NkList_CreateExZ(&set->m_pFields, sizeof(void*), -1, -1, 0, 0, nullptr, nullptr);
    if (NK_SUCCEEDED(hr)) {
        auto** items = static_cast<CNkFieldBinder**>(set->m_pFields->pItems);
        int32_t at = 0;
        while (at < set->m_pFields->nCount && items[at]->m_nControlId <= field->m_nControlId)
            ++at;
        hr = NkList_InsertList(set->m_pFields, at, &field, 1);
    }
    if (NK_FAILED(hr))
        NkObject_Destroy(field, NKOBJ_FREE);
    return hr;
}

CNkFieldBinder* CNkFieldSet_Find(const CNkFieldSet* set, int controlId)
{
    if (!set->m_pFields || !controlId)
        return nullptr;
    auto** items = static_cast<CNkFieldBinder**>(set->m_pFields->pItems);
    for (int32_t i = 0; i < set->m_pFields->nCount; ++i) {
        if (items[i]->OwnsControl(controlId))
            return items[i];
    }
    return nullptr;
}

BOOL CNkFieldSet_OnMessage(CNkFieldSet* set, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result,
                           CNkFieldBinder** field)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    *result = NKFIELD_UNCHANGED;
    if (field)
        *field = nullptr;
    int id = 0;
    if (msg == WM_COMMAND)
        id = LOWORD(wParam);
    else if ((msg == WM_HSCROLL || msg == WM_VSCROLL) && lParam)
        id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    CNkFieldBinder* f = CNkFieldSet_Find(set, id);
    if (!f || !f->OnMessage(dialog, msg, wParam, lParam, result))
        return FALSE;
    if (field)
        *field = f;
    return TRUE;
}

void CNkFieldSet_ToControls(CNkFieldSet* set, HWND dialog, BOOL full)
{
    if (!set->m_pFields)
        return;
    auto** items = static_cast<CNkFieldBinder**>(set->m_pFields->pItems);
    for (int32_t i = 0; i < set->m_pFields->nCount; ++i)
        items[i]->ToControls(dialog, full);
}

BOOL CNkFieldSet_FromControls(CNkFieldSet* set, HWND dialog)
{
    if (!set->m_pFields)
        return FALSE;
    BOOL any = FALSE;
    auto** items = static_cast<CNkFieldBinder**>(set->m_pFields->pItems);
    for (int32_t i = 0; i < set->m_pFields->nCount; ++i)
        any |= items[i]->FromControls(dialog);
    return any;
}
