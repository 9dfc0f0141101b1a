// IDispatch over member tables, the argument and result conversions, collections and their enumerator.
#include "script/dispatch.h"

#include <stdio.h>
#include <wchar.h>

#include <new>

namespace {

// Answered only by our own objects: lets a member find the object behind a VARIANT a script passes.
// {6E0C35A2-3F41-4C8B-9A7D-52B1E4C0D917}
const GUID IID_CDispatchObject = {0x6e0c35a2, 0x3f41, 0x4c8b, {0x9a, 0x7d, 0x52, 0xb1, 0xe4, 0xc0, 0xd9, 0x17}};

// Follows references to a VARIANT until it reaches a value. Typed references such as VT_BYREF |
// VT_I4 come back unchanged and are left to Convert; null stays null.
const VARIANT* Deref(const VARIANT* v)
{
    while (v && V_VT(v) == (VT_BYREF | VT_VARIANT))
        v = V_VARIANTREF(v);
    return v;
}

// Automation marks an omitted optional argument with VT_ERROR and DISP_E_PARAMNOTFOUND. VT_NULL
// does not count as missing, which lets Text treat it as an empty string.
bool IsMissing(const VARIANT* v)
{
    return !v || V_VT(v) == VT_EMPTY || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

// Converts to the wanted type; references and strings holding numbers convert too.
HRESULT Convert(const VARIANT* v, VARTYPE type, VARIANT* out)
{
    // VariantChangeTypeEx clears its destination before writing, so the VARIANT must hold a valid
    // type first.
    VariantInit(out);
    // The invariant locale makes a string such as "1.5" convert the same way whatever the user's
    // regional settings.
    HRESULT hr = VariantChangeTypeEx(out, const_cast<VARIANT*>(v), LOCALE_INVARIANT, 0, type);
    if (FAILED(hr)) {
        VariantClear(out);
        // Each failure, overflow included, is reported as a type mismatch, a code that Invoke
        // hands back to the caller unchanged.
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

}  // namespace

// ---- Arguments ----

int tDISPCALL::Count() const
{
    if (!params)
        return 0;
    int count = (int)params->cArgs;
    if (IsPut() && count > 0)
        count--;   // the put value, named DISPID_PROPERTYPUT, stands first in rgvarg
    return count;
}

// Turns a left-to-right index into a place in rgvarg. For f(a, b, c) the array is c, b, a, so
// index 0 reads slot 0 + 3 - 1 - 0 = 2, which is a. For a put x(5) = 7 the array is 7, 5; one slot
// is named, so index 0 reads slot 1 + 1 - 1 - 0 = 1, which is 5.
const VARIANT* tDISPCALL::Arg(int index) const
{
    if (!params || !params->rgvarg)
        return nullptr;
    int total = (int)params->cArgs;
    // The put value has its own index, so handlers can reach it without counting the positional
    // arguments before it.
    if (index == DISPARG_VALUE)
        return IsPut() && total > 0 ? Deref(&params->rgvarg[0]) : nullptr;
    int positional = Count();
    if (index < 0 || index >= positional)
        return nullptr;
    // rgvarg holds the arguments last first; named arguments (the put value) come before them.
    int named = total - positional;
    return Deref(&params->rgvarg[named + positional - 1 - index]);
}

bool tDISPCALL::Has(int index) const
{
    return !IsMissing(Arg(index));
}

// Reports the failing argument's index through argError when the caller supplied one, and leaves
// *out untouched on failure. The index >= 0 test keeps a negative index from turning into a huge
// UINT.
HRESULT tDISPCALL::Int32(int index, int32_t* out) const
{
    const VARIANT* v = Arg(index);
    if (IsMissing(v)) {
        if (argError && index >= 0)
            *argError = (UINT)index;
        return DISP_E_PARAMNOTFOUND;
    }
    // No VariantClear is needed afterwards: a VT_I4 owns no memory, and Convert clears the VARIANT
    // itself when it fails.
    VARIANT c;
    HRESULT hr = Convert(v, VT_I4, &c);
    if (FAILED(hr)) {
        if (argError && index >= 0)
            *argError = (UINT)index;
        return hr;
    }
    *out = V_I4(&c);
    return S_OK;
}

// The default replaces only a missing argument; one that is present but will not convert still
// fails.
HRESULT tDISPCALL::Int32(int index, int32_t* out, int32_t missing) const
{
    if (IsMissing(Arg(index))) {
        *out = missing;
        return S_OK;
    }
    return Int32(index, out);
}

HRESULT tDISPCALL::UInt32(int index, uint32_t* out) const
{
    const VARIANT* v = Arg(index);
    if (IsMissing(v))
        return DISP_E_PARAMNOTFOUND;
    // Flag words arrive as negative VT_I4 from scripts as often as VT_R8 above 2^31.
    VARIANT c;
    // Going through 64 bits lets both spellings give the same word: -2147483648 and 2147483648
    // each become 0x80000000, and -1 becomes 0xFFFFFFFF. 4294967296 is refused rather than
    // wrapped.
    if (SUCCEEDED(Convert(v, VT_I8, &c)) && V_I8(&c) >= INT32_MIN && V_I8(&c) <= (LONGLONG)UINT32_MAX) {
        *out = (uint32_t)V_I8(&c);
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT tDISPCALL::Int64(int index, int64_t* out) const
{
    const VARIANT* v = Arg(index);
    if (IsMissing(v)) {
        if (argError && index >= 0)
            *argError = (UINT)index;
        return DISP_E_PARAMNOTFOUND;
    }
    // The cast drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2, where a
    // conversion to VT_I8 would round to 3 and -3.
    if (V_VT(v) == VT_R8 || V_VT(v) == VT_R4) {
        // Times come as doubles: take the integer part exactly rather than oleaut's rounding.
        double d = V_VT(v) == VT_R8 ? V_R8(v) : V_R4(v);
        // The limits lie just inside the int64_t range of about 9.22e18, so the cast is defined.
        // Written as a negated test, it rejects NaN too.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return DISP_E_OVERFLOW;
        *out = (int64_t)d;
        return S_OK;
    }
    VARIANT c;
    HRESULT hr = Convert(v, VT_I8, &c);
    if (FAILED(hr))
        return hr;
    *out = V_I8(&c);
    return S_OK;
}

HRESULT tDISPCALL::Int64(int index, int64_t* out, int64_t missing) const
{
    if (IsMissing(Arg(index))) {
        *out = missing;
        return S_OK;
    }
    return Int64(index, out);
}

HRESULT tDISPCALL::Double(int index, double* out) const
{
    const VARIANT* v = Arg(index);
    if (IsMissing(v))
        return DISP_E_PARAMNOTFOUND;
    VARIANT c;
    HRESULT hr = Convert(v, VT_R8, &c);
    if (FAILED(hr))
        return hr;
    *out = V_R8(&c);
    return S_OK;
}

HRESULT tDISPCALL::Bool(int index, bool* out) const
{
    const VARIANT* v = Arg(index);
    if (IsMissing(v))
        return DISP_E_PARAMNOTFOUND;
    VARIANT c;
    HRESULT hr = Convert(v, VT_BOOL, &c);
    if (FAILED(hr))
        return hr;
    *out = V_BOOL(&c) != VARIANT_FALSE;
    // Comparing with VARIANT_FALSE matters because automation's true is -1, not 1.
    return S_OK;
}

HRESULT tDISPCALL::Bool(int index, bool* out, bool missing) const
{
    if (IsMissing(Arg(index))) {
        *out = missing;
        return S_OK;
    }
    return Bool(index, out);
}

HRESULT tDISPCALL::Text(int index, std::wstring* out, int limit) const
{
    const VARIANT* v = Arg(index);
    if (IsMissing(v))
        return DISP_E_PARAMNOTFOUND;
    out->clear();
    // Null is accepted as empty text; left to Convert it would be a type mismatch.
    if (V_VT(v) == VT_NULL)
        return S_OK;
    VARIANT c;
    HRESULT hr = Convert(v, VT_BSTR, &c);
    if (FAILED(hr))
        return hr;
    if (V_BSTR(&c)) {
        // The length comes from the BSTR itself rather than from a terminator, so embedded null
        // characters survive. Text beyond the limit is cut off without an error.
        UINT length = SysStringLen(V_BSTR(&c));
        out->assign(V_BSTR(&c), length < (UINT)limit ? length : (UINT)limit);
    }
    // The converted BSTR belongs to this function and is freed once its characters are copied.
    VariantClear(&c);
    return S_OK;
}

// *out is written even on failure, when it becomes 0, so callers must check the HRESULT before
// using the id.
HRESULT tDISPCALL::Id(int index, uint64_t* out) const
{
    int64_t id = 0;
    HRESULT hr = Int64(index, &id);
    *out = static_cast<uint64_t>(id);
    return hr;
}

// A missing index is not an error here: it arrives as -1, which callers can tell apart from a
// position.
HRESULT tDISPCALL::Id(int index, tDISPINDEX* out) const
{
    return Int32(index, &out->value, -1);
}

// Builds the sentence around the given noun: "track" yields "No track with that id in the current
// project." Fail stores it for Invoke to pass on.
HRESULT Dispatch_Missing(tDISPCALL& call, const wchar_t* what)
{
    std::wstring text = L"No ";
    text += what;
    text += L" with that id in the current project.";
    return call.Fail(E_FAIL, text.c_str());
}

HRESULT tDISPCALL::ClassId(int index, GUID* out)
{
    std::wstring text;
    // The braced form is 38 characters long, so a limit of 40 never cuts a well-formed id.
    HRESULT hr = Text(index, &text, 40);
    if (FAILED(hr))
        return hr;
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(text.c_str()), out)))
        return Fail(E_INVALIDARG, L"A class id is written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.");
    return S_OK;
}

// Finds one of our own objects behind an argument. A null cls accepts any class; otherwise the
// class descriptors are compared by address. The pointer is borrowed, so a caller that keeps it
// beyond the call must AddRef it.
HRESULT tDISPCALL::Object(int index, const tDISPCLASS* cls, CDispatchObject** out) const
{
    *out = nullptr;
    const VARIANT* v = Arg(index);
    if (IsMissing(v))
        return DISP_E_PARAMNOTFOUND;
    IUnknown* unknown = nullptr;
    if (V_VT(v) == VT_DISPATCH)
        unknown = V_DISPATCH(v);
    else if (V_VT(v) == VT_UNKNOWN)
        unknown = V_UNKNOWN(v);
    else
        return DISP_E_TYPEMISMATCH;
    CDispatchObject* object = CDispatchObject::FromUnknown(unknown);
    if (!object || (cls && object->Class() != cls))
        return DISP_E_TYPEMISMATCH;
    *out = object;
    return S_OK;
}

// ---- Results ----

HRESULT tDISPCALL::ReturnEmpty()
{
    if (result)
        VariantInit(result);
    return S_OK;
}

// Like the other Return functions, this overwrites the result without clearing it, relying on
// Invoke having initialised it. A handler that has already stored a string or an object there must
// not return a second value over it.
HRESULT tDISPCALL::ReturnInt32(int32_t value)
{
    if (result) {
        V_VT(result) = VT_I4;
        V_I4(result) = value;
    }
    return S_OK;
}

// Answers with VT_R8, the number type scripts use for large values. A double holds whole numbers
// exactly up to 2^53, or 9007199254740992.
HRESULT tDISPCALL::ReturnInt64(int64_t value)
{
    if (result) {
        V_VT(result) = VT_R8;
        V_R8(result) = (double)value;
    }
    return S_OK;
}

HRESULT tDISPCALL::ReturnDouble(double value)
{
    if (result) {
        V_VT(result) = VT_R8;
        V_R8(result) = value;
    }
    return S_OK;
}

HRESULT tDISPCALL::ReturnBool(bool value)
{
    if (result) {
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT tDISPCALL::ReturnText(const wchar_t* text, int limit)
{
    if (!result)
        return S_OK;
    // A null BSTR is automation's other form of the empty string, so null text needs no
    // allocation.
    if (!text) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = nullptr;
        return S_OK;
    }
    BSTR b = Dispatch_AllocText(text, limit);
    if (!b)
        return E_OUTOFMEMORY;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = b;
    return S_OK;
}

// Takes over the caller's reference: it moves into the result, or is released here if there is no
// result to hold it. The handler must not release the object afterwards. A null object becomes
// VT_NULL.
HRESULT tDISPCALL::ReturnObject(CDispatchObject* object)
{
    if (!result) {
        if (object)
            object->Release();
        return S_OK;
    }
    if (!object) {
        V_VT(result) = VT_NULL;
        return S_OK;
    }
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = object;
    return S_OK;
}

// Returns hr unchanged so a handler can fail in one statement. Invoke shows the text unless hr is
// one of the DISP_E codes it returns directly.
HRESULT tDISPCALL::Fail(HRESULT hr, const wchar_t* text)
{
    error = text ? text : L"";
    return hr;
}

BSTR Dispatch_AllocText(const wchar_t* text, int limit)
{
    if (!text)
        return nullptr;
    // wcsnlen reads at most limit characters, so longer text is shortened here.
    size_t length = wcsnlen(text, (size_t)limit);
    return SysAllocStringLen(text, (UINT)length);
}

// ---- The object ----

CDispatchObject::CDispatchObject(const tDISPCLASS* cls, IScriptOwner* owner) : m_class(cls), m_owner(owner) {}

CDispatchObject::~CDispatchObject() = default;

HRESULT STDMETHODCALLTYPE CDispatchObject::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    // One pointer serves all four ids, because each is answered through IDispatch.
    // IID_CDispatchObject is what FromUnknown asks for to recognise our own objects.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_CDispatchObject) || (m_class->iid && IsEqualIID(riid, *m_class->iid))) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CDispatchObject::AddRef()
{
    return (ULONG)InterlockedIncrement(&m_refs);
}

ULONG STDMETHODCALLTYPE CDispatchObject::Release()
{
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    // The count is returned from the local copy, since the object may already have been deleted.
    return (ULONG)refs;
}

// Reports no type information, so callers must bind late through GetIDsOfNames and Invoke.
HRESULT STDMETHODCALLTYPE CDispatchObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** out)
{
    if (out)
        *out = nullptr;
    return DISP_E_BADINDEX;
}

// Walks a null-terminated list of tables, each ended by an entry without a name. The first match
// wins, so an id repeated in a later table is never reached.
const tDISPMEMBER* CDispatchObject::FindMember(DISPID id) const
{
    if (!m_class || !m_class->tables)
        return nullptr;
    for (const tDISPMEMBER* const* table = m_class->tables; *table; ++table)
        for (const tDISPMEMBER* m = *table; m->name; ++m)
            if (m->id == id)
                return m;
    return nullptr;
}

// Names are compared without regard to case; as with ids, an earlier table hides a later one.
const tDISPMEMBER* CDispatchObject::FindMember(const wchar_t* name) const
{
    if (!name || !m_class || !m_class->tables)
        return nullptr;
    for (const tDISPMEMBER* const* table = m_class->tables; *table; ++table)
        for (const tDISPMEMBER* m = *table; m->name; ++m)
            if (_wcsicmp(m->name, name) == 0)
                return m;
    return nullptr;
}

HRESULT STDMETHODCALLTYPE CDispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                         DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; i++) {
        // Only the member name (the first) is looked up; named arguments are not supported.
        const tDISPMEMBER* m = i == 0 ? FindMember(names[i]) : nullptr;
        ids[i] = m ? m->id : DISPID_UNKNOWN;
        // One unknown name makes the whole call report DISP_E_UNKNOWNNAME, but the ids array is
        // still filled, so a member that was found keeps its id.
        if (!m)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Finds the member by id, packs the call into a tDISPCALL, picks the put or get handler and runs
// it, then turns a failure into what automation expects. Methods and property reads share the get
// handler.
HRESULT STDMETHODCALLTYPE CDispatchObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                                  VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    const tDISPMEMBER* m = FindMember(id);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    // Stands in for a null params, so handlers see an empty argument list instead of a null
    // pointer.
    static DISPPARAMS none = {nullptr, nullptr, 0, 0};
    tDISPCALL call;
    call.flags = flags;
    call.params = params ? params : &none;
    call.argError = argError;
    // A result the caller does not want still gets a place, so handlers never test for it.
    VARIANT scratch;
    VariantInit(&scratch);
    call.result = result ? result : &scratch;
    VariantInit(call.result);

    PFNDISPMEMBER handler = nullptr;
    if (call.IsPut()) {
        if (!m->put)
            return DISP_E_MEMBERNOTFOUND;
        // A put without a value is refused before its handler runs.
        if (!call.Arg(DISPARG_VALUE))
            return DISP_E_PARAMNOTFOUND;
        handler = m->put;
    } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
        if (!m->get)
            return DISP_E_MEMBERNOTFOUND;
        handler = m->get;
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }

    // Keep the object alive through a handler that makes the script drop its last reference.
    AddRef();
    HRESULT hr = handler(this, call);
    Release();
    // Frees whatever a handler returned when the caller passed no result; without this an unwanted
    // string or object would leak.
    VariantClear(&scratch);
    if (SUCCEEDED(hr))
        return S_OK;
    // A handler may fail after writing part of its answer, so the result is emptied before the
    // error goes back.
    VariantClear(call.result);
    // These codes already tell the caller what is wrong with the arguments and go back bare.
    // Others become DISP_E_EXCEPTION with a description: DISP_E_OVERFLOW from Int64, for example,
    // ends in "failed (0x8002000A)".
    if (hr == DISP_E_PARAMNOTFOUND || hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADPARAMCOUNT)
        return hr;
    if (exception) {
        wchar_t text[DISPTEXT_LONGMAX + 2];
        if (!call.error.empty())
            swprintf(text, sizeof text / sizeof *text, L"%ls", call.error.c_str());
        else
            swprintf(text, sizeof text / sizeof *text, L"%ls.%ls failed (0x%08lX)",
                     m_class && m_class->name ? m_class->name : L"Object", m->name, (unsigned long)hr);
        ZeroMemory(exception, sizeof *exception);
        exception->scode = hr;
        // Both strings pass to the caller, who must free them, as the EXCEPINFO convention
        // requires.
        exception->bstrSource = SysAllocString(L"Tovin");
        exception->bstrDescription = SysAllocString(text);
    }
    return DISP_E_EXCEPTION;
}

