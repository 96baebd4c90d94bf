// The engine's outer side: late-bound calls, the Err object, module instances as
// dispatch objects, file numbers, and the Engine operations the program calls.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <mutex>

#include "platform/basic/Nodes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fs/FileSystem.h"

namespace platform::basic {

using namespace com;

// Host defaults ------------------------------------------------------------------------
void Host::DebugPrint(const std::string& line) {
    // Reached only through a host that does not override this method: with the built-in default
    // host, EngineState::Print collects the lines instead.
    std::fprintf(stdout, "%s\n", line.c_str());
}
int Host::MessageBox(const std::string&, const std::string&, int type) {
    // The low four bits choose the set of buttons; icon and default-button bits are ignored. A
    // type of 36 is 32 + 4, so it counts as 4 and answers Yes.
    switch (type & 0xF) {
    case 1:
        return 1; // OK/Cancel: OK
    case 2:
        return 3; // Abort/Retry/Ignore: Abort
    case 3:
    case 4:
        return 6; // Yes/No(/Cancel): Yes
    case 5:
        return 4; // Retry/Cancel: Retry
    default:
        return 1;
    }
}
std::optional<std::string> Host::InputBox(const std::string&, const std::string&,
                                          const std::string& d) {
    // With nobody to ask, the suggested text is taken as the answer.
    return d;
}

void EngineState::Print(const std::string& line) {
    if (host == &defaultHost)
        debugOutput.push_back(line);
    else
        host->DebugPrint(line);
}

// Late-bound calls ---------------------------------------------------------------------
namespace {

// The script's error number for an object's failure code.
int32_t NumberOf(HRESULT hr) {
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME)
        return 438;
    if (hr == DISP_E_TYPEMISMATCH)
        return 13;
    if (hr == DISP_E_BADPARAMCOUNT)
        return 450;
    if (hr == DISP_E_PARAMNOTOPTIONAL)
        return 449;
    if (hr == DISP_E_PARAMNOTFOUND)
        return 448;
    if (hr == DISP_E_OVERFLOW)
        return 6;
    if (hr == DISP_E_BADINDEX)
        return 9;
    if (hr == E_OUTOFMEMORY)
        return 7;
    if (hr == E_INVALIDARG)
        return 5;
    return hr;
}

// Turns a failed Invoke into a script error and never returns. It takes over the contents of info
// and frees its strings on each path before throwing.
[[noreturn]] void RaiseDispatch(HRESULT hr, EXCEPINFO& info, const std::u16string& member) {
    BasicError e{440, {}, {}, {}, 0, 0};
    if (hr == DISP_E_EXCEPTION) {
        // An object may put off filling in its error details; they have to be fetched before any
        // field is read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        // wCode comes first, then an scode in the 0x800A range, whose low 16 bits are the script's
        // own number: 0x800A01B6 gives 438. Any other scode goes through NumberOf, and no code at
        // all gives 440.
        if (info.wCode)
            e.number = info.wCode;
        else if ((static_cast<uint32_t>(info.scode) & 0xFFFF0000u) == 0x800A0000u)
            e.number = HResultCode(info.scode);
        else
            e.number = info.scode ? NumberOf(info.scode) : 440;
        e.description =
            info.bstrDescription ? BstrToUtf8(info.bstrDescription) : ErrorText(e.number);
        if (info.bstrSource)
            e.source = BstrToUtf8(info.bstrSource);
        if (info.bstrHelpFile)
            e.helpFile = BstrToUtf8(info.bstrHelpFile);
        e.helpContext = static_cast<int32_t>(info.dwHelpContext);
        // The texts have been copied into e by now, so the BSTRs can be freed.
        ClearExcepInfo(&info);
        throw e;
    }
    ClearExcepInfo(&info);
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME)
        Raise(438, "Object doesn't support this property or method: " + U8(member));
    if (hr == DISP_E_TYPEMISMATCH)
        Raise(13);
    if (hr == DISP_E_BADPARAMCOUNT)
        Raise(450);
    if (hr == DISP_E_PARAMNOTOPTIONAL)
        Raise(449);
    if (hr == DISP_E_PARAMNOTFOUND)
        Raise(448, "Named argument not found");
    if (hr == DISP_E_OVERFLOW)
        Raise(6);
    if (hr == DISP_E_BADINDEX)
        Raise(9);
    // No script number fits, so the HRESULT itself becomes the error number and is also spelled
    // out in the text.
    char text[64];
    std::snprintf(text, sizeof text, "Automation error 0x%08X", static_cast<unsigned>(hr));
    e.number = hr;
    e.description = text;
    throw e;
}

} // namespace

