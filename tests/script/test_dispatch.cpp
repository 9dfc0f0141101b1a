// Script objects over IDispatch: member tables, argument conversion, failures, collections and their
// enumeration, called from C++ through Invoke and from the JScript and VBScript engines.
#include <gtest/gtest.h>

#include "script/dispatch.h"
#include "script_test_site.h"

#include <string>
#include <vector>

namespace {

// Exercises script objects at three levels: name lookup through GetIDsOfNames, direct Invoke calls
// built the way a script engine builds them, and whole JScript and VBScript snippets. A sample
// object and a growable collection publish their members in null-terminated tables; a handler
// receives the object and a call record, reads its converted arguments from that record and
// returns through it. The owner collects the change bits handlers report. The fixture holds one
// reference to the sample, and its release in TearDown must be the last one, so a reference left
// behind by an engine shows as a count that is not zero.
class CTestOwner : public IScriptOwner {
public:
    uint32_t changes = 0;
    HRESULT NoteChanges(uint32_t kind) override
    {
        changes |= kind;
        return S_OK;
    }
    void PumpMessages() override {}
};

// A settable number, a text, a method with an optional argument, a 64-bit time, a failing member.
class CSample : public CDispatchObject {
public:
    // Declared here but defined below the handlers, because its member table needs their addresses
    // and they need the complete class. The same object also serves as the type filter when a
    // script passes a sample as an argument.
    static const tDISPCLASS kClass;
    explicit CSample(IScriptOwner* owner) : CDispatchObject(&kClass, owner) {}
    int32_t value = 7;
    std::wstring name = L"first";
    int64_t time = 0;
    // Counted by hand: SetUp adds one before it creates the sample and the destructor takes one
    // off. The constructor does not count, so a test that makes a second sample has to add one
    // itself or the count ends at -1.
    static int alive;
    CSample* Self() { return this; }

protected:
    // Protected, so a sample cannot live on the stack or be deleted from a test; it goes away
    // through Release, which is what the live count checks.
    ~CSample() override { alive--; }
};
int CSample::alive = 0;

// An unchecked downcast. It holds because the handlers using it are listed only in the sample's
// own table; putting one of them into another class's table would make the cast undefined.
CSample* AsSample(CDispatchObject* self) { return static_cast<CSample*>(self); }

HRESULT GetValue(CDispatchObject* self, tDISPCALL& call) { return call.ReturnInt32(AsSample(self)->value); }
// DISPARG_VALUE picks the value being assigned instead of a positional argument. The converted
// number goes straight into the field, and the result of the conversion is the result of the
// property write.
HRESULT PutValue(CDispatchObject* self, tDISPCALL& call) { return call.Int32(DISPARG_VALUE, &AsSample(self)->value); }
HRESULT GetName(CDispatchObject* self, tDISPCALL& call) { return call.ReturnText(AsSample(self)->name.c_str()); }
HRESULT PutName(CDispatchObject* self, tDISPCALL& call) { return call.Text(DISPARG_VALUE, &AsSample(self)->name); }
HRESULT GetTime(CDispatchObject* self, tDISPCALL& call) { return call.ReturnInt64(AsSample(self)->time); }
HRESULT PutTime(CDispatchObject* self, tDISPCALL& call) { return call.Int64(DISPARG_VALUE, &AsSample(self)->time); }
// The first argument is required and the second falls back to 100, so Add(0.5) gives 100.5. The
// result is a double even for two whole numbers.
HRESULT Add(CDispatchObject* self, tDISPCALL& call)
{
    double a = 0;
    int32_t b = 0;
    HRESULT hr = call.Double(0, &a);
    if (SUCCEEDED(hr))
        hr = call.Int32(1, &b, 100);
    if (FAILED(hr))
        return hr;
    // Reached only when both arguments have converted, so a call refused for its arguments reports
    // no change to the owner.
    self->Owner()->NoteChanges(1);
    return call.ReturnDouble(a + b);
}
HRESULT Fail(CDispatchObject*, tDISPCALL& call) { return call.Fail(E_FAIL, L"The sample refuses."); }
// Fails with a bare code and no text, which leaves the description to the dispatcher. The failure
// test expects it to be built from the class name, the member name and the code.
HRESULT FailPlain(CDispatchObject*, tDISPCALL&) { return (HRESULT)0x8000FFFF; }
HRESULT Format(CDispatchObject* self, tDISPCALL& call)
{
    // The handler does not release the record after handing it to ReturnObject, so the reference
    // made by new goes on with the result.
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt32(L"Width", 720);
    r->AddDouble(L"Rate", 29.97);
    r->AddText(L"Label", L"NTSC");
    return call.ReturnObject(r);
}
HRESULT Same(CDispatchObject* self, tDISPCALL& call)
{
    CDispatchObject* other = nullptr;
    // The class argument restricts what is accepted to samples. Comparing plain pointers
    // afterwards shows that an object which went out to an engine and came back is still the same
    // C++ object, not a wrapper around it.
    HRESULT hr = call.Object(0, &CSample::kClass, &other);
    if (FAILED(hr))
        return hr;
    return call.ReturnBool(other == self);
}

// Each row gives a name, its DISPID, the handler for reads and calls, and the handler for writes.
// A null write handler makes a property put fail with DISP_E_MEMBERNOTFOUND, and the row with the
// null name ends the table. Tests use ids 10 and 13 literally, so renumbering the rows breaks
// them.
const tDISPMEMBER kSampleMembers[] = {
    {L"Value", 10, GetValue, PutValue},
    {L"Name", 11, GetName, PutName},
    {L"Time", 12, GetTime, PutTime},
    {L"Add", 13, Add, nullptr},
    {L"Fail", 14, Fail, nullptr},
    {L"FailPlain", 15, FailPlain, nullptr},
    {L"Format", 16, Format, nullptr},
    {L"Same", 17, Same, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
// A class takes a list of tables, itself ended by null, so that shared members and its own can be
// combined; the number collection below does exactly that.
const tDISPMEMBER* const kSampleTables[] = {kSampleMembers, nullptr};
const tDISPCLASS CSample::kClass = {L"Sample", kSampleTables};

// Numbers 0, 10, 20 ... of a size the test changes while it walks.
class CNumbers : public CDispatchCollection {
public:
    static const tDISPCLASS kClass;
    explicit CNumbers(IScriptOwner* owner) : CDispatchCollection(&kClass, owner) {}
    // Read afresh by both the count and the item access, so changing it in the middle of a walk
    // takes effect at the next step.
    int32_t size = 3;
    HRESULT GetCount(int32_t* count) override
    {
        *count = size;
        return S_OK;
    }
    HRESULT GetItem(int32_t index, VARIANT* out) override
    {
        // With size 3 the valid indexes are 0 to 2. A script caller sees this code as the scode of
        // an exception, not as the result of Invoke itself.
        if (index < 0 || index >= size)
            return DISP_E_BADINDEX;
        V_VT(out) = VT_I4;
        V_I4(out) = index * 10;
        return S_OK;
    }
};
HRESULT Grow(CDispatchObject* self, tDISPCALL& call)
{
    static_cast<CNumbers*>(self)->size++;
    return call.ReturnEmpty();
}
const tDISPMEMBER kNumberMembers[] = {{L"Grow", 10, Grow, nullptr}, {nullptr, 0, nullptr, nullptr}};
// The shared collection members come first and supply Count and Item; the second table adds Grow.
const tDISPMEMBER* const kNumberTables[] = {Dispatch_CollectionMembers, kNumberMembers, nullptr};
const tDISPCLASS CNumbers::kClass = {L"Numbers", kNumberTables};

DISPID IdOf(IDispatch* d, const wchar_t* name)
{
    // The result of the lookup is ignored: a name that is not found is reported by the id, which
    // is DISPID_UNKNOWN from the start.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// Invoke with the arguments in the script's order.
HRESULT Call(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
             EXCEPINFO* info = nullptr)
{
    // DISPPARAMS holds arguments last to first, so Add(40, 2) has to arrive as {2, 40}. Reversing
    // here lets the tests write them in reading order.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p = {reversed.data(), nullptr, (UINT)reversed.size(), 0};
    // By the rules of IDispatch, a property put must mark the new value as a named argument with
    // the id DISPID_PROPERTYPUT. Without it the callee cannot tell the value from an index.
    if (flags & DISPATCH_PROPERTYPUT) {
        p.rgdispidNamedArgs = &put;
        p.cNamedArgs = 1;
    }
    EXCEPINFO local = {};
    UINT argError = 0;
    HRESULT hr = d->Invoke(IdOf(d, name), IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result,
                           info ? info : &local, &argError);
    // A failing member fills these strings and the caller of Invoke owns them. They are freed here
    // only when the test did not ask for them; a test that passes its own EXCEPINFO frees them
    // itself.
    if (!info) {
        SysFreeString(local.bstrSource);
        SysFreeString(local.bstrDescription);
    }
    return hr;
}

VARIANT I4(int32_t v)
{
    VARIANT x;
    V_VT(&x) = VT_I4;
    V_I4(&x) = v;
    return x;
}
VARIANT R8(double v)
{
    VARIANT x;
    V_VT(&x) = VT_R8;
    V_R8(&x) = v;
    return x;
}
VARIANT Str(BSTR b)
{
    // Borrows the string: the caller allocated it and frees it, so this variant must not be
    // cleared.
    VARIANT x;
    V_VT(&x) = VT_BSTR;
    V_BSTR(&x) = b;
    return x;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        CSample::alive++;
        sample = new CSample(&owner);
    }
    void TearDown() override
    {
        // Drops the fixture's reference first, then checks that it was the last one, and leaves
        // COM only after the object is gone.
        sample->Release();
        EXPECT_EQ(0, CSample::alive);
        CoUninitialize();
    }
    CTestOwner owner;
    CSample* sample = nullptr;
};

TEST_F(DispatchTest, NamesMatchIgnoringCaseAndUnknownNamesAreRefused)
{
    EXPECT_EQ(10, IdOf(sample, L"value"));
    EXPECT_EQ(13, IdOf(sample, L"ADD"));
    EXPECT_EQ(DISPID_UNKNOWN, IdOf(sample, L"Nothing"));
    VARIANT r;
    VariantInit(&r);
    // An id outside the table is refused even with null parameters, so the lookup by id has to
    // come before the arguments are needed.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, sample->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, nullptr, &r, nullptr, nullptr));
    // A read-only member refuses a write; a property read without arguments is fine without DISPPARAMS.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(sample, L"Add", DISPATCH_PROPERTYPUT, {I4(1)}, nullptr));
    EXPECT_EQ(S_OK, sample->Invoke(10, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &r, nullptr, nullptr));
    EXPECT_EQ(VT_I4, V_VT(&r));
    EXPECT_EQ(7, V_I4(&r));
}

TEST_F(DispatchTest, ArgumentsConvertFromWhatScriptsPass)
{
    struct Case {
        const char* label;
        VARIANT a;
        std::vector<VARIANT> more;
        HRESULT hr;
        double sum;
    };
    BSTR twelve = SysAllocString(L"12");
    BSTR word = SysAllocString(L"twelve");
    VARIANT byref;
    VARIANT target = R8(2.5);
    // VBScript passes a variable as a reference to a VARIANT, not as its value. The conversion has
    // to follow the pointer to reach 2.5, and the target has to stay alive for the call.
    V_VT(&byref) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&byref) = &target;
    VARIANT missing;
    // The Automation marker for an argument left out in the middle or at the end of a list. It has
    // to act like an absent one, so Add gives 1 + 100 = 101.
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    std::vector<Case> cases = {
        {"int and int", I4(1), {I4(2)}, S_OK, 3},
        {"double and default", R8(0.5), {}, S_OK, 100.5},
        {"explicit missing takes the default", I4(1), {missing}, S_OK, 101},
        {"numeric text", Str(twelve), {I4(1)}, S_OK, 13},
        {"a VBScript variable by reference", byref, {I4(0)}, S_OK, 2.5},
        {"text that is no number", Str(word), {}, DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        std::vector<VARIANT> args = {c.a};
        args.insert(args.end(), c.more.begin(), c.more.end());
        VARIANT r;
        VariantInit(&r);
        EXPECT_EQ(c.hr, Call(sample, L"Add", DISPATCH_METHOD, args, &r)) << c.label;
        if (c.hr == S_OK) {
            EXPECT_EQ(VT_R8, V_VT(&r)) << c.label;
            EXPECT_DOUBLE_EQ(c.sum, V_R8(&r)) << c.label;
        }
        VariantClear(&r);
    }
    VARIANT r;
    VariantInit(&r);
    // With no arguments at all the call fails on the first one, which has no default, instead of
    // treating it as zero.
    EXPECT_EQ(DISP_E_PARAMNOTFOUND, Call(sample, L"Add", DISPATCH_METHOD, {}, &r));
    SysFreeString(twelve);
    SysFreeString(word);
    EXPECT_EQ(1u, owner.changes);
}

TEST_F(DispatchTest, PropertiesWriteAndTextsAreCut)
{
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(S_OK, Call(sample, L"Value", DISPATCH_PROPERTYPUT, {I4(-5)}, nullptr));
    EXPECT_EQ(-5, sample->value);
    std::wstring longName(300, L'x');
    BSTR b = SysAllocString(longName.c_str());
    EXPECT_EQ(S_OK, Call(sample, L"Name", DISPATCH_PROPERTYPUT, {Str(b)}, nullptr));
    SysFreeString(b);
    EXPECT_EQ((size_t)DISPTEXT_MAX, sample->name.size());
    // Sets the field directly, past the put handler and its cut, so the next read shows that the
    // way out shortens the text as well.
    sample->name.assign(300, L'y');
    EXPECT_EQ(S_OK, Call(sample, L"Name", DISPATCH_PROPERTYGET, {}, &r));
    ASSERT_EQ(VT_BSTR, V_VT(&r));
    EXPECT_EQ((UINT)DISPTEXT_MAX, SysStringLen(V_BSTR(&r)));
    VariantClear(&r);
    // 64-bit times go out as doubles and come back whole.
    EXPECT_EQ(S_OK, Call(sample, L"Time", DISPATCH_PROPERTYPUT, {R8(123456789012345.0)}, nullptr));
    // This value is below 2 to the power 53, so a double holds it exactly and nothing is lost in
    // either direction.
    EXPECT_EQ(123456789012345LL, sample->time);
    EXPECT_EQ(S_OK, Call(sample, L"Time", DISPATCH_PROPERTYGET, {}, &r));
    EXPECT_EQ(VT_R8, V_VT(&r));
    EXPECT_DOUBLE_EQ(123456789012345.0, V_R8(&r));
}

TEST_F(DispatchTest, FailuresReachTheCallerAsExceptionsWithTheirCode)
{
    struct Case {
        const wchar_t* member;
        HRESULT code;
        const wchar_t* text;
    } cases[] = {
        {L"Fail", E_FAIL, L"The sample refuses."},
        {L"FailPlain", (HRESULT)0x8000FFFF, L"Sample.FailPlain failed (0x8000FFFF)"},
    };
    for (const Case& c : cases) {
        EXCEPINFO info = {};
        VARIANT r;
        VariantInit(&r);
        // The result of Invoke says only that an exception was raised; the member's own code is in
        // scode.
        EXPECT_EQ(DISP_E_EXCEPTION, Call(sample, c.member, DISPATCH_METHOD, {}, &r, &info));
        EXPECT_EQ(c.code, info.scode);
        ASSERT_NE(nullptr, info.bstrDescription);
        EXPECT_STREQ(c.text, info.bstrDescription);
        EXPECT_EQ(VT_EMPTY, V_VT(&r));
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
    }
}

TEST_F(DispatchTest, JScriptAndVBScriptCallMembersRecordsAndFindOurObjectsBack)
{
    scripttest::CTestSite site;
    site.items[L"sample"] = sample;
    // Add gives 42, the write stores it, and the name is then built from a fresh read, so 'js42'
    // proves both directions. The object is also passed back to its own method to test its
    // identity.
    ASSERT_EQ(S_OK, scripttest::RunScript(L"JScript",
        L"sample.Value = sample.Add(40, 2);\n"
        L"var f = sample.Format();\n"
        L"if (f.Width != 720 || f.Label != 'NTSC') throw new Error('record');\n"
        L"if (!sample.Same(sample)) throw new Error('same');\n"
        L"sample.Name = 'js' + sample.Value;\n", site)) << std::string(site.error.begin(), site.error.end());
    EXPECT_EQ(42, sample->value);
    EXPECT_EQ(L"js42", sample->name);

    scripttest::CTestSite vb;
    vb.items[L"sample"] = sample;
    // Here x is a variable, so it arrives by reference, and the missing second argument gives 5 +
    // 100 = 105. The lower-case read at the end relies on names ignoring case.
    ASSERT_EQ(S_OK, scripttest::RunScript(L"VBScript",
        L"Dim x\nx = 5\nsample.Value = sample.Add(x)\nsample.Name = \"vb\" & sample.value\n", vb))
        << std::string(vb.error.begin(), vb.error.end());
    EXPECT_EQ(105, sample->value);
    EXPECT_EQ(L"vb105", sample->name);

    // A failing member stops the script with the member's code and text, on its line.
    scripttest::CTestSite failing;
    failing.items[L"sample"] = sample;
    EXPECT_NE(S_OK, scripttest::RunScript(L"JScript", L"sample.Value = 1;\nsample.Fail();\nsample.Value = 2;\n", failing));
    // The first line ran and the third did not: the value is 1, not 2.
    EXPECT_EQ(1, sample->value);
    EXPECT_EQ(E_FAIL, failing.errorCode);
    EXPECT_EQ(1u, failing.errorLine);   // lines count from 0
    EXPECT_NE(std::wstring::npos, failing.error.find(L"The sample refuses."));
}

TEST_F(DispatchTest, CollectionsCountIndexAndEnumerateInBothLanguages)
{
    auto* numbers = new CNumbers(&owner);
    VARIANT r;
    VariantInit(&r);
    EXPECT_EQ(S_OK, Call(numbers, L"Count", DISPATCH_PROPERTYGET, {}, &r));
    EXPECT_EQ(3, V_I4(&r));
    EXPECT_EQ(S_OK, Call(numbers, L"Item", DISPATCH_METHOD, {I4(2)}, &r));
    EXPECT_EQ(20, V_I4(&r));
    EXCEPINFO info = {};
    EXPECT_EQ(DISP_E_EXCEPTION, Call(numbers, L"Item", DISPATCH_METHOD, {I4(3)}, &r, &info));
    EXPECT_EQ(DISP_E_BADINDEX, info.scode);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);

    // The enumerator asks again at every step: an item added during the walk is visited.
    IEnumVARIANT* e = nullptr;
    ASSERT_EQ(S_OK, Dispatch_CreateEnum(numbers, &e));
    VARIANT items[8];
    ULONG got = 0;
    EXPECT_EQ(S_OK, e->Next(2, items, &got));
    EXPECT_EQ(2u, got);
    numbers->size = 4;
    // Two items are left, 20 and the new 30, for a request of eight. Fewer than asked for gives
    // S_FALSE with the number delivered in got, which is the contract of IEnumVARIANT::Next.
    EXPECT_EQ(S_FALSE, e->Next(8, items, &got));
    EXPECT_EQ(2u, got);
    EXPECT_EQ(30, V_I4(&items[1]));
    e->Reset();
    EXPECT_EQ(S_OK, e->Next(1, items, &got));
    EXPECT_EQ(0, V_I4(&items[0]));
    e->Release();
    // Back to three items, so that the script sums below come to 0 + 10 + 20 = 30.
    numbers->size = 3;

    scripttest::CTestSite js;
    js.items[L"numbers"] = numbers;
    VARIANT sum;
    VariantInit(&sum);
    ASSERT_EQ(S_OK, scripttest::RunScript(L"JScript",
        L"(function(){ var s = 0; for (var e = new Enumerator(numbers); !e.atEnd(); e.moveNext()) s += e.item();"
        L" return s + numbers.Item(1) * 1000 + numbers.Count * 100000; })()", js, &sum))
        << std::string(js.error.begin(), js.error.end());
    // The engine may return the sum as an integer or as a double, so it is brought to one type
    // before it is compared.
    VariantChangeType(&sum, &sum, 0, VT_I4);
    // Three results packed into one number: the enumerated sum, Item(1) = 10 times 1000, and the
    // count of 3 times 100000.
    EXPECT_EQ(30 + 10000 + 300000, V_I4(&sum));

    scripttest::CTestSite vb;
    vb.items[L"numbers"] = numbers;
    ASSERT_EQ(S_OK, scripttest::RunScript(L"VBScript",
        L"Dim n, s\ns = 0\nFor Each n In numbers\n s = s + n\nNext\n"
        L"If s <> 30 Or numbers.Item(2) <> 20 Then Err.Raise 5\nnumbers.Grow\nIf numbers.Count <> 4 Then Err.Raise 6\n", vb))
        << std::string(vb.error.begin(), vb.error.end());
    EXPECT_EQ(4, numbers->size);
    numbers->Release();
}

}  // namespace
