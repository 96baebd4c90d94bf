// Values and operators with the language's coercions: + adds numbers and joins texts,
// & always joins, integer results widen instead of overflowing, Null propagates,
// comparisons of a number with a text compare numerically when the text is a number.

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/basic/Runtime.h"
#include "platform/crt/Format.h"

namespace platform::basic {

using namespace com;

// A number without a case here, such as the 93 that Like raises, gets the generic default text, so
// a caller that wants another wording has to hand its own description to Raise.
std::string ErrorText(int32_t number) {
    switch (number) {
    case 3:
        return "Return without GoSub";
    case 5:
        return "Invalid procedure call or argument";
    case 6:
        return "Overflow";
    case 7:
        return "Out of memory";
    case 9:
        return "Subscript out of range";
    case 10:
        return "This array is fixed or temporarily locked";
    case 11:
        return "Division by zero";
    case 13:
        return "Type mismatch";
    case 14:
        return "Out of string space";
    case 20:
        return "Resume without error";
    case 35:
        return "Sub or Function not defined";
    case 52:
        return "Bad file name or number";
    case 53:
        return "File not found";
    case 54:
        return "Bad file mode";
    case 55:
        return "File already open";
    case 57:
        return "Device I/O error";
    case 58:
        return "File already exists";
    case 59:
        return "Bad record length";
    case 61:
        return "Disk full";
    case 62:
        return "Input past end of file";
    case 63:
        return "Bad record number";
    case 67:
        return "Too many files";
    case 70:
        return "Permission denied";
    case 75:
        return "Path/File access error";
    case 76:
        return "Path not found";
    case 91:
        return "Object variable or With block variable not set";
    case 92:
        return "For loop not initialized";
    case 94:
        return "Invalid use of Null";
    case 424:
        return "Object required";
    case 438:
        return "Object doesn't support this property or method";
    case 440:
        return "Automation error";
    case 449:
        return "Argument not optional";
    case 450:
        return "Wrong number of arguments or invalid property assignment";
    case 457:
        return "This key is already associated with an element of this collection";
    case kErrorCancelled:
        return "The macro was stopped.";
    default:
        return "Application-defined or object-defined error";
    }
}

// Ends in a throw on every path. The switches below count on that: after Raise(94) in ToStr or
// ToDbl no break follows, and control would otherwise run into the VT_BOOL case. An empty
// description is filled in from ErrorText.
void Raise(int32_t number, std::string description) {
    if (description.empty())
        description = ErrorText(number);
    throw BasicError{number, std::move(description), {}, {}, 0, 0};
}

// Folds A to Z and the Latin-1 capitals 0xC0 to 0xDE by adding 32, so 0xC9 becomes 0xE9. 0xD7 is
// left out because it is the multiplication sign, not a letter. Characters of other scripts stay
// as they are.
std::u16string Lower(std::u16string_view s) {
    std::u16string r(s);
    for (auto& ch : r)
        if ((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7))
            ch = ch + 32;
    return r;
}
bool IEquals(std::u16string_view a, std::u16string_view b) {
    return NamesEqual(a, b);
}
std::string U8(std::u16string_view s) {
    return Utf16ToUtf8(s);
}
std::u16string U16(std::string_view s) {
    return Utf8ToUtf16(s);
}

// Follows one level of VT_BYREF | VT_VARIANT and hands back anything else untouched. The result is
// a reference into the caller's data, not a copy, so it must not outlive the argument or the
// variable it points to.
const VARIANT& Deref(const VARIANT& v) {
    if (v.vt == (VT_BYREF | VT_VARIANT))
        return *v.pvarVal;
    return v;
}

// Empty counts as numeric because it takes part in arithmetic as 0. Null, texts, objects, errors
// and arrays do not; Numeric uses this test to refuse what is left after it has converted texts
// and objects.
bool IsNumericType(VARTYPE vt) {
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_UI1:
    case VT_I1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_EMPTY:
        return true;
    default:
        return false;
    }
}

Variant Str(std::u16string_view s) {
    return Variant(s);
}
// The tag is set by hand so that the double stays a date and Rank, ToStr and Negate treat it as
// one.
Variant DateValue(double d) {
    Variant v;
    v.vt = VT_DATE;
    v.date = d;
    return v;
}

// Blanks and tabs around the text are ignored, but the rest must be a number to its last
// character. Use out only after a true result, since a failed conversion may already have written
// to it.
bool ParseNumber(std::u16string_view text, double& out) {
    std::string s = U8(text);
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return false;
    size_t e = s.find_last_not_of(" \t");
    s = s.substr(b, e - b + 1);
    // Hexadecimal and octal literals: &HFF gives 255 and &O17 gives 15. A bare &H is too short for
    // this branch and fails the digit test below.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        char* end = nullptr;
        const long long v =
            std::strtoll(s.c_str() + 2, &end, (s[1] == 'H' || s[1] == 'h') ? 16 : 8);
        // Conversion stops at the first character that is no digit of the base, so anything but
        // the terminator here means trailing text, as in &H1G.
        if (*end)
            return false;
        out = static_cast<double>(v);
        return true;
    }
    // Digits only: "inf" and "nan" are no numbers of the dialect.
    if (s.find_first_of("0123456789") == std::string::npos)
        return false;
    char* end = nullptr;
    out = crt::StrToD(s.c_str(), &end);
    // Three things must hold: something was converted, nothing is left over, and the value did not
    // overflow to infinity.
    return end && end != s.c_str() && *end == 0 && std::isfinite(out);
}

