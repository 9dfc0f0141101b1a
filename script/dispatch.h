// Script objects as IDispatch: each class is described by tables of members (name, DISPID, a read or
// call handler and a write handler); arguments arrive as VARIANTs and are converted by tDISPCALL, so a
// member's handler reads typed values in the script's own order and writes one typed result.
// Collections add Count, Item (the default member) and _NewEnum, which JScript's Enumerator and
// VBScript's For Each walk. Objects keep identifiers, never model pointers.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>

class CDispatchObject;
struct tDISPCALL;
struct tDISPINDEX;

// What a script object reports to the object that owns the script run (the application object): the
// kinds of change a run made (1 model, 2 media bins, 4 saved), and the wait for background jobs,
// which a member calls only after its scope has released the project lock.
struct IScriptOwner {
    virtual HRESULT NoteChanges(uint32_t kind) = 0;
    virtual void PumpMessages() = 0;
};

typedef HRESULT (*PFNDISPMEMBER)(CDispatchObject* self, tDISPCALL& call);

// One member. get runs for a method call and for reading a property; put (null: read-only) runs for
// writing a property. A method is a member without put whose name the script calls.
struct tDISPMEMBER {
    const wchar_t* name;
    DISPID id;
    PFNDISPMEMBER get;
    PFNDISPMEMBER put;
};

// A class: its name (shown in error texts) and its member tables, each ended by a member with a
// null name, the list ended by a null table. Names match ignoring case (VBScript's rule); DISPIDs are
// unique over all the tables of a class. iid, when given, is the one interface of the family that
// QueryInterface answers besides IUnknown and IDispatch.
struct tDISPCLASS {
    const wchar_t* name;
    const tDISPMEMBER* const* tables;
    const IID* iid = nullptr;
};

// DISPIDs the collection base takes; classes use others.
constexpr DISPID DISPID_COLL_COUNT = 0x7FFF0001;

// The index of the value written by a property put, for the tDISPCALL readers.
constexpr int DISPARG_VALUE = -1;

// Longest text handed to or returned from scripts (names; summary texts use the long limit).
constexpr int DISPTEXT_MAX = 258;
constexpr int DISPTEXT_LONGMAX = 1022;

// One call of a member: the arguments in the script's order (index 0 the first), the put value, and
// the result. Readers return DISP_E_PARAMNOTFOUND for a missing required argument and
// DISP_E_TYPEMISMATCH when the value does not convert; the optional forms take a default for a
// missing argument.
struct tDISPCALL {
    WORD flags = 0;
    DISPPARAMS* params = nullptr;
    VARIANT* result = nullptr;
    UINT* argError = nullptr;
    std::wstring error;   // text shown with a failure, when the member sets one

