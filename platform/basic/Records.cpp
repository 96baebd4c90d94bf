// User-defined types (Type ... End Type) and the records of Put and Get.
//
// Record layout, as the dialect writes it (little-endian, no padding): Integer and
// Boolean 2 bytes, Long and Single 4, Double, Date and Currency 8, Byte 1; a String *
// n its n bytes; a variable-length string its bytes, with a 2-byte length before them
// in Random files and inside user types; a Variant a 2-byte type word and its value;
// a user type its fields in order; an array its elements in storage order.

#include <cmath>
#include <cstring>

#include "platform/basic/Nodes.h"

namespace platform::basic {

using namespace com;

// Builds default values of user-defined types and turns values into the bytes of Put and Get and
// back. A type's definition is looked up by name when a record is made; from then on the record
// carries its type's number in element 0, and UdtOf turns that number back into the definition.
// Put and Get both walk a value recursively in the same field and element order, so a change to
// the layout in one needs the same change in the other. Get takes the present value as a template
// for record fields and array sizes.
UdtDef* FindUdt(EngineState* e, ModuleCode* m, const std::u16string& lowerName) {
    if (m) {
        // The module's own types come first, private ones included, so they hide public types of
        // the same name elsewhere.
        auto it = m->typeByName.find(lowerName);
        if (it != m->typeByName.end())
            return it->second;
    }
    if (e)
        for (auto& other : e->modules) {
            if (other.get() == m)
                continue;
            auto it = other->typeByName.find(lowerName);
            // Among the other modules the first public match in the order of e->modules wins.
            if (it != other->typeByName.end() && !it->second->isPrivate)
                return it->second;
        }
    return nullptr;
}

const UdtDef* UdtOf(const EngineState* e, const VARIANT& v0) {
    const VARIANT& v = Deref(v0);
    // The lower bound is what tells a record from a script's Variant array. The check for zero
    // elements must stay ahead of the read of element 0.
    if (v.vt != (VT_ARRAY | VT_VARIANT) || !v.parray || v.parray->cDims != 1 ||
        v.parray->rgsabound[0].lLbound != kUdtLowerBound || v.parray->rgsabound[0].cElements == 0 ||
        !e)
        return nullptr;
    const VARIANT& id = static_cast<const VARIANT*>(v.parray->pvData)[0];
    // A definition whose module has not been loaded still has id -1, so a record made from it
    // would not be recognised here.
    if (id.vt != VT_I4 || id.lVal < 0 || static_cast<size_t>(id.lVal) >= e->udts.size())
        return nullptr;
    return e->udts[id.lVal];
}

namespace {

// Declared ahead because the three functions call each other: MakeRecord fills fields through
// FieldDefault, which calls Scalar, which calls MakeRecord for a nested type.
Variant FieldDefault(EngineState& e, const UdtDef& owner, const UdtField& f, int depth);

Variant MakeRecord(EngineState& e, const UdtDef& def, int depth) {
    // Depth grows by one per nested record, so a type that contains itself ends in error 28
    // instead of exhausting the native stack.
    if (depth > 64)
        Raise(28, "Out of stack space");
    // One element more than there are fields: a type with 3 fields gets 4 elements, the number in
    // element 0 and field k in element k + 1.
    SAFEARRAYBOUND bound{static_cast<uint32_t>(def.fields.size() + 1), kUdtLowerBound};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!sa)
        Raise(7);
    Variant r = Variant::FromArray(sa);
    auto* data = static_cast<Variant*>(static_cast<VARIANT*>(sa->pvData));
    data[0] = Variant(static_cast<int32_t>(def.id));
    for (size_t k = 0; k < def.fields.size(); ++k)
        data[k + 1] = FieldDefault(e, def, def.fields[k], depth);
    return r;
}

Variant Scalar(EngineState& e, const UdtDef& owner, VARTYPE type, const std::u16string& typeName,
               int depth) {
    if (type == kUserType) {
        // The name is resolved from the module that declares the enclosing type, not from the one
        // that uses it, so a private inner type is still found when another module makes the
        // record.
        const UdtDef* inner = FindUdt(&e, owner.module, Lower(typeName));
        if (!inner)
            Raise(13, "User-defined type not defined: " + U8(typeName));
        return MakeRecord(e, *inner, depth + 1);
    }
    if (type == VT_VARIANT)
        return {};
    // An object field starts as a null object reference, which is not the same as an Empty
    // Variant.
    if (type == VT_DISPATCH) {
        Variant v;
        v.vt = VT_DISPATCH;
        v.pdispVal = nullptr;
        return v;
    }
    // A fixed-length string has its full length from the start, filled with NUL characters rather
    // than blanks.
    if (IsFixedString(type))
        return Str(std::u16string(static_cast<size_t>(FixedLength(type)), u'\0'));
    return Coerce(Variant(), type);
}

Variant FieldDefault(EngineState& e, const UdtDef& owner, const UdtField& f, int depth) {
    if (f.bounds.empty())
        return Scalar(e, owner, f.type, f.typeName, depth);
    Variant arr = MakeArray(f.bounds, f.type);
    SAFEARRAY* sa = arr.parray;
    // Elements stored as VARIANTs though declared as something else, such as records, need their
    // own default one by one. Arrays stored as their declared type already start at 0.
    if (sa->vt == VT_VARIANT && f.type != VT_VARIANT) {
        const uint32_t n = SafeArrayCount(sa);
        for (uint32_t k = 0; k < n; ++k)
            static_cast<Variant*>(static_cast<VARIANT*>(sa->pvData))[k] =
                Scalar(e, owner, f.type, f.typeName, depth);
    }
    return arr;
}

template <class T> void PutRaw(std::string& out, T value) {
    char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    out.append(b, sizeof(T));
}

template <class T> T GetRaw(const std::string& in, size_t& pos) {
    char b[sizeof(T)] = {};
    // Past the end of the file a record reads as zeros.
    if (pos < in.size())
        std::memcpy(b, in.data() + pos, std::min(sizeof(T), in.size() - pos));
    // The position moves by the full size even when fewer bytes were left. With 3 bytes left, a
    // Long takes those 3, gets 0 as its high byte, and pos ends 1 past the data.
    pos += sizeof(T);
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

std::string GetBytes(const std::string& in, size_t& pos, size_t n) {
    std::string r(n, '\0');
    if (pos < in.size())
        r.replace(0, std::min(n, in.size() - pos), in, pos, std::min(n, in.size() - pos));
    // As in GetRaw, pos advances by all n bytes, and those missing from the data stay NUL.
    pos += n;
    return r;
}

void PutText(std::string& out, const std::string& bytes, bool prefixed) {
    if (prefixed) {
        // The prefix holds 2 bytes, so 65535 is the longest string it can describe. The length
        // counts converted bytes, not UTF-16 units.
        if (bytes.size() > 0xFFFF)
            Raise(59);
        PutRaw<uint16_t>(out, static_cast<uint16_t>(bytes.size()));
    }
    out += bytes;
}

// A value in the layout of its type; prefixed: variable-length strings with a length.
void Put(EngineState& e, std::string& out, const VARIANT& v0, VARTYPE declared, bool prefixed,
         int depth) {
    if (depth > 64)
        Raise(28, "Out of stack space");
    const VARIANT& v = Deref(v0);
    // Must come before the array test: a record is itself a Variant array, and the branch below
    // would write its type number as data.
    if (const UdtDef* def = UdtOf(&e, v)) {
        const auto* data = static_cast<const VARIANT*>(v.parray->pvData);
        for (size_t k = 0; k < def->fields.size(); ++k) {
            const UdtField& f = def->fields[k];
            // An array field passes VT_EMPTY, so the array's own element type decides the layout.
            // Strings in fields carry a length whatever the file mode.
            Put(e, out, data[k + 1], f.bounds.empty() ? f.type : VARTYPE(VT_EMPTY), true,
                depth + 1);
        }
        return;
    }
    if (v.vt & VT_ARRAY) {
        if (!v.parray)
            return;
        const uint32_t n = SafeArrayCount(v.parray);
        const VARTYPE element = v.parray->vt;
        // A concrete declared type wins over the storage type; otherwise the storage type is used.
        // Three Doubles in a Double array thus take 24 bytes, but 30 in a Variant array, where
        // each has a type word.
        const VARTYPE as = declared != VT_EMPTY && declared != VT_VARIANT && declared != kUserType
                               ? declared
                               : element;
        for (uint32_t k = 0; k < n; ++k)
            Put(e, out, GetElementAt(v.parray, k), as, prefixed, depth + 1);
        return;
    }
    VARTYPE type = declared == VT_EMPTY ? v.vt : declared;
    if (type == VT_VARIANT) {
        switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            PutRaw<uint16_t>(out, v.vt);
            return;
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BOOL:
        case VT_UI1:
        case VT_BSTR:
            PutRaw<uint16_t>(out, v.vt);
            // The second pass gets the concrete type and so reaches the plain cases below. An
            // Integer 5 in a Variant becomes 02 00 05 00, and a string there is prefixed even in
            // Binary files.
            Put(e, out, v, v.vt, true, depth + 1);
            return;
        default:
            Raise(13);
        }
    }
    // Tested before the switch because the length is part of the type number, so no case label
    // could match it.
    if (IsFixedString(type)) {
        std::string bytes = U8(ToStr(v));
        // Longer text is cut and shorter text is padded with blanks: "ab" in a String * 5 is
        // written with 3 blanks after it.
        bytes.resize(static_cast<size_t>(FixedLength(type)), ' ');
        out += bytes;
        return;
    }
    switch (type) {
    case VT_EMPTY:
        return;
    case VT_I2:
        PutRaw<int16_t>(out, ToInt(v));
        return;
    case VT_BOOL:
        // True is written as -1, the bytes FF FF; Get accepts any nonzero word as True.
        PutRaw<int16_t>(out, ToBool(v) ? -1 : 0);
        return;
    case VT_I4:
        PutRaw<int32_t>(out, ToLng(v));
        return;
    case VT_UI1:
        PutRaw<uint8_t>(out, Coerce(v, VT_UI1).bVal);
        return;
    case VT_R4:
        PutRaw<float>(out, Coerce(v, VT_R4).fltVal);
        return;
    case VT_R8:
        PutRaw<double>(out, ToDbl(v));
        return;
    case VT_DATE:
        PutRaw<double>(out, ToDate(v));
        return;
    case VT_CY:
        // Currency goes out as its integer scaled by 10000, so 1.5 is stored as 15000.
        PutRaw<int64_t>(out, Coerce(v, VT_CY).cyVal.int64);
        return;
    case VT_BSTR:
        PutText(out, U8(ToStr(v)), prefixed);
        return;
    default:
        Raise(13);
    }
}

Variant Get(EngineState& e, const std::string& in, size_t& pos, const VARIANT& current0,
            VARTYPE declared, bool prefixed, int depth) {
    if (depth > 64)
        Raise(28, "Out of stack space");
    const VARIANT& current = Deref(current0);
    if (const UdtDef* def = UdtOf(&e, current)) {
        // The fields are read into a copy, so an error halfway leaves the caller's record as it
        // was, though pos has already moved.
        Variant r(current);
        auto* data = static_cast<Variant*>(static_cast<VARIANT*>(r.parray->pvData));
        for (size_t k = 0; k < def->fields.size(); ++k) {
            const UdtField& f = def->fields[k];
            data[k + 1] = Get(e, in, pos, data[k + 1],
                              f.bounds.empty() ? f.type : VARTYPE(VT_EMPTY), true, depth + 1);
        }
        return r;
    }
    if ((current.vt & VT_ARRAY) && (declared == VT_EMPTY || declared == VT_VARIANT)) {
        Variant r(current);
        if (!r.parray)
            return r;
        const uint32_t n = SafeArrayCount(r.parray);
        const VARTYPE element = r.parray->vt;
        for (uint32_t k = 0; k < n; ++k) {
            // The old element is the template for the new one: it gives a nested record its fields
            // and an unprefixed string its byte count.
            Variant old = GetElementAt(r.parray, k);
            Variant v = Get(e, in, pos, old, element, prefixed, depth + 1);
            // Elements lie cbElements apart in storage order, so element 3 of a Double array
            // starts at byte 24.
            char* p = static_cast<char*>(r.parray->pvData) + size_t{k} * r.parray->cbElements;
            if (element == VT_VARIANT) {
                *reinterpret_cast<Variant*>(reinterpret_cast<VARIANT*>(p)) = std::move(v);
            } else if (element == VT_BSTR) {
                // The array owns its strings, so the old one is freed before its pointer is
                // overwritten.
                SysFreeString(*reinterpret_cast<BSTR*>(p));
                *reinterpret_cast<BSTR*>(p) = v.bstrVal;
                // The array now owns the new string; without this, v's destructor would free it as
                // well.
                v.vt = VT_EMPTY;
            } else if (element != VT_DISPATCH) {
                // The members of the value union share one address, so copying cbElements bytes
                // moves just the value: 2 for an Integer, 8 for a Double.
                std::memcpy(p, &v.llVal, r.parray->cbElements);
            }
        }
        return r;
    }
    VARTYPE type = declared == VT_EMPTY ? current.vt : declared;
    if (type == VT_VARIANT) {
        // Past the end of the data the type word reads as 0, which is VT_EMPTY, so the Variant
        // comes back Empty.
        const uint16_t vt = GetRaw<uint16_t>(in, pos);
        switch (vt) {
        case VT_EMPTY:
            return {};
        case VT_NULL:
            return Variant::Null();
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BOOL:
        case VT_UI1:
        case VT_BSTR:
            // The type word alone decides what is read, so the old value is not passed on. The
            // length prefix matches what Put writes inside a Variant.
            return Get(e, in, pos, Variant(), vt, true, depth + 1);
        default:
            Raise(458, "Variable uses an Automation type not supported");
        }
    }
    if (IsFixedString(type))
        return Str(U16(GetBytes(in, pos, static_cast<size_t>(FixedLength(type)))));
    Variant r;
    switch (type) {
    case VT_I2:
        r.vt = VT_I2;
        r.iVal = GetRaw<int16_t>(in, pos);
        return r;
    case VT_BOOL:
        return Variant(GetRaw<int16_t>(in, pos) != 0);
    case VT_I4:
        r.vt = VT_I4;
        r.lVal = GetRaw<int32_t>(in, pos);
        return r;
    case VT_UI1:
        r.vt = VT_UI1;
        r.bVal = GetRaw<uint8_t>(in, pos);
        return r;
    case VT_R4:
        r.vt = VT_R4;
        r.fltVal = GetRaw<float>(in, pos);
        return r;
    case VT_R8:
        r.vt = VT_R8;
        r.dblVal = GetRaw<double>(in, pos);
        return r;
    case VT_DATE:
        return DateValue(GetRaw<double>(in, pos));
    case VT_CY:
        r.vt = VT_CY;
        r.cyVal.int64 = GetRaw<int64_t>(in, pos);
        return r;
    case VT_BSTR:
    case VT_EMPTY: {
        // Binary files give a variable-length string as many bytes as it holds now.
        const size_t n = prefixed ? GetRaw<uint16_t>(in, pos) : U8(ToStr(current)).size();
        return Str(U16(GetBytes(in, pos, n)));
    }
    default:
        Raise(13);
    }
}

} // namespace