// Calls a member whose DISPID is already known. Names cannot be resolved from an id, so named
// arguments are refused with 448. For a property put, the last argument is the new value.
Variant InvokeId(IDispatch* object, DISPID id, uint16_t flags, std::vector<Variant>& args,
                 const std::vector<std::u16string>& names, std::vector<Variant*>*) {
    if (!object)
        Raise(91);
    std::vector<DISPID> ids(names.size() + 1, id);
    if (!names.empty()) {
        Raise(448, "Named arguments need the member's name");
    }
    // Trailing omitted arguments are left out.
    size_t count = args.size();
    // On a put nothing is trimmed, because the last argument is the value being assigned and not
    // an omitted parameter.
    while (count > 0 && args[count - 1].IsMissing() &&
           !(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
        --count;
    std::vector<VARIANT> rev(count);
    // DISPPARAMS wants the last argument first: (a, b, omitted) is trimmed to two and sent as {b,
    // a}. The entries in rev only borrow from args, which must stay alive through the call.
    for (size_t k = 0; k < count; ++k)
        rev[count - 1 - k] = args[k];
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{rev.data(), nullptr, static_cast<uint32_t>(count), 0};
    // A put has to label its new value with DISPID_PROPERTYPUT. After the reversal that value is
    // at index 0, where the named arguments are expected.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        dp.rgdispidNamedArgs = &put;
        dp.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info{};
    uint32_t argErr = 0;
    const HRESULT hr =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp,
                       (flags & DISPATCH_PROPERTYPUT) ? nullptr : &result, &info, &argErr);
    if (FAILED(hr))
        RaiseDispatch(hr, info, u"");
    return result;
}

// Calls a member by name. args holds the positional arguments, then one value for each entry in
// names, then the new value for a put; a shorter list would make the count of positional arguments
// wrap around.
Variant Invoke(IDispatch* object, const std::u16string& name, uint16_t flags,
               std::vector<Variant>& args, const std::vector<std::u16string>& names,
               std::vector<Variant*>*) {
    if (!object)
        Raise(91);
    std::vector<std::u16string> all{name};
    // The member's name and the argument names are looked up in one call, since argument ids only
    // have meaning for that member. ptrs points into all, which must not change from here on.
    all.insert(all.end(), names.begin(), names.end());
    std::vector<OLECHAR*> ptrs;
    for (auto& n : all)
        ptrs.push_back(n.data());
    std::vector<DISPID> ids(all.size(), DISPID_UNKNOWN);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, ptrs.data(), static_cast<uint32_t>(ptrs.size()),
                                       LOCALE_USER_DEFAULT, ids.data());
    // If the member got an id but the lookup still failed, it was an argument name that was not
    // recognised. That deserves a different error from a missing member.
    if (hr == DISP_E_UNKNOWNNAME && ids[0] != DISPID_UNKNOWN && names.size())
        Raise(448, "Named argument not found");
    if (FAILED(hr))
        Raise(438, "Object doesn't support this property or method: " + U8(name));
    const size_t named = names.size();
    const size_t positional =
        args.size() - named - ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? 1 : 0);
    // Order: named arguments first (as given), then the positional ones reversed.
    size_t count = positional;
    // Only omitted positional arguments at the end are dropped. One in the middle must be sent to
    // keep the others in place.
    while (count > 0 && args[count - 1].IsMissing())
        --count;
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    std::vector<VARIANT> rev;
    std::vector<DISPID> namedIds;
    // For obj.P(1, x:=2) = 3, args is {1, 2, 3} and positional is 3 - 1 - 1 = 1. The call sends
    // {3, 2, 1}, with DISPID_PROPERTYPUT and the id of x labelling the first two.
    if (isPut) {
        rev.push_back(args.back());
        namedIds.push_back(DISPID_PROPERTYPUT);
    }
    for (size_t k = 0; k < named; ++k) {
        rev.push_back(args[positional + k]);
        namedIds.push_back(ids[k + 1]);
    }
    for (size_t k = count; k-- > 0;)
        rev.push_back(args[k]);
    DISPPARAMS dp{rev.data(), namedIds.empty() ? nullptr : namedIds.data(),
                  static_cast<uint32_t>(rev.size()), static_cast<uint32_t>(namedIds.size())};
    Variant result;
    EXCEPINFO info{};
    uint32_t argErr = 0;
    hr = object->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &dp,
                        isPut ? nullptr : &result, &info, &argErr);
    if (FAILED(hr))
        RaiseDispatch(hr, info, name);
    return result;
}