namespace {

// Days since 1899-12-30 from a civil date.
double DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end of a year and month lengths
    // follow one formula. January and February therefore belong to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count to 1970-01-01 and 25569 moves it on to 1899-12-30. For 1900-01-01:
    // era 4, yoe 299, doy 306 and doe 109513 give 584388 + 109513 - 719468 + 25569 = 2.
    return era * 146097.0 + static_cast<double>(doe) - 719468.0 + 25569.0;
}

} // namespace

namespace {
// m must be 1 to 12, because it indexes the table directly. February has 28 days in 1900 and 29 in
// 2000 by the century rule.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}
} // namespace

// Reads a date, a time, or a date followed by a blank and a time; out is written only on success.
// "3/4/2024 1:30 PM" gives day 45355 and 48600 seconds, which is 45355.5625.
bool ParseDate(std::u16string_view text, double& out) {
    const std::string s = U8(text);
    // Only digits, separators, spaces and AM/PM belong to a date or time.
    for (size_t k = 0; k < s.size(); ++k) {
        const char ch = s[k];
        if ((ch >= '0' && ch <= '9') || ch == '/' || ch == '-' || ch == ':' || ch == ' ')
            continue;
        // The comparison covers the whole rest of the text, so the marker must stand at the very
        // end and be wholly upper or wholly lower case.
        const std::string rest = s.substr(k);
        if (rest == "AM" || rest == "PM" || rest == "am" || rest == "pm")
            break;
        return false;
    }
    // Runs of more than 9 digits are no date part (and would overflow the conversion).
    size_t digits = 0;
    for (char ch : s) {
        digits = (ch >= '0' && ch <= '9') ? digits + 1 : 0;
        if (digits > 9)
            return false;
    }
    int a = 0, b = 0, c = 0, h = 0, mi = 0, se = 0;
    char sep1 = 0, sep2 = 0;
    int n = std::sscanf(s.c_str(), "%d%c%d%c%d", &a, &sep1, &b, &sep2, &c);
    double day = 0;
    bool haveDate = false;
    const char* timePart = s.c_str();
    // A time such as 12:30:45 fills all five fields as well; the test of the separators keeps it
    // from being read as a date. Mixed separators, as in 1/2-2024, are no date either.
    if (n == 5 && sep1 == sep2 && (sep1 == '-' || sep1 == '/')) {
        haveDate = true;
        int y = a, m = b, d = c; // year-month-day
        // A dash, or a first number too big for a day, puts the year first: 2024-3-4 and 2024/3/4
        // are the same day. Otherwise the slash form is month, day, year.
        if (!(sep1 == '-' || a > 31)) {
            // Two-digit years turn over at 30: 29 becomes 2029 and 30 becomes 1930. Values from
            // 100 up are taken as written.
            y = c < 100 ? c + (c < 30 ? 2000 : 1900) : c;
            m = a;
            d = b;
        } // month/day/year
        // The month has to be checked before DaysInMonth is called, since that function indexes a
        // table with it; the short-circuit of || ensures this order.
        if (y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
            return false;
        day = DaysFromCivil(y, m, d);
        // The time begins after the first blank. Without one timePart becomes null and the date
        // stands for midnight.
        const char* sp = std::strchr(s.c_str(), ' ');
        timePart = sp ? sp + 1 : nullptr;
    }
    double frac = 0;
    if (timePart && *timePart) {
        int k = std::sscanf(timePart, "%d:%d:%d", &h, &mi, &se);
        // Hour and minute are required, seconds may be missing and then count as 0.
        if (k >= 2) {
            // 1 PM becomes 13 and 12 AM becomes 0, while 12 PM stays 12. An hour already above 12
            // is not shifted again.
            if (std::strstr(timePart, "PM") || std::strstr(timePart, "pm")) {
                if (h < 12)
                    h += 12;
            } else if ((std::strstr(timePart, "AM") || std::strstr(timePart, "am")) && h == 12)
                h = 0;
            if (k < 3)
                se = 0;
            if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
                return false;
            frac = (h * 3600 + mi * 60 + se) / 86400.0;
        } else if (!haveDate) {
            return false;
        } else if (timePart != s.c_str()) {
            // What follows a date must be readable as a time; "3/4/2024 5" is refused instead of
            // silently dropping the 5.
            return false;
        }
    } else if (!haveDate) {
        return false;
    }
    // Before day 0 the fraction counts away from zero: 6:00 on 1899-12-29 is -1.25, not -0.75.
    // FormatDate splits negative values the same way, so both must change together.
    out = day >= 0 ? day + frac : day - frac;
    return true;
}

// Turns a day number into month/day/year, a 12-hour time, or both. The range test is written
// negated so that NaN fails it too and raises Overflow instead of reaching the integer conversion
// below.
std::string FormatDate(double d, bool withDate, bool withTime) {
    // The dialect's dates run from the year 100 to 9999.
    if (!(d > -657435.0 && d < 2958466.0))
        Raise(6);
    double whole = std::floor(d);
    double frac = std::fabs(d - whole);
    // For negative values the whole part is cut toward zero and the fraction is taken without its
    // sign: -1.25 is day -1 at 6:00.
    if (d < 0) {
        whole = std::ceil(d);
        frac = std::fabs(d - whole);
    }
    // Reverses DaysFromCivil, with the same shifts taken back. Day 2 gives z = 693901, era 4, doe
    // 109513, yoe 299, doy 306 and mp 10, which is 1900-01-01.
    long z = static_cast<long>(whole) - 25569 + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so their calendar year is one higher.
    y += mm <= 2;
    // Rounding to whole seconds can reach a full 86400 just before midnight. It is held at
    // 23:59:59, because the date above is already fixed and would not move on with it.
    long secs = std::lround(frac * 86400.0);
    if (secs >= 86400)
        secs = 86399;
    std::string r;
    if (withDate)
        r = crt::Format("%d/%d/%ld", static_cast<int>(mm), static_cast<int>(dd), y);
    if (withTime) {
        const int h = static_cast<int>(secs / 3600);
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int h12 = h % 12 == 0 ? 12 : h % 12;
        if (!r.empty())
            r += ' ';
        r += crt::Format("%d:%02d:%02d %s", h12, static_cast<int>(secs / 60 % 60),
                         static_cast<int>(secs % 60), h < 12 ? "AM" : "PM");
    }
    return r;
}

// The text form used by &, Like and assignments to texts. Empty gives an empty text, Null raises
// 94, and an object is asked for its default value.
std::u16string ToStr(const VARIANT& src) {
    const VARIANT& v = Deref(src);
    switch (v.vt) {
    case VT_BSTR:
        return std::u16string(BstrView(v.bstrVal));
    case VT_EMPTY:
        return {};
    case VT_I2:
    case VT_I4: {
        // Whole numbers without the detour through the conversion library.
        int64_t n = v.vt == VT_I4 ? v.lVal : v.iVal;
        char16_t buf[24];
        int k = 24;
        const bool neg = n < 0;
        uint64_t u = neg ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
        // Digits are written from the end of the buffer backwards. The loop runs at least once so
        // that 0 yields "0", and n is 64 bits wide so that negating -2147483648 does not overflow.
        do {
            buf[--k] = static_cast<char16_t>(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (neg)
            buf[--k] = u'-';
        return std::u16string(buf + k, buf + 24);
    }
    case VT_NULL:
        Raise(94);
    case VT_BOOL:
        return v.boolVal ? u"True" : u"False";
    case VT_DATE: {
        const double d = v.date;
        // A part that says nothing is left out: 0.5 prints as a time alone and 45355 as a date
        // alone. Exactly 0 has no time, so it prints its date, 12/30/1899.
        const bool hasTime = d != std::floor(d);
        const bool hasDate = std::floor(d) != 0 || !hasTime;
        return U16(FormatDate(d, hasDate, hasTime));
    }
    // The default member is fetched without arguments. Its result goes through ToStr again, since
    // it may be a number, Null or another object.
    case VT_DISPATCH: {
        if (!v.pdispVal)
            Raise(91);
        std::vector<Variant> none;
        Variant r =
            InvokeId(v.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, {});
        return ToStr(r);
    }
    case VT_ERROR:
        return U16("Error " + std::to_string(HResultCode(v.scode)));
    // Types without a case of their own, Double and Currency among them, go through the COM
    // conversion; a value it cannot turn into text is a type mismatch.
    default: {
        Variant r;
        if (FAILED(VariantChangeType(&r, &v, 0, VT_BSTR)))
            Raise(13);
        return std::u16string(BstrView(r.bstrVal));
    }
    }
}

namespace {

// Expects a VT_DISPATCH value. The result is a Variant of its own, and callers pass it straight
// back into themselves because it may be an object again.
Variant DefaultValue(const VARIANT& v) {
    if (!v.pdispVal)
        Raise(91);
    std::vector<Variant> none;
    return InvokeId(v.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, {});
}

} // namespace

// The number behind arithmetic and numeric comparison. Empty is 0, True is -1, and an object
// stands for its default value.
double ToDbl(const VARIANT& src) {
    const VARIANT& v = Deref(src);
    switch (v.vt) {
    case VT_I4:
        return v.lVal;
    case VT_I2:
        return v.iVal;
    case VT_R8:
    case VT_DATE:
        return v.dblVal;
    case VT_EMPTY:
        return 0;
    case VT_NULL:
        Raise(94);
    case VT_BOOL:
        return v.boolVal ? -1 : 0;
    case VT_BSTR: {
        double d;
        // The order decides what a text means: first a number, then a date or time, then True or
        // False. "12:00" is no number but a time, so it gives 0.5.
        if (ParseNumber(BstrView(v.bstrVal), d))
            return d;
        if (ParseDate(BstrView(v.bstrVal), d))
            return d;
        std::u16string_view t = BstrView(v.bstrVal);
        if (IEquals(t, u"True"))
            return -1;
        if (IEquals(t, u"False"))
            return 0;
        Raise(13);
    }
    case VT_DISPATCH:
        return ToDbl(DefaultValue(v));
    default: {
        Variant r;
        if (FAILED(VariantChangeType(&r, &v, 0, VT_R8)))
            Raise(13);
        return r.dblVal;
    }
    }
}

namespace {
// With the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
double RoundEven(double d) {
    return std::nearbyint(d);
}
} // namespace

int32_t ToLng(const VARIANT& src) {
    const VARIANT& v = Deref(src);
    if (v.vt == VT_I4)
        return v.lVal;
    if (v.vt == VT_I2)
        return v.iVal;
    // Rounding comes before the range test, so 2147483647.5 rounds to 2147483648 and raises
    // Overflow instead of reaching the cast. The negated test also stops NaN.
    const double d = RoundEven(ToDbl(v));
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        Raise(6);
    return static_cast<int32_t>(d);
}

// Goes through ToLng, so rounding and the errors for Null or unreadable texts are the same; 40000
// fits a Long but raises Overflow here.
int16_t ToInt(const VARIANT& v) {
    const int32_t l = ToLng(v);
    if (l < -32768 || l > 32767)
        Raise(6);
    return static_cast<int16_t>(l);
}

// A text must be True, False or a number. Unlike in ToDbl, dates are not tried, so "12:00" raises
// 13. Other types are true when their number is not 0, which makes Empty false and Null an error.
bool ToBool(const VARIANT& src) {
    const VARIANT& v = Deref(src);
    switch (v.vt) {
    case VT_BOOL:
        return v.boolVal != 0;
    case VT_I4:
        return v.lVal != 0;
    case VT_I2:
        return v.iVal != 0;
    case VT_BSTR: {
        std::u16string_view t = BstrView(v.bstrVal);
        if (IEquals(t, u"True"))
            return true;
        if (IEquals(t, u"False"))
            return false;
        double d;
        if (ParseNumber(t, d))
            return d != 0;
        Raise(13);
    }
    default:
        return ToDbl(v) != 0;
    }
}

// A text must read as a date or time here, so the text "5" raises 13, while the number 5 is taken
// as a day count.
double ToDate(const VARIANT& src) {
    const VARIANT& v = Deref(src);
    if (v.vt == VT_BSTR) {
        double d;
        if (ParseDate(BstrView(v.bstrVal), d))
            return d;
        Raise(13);
    }
    return ToDbl(v);
}

// Converts a value to a declared type before it is stored. The special type codes, fixed-length
// texts and user-defined types, must be handled before the switch, whose default would hand them
// to VariantChangeType.
Variant Coerce(const VARIANT& src, VARTYPE type) {
    const VARIANT& v = Deref(src);
    if (type == VT_VARIANT) {
        if (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND)
            return Variant(v);
        return Variant(v);
    }
    if (v.vt == type && type != VT_DISPATCH)
        return Variant(v);
    if (IsFixedString(type)) {
        // String * n: cut to n characters or padded with spaces.
        std::u16string t = ToStr(v);
        // With n = 5, "Hi" gains three spaces and "Goodbye" becomes "Goodb".
        t.resize(static_cast<size_t>(FixedLength(type)), u' ');
        return Str(t);
    }
    // Such a value is recognised by its shape: a one-dimensional Variant array whose lower bound
    // is kUdtLowerBound. MakeArray refuses that bound, so an array made there cannot pass for one.
    if (type == kUserType) {
        // Only a value of a user-defined type goes into one (the caller checks which).
        if (v.vt == (VT_ARRAY | VT_VARIANT) && v.parray && v.parray->cDims == 1 &&
            v.parray->rgsabound[0].lLbound == kUdtLowerBound)
            return Variant(v);
        Raise(13);
    }
    Variant r;
    switch (type) {
    case VT_I2:
        r.vt = VT_I2;
        r.iVal = ToInt(v);
        return r;
    case VT_I4:
        r.vt = VT_I4;
        r.lVal = ToLng(v);
        return r;
    case VT_UI1: {
        const int32_t l = ToLng(v);
        if (l < 0 || l > 255)
            Raise(6);
        r.vt = VT_UI1;
        r.bVal = static_cast<uint8_t>(l);
        return r;
    }
    case VT_R8:
        r.vt = VT_R8;
        r.dblVal = ToDbl(v);
        return r;
    case VT_R4: {
        // The limit is tested before the cast, because converting a double beyond the range of
        // float is undefined in C++.
        const double d = ToDbl(v);
        if (std::fabs(d) > std::numeric_limits<float>::max())
            Raise(6);
        r.vt = VT_R4;
        r.fltVal = static_cast<float>(d);
        return r;
    }
    // Currency is an integer count of ten-thousandths: 1.5 is stored as 15000. The upper limit is
    // exclusive since 2^63 itself no longer fits in int64_t.
    case VT_CY: {
        const double d = ToDbl(v) * 10000.0;
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            Raise(6);
        r.vt = VT_CY;
        r.cyVal.int64 = static_cast<int64_t>(std::nearbyint(d));
        return r;
    }
    case VT_DATE:
        return DateValue(ToDate(v));
    case VT_BOOL:
        return Variant(ToBool(v));
    case VT_BSTR:
        return Str(ToStr(v));
    case VT_DISPATCH:
        if (v.vt == VT_DISPATCH)
            return Variant(v);
        // Empty becomes an object variable that refers to nothing.
        if (v.vt == VT_EMPTY) {
            r.vt = VT_DISPATCH;
            r.pdispVal = nullptr;
            return r;
        }
        if (v.vt == VT_UNKNOWN && v.punkVal) {
            IDispatch* d = nullptr;
            // The reference that QueryInterface adds passes to r, so there is no Release here.
            if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
                r.vt = VT_DISPATCH;
                r.pdispVal = d;
                return r;
            }
        }
        Raise(13);
    default: {
        if (FAILED(VariantChangeType(&r, &v, 0, type)))
            Raise(13);
        return r;
    }
    }
}

namespace {

// The numeric rank of a value in arithmetic: 1 Integer, 2 Long, 3 Single, 4 Double,
// 5 Currency, 6 Date.
int Rank(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_UI1:
    case VT_BOOL:
    case VT_I2:
        return 1;
    case VT_I4:
        return 2;
    case VT_R4:
        return 3;
    case VT_CY:
        return 5;
    case VT_DATE:
        return 6;
    // Besides Double this takes in integer types without a case, such as VT_I8 and VT_UI4, so
    // arithmetic with them is done in Double.
    default:
        return 4;
    }
}

// A text operand of arithmetic becomes a Double (error 13 when it is no number).
Variant Numeric(const VARIANT& v) {
    if (v.vt == VT_BSTR)
        return Variant(ToDbl(v));
    // The default value is checked again, since it may be a text or another object.
    if (v.vt == VT_DISPATCH)
        return Numeric(DefaultValue(v));
    // Null ends here too when it is an object's default value; a plain Null operand has already
    // been answered by Binary.
    if (!IsNumericType(v.vt))
        Raise(13);
    return Variant(v);
}

// Picks the narrowest type the rank allows and widens when the value does not fit. Integers 30000
// + 10000 give 40000 as Long, and a result beyond Long becomes Double. Rank 2 stays Long even for
// small values.
Variant IntResult(int64_t r, int rank) {
    if (rank <= 1 && r >= -32768 && r <= 32767)
        return Variant(static_cast<int16_t>(r));
    if (r >= INT32_MIN && r <= INT32_MAX)
        return Variant(static_cast<int32_t>(r));
    return Variant(static_cast<double>(r));
}

// Both operands are made numeric first, then the higher rank decides the type of the result. Null
// must be dealt with by the caller.
Variant Arith(BinOp op, const VARIANT& a0, const VARIANT& b0) {
    Variant a = Numeric(a0), b = Numeric(b0);
    const int ra = Rank(a.vt), rb = Rank(b.vt);
    const int rank = std::max(ra, rb);
    if (rank <= 2 && (op == BinOp::Add || op == BinOp::Sub || op == BinOp::Mul)) {
        const int64_t x = ToLng(a), y = ToLng(b);
        // Both operands fit 32 bits, so even their product stays within 64 bits and IntResult sees
        // the exact value.
        const int64_t r = op == BinOp::Add ? x + y : op == BinOp::Sub ? x - y : x * y;
        return IntResult(r, rank);
    }
    if (op == BinOp::IntDiv || op == BinOp::Mod) {
        const double fx = RoundEven(ToDbl(a)), fy = RoundEven(ToDbl(b));
        if (fy == 0)
            Raise(11);
        // 9.2e18 lies just below 2^63, so the casts are defined and the one quotient that
        // overflows, the smallest int64_t by -1, cannot arise.
        if (std::fabs(fx) > 9.2e18 || std::fabs(fy) > 9.2e18)
            Raise(6);
        const int64_t x = static_cast<int64_t>(fx), y = static_cast<int64_t>(fy);
        const int64_t r = op == BinOp::IntDiv ? x / y : x % y;
        return IntResult(r, rank <= 1 ? 1 : 2);
    }
    const double x = ToDbl(a), y = ToDbl(b);
    double r = 0;
    switch (op) {
    case BinOp::Add:
        r = x + y;
        break;
    case BinOp::Sub:
        r = x - y;
        break;
    case BinOp::Mul:
        r = x * y;
        break;
    case BinOp::Div:
        // 0 / 0 raises Overflow, any other value divided by 0 raises Division by zero.
        if (y == 0)
            Raise(x == 0 ? 6 : 11);
        r = x / y;
        break;
    case BinOp::Pow:
        r = std::pow(x, y);
        // A negative base with a fractional exponent, such as -8 ^ 0.5, has no real result.
        if (std::isnan(r))
            Raise(5);
        break;
    default:
        break;
    }
    if (std::isinf(r))
        Raise(6);
    // These two give a Double whatever the operands were, so 6 / 2 is the Double 3.
    if (op == BinOp::Div || op == BinOp::Pow)
        return Variant(r);
    // A date plus or minus a number is again a date. The difference of two dates is a plain number
    // of days and falls through to Double.
    if (rank == 6 && (op == BinOp::Add || op == BinOp::Sub) &&
        !(ra == 6 && rb == 6 && op == BinOp::Sub))
        return DateValue(r);
    // Coerce rounds to four decimals and raises Overflow when the amount leaves the range of
    // Currency.
    if (rank == 5)
        return Coerce(Variant(r), VT_CY);
    if (rank == 3 && ra != 4 && rb != 4) {
        if (std::fabs(r) > std::numeric_limits<float>::max())
            Raise(6);
        return Variant(static_cast<float>(r));
    }
    return Variant(r);
}

// Works bit by bit on whole numbers; the result is Boolean only when both operands are.
Variant Logical(BinOp op, const VARIANT& a, const VARIANT& b) {
    const bool aNull = a.vt == VT_NULL, bNull = b.vt == VT_NULL;
    if (aNull || bNull) {
        // Null And False is False, Null Or True is True; otherwise Null.
        const VARIANT& other = aNull ? b : a;
        if (!(aNull && bNull)) {
            if (op == BinOp::And && !ToBool(other) && other.vt == VT_BOOL)
                return Variant(false);
            if (op == BinOp::Or && other.vt == VT_BOOL && ToBool(other))
                return Variant(true);
        }
        return Variant::Null();
    }
    const bool boolean = a.vt == VT_BOOL && b.vt == VT_BOOL;
    // True becomes -1, which has all bits set, so the bit operations also give the right logic.
    // True And 6 is -1 & 6 = 6, an Integer.
    const int64_t x = a.vt == VT_BOOL ? (a.boolVal ? -1 : 0) : ToLng(a);
    const int64_t y = b.vt == VT_BOOL ? (b.boolVal ? -1 : 0) : ToLng(b);
    int64_t r = 0;
    switch (op) {
    case BinOp::And:
        r = x & y;
        break;
    case BinOp::Or:
        r = x | y;
        break;
    case BinOp::Xor:
        r = x ^ y;
        break;
    case BinOp::Eqv:
        r = ~(x ^ y);
        break;
    case BinOp::Imp:
        r = ~x | y;
        break;
    default:
        break;
    }
    if (boolean)
        return Variant(r != 0);
    // ToLng has brought both operands down to 32 bits, so a Double or text operand yields a Long,
    // not a Double.
    return IntResult(r, std::max(Rank(a.vt), Rank(b.vt)) <= 1 ? 1 : 2);
}

// With text set, case is ignored through Lower; otherwise the character codes decide, and "a" is
// greater than "B". The result is held to -1, 0 or 1 because Compare uses 2 for Null.
int CompareText(std::u16string_view a, std::u16string_view b, bool text) {
    if (text) {
        const std::u16string la = Lower(a), lb = Lower(b);
        const int c = la.compare(lb);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

// Returns -1, 0 or 1, or 2 when an operand is Null, so callers must test for 2 before they look at
// the sign. An object is compared by its default value, and a Null from there also comes back as
// 2.
int Compare(const VARIANT& a0, const VARIANT& b0, bool text) {
    const VARIANT& a = Deref(a0);
    const VARIANT& b = Deref(b0);
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return 2;
    if (a.vt == VT_DISPATCH)
        return Compare(DefaultValue(a), b, text);
    if (b.vt == VT_DISPATCH)
        return Compare(a, DefaultValue(b), text);
    const bool as = a.vt == VT_BSTR, bs = b.vt == VT_BSTR;
    if (as && bs)
        return CompareText(BstrView(a.bstrVal), BstrView(b.bstrVal), text);
    // Next to a text, Empty is an empty text and not 0. This has to come before the mixed case
    // below, where it would count as a number.
    if (as && b.vt == VT_EMPTY)
        return CompareText(BstrView(a.bstrVal), u"", text);
    if (bs && a.vt == VT_EMPTY)
        return CompareText(u"", BstrView(b.bstrVal), text);
    if (as || bs) {
        // A number against a text: numerically when the text is a number; otherwise the
        // number is the smaller.
        double d;
        // 10 against "9" compares 10 with 9 and gives 1, though as texts "10" would be smaller. 5
        // against "abc" gives -1.
        if (!ParseNumber(BstrView(as ? a.bstrVal : b.bstrVal), d))
            return as ? 1 : -1;
        const double x = as ? d : ToDbl(a), y = bs ? d : ToDbl(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.vt == VT_I4 || a.vt == VT_I2) && (b.vt == VT_I4 || b.vt == VT_I2)) {
        const int32_t x = ToLng(a), y = ToLng(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Here Empty counts as 0 and a value without a number raises its error from ToDbl.
    const double x = ToDbl(a), y = ToDbl(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Walks text and pattern together and returns to the latest star on a mismatch; earlier stars need
// no second try. For "abcbd" and "a*bd" the star first takes nothing, "bd" fails at c, then the
// star grows to "bc" and the rest matches.
bool Like(std::u16string_view s, std::u16string_view p, bool text) {
    auto fold = [text](char16_t c) -> char16_t {
        return text && c >= u'A' && c <= u'Z' ? c + 32 : c;
    };
    size_t i = 0, j = 0, starP = std::u16string_view::npos, starS = 0;
    // Tests one character against one pattern element and moves pj past that element. The loop
    // passes a copy of j, so a failed test leaves the real position alone. pj must be inside the
    // pattern.
    auto matchOne = [&](size_t& pj, char16_t ch) -> bool {
        const char16_t pc = p[pj];
        if (pc == u'?') {
            ++pj;
            return true;
        }
        if (pc == u'#') {
            ++pj;
            return ch >= u'0' && ch <= u'9';
        }
        if (pc == u'[') {
            size_t k = pj + 1;
            bool negate = false;
            if (k < p.size() && p[k] == u'!') {
                negate = true;
                ++k;
            }
            bool found = false;
            while (k < p.size() && p[k] != u']') {
                char16_t lo = p[k], hi = lo;
                // A hyphen makes a range only when another character than the closing bracket
                // follows; in [a-] it stands for itself. The extra step of 2 lands on the upper
                // end, and the ++k below moves past it.
                if (k + 2 < p.size() && p[k + 1] == u'-' && p[k + 2] != u']') {
                    hi = p[k + 2];
                    k += 2;
                }
                // The ends of the range are folded like the character, so [A-F] accepts c when
                // case is ignored.
                if (fold(ch) >= fold(lo) && fold(ch) <= fold(hi))
                    found = true;
                ++k;
            }
            // The pattern ended before the closing bracket.
            if (k >= p.size())
                Raise(93, "Invalid pattern string");
            pj = k + 1;
            return found != negate;
        }
        ++pj;
        return fold(pc) == fold(ch);
    };
    while (i < s.size()) {
        if (j < p.size() && p[j] == u'*') {
            // Remembers where the pattern goes on after the star and where its share of the text
            // begins; at first the star matches nothing.
            starP = ++j;
            starS = i;
            continue;
        }
        size_t pj = j;
        if (j < p.size() && matchOne(pj, s[i])) {
            j = pj;
            ++i;
            continue;
        }
        if (starP == std::u16string_view::npos)
            return false;
        // Lets the star swallow one more character and tries the rest of the pattern again from
        // there.
        j = starP;
        i = ++starS;
    }
    // The text is used up. Trailing stars may match nothing, but any other pattern element left
    // over means no match.
    while (j < p.size() && p[j] == u'*')
        ++j;
    return j == p.size();
}

// Entry point for the two-operand operators. Each group settles Null in its own way before the
// work goes on to Arith, Compare, Like or Logical.
Variant Binary(BinOp op, const VARIANT& a0, const VARIANT& b0, bool text) {
    const VARIANT& a = Deref(a0);
    const VARIANT& b = Deref(b0);
    switch (op) {
    case BinOp::Add:
        // Shortcut for two Longs with the same outcome as Arith: 2147483647 + 1 does not fit and
        // becomes the Double 2147483648.
        if (a.vt == VT_I4 && b.vt == VT_I4) {
            const int64_t r = int64_t(a.lVal) + b.lVal;
            if (r >= INT32_MIN && r <= INT32_MAX)
                return Variant(static_cast<int32_t>(r));
            return Variant(static_cast<double>(r));
        }
        if (a.vt == VT_NULL || b.vt == VT_NULL)
            return Variant::Null();
        // Plus joins only when neither side is a number: "2" + "3" is "23", but "2" + 3 goes to
        // Arith and gives the Double 5.
        if (a.vt == VT_BSTR && (b.vt == VT_BSTR || b.vt == VT_EMPTY))
            return Binary(BinOp::Cat, a, b, text);
        if (b.vt == VT_BSTR && a.vt == VT_EMPTY)
            return Binary(BinOp::Cat, a, b, text);
        return Arith(op, a, b);
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::Div:
    case BinOp::IntDiv:
    case BinOp::Mod:
    case BinOp::Pow:
        if (a.vt == VT_NULL || b.vt == VT_NULL)
            return Variant::Null();
        return Arith(op, a, b);
    case BinOp::Cat: {
        // One Null adds nothing to the joined text; it takes two for the result to be Null. This
        // is where & differs from +.
        if (a.vt == VT_NULL && b.vt == VT_NULL)
            return Variant::Null();
        std::u16string r;
        if (a.vt == VT_BSTR)
            r.assign(BstrView(a.bstrVal));
        else if (a.vt != VT_NULL)
            r = ToStr(a);
        if (b.vt == VT_BSTR) {
            // The length is checked before appending, so an oversized result is refused without
            // being built. The check after the branches covers operands that ToStr had to convert.
            if (r.size() + SysStringLen(b.bstrVal) > kMaxStringLength)
                Raise(14);
            r.append(BstrView(b.bstrVal));
        } else if (b.vt != VT_NULL) {
            r += ToStr(b);
        }
        if (r.size() > kMaxStringLength)
            Raise(14);
        return Str(r);
    }
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge: {
        const int c = Compare(a, b, text);
        // Must come before the tests below, since 2 would otherwise count as greater.
        if (c == 2)
            return Variant::Null();
        bool r = false;
        switch (op) {
        case BinOp::Eq:
            r = c == 0;
            break;
        case BinOp::Ne:
            r = c != 0;
            break;
        case BinOp::Lt:
            r = c < 0;
            break;
        case BinOp::Gt:
            r = c > 0;
            break;
        case BinOp::Le:
            r = c <= 0;
            break;
        default:
            r = c >= 0;
            break;
        }
        return Variant(r);
    }
    case BinOp::Like:
        if (a.vt == VT_NULL || b.vt == VT_NULL)
            return Variant::Null();
        return Variant(Like(ToStr(a), ToStr(b), text));
    // An object can hand out different pointers for different interfaces, but COM guarantees one
    // IUnknown pointer per object, so that is what gets compared. Empty and a null reference both
    // stand for no object.
    case BinOp::Is: {
        auto identity = [](const VARIANT& v) -> IUnknown* {
            if (v.vt == VT_EMPTY)
                return nullptr;
            if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN)
                Raise(424);
            IUnknown* p = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
            if (!p)
                return nullptr;
            IUnknown* id = nullptr;
            p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id));
            // The pointer is only compared as an address, and the operand still holds the object,
            // so the extra reference can go at once.
            if (id)
                id->Release();
            return id;
        };
        return Variant(identity(a) == identity(b));
    }
    default:
        // No Null test here: Logical has its own rules for it.
        return Logical(op, a, b);
    }
}

Variant Negate(const VARIANT& a0) {
    const VARIANT& a = Deref(a0);
    switch (a.vt) {
    case VT_NULL:
        return Variant::Null();
    case VT_I4:
        // The smallest Long has no positive counterpart in 32 bits, so it turns into a Double.
        return a.lVal == INT32_MIN ? Variant(2147483648.0) : Variant(-a.lVal);
    case VT_I2:
    case VT_BOOL:
    case VT_UI1:
    case VT_EMPTY:
        // Computed in 64 bits and sized by IntResult: minus True is 1, and minus the Integer
        // -32768 is the Long 32768.
        return IntResult(-int64_t(ToLng(a)), 1);
    case VT_R4:
        return Variant(-a.fltVal);
    case VT_CY: {
        // This amount has no positive counterpart, and there is no wider Currency to move to.
        if (a.cyVal.int64 == INT64_MIN)
            Raise(6);
        Variant r(a);
        r.cyVal.int64 = -r.cyVal.int64;
        return r;
    }
    case VT_DATE:
        return DateValue(-a.date);
    default:
        return Variant(-ToDbl(a));
    }
}

// Booleans are flipped; other values are rounded to whole numbers and inverted bit by bit, so Not
// 5 is -6.
Variant Not(const VARIANT& a0) {
    const VARIANT& a = Deref(a0);
    if (a.vt == VT_NULL)
        return Variant::Null();
    if (a.vt == VT_BOOL)
        return Variant(a.boolVal == 0);
    const int32_t x = ToLng(a);
    return IntResult(~int64_t(x), Rank(a.vt) <= 1 ? 1 : 2);
}

Indices::Indices(const std::vector<int32_t>& list) {
    for (int32_t v : list)
        Push(v);
}
void Indices::Push(int32_t v) {
    // Must be tested before the write, since values has a fixed size. MakeArray holds arrays to
    // the same 60 dimensions.
    if (count == 60)
        Raise(9);
    values[count++] = v;
}

namespace {
// The storage type of an array of a declared element type.
VARTYPE StorageType(VARTYPE declared) {
    switch (declared) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_UI1:
    case VT_DISPATCH:
        return declared;
    default:
        // The length of a fixed text is not kept in the array. SetElement sees just VT_BSTR there
        // and neither cuts nor pads.
        return IsFixedString(declared) ? VARTYPE(VT_BSTR) : VARTYPE(VT_VARIANT);
    }
}

// More than a script may hold: refused with "Out of memory" before anything is
// allocated.
constexpr uint64_t kMaxArrayBytes = uint64_t{1} << 30;

// Checks an access and returns the address inside the array's own storage, with the array itself
// in sa. A value that is no array raises 13; an array without storage, a wrong number of indices
// or an index out of bounds raises 9. The pointer holds only while the array does.
void* ElementPtr(const VARIANT& array0, Indices indices, SAFEARRAY*& sa) {
    const VARIANT& array = Deref(array0);
    if (!(array.vt & VT_ARRAY))
        Raise(13);
    sa = array.parray;
    if (!sa || sa->cDims != indices.size())
        Raise(9);
    void* p = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(sa, indices.data(), &p)))
        Raise(9);
    return p;
}

Variant Load(VARTYPE vt, const void* p) {
    if (vt == VT_VARIANT)
        return Variant(*static_cast<const VARIANT*>(p));
    if (vt != VT_BSTR && vt != VT_DISPATCH) { // a number: no copy call
        Variant r;
        r.vt = vt;
        // The members of the union share one address, so copying the size of the element fills the
        // member that belongs to vt.
        std::memcpy(&r.llVal, p, ElementSize(vt));
        return r;
    }
    // A plain VARIANT frees nothing when it goes out of scope. It merely borrows the element's
    // pointer, and the Variant made from it gets its own copy or reference.
    VARIANT raw{};
    raw.vt = vt;
    std::memcpy(&raw.llVal, p, ElementSize(vt));
    return Variant(raw); // copies the text, adds a reference to the object
}
} // namespace

Variant MakeArray(const std::vector<std::pair<int32_t, int32_t>>& bounds, VARTYPE elementType) {
    const VARTYPE storage = StorageType(elementType);
    std::vector<SAFEARRAYBOUND> b;
    uint64_t count = 1;
    for (const auto& [lo, hi] : bounds) {
        // Both bounds are inclusive, so 1 To 3 has 3 elements. The sum is done in 64 bits because
        // the distance between two int32_t bounds can exceed 32; an upper bound one below the
        // lower gives an empty dimension.
        const int64_t n = int64_t{hi} - lo + 1;
        if (n < 0 || lo == kUdtLowerBound)
            Raise(9);
        count *= static_cast<uint64_t>(n);
        // Testing after each dimension also keeps the product from wrapping: the bytes so far are
        // at most 2^30 and n at most 2^32, so the next value stays within 2^62.
        if (count * ElementSize(storage) > kMaxArrayBytes)
            Raise(7);
        b.push_back({static_cast<uint32_t>(n), lo});
    }
    if (b.empty() || b.size() > 60)
        Raise(9);
    SAFEARRAY* sa = SafeArrayCreate(storage, static_cast<uint32_t>(b.size()), b.data());
    if (!sa)
        Raise(7);
    return Variant::FromArray(sa);
}

bool IsVariantArray(const VARIANT& array) {
    return Deref(array).vt == (VT_ARRAY | VT_VARIANT);
}

// Gives direct access to an element for changes in place, valid as long as the array's storage is.
// Typed arrays hold bare values, not Variants, and are refused. The cast relies on Variant having
// the same layout as VARIANT.
Variant* ArrayElement(const VARIANT& array0, Indices indices) {
    SAFEARRAY* sa = nullptr;
    void* p = ElementPtr(array0, indices, sa);
    if (sa->vt != VT_VARIANT)
        Raise(9);
    return static_cast<Variant*>(static_cast<VARIANT*>(p));
}

Variant GetElement(const VARIANT& array, Indices indices) {
    SAFEARRAY* sa = nullptr;
    const void* p = ElementPtr(array, indices, sa);
    return Load(sa->vt, p);
}

// k counts elements in storage order over all dimensions, with no regard to lower bounds. The
// caller must keep it below the number of elements.
Variant GetElementAt(const SAFEARRAY* sa, uint32_t k) {
    return Load(sa->vt, static_cast<const char*>(sa->pvData) + size_t{k} * sa->cbElements);
}

// Stores by the array's own type: a Variant element takes the value over, a number of the same
// type is copied as bytes, and anything else is converted first.
void SetElement(const VARIANT& array, Indices indices, Variant value) {
    SAFEARRAY* sa = nullptr;
    void* p = ElementPtr(array, indices, sa);
    if (sa->vt == VT_VARIANT) {
        *static_cast<Variant*>(static_cast<VARIANT*>(p)) = std::move(value);
        return;
    }
    if (value.vt == sa->vt && sa->vt != VT_BSTR && sa->vt != VT_DISPATCH) {
        std::memcpy(p, &value.llVal, sa->cbElements);
        return;
    }
    // The conversion comes before the old element is released, so when it raises an error the
    // array is unchanged.
    Variant v = Coerce(value, sa->vt);
    switch (sa->vt) {
    case VT_BSTR:
        // The old text must be freed before its pointer is overwritten, or it would leak.
        SysFreeString(*static_cast<BSTR*>(p));
        *static_cast<BSTR*>(p) = v.bstrVal;
        v.vt = VT_EMPTY; // the element owns the text now
        return;
    case VT_DISPATCH:
        // v already holds its own reference to the new object, so releasing the old one first does
        // no harm even when both are the same.
        if (*static_cast<IDispatch**>(p))
            (*static_cast<IDispatch**>(p))->Release();
        *static_cast<IDispatch**>(p) = v.pdispVal;
        v.vt = VT_EMPTY;
        return;
    default:
        std::memcpy(p, &v.llVal, sa->cbElements);
        return;
    }
}

} // namespace platform::basic