CDispatchObject* CDispatchObject::FromUnknown(IUnknown* unknown)
{
    if (!unknown)
        return nullptr;
    void* p = nullptr;
    if (FAILED(unknown->QueryInterface(IID_CDispatchObject, &p)) || !p)
        return nullptr;
    // QueryInterface stored an IDispatch pointer in the void*, so it must be cast back to
    // IDispatch before the step down to the class.
    CDispatchObject* object = static_cast<CDispatchObject*>(static_cast<IDispatch*>(p));
    // Drops the reference QueryInterface added, so the result is borrowed and stays valid only
    // while the caller's own reference to unknown lasts.
    object->Release();
    return object;
}

// ---- Collections ----

namespace {

// Walks a collection by position for For Each loops. It keeps a reference to the collection and an
// index but no copy of the items, so changes made during the loop show up in it.
class CDispatchEnum final : public IEnumVARIANT {
public:
    CDispatchEnum(CDispatchCollection* collection, int32_t next) : m_collection(collection), m_next(next)
    {
        m_collection->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumVARIANT)) {
            *out = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return (ULONG)refs;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, VARIANT* items, ULONG* fetched) override
    {
        if (!items)
            return E_POINTER;
        ULONG got = 0;
        while (got < wanted) {
            int32_t count = 0;
            // The count is asked for on each round, because a script may add or remove items
            // between steps.
            if (FAILED(m_collection->GetCount(&count)) || m_next >= count)
                break;
            VariantInit(&items[got]);
            HRESULT hr = m_collection->GetItem(m_next, &items[got]);
            // The position moves on before the failure test; otherwise an item that cannot be read
            // would be tried again without end.
            m_next++;
            if (FAILED(hr)) {
                VariantClear(&items[got]);
                continue;   // an item that went away meanwhile is skipped
            }
            got++;
        }
        if (fetched)
            *fetched = got;
        // S_FALSE tells the caller that fewer items came than it asked for, which is how the walk
        // ends.
        return got == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        m_next += (int32_t)count;
        int32_t total = 0;
        return SUCCEEDED(m_collection->GetCount(&total)) && m_next <= total ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    // The copy starts at the current position and then moves independently; its constructor takes
    // its own reference to the collection.
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CDispatchEnum(m_collection, m_next);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Private, so the object can be destroyed only through Release, which also gives up the
    // collection.
    ~CDispatchEnum() { m_collection->Release(); }

    CDispatchCollection* m_collection;
    int32_t m_next;
    // Starts at 1 for the creator, so a new enumerator is handed over without an AddRef.
    LONG m_refs = 1;
};

HRESULT Collection_Count(CDispatchObject* self, tDISPCALL& call)
{
    int32_t count = 0;
    HRESULT hr = static_cast<CDispatchCollection*>(self)->GetCount(&count);
    if (FAILED(hr))
        return hr;
    return call.ReturnInt32(count);
}

HRESULT Collection_Item(CDispatchObject* self, tDISPCALL& call)
{
    int32_t index = 0;
    HRESULT hr = call.Int32(0, &index);
    if (FAILED(hr))
        return hr;
    // GetItem writes straight into the call's result and uses the same positions as the
    // enumerator, which starts at 0.
    hr = static_cast<CDispatchCollection*>(self)->GetItem(index, call.result);
    // Only a bad index gets its own wording; other failures keep their code and take Invoke's
    // general text.
    if (hr == DISP_E_BADINDEX)
        return call.Fail(hr, L"The index is out of range.");
    return hr;
}

HRESULT Collection_NewEnum(CDispatchObject* self, tDISPCALL& call)
{
    IEnumVARIANT* e = nullptr;
    HRESULT hr = Dispatch_CreateEnum(static_cast<CDispatchCollection*>(self), &e);
    if (FAILED(hr))
        return hr;
    // The enumerator's first reference moves into the result, so it is not released here.
    V_VT(call.result) = VT_UNKNOWN;
    V_UNKNOWN(call.result) = e;
    return S_OK;
}

}  // namespace