bool HasMember(IDispatch* object, const std::u16string& name) {
    // GetIDsOfNames takes writable strings, so the name is copied. The object must not be null.
    std::u16string n = name;
    OLECHAR* p = n.data();
    DISPID id = DISPID_UNKNOWN;
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, &p, 1, LOCALE_USER_DEFAULT, &id));
}

// The Err object -----------------------------------------------------------------------
namespace {

// The script's Err object. It keeps no error of its own: each property reads or writes the
// engine's current error. The engine pointer is not counted, so the object must not be used once
// the engine is gone.
class ErrObject final : public ComObject<DispatchImpl<ErrObject>> {
public:
    explicit ErrObject(EngineState* e) : ComObject(ModuleLocking::NoLock), e_(e) {}
    // One table serves all instances; the handlers get the object as their first parameter. A
    // property that can be written has two entries with the same id, one for get and one for put.
    static const DispatchTable<ErrObject>& Table() {
        // Number has id 0, the id of a default member in Automation, so Err used as a plain value
        // gives the number.
        static const DispatchTable<ErrObject> table{
            {0,
             "Number",
             MemberKind::PropertyGet,
             {},
             [](ErrObject& s, DispArgs&, Variant& r) {
                 r = Variant(s.e_->err.number);
                 return S_OK;
             }},
            {0,
             "Number",
             MemberKind::PropertyPut,
             {{"Value", VT_I4}},
             [](ErrObject& s, DispArgs& a, Variant&) {
                 // Only the number changes; description and source keep what they held.
                 s.e_->err.number = a.I4(0);
                 return S_OK;
             }},
            {1,
             "Description",
             MemberKind::PropertyGet,
             {},
             [](ErrObject& s, DispArgs&, Variant& r) {
                 r = Variant(s.e_->err.description);
                 return S_OK;
             }},
            {1,
             "Description",
             MemberKind::PropertyPut,
             {{"Value", VT_BSTR}},
             [](ErrObject& s, DispArgs& a, Variant&) {
                 s.e_->err.description = a.Utf8(0);
                 return S_OK;
             }},
            {2,
             "Source",
             MemberKind::PropertyGet,
             {},
             [](ErrObject& s, DispArgs&, Variant& r) {
                 r = Variant(s.e_->err.source);
                 return S_OK;
             }},
            {2,
             "Source",
             MemberKind::PropertyPut,
             {{"Value", VT_BSTR}},
             [](ErrObject& s, DispArgs& a, Variant&) {
                 s.e_->err.source = a.Utf8(0);
                 return S_OK;
             }},
            {3,
             "HelpFile",
             MemberKind::PropertyGet,
             {},
             [](ErrObject& s, DispArgs&, Variant& r) {
                 r = Variant(s.e_->err.helpFile);
                 return S_OK;
             }},
            {4,
             "HelpContext",
             MemberKind::PropertyGet,
             {},
             [](ErrObject& s, DispArgs&, Variant& r) {
                 r = Variant(s.e_->err.helpContext);
                 return S_OK;
             }},
            {5,
             "Clear",
             MemberKind::Method,
             {},
             [](ErrObject& s, DispArgs&, Variant&) {
                 // Resets the whole error record. The line reported by Line is kept apart in
                 // errLine and is not touched.
                 s.e_->err = BasicError{0, {}, {}, {}, 0, 0};
                 return S_OK;
             }},
            {6,
             "Line",
             MemberKind::PropertyGet,
             {},
             [](ErrObject& s, DispArgs&, Variant& r) {
                 r = Variant(s.e_->errLine);
                 return S_OK;
             }},
        };
        return table;
    }

private:
    EngineState* e_;
};

// A loaded module as a dispatch object: procedures are methods (DISPID 1..), module
// variables properties (DISPID 10001..).
class ModuleObject final : public ComObject<IDispatch> {
public:
    // Both pointers are borrowed: the engine and its module list must outlive the object.
    ModuleObject(EngineState* e, ModuleCode* m) : ComObject(ModuleLocking::NoLock), e_(e), m_(m) {}
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    // Names are compared in lower case, and private procedures and non-public variables are
    // treated as unknown. The id is the position in the module's list: the first procedure is 1,
    // the first variable 10001.
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, uint32_t count, LCID, DISPID* ids) override {
        if (count == 0)
            return S_OK;
        const std::u16string lower = Lower(names[0]);
        ids[0] = DISPID_UNKNOWN;
        for (size_t k = 0; k < m_->procs.size(); ++k)
            if (Lower(m_->procs[k]->name) == lower && !m_->procs[k]->isPrivate)
                ids[0] = static_cast<DISPID>(k + 1);
        if (ids[0] == DISPID_UNKNOWN) {
            auto it = m_->varByName.find(lower);
            if (it != m_->varByName.end() && m_->vars[it->second].isPublic)
                ids[0] = 10001 + it->second;
        }
        // Argument names are not supported, so asking for any fails. ids[0] is still filled in,
        // which lets the by-name Invoke report a bad named argument instead of a missing member.
        for (uint32_t k = 1; k < count; ++k)
            ids[k] = DISPID_UNKNOWN;
        if (ids[0] == DISPID_UNKNOWN || count > 1)
            return DISP_E_UNKNOWNNAME;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* info, uint32_t*) override {
        try {
            const uint32_t argc = params ? params->cArgs : 0;
            if (id > 10000) {
                // at() throws for an id past the last variable, and the handler below turns that
                // into a failure code.
                ModuleVar& v = m_->vars.at(id - 10001);
                if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                    if (v.isConst || argc != 1)
                        return DISP_E_BADPARAMCOUNT;
                    // The new value is converted to the variable's declared type; a failed
                    // conversion raises a script error that is reported through info.
                    v.value = Coerce(params->rgvarg[0], v.type);
                    return S_OK;
                }
                if (result)
                    VariantCopy(result, &v.value);
                return S_OK;
            }
            if (id < 1 || static_cast<size_t>(id) > m_->procs.size())
                return DISP_E_MEMBERNOTFOUND;
            if (params && params->cNamedArgs)
                return DISP_E_NONAMEDARGS;
            Proc* proc = m_->procs[id - 1].get();
            if (argc > proc->params.size())
                return DISP_E_BADPARAMCOUNT;
            // Each parameter is filled in one of two ways: refs points at the caller's own
            // variable, so the procedure can write back to it, or values holds a value made for
            // this call.
            std::vector<Variant*> refs(proc->params.size(), nullptr);
            std::vector<Variant> values(proc->params.size());
            for (size_t k = 0; k < proc->params.size(); ++k) {
                if (k < argc) {
                    // The arguments arrive last first: with three of them, parameter 0 is at
                    // rgvarg[2].
                    VARIANT& a = params->rgvarg[argc - 1 - k];
                    if (a.vt == (VT_BYREF | VT_VARIANT)) {
                        refs[k] = static_cast<Variant*>(a.pvarVal);
                        continue;
                    }
                    // An error value of DISP_E_PARAMNOTFOUND is Automation's mark for an omitted
                    // argument. It falls through to the default handling below, as if the argument
                    // list had ended earlier.
                    if (!(a.vt == VT_ERROR && a.scode == DISP_E_PARAMNOTFOUND)) {
                        values[k] = Variant(a);
                        continue;
                    }
                }
                const ParamDecl& p = proc->params[k];
                if (!p.optional && !p.paramArray)
                    return DISP_E_PARAMNOTOPTIONAL;
                if (p.defaultValue) {
                    // A default value is evaluated in the module's context with no frame, so it
                    // cannot use a procedure's locals.
                    Ctx dc{e_, m_, nullptr};
                    values[k] = p.defaultValue->Eval(dc);
                } else if (p.paramArray) {
                    // A parameter array that got no arguments is an empty array with bounds 0 To
                    // -1, so a loop from LBound to UBound does not run.
                    values[k] = MakeArray({{0, -1}});
                } else {
                    values[k] = Variant::Missing();
                }
            }
            // argc goes along because refs and values have an entry for each parameter, including
            // those the caller left out.
            Variant r = e_->TopLevel([&] { return e_->CallProc(proc, refs, values, argc); });
            // Detach hands the value over to the caller, who then has to free it.
            if (result)
                r.Detach(result);
            return S_OK;
        } catch (const BasicError& e) {
            if (info) {
                *info = EXCEPINFO{};
                // wCode has 16 bits, so only numbers from 1 to 65535 fit. Error 13 gives wCode 13
                // and scode 0x800A000D; a negative HRESULT gives wCode 0 and goes into scode as it
                // is. RaiseDispatch reads the fields in that order and gets the same number back.
                info->wCode =
                    e.number > 0 && e.number < 65536 ? static_cast<uint16_t>(e.number) : 0;
                info->scode = info->wCode ? MakeHResult(0x800A0000u | e.number) : e.number;
                info->bstrDescription = SysAllocStringUtf8(e.description);
                // An error without a source is reported under the engine's caption.
                info->bstrSource = SysAllocStringUtf8(e.source.empty() ? e_->caption : e.source);
                if (!e.helpFile.empty())
                    info->bstrHelpFile = SysAllocStringUtf8(e.helpFile);
                info->dwHelpContext = static_cast<uint32_t>(e.helpContext);
            }
            return DISP_E_EXCEPTION;
        } catch (const std::exception& e) {
            // C++ exceptions must not cross the COM interface, so the rest are turned into a
            // failure code as well.
            return DispatchExceptionResult(std::current_exception(), info);
        }
    }