Variant MakeUdt(EngineState& e, const UdtDef& def) {
    // The size is estimated before anything is allocated, so a type with huge array fields fails
    // with error 7 above 1 GiB.
    if (ValueBytes(&e, def.module, kUserType, def.name) > (uint64_t{1} << 30))
        Raise(7);
    return MakeRecord(e, def, 0);
}

uint64_t ValueBytes(EngineState* e, ModuleCode* m, VARTYPE type, const std::u16string& typeName,
                    int depth) {
    constexpr uint64_t kVariant = sizeof(VARIANT);
    // A VARIANT plus 2 bytes per character: with a 24-byte VARIANT, a String * 10 counts as 44.
    if (IsFixedString(type))
        return kVariant + 2u * static_cast<uint64_t>(FixedLength(type));
    // Numbers in typed arrays are also counted as whole VARIANTs, so the estimate is higher than
    // what such arrays really take.
    if (type != kUserType)
        return kVariant;
    const UdtDef* def = FindUdt(e, m, Lower(typeName));
    // The depth limit ends the recursion for a type that contains itself; MakeRecord is what
    // reports the error.
    if (!def || depth > 64)
        return kVariant;
    // One VARIANT for the record itself and one for element 0 with the type number.
    uint64_t total = kVariant * 2;
    for (const auto& f : def->fields) {
        uint64_t count = 1;
        for (const auto& [lo, hi] : f.bounds)
            count *= static_cast<uint64_t>(std::max<int64_t>(int64_t{hi} - lo + 1, 0));
        total += count * ValueBytes(e, def->module, f.type, f.typeName, depth + 1);
        // This is already far above the limit MakeUdt checks, so the exact sum no longer matters.
        if (total > (uint64_t{1} << 40))
            return total;
    }
    return total;
}

void PutValue(EngineState& e, std::string& out, const VARIANT& v, VARTYPE declared, bool random) {
    // For a user type the value itself tells the layout, so the declared type is dropped. The
    // bytes are appended to out, and an error can leave part of a record there.
    Put(e, out, v, declared == kUserType ? VARTYPE(VT_EMPTY) : declared, random, 0);
}

// Returns the new value and leaves storing it to the caller; pos ends after the bytes consumed,
// possibly beyond the end of the data.
Variant GetValue(EngineState& e, const std::string& in, size_t& pos, const VARIANT& current,
                 VARTYPE declared, bool random) {
    return Get(e, in, pos, current, declared == kUserType ? VARTYPE(VT_EMPTY) : declared, random,
               0);
}

} // namespace platform::basic