    bool IsPut() const { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
    // Positional arguments, the put value not counted.
    int Count() const;
    bool Has(int index) const;
    // The argument, with references followed; null when missing.
    const VARIANT* Arg(int index) const;

    HRESULT Int32(int index, int32_t* out) const;
    HRESULT Int32(int index, int32_t* out, int32_t missing) const;
    HRESULT UInt32(int index, uint32_t* out) const;
    HRESULT Int64(int index, int64_t* out) const;
    HRESULT Int64(int index, int64_t* out, int64_t missing) const;
    HRESULT Double(int index, double* out) const;
    HRESULT Bool(int index, bool* out) const;
    HRESULT Bool(int index, bool* out, bool missing) const;
    // Texts are cut to limit characters; a null or empty VARIANT string gives the empty text.
    HRESULT Text(int index, std::wstring* out, int limit = DISPTEXT_MAX) const;
    // The identifier of an object an operation names (track and take ids, bus, media, stream and bin
    // ids; a 64-bit event id; an index whose missing value is -1).
    HRESULT Id(int index, uint32_t* out) const { return UInt32(index, out); }
    HRESULT Id(int index, int32_t* out) const { return Int32(index, out); }
    HRESULT Id(int index, uint64_t* out) const;
    HRESULT Id(int index, tDISPINDEX* out) const;
    // A class id in registry form ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"); another text fails with
    // E_INVALIDARG and the text the script's error shows.
    HRESULT ClassId(int index, GUID* out);
    // One of our own objects of the class (or, with cls null, of any class); no reference is added.
    HRESULT Object(int index, const tDISPCLASS* cls, CDispatchObject** out) const;

    // Results. Times, 64-bit ids and counts go to scripts as doubles (exact to 2^53).
    HRESULT ReturnEmpty();
    HRESULT ReturnInt32(int32_t value);
    HRESULT ReturnInt64(int64_t value);
    HRESULT ReturnDouble(double value);
    HRESULT ReturnBool(bool value);
    // A null text gives a null string; cut to limit characters.
    HRESULT ReturnText(const wchar_t* text, int limit = DISPTEXT_MAX);
    // Takes over the caller's reference; a null object gives the script null.
    HRESULT ReturnObject(CDispatchObject* object);
    // A failure with the text the script's error shows.
    HRESULT Fail(HRESULT hr, const wchar_t* text);
};

// The base of every script object: IDispatch over the class tables, an interlocked reference count
// and the owner (not counted).
class CDispatchObject : public IDispatch {
public:
    CDispatchObject(const tDISPCLASS* cls, IScriptOwner* owner);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch (no type information)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    const tDISPCLASS* Class() const { return m_class; }
    IScriptOwner* Owner() const { return m_owner; }
    // The member of the class with that id or name; null when none.
    const tDISPMEMBER* FindMember(DISPID id) const;
    const tDISPMEMBER* FindMember(const wchar_t* name) const;
    // Our object behind an interface a script handed back; null for a foreign one. No reference added.
    static CDispatchObject* FromUnknown(IUnknown* unknown);

protected:
    virtual ~CDispatchObject();

private:
    const tDISPCLASS* m_class;
    IScriptOwner* m_owner;
    LONG m_refs = 1;
};

// A collection: the derived class gives the count and the item at an index (0 first); the base adds
// Count, Item(index) and _NewEnum, whose enumerator asks again at every step, so items added or removed
// meanwhile are seen. A class of a collection lists Dispatch_CollectionMembers among its tables.
class CDispatchCollection : public CDispatchObject {
public:
    using CDispatchObject::CDispatchObject;
    virtual HRESULT GetCount(int32_t* count) = 0;
    // Writes the item (an object or a value) into a cleared VARIANT; an index out of range gives
    // DISP_E_BADINDEX.
    virtual HRESULT GetItem(int32_t index, VARIANT* out) = 0;
};

extern const tDISPMEMBER Dispatch_CollectionMembers[];

// An IEnumVARIANT over a collection (holds a reference on it).
HRESULT Dispatch_CreateEnum(CDispatchCollection* collection, IEnumVARIANT** out);

// An index argument that may be left out (-1, as scripts name "the active one").
struct tDISPINDEX {
    int32_t value = -1;
    operator int32_t() const { return value; }
};

// The failure of an operation whose object is not there: "No <what> with that id in the current
// project."
HRESULT Dispatch_Missing(tDISPCALL& call, const wchar_t* what);

// Finds the object an operation names by its leading arguments: reads them as the identifier types
// given (argument 0 first), makes the scope from them and checks it, with fits when given. A missing
// argument fails as the reader does; a missing or unfitting object with Dispatch_Missing (what).
template <class Scope, class... Ids, size_t... I>
HRESULT Dispatch_FindAt(tDISPCALL& call, std::optional<Scope>& scope, std::index_sequence<I...>)
{
    std::tuple<Ids...> ids{};
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? call.Id(static_cast<int>(I), &std::get<I>(ids)) : hr), ...);
    if (FAILED(hr))
        return hr;
    scope.emplace(std::get<I>(ids)...);
    return S_OK;
}

template <class Scope, class... Ids>
HRESULT Dispatch_Find(tDISPCALL& call, std::optional<Scope>& scope, const wchar_t* what,
                      bool (*fits)(const Scope&) = nullptr)
{
    HRESULT hr = Dispatch_FindAt<Scope, Ids...>(call, scope, std::index_sequence_for<Ids...>{});
    if (FAILED(hr))
        return hr;
    if (!scope->IsValid() || (fits && !fits(*scope)))
        return Dispatch_Missing(call, what);
    return S_OK;
}

// A small object of named values, for operations with several results (GetVideoFormat): the script
// reads its properties. Names are kept as given (static texts).
class CDispatchRecord : public CDispatchObject {
public:
    explicit CDispatchRecord(IScriptOwner* owner);
    // Adds a value (copied); returns its DISPID.
    DISPID Add(const wchar_t* name, const VARIANT& value);
    DISPID AddInt32(const wchar_t* name, int32_t value);
    DISPID AddInt64(const wchar_t* name, int64_t value);
    DISPID AddDouble(const wchar_t* name, double value);
    DISPID AddBool(const wchar_t* name, bool value);
    DISPID AddText(const wchar_t* name, const wchar_t* text);
    // Lets scripts write the values it holds (the names stay as added).
    void SetWritable(bool writable) { m_writable = writable; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

protected:
    ~CDispatchRecord() override;

private:
    static constexpr int kMax = 16;
    const wchar_t* m_names[kMax] = {};
    VARIANT m_values[kMax];
    int m_count = 0;
    bool m_writable = false;
};

// Text helpers shared by the members: a BSTR of at most limit characters (null text: null).
BSTR Dispatch_AllocText(const wchar_t* text, int limit = DISPTEXT_MAX);