private:
    EngineState* e_;
    ModuleCode* m_;
};

} // namespace

ComPtr<IDispatch> CreateErrObject(EngineState* engine) {
    return ComPtr<IDispatch>(new ErrObject(engine));
}
ComPtr<IDispatch> CreateModuleObject(EngineState* engine, ModuleCode* module) {
    return ComPtr<IDispatch>(new ModuleObject(engine, module));
}

EngineState::EngineState() {
    // The Err object points back at this state without owning it, so the two do not keep each
    // other alive.
    errObject = CreateErrObject(this);
}
EngineState::~EngineState() = default;

// Engine -------------------------------------------------------------------------------
Engine::Engine() : state_(std::make_unique<EngineState>()) {}
Engine::~Engine() {
    // Files the script left open are closed here, while the state that holds them still exists.
    CloseAllFiles(*state_);
}

void Engine::SetHost(Host* host) {
    // Null goes back to the built-in host. LineReached is then switched off too, which spares a
    // call for each statement.
    state_->host = host ? host : &state_->defaultHost;
    state_->reportLines = host != nullptr;
}

void Engine::AddExtension(const std::string& name, IDispatch* object) {
    // The generation goes up whenever the names a script can reach may have changed: here, with
    // new constants, on removal and when a module is loaded.
    ++state_->generation;
    // An object without a name becomes the default object, whose members a script can call without
    // a prefix.
    if (name.empty()) {
        state_->defaultObject = object;
        return;
    }
    const std::u16string lower = Lower(U16(name));
    // Adding a name again replaces its object, so a name is listed only once. Names are kept in
    // lower case, as the lookups expect.
    for (auto& [n, o] : state_->named)
        if (n == lower) {
            o = object;
            return;
        }
    state_->named.emplace_back(lower, ComPtr<IDispatch>(object));
}