// Only classes derived from CDispatchCollection may list this table, because its handlers cast
// self without checking. DISPID_VALUE makes Item the default member, so x(0) works like x.Item(0),
// and DISPID_NEWENUM is the id For Each asks for.
const tDISPMEMBER Dispatch_CollectionMembers[] = {
    {L"Count", DISPID_COLL_COUNT, Collection_Count, nullptr},
    {L"Item", DISPID_VALUE, Collection_Item, nullptr},
    {L"_NewEnum", DISPID_NEWENUM, Collection_NewEnum, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// On success the caller owns the one reference to the new enumerator, which starts at the first
// item.
HRESULT Dispatch_CreateEnum(CDispatchCollection* collection, IEnumVARIANT** out)
{
    if (!out)
        return E_POINTER;
    *out = collection ? new (std::nothrow) CDispatchEnum(collection, 0) : nullptr;
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- Records ----

namespace {
const tDISPCLASS kRecordClass = {L"Record", nullptr};
// Ids start at 1 because 0 is DISPID_VALUE, the default member. Slot n has id n + 1.
constexpr DISPID kRecordFirstId = 1;
}  // namespace

CDispatchRecord::CDispatchRecord(IScriptOwner* owner) : CDispatchObject(&kRecordClass, owner)
{
    // Each slot gets a valid empty type up front, since VariantCopy in Add clears its destination
    // before writing.
    for (VARIANT& v : m_values)
        VariantInit(&v);
}

CDispatchRecord::~CDispatchRecord()
{
    for (int i = 0; i < m_count; i++)
        VariantClear(&m_values[i]);
}

// Copies the value into the next free slot and returns its id: the first value gets 1, the third
// 3. A full record or a null name gives DISPID_UNKNOWN and stores nothing. The caller keeps its
// own VARIANT and must still clear it.
DISPID CDispatchRecord::Add(const wchar_t* name, const VARIANT& value)
{
    if (m_count >= kMax || !name)
        return DISPID_UNKNOWN;
    m_names[m_count] = name;
    VariantCopy(&m_values[m_count], const_cast<VARIANT*>(&value));
    return kRecordFirstId + m_count++;
}

DISPID CDispatchRecord::AddInt32(const wchar_t* name, int32_t value)
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return Add(name, v);
}

// Stored as a double, matching what ReturnInt64 gives a script.
DISPID CDispatchRecord::AddInt64(const wchar_t* name, int64_t value)
{
    return AddDouble(name, (double)value);
}

DISPID CDispatchRecord::AddDouble(const wchar_t* name, double value)
{
    VARIANT v;
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return Add(name, v);
}

DISPID CDispatchRecord::AddBool(const wchar_t* name, bool value)
{
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return Add(name, v);
}

DISPID CDispatchRecord::AddText(const wchar_t* name, const wchar_t* text)
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = Dispatch_AllocText(text, DISPTEXT_LONGMAX);
    DISPID id = Add(name, v);
    // Add made its own copy, so the string allocated here must be freed.
    VariantClear(&v);
    return id;
}

HRESULT STDMETHODCALLTYPE CDispatchRecord::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                         DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; i++) {
        ids[i] = DISPID_UNKNOWN;
        // Only the first name can be a member, as in CDispatchObject. The loop does not stop at a
        // match, so if a name was added twice the later value is the one found.
        for (int n = 0; i == 0 && n < m_count; n++)
            if (_wcsicmp(m_names[n], names[i]) == 0)
                ids[i] = kRecordFirstId + n;
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Reads and writes the stored values directly, without member tables or handlers. An id maps back
// to a slot by subtracting 1, and the range check covers ids that were never given out.
HRESULT STDMETHODCALLTYPE CDispatchRecord::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                                  VARIANT* result, EXCEPINFO*, UINT*)
{
    int n = (int)(id - kRecordFirstId);
    if (n < 0 || n >= m_count)
        return DISP_E_MEMBERNOTFOUND;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        // A record not marked writable answers a put as though the member did not exist.
        if (!m_writable)
            return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cArgs < 1 || !params->rgvarg)
            return DISP_E_PARAMNOTFOUND;
        VARIANT value;
        VariantInit(&value);
        // Copies through any reference, so the record does not keep a pointer into the caller's
        // variables. Copying to a local first leaves the old value in place if the copy fails.
        HRESULT hr = VariantCopyInd(&value, &params->rgvarg[0]);
        if (FAILED(hr))
            return hr;
        VariantClear(&m_values[n]);
        // Plain assignment moves ownership of any string or object into the slot, so the local
        // must not be cleared.
        m_values[n] = value;
        return S_OK;
    }
    if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
        return DISP_E_MEMBERNOTFOUND;
    if (!result)
        return S_OK;
    // VariantCopy clears its destination first, and the caller's result may be uninitialised
    // memory.
    VariantInit(result);
    return VariantCopy(result, &m_values[n]);
}