void Engine::AddConstants(const std::vector<std::pair<std::string, int32_t>>& constants) {
    ++state_->generation;
    // A constant added again under the same name takes the new value.
    for (const auto& [n, v] : constants)
        state_->constants[Lower(U16(n))] = v;
}

namespace {

struct TypeLibrary {
    std::string libid; // upper case, with braces
    int major, minor;
    std::vector<std::pair<std::string, int32_t>> constants;
};
std::mutex g_typeLibrariesLock;
// Shared by all engines in the process and guarded by g_typeLibrariesLock. Being a local static,
// the list is created on first use, so a registration made during static initialisation finds it
// ready.
std::vector<TypeLibrary>& TypeLibraries() {
    static std::vector<TypeLibrary> all;
    return all;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void RegisterTypeLibrary(const std::string& libid, int major, int minor,
                         std::vector<std::pair<std::string, int32_t>> constants) {
    std::lock_guard lock(g_typeLibrariesLock);
    const std::string id = Upper(libid);
    // The same library and version registered again replaces its constants instead of adding a
    // second entry.
    for (auto& lib : TypeLibraries())
        if (lib.libid == id && lib.major == major && lib.minor == minor) {
            lib.constants = std::move(constants);
            return;
        }
    TypeLibraries().push_back({id, major, minor, std::move(constants)});
}

// Adds the constants of a library registered earlier with RegisterTypeLibrary. Malformed text, an
// unknown library or a version that does not match exactly gives false and leaves the engine
// unchanged.
bool Engine::AddTypeLibraryExtension(const std::string& text) {
    // "{LIBID}#major.minor#lcid": the locale is not looked at.
    const size_t hash = text.find('#');
    if (hash == std::string::npos || text.empty() || text[0] != '{')
        return false;
    const size_t dot = text.find('.', hash + 1), second = text.find('#', hash + 1);
    // The dot must lie between the two hashes. In "{X}#1#0.5" the second hash is at 5 and the dot
    // at 7, so the text is refused.
    if (dot == std::string::npos || second == std::string::npos || dot > second)
        return false;
    const std::string id = Upper(text.substr(0, hash));
    const std::string majorText = text.substr(hash + 1, dot - hash - 1),
                      minorText = text.substr(dot + 1, second - dot - 1);
    // Version parts are read as hexadecimal: "1a" is 1 * 16 + 10 = 26. The limit of four digits
    // keeps the result at 65535 or less, so the int cannot overflow.
    auto number = [](const std::string& t, int& out) {
        if (t.empty() || t.size() > 4)
            return false;
        out = 0;
        for (char c : t) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            out = out * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::toupper(c) - 'A' + 10);
        }
        return true;
    };
    int major = 0, minor = 0;
    if (!number(majorText, major) || !number(minorText, minor))
        return false;
    std::vector<std::pair<std::string, int32_t>> constants;
    {
        std::lock_guard lock(g_typeLibrariesLock);
        const auto& all = TypeLibraries();
        const auto it = std::find_if(all.begin(), all.end(), [&](const TypeLibrary& lib) {
            return lib.libid == id && lib.major == major && lib.minor == minor;
        });
        if (it == all.end())
            return false;
        // The constants are copied so that the shared lock is released before the engine is
        // changed.
        constants = it->constants;
    }
    AddConstants(constants);
    return true;
}

// Takes away objects and constants only; loaded modules stay.
void Engine::RemoveExtensions() {
    ++state_->generation;
    state_->named.clear();
    state_->defaultObject = nullptr;
    state_->constants.clear();
}

namespace {

// A name called as a procedure or function must reach something when the module loads:
// a variable or array of the procedure or module, a procedure of a loaded module, a
// named object, a built-in, a constant or a member of the default object.
bool Reaches(EngineState& e, ModuleCode& m, const ModuleCode::CallSite& site) {
    // site.proc is null for a call outside any procedure, which has no local names to look at.
    if (site.proc && site.proc->slots.count(site.lower))
        return true;
    // Within its own module private names count too. The form with a trailing "=" is a separate
    // key, so a name known only in that form is also accepted.
    if (m.varByName.count(site.lower) || m.procByName.count(site.lower) ||
        m.procByName.count(site.lower + u"="))
        return true;
    // From other modules only what is not private can be reached.
    for (auto& other : e.modules) {
        auto v = other->varByName.find(site.lower);
        if (v != other->varByName.end() && other->vars[v->second].isPublic)
            return true;
        auto p = other->procByName.find(site.lower);
        if (p != other->procByName.end() && !p->second->isPrivate)
            return true;
    }
    if (site.lower == u"err")
        return true;
    for (auto& [n, obj] : e.named)
        if (n == site.lower)
            return true;
    if (FindBuiltin(site.lower) || e.constants.count(site.lower))
        return true;
    // Only whether the constant exists matters here; its value is thrown away.
    Variant k;
    if (FindBuiltinConstant(site.lower, k))
        return true;
    // Asked last, because this is the one test that calls out to the default object.
    return e.defaultObject && HasMember(e.defaultObject.Get(), site.lower);
}

ScriptError LoadError(ModuleCode& m, int32_t number, int line, std::string description) {
    ScriptError err;
    err.number = number;
    err.line = line;
    err.description = std::move(description);
    if (line >= 1 && line <= static_cast<int>(m.lines.size()))
        err.lineText = m.lines[line - 1];
    return err;
}

// User-defined types get their numbers; a type that contains itself is refused.
std::optional<ScriptError> RegisterTypes(EngineState& e, ModuleCode& m) {
    for (auto& def : m.types) {
        std::vector<const UdtDef*> path{def.get()};
        // Follows the fields depth first, with path holding the types now being opened. If A has a
        // field of type B and B one of type A, path is {A, B} when A turns up again, and the type
        // is refused.
        std::function<bool(const UdtDef&)> cyclic = [&](const UdtDef& d) {
            for (const auto& f : d.fields) {
                if (f.type != kUserType)
                    continue;
                const UdtDef* inner = FindUdt(&e, d.module, Lower(f.typeName));
                if (!inner)
                    return false; // reported when it is made
                if (std::find(path.begin(), path.end(), inner) != path.end())
                    return true;
                path.push_back(inner);
                if (cyclic(*inner))
                    return true;
                // Leaving a type takes it off the path, so two fields of the same type side by
                // side are not mistaken for a cycle.
                path.pop_back();
            }
            return false;
        };
        if (cyclic(*def))
            return LoadError(m, 13, 0, "Type contains itself: " + U8(def->name));
    }
    for (auto& def : m.types) {
        // The number is the type's index in udts. That list only borrows the definitions, which
        // belong to the module.
        def->id = static_cast<int>(e.udts.size());
        e.udts.push_back(def.get());
    }
    return std::nullopt;
}

} // namespace

// Parses, checks, registers and initialises a module, in that order, and returns it as a dispatch
// object. A failure gives null, with the details in lastError and in *error if it was asked for.
ComPtr<IDispatch> Engine::LoadModule(const std::string& text, ScriptError* error) {
    std::unique_ptr<ModuleCode> m;
    // Returns a plain nullptr, so each failing step can record its error and leave in one
    // statement.
    auto refuse = [&](const ScriptError& e) {
        state_->lastError = e;
        if (error)
            *error = e;
        return nullptr;
    };
    try {
        m = ParseModule(text);
    } catch (const ScriptError& e) {
        return refuse(e);
    } catch (const BasicError& e) {
        return refuse(ScriptError{e.number, e.line, e.description, {}, {}, 0, {}});
    } catch (const std::bad_alloc&) {
        return refuse(ScriptError{7, 0, ErrorText(7), {}, {}, 0, {}});
    }
    m->engine = state_.get();
    // Unknown procedures are reported now, with their line, and not when the call is first run.
    // The module is not in the list yet, so a refusal here needs no undoing.
    for (const auto& site : m->callSites)
        if (!Reaches(*state_, *m, site))
            return refuse(
                LoadError(*m, 35, site.line, "Sub or Function not defined: " + U8(site.name)));
    if (auto e = RegisterTypes(*state_, *m))
        return refuse(*e);
    ++state_->generation;
    // Taken before the move, since m is empty afterwards. The initialisation and the dispatch
    // object both need the pointer.
    ModuleCode* code = m.get();
    // The module joins the list before its variables are initialised. It stays there if that
    // fails, since udts already points at its types.
    state_->modules.push_back(std::move(m));
    try {
        // Initialising a module's variables is not a run the host hears of.
        state_->TopLevel(
            [&] {
                RunModuleInit(*state_, *code);
                return Variant();
            },
            false);
    } catch (const BasicError&) {
        // The caller's copy comes from lastError, so the failure must have been recorded there
        // before the exception gets here.
        if (error)
            *error = state_->lastError;
        return nullptr;
    } catch (const std::exception&) {
        return refuse(ScriptError{7, 0, ErrorText(7), {}, {}, 0, {}});
    }
    return CreateModuleObject(state_.get(), code);
}

ComPtr<IDispatch> Engine::LoadModuleFile(const std::string& path, ScriptError* error) {
    std::string text;
    // A file that cannot be read gives error 53 through the same two channels as LoadModule, so
    // callers handle both alike.
    if (!fs::ReadTextFile(path, text)) {
        ScriptError e;
        e.number = 53;
        e.description = "File not found: " + path;
        state_->lastError = e;
        if (error)
            *error = e;
        return nullptr;
    }
    return LoadModule(text, error);
}

bool Engine::Run(const std::string& text) {
    // The scope covers loading and Main together, so the engine counts as running between the two
    // and a Cancel that arrives there is kept.
    RunScope run(*this);
    ComPtr<IDispatch> m = LoadModule(text);
    if (!m)
        return false;
    return Call(m.Get(), "Main");
}

// Calls a procedure of a loaded module by name. False means it was not found or failed; *result is
// written only on success.
bool Engine::Call(IDispatch* module, const std::string& name, const std::vector<Variant>& args,
                  Variant* result) {
    DISPID id;
    if (FAILED(DispIdOf(module, name, &id))) {
        state_->lastError =
            ScriptError{35, 0, "Sub or Function not defined: " + name, {}, {}, 0, {}};
        return false;
    }
    EXCEPINFO info{};
    Variant r;
    const HRESULT hr = DispInvoke(module, id, DISPATCH_METHOD, args, &r, &info);
    // The error texts are not used here, but their strings belong to the caller of Invoke and have
    // to be freed.
    ClearExcepInfo(&info);
    if (FAILED(hr))
        return false;
    if (result)
        *result = std::move(r);
    return true;
}

Engine::RunScope::RunScope(Engine& engine) : state_(*engine.state_) {
    // Cleared before the scope is counted, as a run's start does: a Cancel from another
    // thread that saw the engine running is never wiped out.
    if (!engine.IsRunning())
        state_.ClearRequests();
    state_.hostRuns.fetch_add(1);
}
Engine::RunScope::~RunScope() {
    state_.hostRuns.fetch_sub(1);
}

void Engine::Cancel() {
    // The flag is set under the mutex that Interrupted waits with. Otherwise the change could fall
    // between its test and its sleep, and the wake-up would be lost.
    std::lock_guard lock(state_->pauseMutex);
    state_->cancel = true;
    state_->pauseChanged.notify_all();
}
void Engine::Pause() {
    // A request made while nothing runs is ignored, so it does not halt some later run at its
    // start.
    if (IsRunning())
        state_->pauseRequested = true;
}
void Engine::Resume() {
    std::lock_guard lock(state_->pauseMutex);
    state_->pauseRequested = false;
    state_->pauseChanged.notify_all();
}
bool Engine::IsPaused() const {
    return state_->paused;
}

// Called on the run thread to act on requests from other threads. Cancel is tested first, so it
// also ends a run that has been asked to pause.
void EngineState::Interrupted() {
    if (cancel)
        Raise(kErrorCancelled);
    if (debugger) {
        // With a debugger a pause is a stop at the next statement, where the call stack
        // and the watches can be seen.
        if (!evaluating && pauseRequested.exchange(false))
            pauseStop = true;
        return;
    }
    {
        std::unique_lock lock(pauseMutex);
        if (!pauseRequested)
            return;
        paused = true;
    }
    // The host is called without the lock, so it may call Resume or Cancel from inside this call
    // without a deadlock. In that case the wait below finds its condition already met and returns
    // at once.
    host->RunPauses();
    {
        std::unique_lock lock(pauseMutex);
        // Waking up is not enough: the condition is tested again each time, so a spurious wake-up
        // does not end the pause.
        pauseChanged.wait(lock, [this] { return !pauseRequested || cancel; });
        paused = false;
    }
    host->RunResumes();
    // The wait also ends on a cancel, so the flag has to be looked at again before the script goes
    // on.
    if (cancel)
        Raise(kErrorCancelled);
}
bool Engine::IsRunning() const {
    // running and hostRuns are separate counts; the second is held by RunScope and bridges the
    // gaps between calls.
    return state_->running > 0 || state_->hostRuns > 0;
}
// The reference points into the engine, so a later failure changes what the caller sees. Copy it
// to keep it.
const ScriptError& Engine::LastError() const {
    return state_->lastError;
}

// Lists built-ins, then named objects, then constants, without sorting or removing repeats.
// Members of loaded modules are not included.
std::vector<std::string> Engine::KnownNames() const {
    // The built-ins are kept in lower case: shown with a capital ("Msgbox", "vbOk").
    auto shown = [](std::u16string name) {
        // The prefix "vb" stays in lower case and the letter after it is raised. A name that is
        // just "vb", or has no plain letter at that place, is left as it is.
        const size_t first = name.rfind(u"vb", 0) == 0 ? 2 : 0;
        if (first < name.size() && name[first] >= u'a' && name[first] <= u'z')
            name[first] = static_cast<char16_t>(name[first] - 32);
        return U8(name);
    };
    std::vector<std::string> names;
    for (const auto& n : BuiltinNames())
        names.push_back(shown(n));
    for (const auto& [n, object] : state_->named)
        names.push_back(shown(n));
    for (const auto& [n, value] : state_->constants)
        names.push_back(shown(n));
    return names;
}
std::string Engine::Caption() const {
    return state_->caption;
}
void Engine::SetCaption(const std::string& caption) {
    state_->caption = caption;
}
const std::vector<std::string>& Engine::DebugOutput() const {
    // Filled only while the built-in host is in use; with a host of its own, the program gets the
    // lines through DebugPrint.
    return state_->debugOutput;
}
void Engine::ClearDebugOutput() {
    state_->debugOutput.clear();
}

} // namespace platform::basic

namespace platform::basic {
void EngineState::RecordError(const BasicError& e) {
    // Stored before the host is told, so a host that asks for LastError inside ErrorAlert gets
    // this error.
    lastError =
        ScriptError{e.number, e.line, e.description, e.source, e.helpFile, e.helpContext, {}};
    host->ErrorAlert(lastError);
}
} // namespace platform::basic
