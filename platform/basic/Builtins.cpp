// The built-in functions and constants of the language.

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/basic/Nodes.h"
#include "platform/com/Activation.h"
#include "platform/crt/Format.h"
#include "platform/crt/Time.h"

namespace platform::basic {

using namespace com;

namespace {

using Args = std::vector<Variant>;

// An argument can be absent in two ways: the call stops before it, or it holds a place but is
// marked missing, as in a call with an empty slot between commas. Optional arguments go through
// this test so that both cases pick the default.
bool Given(const Args& a, size_t i) {
    return a.size() > i && !a[i].IsMissing();
}
// Bounds the argument count before a body indexes the vector: too few raises 449, too many raises
// 450. It counts places, so an omitted argument between commas still counts as one here; Given
// tells the two apart.
void Need(const Args& a, size_t min, size_t max) {
    if (a.size() < min)
        Raise(449);
    if (a.size() > max)
        Raise(450);
}
// The three short readers S, L and D convert through the language's own coercions, so a value that
// cannot be converted fails there. They index without a bounds check, so Need or Given has to have
// vouched for the position first.
std::u16string S(const Args& a, size_t i) {
    return ToStr(a[i]);
}
int32_t L(const Args& a, size_t i) {
    return ToLng(a[i]);
}
double D(const Args& a, size_t i) {
    return ToDbl(a[i]);
}
// Looks through a reference before testing, so a variable holding Null counts as Null just like a
// literal one. Bodies that pass Null on as their result test this before they convert the
// argument.
bool IsNull(const Args& a, size_t i) {
    return Deref(a[i]).vt == VT_NULL;
}

// Civil date of a day number.
void Civil(double date, int& y, int& m, int& d) {
    // The calendar arithmetic is left to FormatDate: the day number is printed as month/day/year
    // and read back with sscanf. The order of the output pointers must therefore follow that text
    // and not the order of the parameters. Flooring drops the time of day before printing.
    const std::string s = FormatDate(std::floor(date), true, false);
    std::sscanf(s.c_str(), "%d/%d/%d", &m, &d, &y);
}
// The fraction of the day is rounded to whole seconds, so a time stored inexactly as a double
// still gives its intended second. For 0.75 this is 64800 seconds, which splits into 18:00:00.
void Clock(double date, int& h, int& mi, int& s) {
    long secs = std::lround(std::fabs(date - std::trunc(date)) * 86400.0);
    // Rounding can reach a full day: 0.999999 is 86399.9 seconds and rounds to 86400, which would
    // read as hour 24. Holding it at 86399 gives 23:59:59 and leaves the date alone, since Civil
    // works that out separately.
    if (secs >= 86400)
        secs = 86399;
    h = static_cast<int>(secs / 3600);
    mi = static_cast<int>(secs / 60 % 60);
    s = static_cast<int>(secs % 60);
}
// Day number of a civil date whose month and day may lie outside their usual ranges. DateAdd
// depends on this when it passes a month plus an offset, and so does the dateserial entry with
// whatever the script hands in.
double Serial(int y, int m, int d) {
    // month overflow rolls into years, days are added
    y += (m - 1) / 12 - ((m - 1) % 12 < 0 ? 1 : 0);
    // C++ division truncates toward zero, so negative months need the correction in the year and
    // the second modulo here. Month 14 of 2024 becomes month 2 of 2025; month 0 of 2024 gives
    // remainder -1, so the year drops to 2023 and the month becomes 12.
    m = ((m - 1) % 12 + 12) % 12 + 1;
    double first;
    if (!ParseDate(U16(std::to_string(y) + "-" + std::to_string(m) + "-1"), first))
        Raise(6);
    // The date parsed is the first of the month, and the day is added as a plain offset, so it may
    // run past either end. Year 2024, month 3, day 0 is one day before 1 March, which is 29
    // February.
    return first + d - 1;
}

// Builds the current moment from the local clock as days plus a fraction of a day. With the time
// alone the value stays below 1, for example 0.75 at 18:00:00. Milliseconds are dropped, so the
// result has whole seconds.
Variant NowValue(bool date, bool time) {
    const crt::SystemTime t = crt::GetLocalTime();
    double v = 0;
    if (date)
        v = Serial(t.year, t.month, t.day);
    if (time)
        v += (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
    return DateValue(v);
}

// Strips spaces but not tabs or line breaks. For a string of nothing but spaces the search gives
// npos, and erasing npos characters from the start empties it.
std::u16string TrimL(std::u16string s) {
    s.erase(0, s.find_first_not_of(u' '));
    return s;
}
std::u16string TrimR(std::u16string s) {
    const size_t e = s.find_last_not_of(u' ');
    s.erase(e == std::u16string::npos ? 0 : e + 1);
    return s;
}

// A text comparison lowers both sides and searches the lowered copies. Callers apply the returned
// offset to the unlowered string, so Lower has to keep one unit for each unit. A start beyond the
// end gives npos and not an error.
size_t Find(std::u16string_view hay, std::u16string_view needle, size_t from, bool text) {
    if (!text)
        return hay.find(needle, from);
    return Lower(hay).find(Lower(needle), from);
}

// Number formats: "0", "#", ".", ",", "%" and the named ones.
std::string FormatNumber(double x, const std::string& fmt) {
    std::string f = fmt;
    const std::string lower = crt::ToLower(f);
    // The named formats either return a finished text here or are swapped for an equivalent
    // picture, which then runs through the same steps as a picture written by the script. The name
    // is compared without regard to case.
    if (lower == "general number")
        return U8(ToStr(Variant(x)));
    if (lower == "fixed")
        f = "0.00";
    else if (lower == "standard")
        f = "#,##0.00";
    else if (lower == "percent")
        f = "0.00%";
    else if (lower == "scientific")
        return crt::Format("%.2E", x);
    else if (lower == "yes/no")
        return x != 0 ? "Yes" : "No";
    else if (lower == "true/false")
        return x != 0 ? "True" : "False";
    else if (lower == "on/off")
        return x != 0 ? "On" : "Off";
    // A picture may hold sections split by semicolons: the first serves zero and positive values,
    // the second negative ones. The value is made positive for the second section, so no minus is
    // added and the section marks the sign itself: -2.5 with "0.0;(0.0)" gives "(2.5)".
    const size_t semi = f.find(';');
    if (semi != std::string::npos) {
        if (x < 0) {
            f = f.substr(semi + 1);
            x = -x;
            // Anything after a further semicolon is cut off, since its placeholders would
            // otherwise be counted as part of the negative section.
            if (f.find(';') != std::string::npos)
                f = f.substr(0, f.find(';'));
        } else
            f = f.substr(0, semi);
    }
    // The percent sign does two jobs: here it scales the value, and later it is copied out as
    // ordinary literal text. With "0.0%", 0.256 becomes 25.6 and prints as "25.6%".
    const bool percent = f.find('%') != std::string::npos;
    if (percent)
        x *= 100;
    const size_t dot = f.find('.');
    std::string intPart = dot == std::string::npos ? f : f.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : f.substr(dot + 1);
    // A "0" after the point is a digit that must be shown, a "#" one that may be shown. The number
    // is printed with the larger count and then trimmed to the smaller, so "0.0##" turns 1.5 into
    // "1.500" and then "1.5".
    int minFrac = 0, maxFrac = 0;
    for (char ch : fracPart) {
        if (ch == '0') {
            ++minFrac;
            ++maxFrac;
        } else if (ch == '#')
            ++maxFrac;
    }
    // A comma anywhere before the point switches on grouping by thousands; its exact position does
    // not matter.
    const bool group = intPart.find(',') != std::string::npos;
    int minInt = 0;
    for (char ch : intPart)
        if (ch == '0')
            ++minInt;
    // The magnitude is printed without its sign, because padding and grouping work on bare digits.
    // The sign is decided at the end, when the rounded digits are known.
    std::string digits = crt::Format("%.*f", maxFrac, std::fabs(x));
    std::string ip = digits.substr(0, digits.find('.'));
    std::string fp =
        digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    // A lone zero before the point is shown only if the picture asks for a digit there, so "#.##"
    // prints 0.5 as ".5" while "0.##" prints "0.5".
    if (ip == "0" && minInt == 0)
        ip.clear();
    while (static_cast<int>(ip.size()) < minInt)
        ip = "0" + ip;
    // Grouping follows the zero padding, so padded zeros are grouped as well: 5 with "0,000" is
    // padded to "0005" and comes out as "0,005". A comma goes in wherever the digits still to come
    // are a multiple of three.
    if (group) {
        std::string g;
        for (size_t k = 0; k < ip.size(); ++k) {
            if (k && (ip.size() - k) % 3 == 0)
                g += ',';
            g += ip[k];
        }
        ip = g;
    }
    // literal text before and after the digits
    std::string prefix, suffix;
    // Text before the first placeholder and after the last one is kept around the number;
    // characters between the two are not copied. Commas and points are left out of both ends
    // because they control the layout and are not literals.
    size_t firstDigit = f.find_first_of("0#"), lastDigit = f.find_last_of("0#");
    if (firstDigit != std::string::npos) {
        for (char ch : f.substr(0, firstDigit))
            if (ch != ',' && ch != '.')
                prefix += ch;
        for (char ch : f.substr(lastDigit + 1))
            if (ch != ',' && ch != '.')
                suffix += ch;
    }
    // Quotes and backslashes in the picture only mark literal text, so they are removed while the
    // characters they mark stay.
    auto strip = [](std::string s) {
        std::string r;
        for (char ch : s)
            if (ch != '"' && ch != '\\')
                r += ch;
        return r;
    };
    // The minus is tested against the rounded digits, so -0.004 with "0.00" prints "0.00" and not
    // "-0.00". It stands before the prefix: -5 with "$0.00" gives "-$5.00".
    std::string r = (x < 0 && std::stod(digits) != 0 ? "-" : "") + strip(prefix) + ip +
                    (fp.empty() ? "" : "." + fp);
    // When all the optional decimals were trimmed away, the point of the picture remains: 5 with
    // "#.##" gives "5.".
    if (fp.empty() && minFrac == 0 && maxFrac > 0 && dot != std::string::npos)
        r += ".";
    return r + strip(suffix);
}

// Renders a date serial by a named format or by a picture. Named formats return early; a picture
// is read left to right, each run of one letter choosing a field and its width, and other
// characters are copied.
std::string FormatDateText(double d, const std::string& fmt) {
    const std::string lower = crt::ToLower(fmt);
    if (lower == "general date")
        return U8(ToStr(DateValue(d)));
    if (lower == "short date")
        return FormatDate(d, true, false);
    if (lower == "long time" || lower == "medium time")
        return FormatDate(d, false, true);
    if (lower == "short time") {
        int h, m, s;
        Clock(d, h, m, s);
        return crt::Format("%02d:%02d", h, m);
    }
    int y, mo, da, h, mi, s;
    Civil(d, y, mo, da);
    Clock(d, h, mi, s);
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    // The day number indexes the names above, so it must start at 0 for Sunday. Part adds 1 to the
    // same value for the script's own numbering.
    const int wd = crt::DayOfWeek(y, mo, da);
    if (lower == "long date")
        return crt::Format("%s, %s %d, %d", days[wd], months[mo - 1], da, y);
    std::string r;
    size_t i = 0;
    // The letter m stands for month or minute, and this flag decides which. It is set after an
    // hour field and lives through a colon, so "hh:mm" at 9:05 gives "09:05" while "mm/dd" gives
    // month and day.
    bool lastWasHour = false;
    while (i < fmt.size()) {
        // Length of the run of the given letter from the current position, ignoring case. The
        // caller has already matched the first character, so the result is at least 1 and the loop
        // always moves forward.
        auto run = [&](char ch) {
            size_t n = 0;
            while (i + n < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[i + n])) == ch)
                ++n;
            return n;
        };
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
        size_t n;
        if (ch == 'y') {
            n = run('y');
            r += n <= 2 ? crt::Format("%02d", y % 100) : std::to_string(y);
            i += n;
        } else if (ch == 'm') {
            n = run('m');
            // After an hour, one or two m are minutes. Three or more are still a month name, as no
            // minute field is that wide.
            if (lastWasHour && n <= 2)
                r += n == 2 ? crt::Format("%02d", mi) : std::to_string(mi);
            else if (n == 1)
                r += std::to_string(mo);
            else if (n == 2)
                r += crt::Format("%02d", mo);
            else if (n == 3)
                r += std::string(months[mo - 1]).substr(0, 3);
            else
                r += months[mo - 1];
            i += n;
        } else if (ch == 'd') {
            n = run('d');
            if (n == 1)
                r += std::to_string(da);
            else if (n == 2)
                r += crt::Format("%02d", da);
            else if (n == 3)
                r += std::string(days[wd]).substr(0, 3);
            else
                r += days[wd];
            i += n;
        } else if (ch == 'h') {
            n = run('h');
            r += n == 2 ? crt::Format("%02d", h) : std::to_string(h);
            i += n;
            lastWasHour = true;
            // Skips the reset at the foot of the loop, which would clear the flag just set.
            continue;
        } else if (ch == 'n') {
            n = run('n');
            r += n == 2 ? crt::Format("%02d", mi) : std::to_string(mi);
            i += n;
        } else if (ch == 's') {
            n = run('s');
            r += n == 2 ? crt::Format("%02d", s) : std::to_string(s);
            i += n;
        } else {
            // Copies from the picture itself and not from the lowered character, so literal text
            // keeps its case.
            r += fmt[i];
            ++i;
            // A colon keeps the hour flag alive for the field after it. Any other literal, a space
            // or a slash for instance, falls through to the reset, and a following m is a month
            // again.
            if (ch == ':')
                continue;
        }
        lastWasHour = false;
    }
    return r;
}

// Chooses between number and date formatting from both the value and the picture. Null gives an
// empty string, and without a picture the value is simply converted to text.
Variant FormatFn(Ctx&, Args& a) {
    Need(a, 1, 4);
    const VARIANT& v = Deref(a[0]);
    if (v.vt == VT_NULL)
        return Str(u"");
    if (!Given(a, 1))
        return Str(ToStr(v));
    const std::string fmt = U8(S(a, 1));
    const std::string lower = crt::ToLower(fmt);
    static const char* const named[] = {"general number", "fixed",  "standard",   "percent",
                                        "scientific",     "yes/no", "true/false", "on/off"};
    // Named number formats are settled first, because their letters would mislead the test for
    // date letters below: "standard" holds both d and s.
    for (const char* n : named)
        if (lower == n)
            return Str(U16(FormatNumber(ToDbl(v), fmt)));
    // A picture counts as a date picture if the value is a date or if it holds one of the date
    // letters. The letter m alone counts only without digit placeholders, since it may be literal
    // text such as a unit.
    const bool dateFmt =
        v.vt == VT_DATE || lower.find_first_of("ydhns") != std::string::npos ||
        (lower.find('m') != std::string::npos && lower.find_first_of("0#") == std::string::npos);
    // A string that reads as a number goes on to be formatted like one. Otherwise it can still be
    // a date if the picture is for dates, and failing that it comes back unchanged: "abc" with
    // "0.00" stays "abc".
    if (v.vt == VT_BSTR) {
        double d;
        if (!ParseNumber(BstrView(v.bstrVal), d)) {
            if (dateFmt && ParseDate(BstrView(v.bstrVal), d))
                return Str(U16(FormatDateText(d, fmt)));
            return Str(ToStr(v));
        }
    }
    // Digit placeholders overrule the date guess. The picture "0 days" holds a d and an s, yet its
    // "0" sends it to FormatNumber, and so does a date value with the picture "0.0".
    if (dateFmt && lower != "general number" && lower != "fixed" && lower != "standard" &&
        lower != "scientific" && lower != "percent" &&
        lower.find_first_of("0#") == std::string::npos)
        return Str(U16(FormatDateText(ToDate(v), fmt)));
    return Str(U16(FormatNumber(ToDbl(v), fmt)));
}

Variant Round(Ctx&, Args& a) {
    Need(a, 1, 2);
    const int n = Given(a, 1) ? L(a, 1) : 0;
    if (n < 0)
        Raise(5);
    const double p = std::pow(10.0, n);
    // In the default floating-point mode nearbyint sends halves to the even neighbour: 2.5 gives
    // 2, 3.5 gives 4, and 0.125 to two places gives 0.12 because 12.5 goes to 12.
    const double r = std::nearbyint(D(a, 0) * p) / p;
    const VARTYPE vt = Deref(a[0]).vt;
    // Rounding an Integer or Long to no decimals changes nothing, so the argument is returned with
    // its type intact instead of becoming a Double.
    if (n == 0 && (vt == VT_I2 || vt == VT_I4))
        return Variant(a[0]);
    return Variant(r);
}

// Names a bare type code, here the element type of an array after the array flag has been masked
// off. A single value has its own switch in TypeNameFn, because an object's name there depends on
// whether the pointer is null.
const char16_t* TypeNameOf(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
        return u"Empty";
    case VT_NULL:
        return u"Null";
    case VT_I2:
        return u"Integer";
    case VT_I4:
        return u"Long";
    case VT_R4:
        return u"Single";
    case VT_R8:
        return u"Double";
    case VT_CY:
        return u"Currency";
    case VT_DATE:
        return u"Date";
    case VT_BSTR:
        return u"String";
    case VT_BOOL:
        return u"Boolean";
    case VT_UI1:
        return u"Byte";
    case VT_ERROR:
        return u"Error";
    case VT_DISPATCH:
        return u"Object";
    case VT_VARIANT:
        return u"Variant";
    default:
        return u"Unknown";
    }
}

Variant TypeNameFn(Ctx& c, Args& a) {
    Need(a, 1, 1);
    const VARIANT& v = Deref(a[0]);
    // The user type test comes before the array test, because a value of a user type can itself
    // carry the array flag, as the isarray entry shows by excluding it. In the other order it
    // would be named as an array.
    if (const UdtDef* def = UdtOf(c.engine, v))
        return Str(def->name);
    // The first element speaks for the whole array, and it is read only once the count is known to
    // be above zero. An empty array of Variants therefore falls through to "Variant()".
    if (v.vt & VT_ARRAY) {
        // An array of a user type names the type of its elements.
        if (v.parray && v.parray->vt == VT_VARIANT && SafeArrayCount(v.parray) > 0)
            if (const UdtDef* def =
                    UdtOf(c.engine, static_cast<const VARIANT*>(v.parray->pvData)[0]))
                return Str(def->name + u"()");
        return Str(std::u16string(TypeNameOf(v.vt & VT_TYPEMASK)) + u"()");
    }
    switch (v.vt) {
    case VT_EMPTY:
        return Str(u"Empty");
    case VT_NULL:
        return Str(u"Null");
    case VT_I2:
        return Str(u"Integer");
    case VT_I4:
        return Str(u"Long");
    case VT_R4:
        return Str(u"Single");
    case VT_R8:
        return Str(u"Double");
    case VT_CY:
        return Str(u"Currency");
    case VT_DATE:
        return Str(u"Date");
    case VT_BSTR:
        return Str(u"String");
    case VT_BOOL:
        return Str(u"Boolean");
    case VT_UI1:
        return Str(u"Byte");
    case VT_ERROR:
        return Str(u"Error");
    case VT_DISPATCH:
        return Str(v.pdispVal ? u"Object" : u"Nothing");
    default:
        return Str(u"Unknown");
    }
}

// Cuts a string at each separator into a zero-based array. Without a compare argument the module's
// own text comparison setting applies, as in the other search functions.
Variant Split(Ctx& c, Args& a) {
    Need(a, 1, 4);
    const std::u16string s = S(a, 0);
    const std::u16string sep = Given(a, 1) ? S(a, 1) : u" ";
    const int32_t limit = Given(a, 2) ? L(a, 2) : -1;
    const bool text = Given(a, 3) ? L(a, 3) == 1 : c.module->textCompare;
    std::vector<std::u16string> parts;
    if (!s.empty()) {
        size_t start = 0;
        while (true) {
            // With a limit, the last allowed part takes the rest uncut: "a,b,c" at commas with
            // limit 2 gives "a" and "b,c". The default of -1 switches this test off.
            if (limit >= 0 && static_cast<int32_t>(parts.size()) == limit - 1) {
                parts.push_back(s.substr(start));
                break;
            }
            // An empty separator would match at every position without moving the start forward,
            // so it is treated as not found and the whole string becomes one part.
            const size_t at = sep.empty() ? std::u16string::npos : Find(s, sep, start, text);
            if (at == std::u16string::npos) {
                parts.push_back(s.substr(start));
                break;
            }
            parts.push_back(s.substr(start, at - start));
            start = at + sep.size();
        }
    }
    // An empty input leaves no parts, which gives the bounds 0 to -1: an array without elements
    // that a loop from lower to upper bound passes over.
    Variant arr = MakeArray({{0, static_cast<int32_t>(parts.size()) - 1}});
    for (size_t k = 0; k < parts.size(); ++k)
        *ArrayElement(arr, {static_cast<int32_t>(k)}) = Str(parts[k]);
    return arr;
}

// Walks the elements by flat position, whatever the bounds of the array, and converts each to
// text. The separator goes before every element but the first, so none trails at the end.
Variant Join(Ctx&, Args& a) {
    Need(a, 1, 2);
    const VARIANT& v = Deref(a[0]);
    if (!(v.vt & VT_ARRAY))
        Raise(13);
    const std::u16string sep = Given(a, 1) ? S(a, 1) : u" ";
    std::u16string r;
    const uint32_t n = SafeArrayCount(v.parray);
    for (uint32_t k = 0; k < n; ++k) {
        if (k)
            r += sep;
        r += ToStr(GetElementAt(v.parray, k));
    }
    return Str(r);
}

Variant Bound(Args& a, bool upper) {
    Need(a, 1, 2);
    const VARIANT& v = Deref(a[0]);
    if (!(v.vt & VT_ARRAY) || !v.parray)
        Raise(13);
    // Dimensions count from 1, and the first is the default. The range is checked here because the
    // results of the two bound calls are ignored; a bad dimension would otherwise read as a bound
    // of 0.
    const int32_t dim = Given(a, 1) ? L(a, 1) : 1;
    if (dim < 1 || dim > v.parray->cDims)
        Raise(9);
    int32_t b = 0;
    if (upper)
        SafeArrayGetUBound(v.parray, dim, &b);
    else
        SafeArrayGetLBound(v.parray, dim, &b);
    return Variant(b);
}

// Length in seconds of the units that have a fixed length. Zero means the unit is unknown, and
// both callers turn it into error 5. Years, quarters and months vary in length, so the callers
// deal with them before they come here.
int32_t DateUnitSeconds(const std::u16string& unit) {
    const std::u16string u = Lower(unit);
    if (u == u"d" || u == u"y" || u == u"w")
        return 86400;
    if (u == u"ww")
        return 7 * 86400;
    if (u == u"h")
        return 3600;
    if (u == u"n")
        return 60;
    if (u == u"s")
        return 1;
    return 0;
}

Variant DateAdd(Ctx&, Args& a) {
    Need(a, 3, 3);
    const std::u16string unit = Lower(S(a, 0));
    const double count = std::trunc(D(a, 1));
    // Written as a negated "less or equal" so that NaN, which fails every comparison, is refused
    // as well. The bound also keeps the conversion to int32_t and the multiplication by 12 in
    // range.
    if (!(std::fabs(count) <= 3650000.0))
        Raise(6); // more than the dialect's dates span
    const int32_t n = static_cast<int32_t>(count);
    const double d = ToDate(a[2]);
    if (unit == u"yyyy" || unit == u"q" || unit == u"m") {
        int y, m, da;
        Civil(d, y, m, da);
        const int months = unit == u"yyyy" ? n * 12 : unit == u"q" ? n * 3 : n;
        // Calendar units move the first of the month and put the day back afterwards, so a long
        // month cannot spill over a short one. Civil then reads the result to learn the month and
        // year after any rollover.
        const double first = Serial(y, m + months, 1);
        int ny, nm, nd;
        Civil(first, ny, nm, nd);
        // The length of the target month is the distance to the first of the next one. One month
        // after 31 January 2024 lands in February with 29 days, so the day becomes 29. The time of
        // day is added back unchanged.
        const int lastDay = static_cast<int>(Serial(ny, nm + 1, 1) - first);
        return DateValue(first + std::min(da, lastDay) - 1 + (d - std::floor(d)));
    }
    const int32_t secs = DateUnitSeconds(unit);
    if (!secs)
        Raise(5);
    // The product is formed in double: 3650000 weeks of 604800 seconds would overflow 32 bits.
    return DateValue(d + static_cast<double>(n) * secs / 86400.0);
}

Variant DateDiff(Ctx&, Args& a) {
    Need(a, 3, 5);
    const std::u16string unit = Lower(S(a, 0));
    const double d1 = ToDate(a[1]), d2 = ToDate(a[2]);
    // Calendar units count the boundaries crossed, not the time elapsed, so 31 December 2023 to 1
    // January 2024 is one year, one quarter and one month. For quarters the running month numbers
    // 24287 and 24288 divide by 3 to 8095 and 8096.
    if (unit == u"yyyy" || unit == u"q" || unit == u"m") {
        int y1, m1, x1, y2, m2, x2;
        Civil(d1, y1, m1, x1);
        Civil(d2, y2, m2, x2);
        if (unit == u"yyyy")
            return Variant(y2 - y1);
        if (unit == u"q")
            return Variant((y2 * 12 + m2 - 1) / 3 - (y1 * 12 + m1 - 1) / 3);
        return Variant((y2 - y1) * 12 + m2 - m1);
    }
    const int32_t secs = DateUnitSeconds(unit);
    if (!secs)
        Raise(5);
    // Units of a day or more compare whole dates, so 23:00 to 01:00 the next morning is one day.
    // Shorter units round the gap to whole seconds first, which removes floating-point noise, and
    // then drop the incomplete unit: 90 minutes is one hour.
    const double r = secs >= 86400 ? (std::floor(d2) - std::floor(d1)) * 86400 / secs
                                   : std::trunc(std::round((d2 - d1) * 86400.0) / secs);
    // Checked before the cast, since converting a double outside the range of int32_t is
    // undefined. Seconds across a century, about 3.16 billion, end here; the negated form catches
    // NaN too.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        Raise(6);
    return Variant(static_cast<int32_t>(r));
}

Variant Part(Args& a, int which) {
    Need(a, 1, 1);
    if (IsNull(a, 0))
        return Variant::Null();
    const double d = ToDate(a[0]);
    int y, m, da, h, mi, s;
    Civil(d, y, m, da);
    Clock(d, h, mi, s);
    // The order of this array is the contract with the table entries, which pass a fixed index
    // from 0 for the year to 6 for the weekday. The weekday is shifted by 1 so that Sunday is 1,
    // in line with vbsunday.
    const int v[] = {y, m, da, h, mi, s, crt::DayOfWeek(y, m, da) + 1};
    return Variant(static_cast<int16_t>(v[which]));
}

Variant MsgBoxFn(Ctx& c, Args& a) {
    Need(a, 1, 5);
    const int type = Given(a, 1) ? L(a, 1) : 0;
    // The engine's caption stands in when the script names no title, here and in InputBoxFn.
    const std::string title = Given(a, 2) ? U8(S(a, 2)) : c.engine->caption;
    return Variant(static_cast<int16_t>(c.engine->host->MessageBox(U8(S(a, 0)), title, type)));
}

Variant InputBoxFn(Ctx& c, Args& a) {
    Need(a, 1, 7);
    const std::string title = Given(a, 1) ? U8(S(a, 1)) : c.engine->caption;
    const std::string def = Given(a, 2) ? U8(S(a, 2)) : std::string();
    auto r = c.engine->host->InputBox(U8(S(a, 0)), title, def);
    // The host may return no value at all. The script then gets an empty string, which it cannot
    // tell from an empty entry.
    return Variant(r ? *r : std::string());
}

Variant Rnd(Ctx& c, Args& a) {
    // The classic 24-bit linear congruential generator.
    if (Given(a, 0)) {
        const double n = D(a, 0);
        // Zero repeats the last number and leaves the generator where it was. A positive argument,
        // or none, goes on to the next number.
        if (n == 0)
            return Variant(static_cast<float>(c.engine->lastRnd));
        // A negative argument reseeds from the bits of its single-precision form, so the same
        // argument gives the same number each time. The clamp to the lowest finite float comes
        // first, as converting a double beyond that range is undefined.
        if (n < 0) {
            float f = static_cast<float>(
                std::max(n, -static_cast<double>(std::numeric_limits<float>::max())));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            c.engine->rndSeed = (bits + (bits >> 24)) & 0xFFFFFF;
        }
    }
    // The state is kept to 24 bits. Unsigned overflow of the product does no harm, as wrapping at
    // 32 bits leaves the low 24 bits correct. From seed 0 the next state is 12820163.
    c.engine->rndSeed = (c.engine->rndSeed * 1140671485u + 12820163u) & 0xFFFFFF;
    // Dividing by 2 to the 24th puts the result in the range from 0 up to but not including 1;
    // state 12820163 gives about 0.7641. A float holds 24 significant bits, so the narrowing below
    // is exact and cannot round up to 1.
    c.engine->lastRnd = c.engine->rndSeed / 16777216.0;
    return Variant(static_cast<float>(c.engine->lastRnd));
}

// Sleeps in short slices so that CheckCancel keeps being called during a long wait. The steady
// clock makes the wait independent of changes to the system time. Zero or a negative number of
// seconds returns at once.
Variant Wait(Ctx& c, Args& a) {
    Need(a, 1, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(D(a, 0));
    while (std::chrono::steady_clock::now() < until) {
        c.engine->CheckCancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

Variant ValFn(Ctx&, Args& a) {
    Need(a, 1, 1);
    // Blanks and tabs are dropped wherever they stand, so "1 234" reads as 1234. A character
    // beyond ASCII becomes "?", which ends the number at that point instead of being cut down to
    // some other byte.
    std::string s;
    for (char16_t ch : S(a, 0))
        if (ch != u' ' && ch != u'\t')
            s += static_cast<char>(ch < 128 ? ch : '?');
    // The hexadecimal prefix needs at least one character after it: "&HFF" gives 255, while a bare
    // "&H" falls through to the decimal reading.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h'))
        return Variant(static_cast<double>(std::strtoll(s.c_str() + 2, nullptr, 16)));
    char* end = nullptr;
    const double d = crt::StrToD(s.c_str(), &end);
    // Reading stops at the first character that does not fit, so "12abc" gives 12. If nothing was
    // consumed the result is 0 and not an error.
    return Variant(end == s.c_str() ? 0.0 : d);
}

Variant StrFn(Ctx&, Args& a) {
    Need(a, 1, 1);
    const double d = D(a, 0);
    std::u16string s = ToStr(a[0]);
    // A number that is not negative gets a leading space in the place of its sign, so 5 gives " 5"
    // and -5 gives "-5".
    return Str(d >= 0 ? u" " + s : s);
}

Variant HexOct(Args& a, bool hex) {
    Need(a, 1, 1);
    if (IsNull(a, 0))
        return Variant::Null();
    const int32_t v = L(a, 0);
    const VARTYPE vt = Deref(a[0]).vt;
    // The width follows the argument's type, so a negative Integer shows 16 bits and other types
    // 32: -1 gives FFFF as an Integer and FFFFFFFF as a Long.
    const uint32_t u = vt == VT_I2 ? static_cast<uint16_t>(v) : static_cast<uint32_t>(v);
    return Variant(crt::Format(hex ? "%X" : "%o", u));
}

// CreateObject(ProgID or "{CLSID}"): a new object through the class registry.
Variant CreateObjectFn(Ctx&, Args& a) {
    Need(a, 1, 2);
    const std::string name = U8(S(a, 0));
    CLSID clsid{};
    // The name is tried as a GUID first and looked up as a ProgID only if that fails. A failed
    // lookup and a failed creation raise the same error with the name in its text.
    const auto parsed = ParseGuid(name);
    if (parsed)
        clsid = *parsed;
    else if (FAILED(CLSIDFromProgID(name, &clsid)))
        Raise(429, "ActiveX component can't create object: " + name);
    IDispatch* d = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&d))) ||
        !d)
        Raise(429, "ActiveX component can't create object: " + name);
    Variant r;
    r.vt = VT_DISPATCH;
    r.pdispVal = d; // takes the reference
    return r;
}

Variant VarTypeFn(Ctx& c, Args& a) {
    Need(a, 1, 1);
    const VARIANT& v = Deref(a[0]);
    // As in TypeNameFn, user types are recognised before the raw type code is used, since that
    // code would describe how they are stored.
    if (UdtOf(c.engine, v))
        return Variant(static_cast<int16_t>(kUserType));
    if (v.vt == VT_DISPATCH && v.pdispVal) { // an object with a default value: that value's type
        std::vector<Variant> none;
        // An object without a readable default value raises an error here. It is swallowed on
        // purpose, and the code for an object itself is returned below.
        try {
            return Variant(static_cast<int16_t>(
                InvokeId(v.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET, none, {}).vt));
        } catch (const BasicError&) {
        }
    }
    return Variant(static_cast<int16_t>(v.vt));
}

// Choose(index, choices...): the choice at the index (its whole part), Null outside.
Variant Choose(Ctx&, Args& a) {
    if (a.size() < 2)
        Raise(449);
    if (IsNull(a, 0))
        Raise(94);
    // The choices start at position 1 because the index occupies position 0, so the number picks
    // its argument directly: 2.9 picks the second choice and 0.9 picks none. The range is tested
    // on the double, before the cast, so a huge index is turned away there.
    const double n = std::trunc(D(a, 0));
    if (n < 1 || n > static_cast<double>(a.size() - 1))
        return Variant::Null();
    return a[static_cast<size_t>(n)];
}

// Switch(condition, value, ...): the value of the first true condition, Null when none.
Variant Switch(Ctx&, Args& a) {
    // Conditions and values come in pairs, so an odd count is an error. A Null condition counts as
    // not true and is skipped, since ToBool is not asked about it.
    if (a.size() % 2)
        Raise(5);
    for (size_t k = 0; k + 1 < a.size(); k += 2)
        if (!IsNull(a, k) && ToBool(a[k]))
            return a[k + 1];
    return Variant::Null();
}

// CallByName(object, name, kind, arguments...): kind vbMethod 1, vbGet 2, vbLet 4, vbSet 8.
Variant CallByName(Ctx&, Args& a) {
    if (a.size() < 3)
        Raise(449);
    IDispatch* d = nullptr;
    const VARIANT& o = Deref(a[0]);
    // Two kinds of failure are told apart: a variable that could hold an object but has none
    // raises 91, while a value of some other type raises 424.
    if (o.vt != VT_DISPATCH || !o.pdispVal)
        Raise(o.vt == VT_DISPATCH || o.vt == VT_EMPTY ? 91 : 424);
    d = o.pdispVal;
    const std::u16string name = S(a, 1);
    const int32_t kind = L(a, 2);
    // Copies what follows the three fixed arguments. The count check at the top is what makes
    // stepping three places past the beginning valid.
    std::vector<Variant> rest(a.begin() + 3, a.end());
    uint16_t flags;
    switch (kind) {
    case 1:
        flags = DISPATCH_METHOD;
        break;
    case 2:
        flags = DISPATCH_PROPERTYGET;
        break;
    case 4:
        flags = DISPATCH_PROPERTYPUT;
        break;
    case 8:
        flags = DISPATCH_PROPERTYPUTREF;
        break;
    default:
        Raise(5);
    }
    // Both kinds of assignment need the value to assign among the remaining arguments, so an empty
    // list is refused before the call.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && rest.empty())
        Raise(449);
    return Invoke(d, name, flags, rest, {});
}

struct Entry {
    // Has to be lower case, because FindBuiltin compares it exactly with a name its caller has
    // already lowered.
    const char16_t* name;
    Builtin fn;
};

// The table keeps one entry to a line or a few; the formatter would break the bodies.
// clang-format off
#define FN(...) [](Ctx & c, Args & a) -> Variant { (void)c; (void)a; __VA_ARGS__ }

// Short functions are written in place through FN, whose variadic body lets commas appear freely;
// longer ones are named functions above. A new entry becomes callable and listed at once, since
// FindBuiltin and BuiltinNames both read this table. For instr, the first argument is a start
// position only if there are at least three arguments and it is numeric; otherwise the search
// begins at 1.
const Entry kBuiltins[] = {
    {u"len", FN(Need(a, 1, 1); if (IsNull(a, 0)) return Variant::Null();
                const VARIANT& v = Deref(a[0]);
                if (v.vt == VT_BSTR) return Variant(static_cast<int32_t>(SysStringLen(v.bstrVal)));
                return Variant(static_cast<int32_t>(ToStr(v).size()));)},
    {u"left", FN(Need(a, 2, 2); const int32_t n = L(a, 1); if (n < 0) Raise(5);
                 return Str(S(a, 0).substr(0, n));)},
    {u"right", FN(Need(a, 2, 2); const int32_t n = L(a, 1); if (n < 0) Raise(5); auto s = S(a, 0);
                  return Str(n >= static_cast<int32_t>(s.size()) ? s : s.substr(s.size() - n));)},
    {u"mid", FN(Need(a, 2, 3); auto s = S(a, 0); const int32_t st = L(a, 1); if (st < 1) Raise(5);
                if (st > static_cast<int32_t>(s.size())) return Str(u"");
                const int32_t n = Given(a, 2) ? L(a, 2) : static_cast<int32_t>(s.size()); if (n < 0) Raise(5);
                return Str(s.substr(st - 1, n));)},
    {u"instr", FN(Need(a, 2, 4);
                  size_t k = 0; int32_t start = 1;
                  if (a.size() >= 3 && IsNumericType(Deref(a[0]).vt) && Deref(a[0]).vt != VT_EMPTY) { start = L(a, 0); k = 1; }
                  if (start < 1) Raise(5);
                  const bool text = a.size() > k + 2 ? L(a, k + 2) == 1 : c.module->textCompare;
                  auto s = S(a, k), f = S(a, k + 1);
                  if (start > static_cast<int32_t>(s.size()) + 1) return Variant(0);
                  const size_t at = Find(s, f, start - 1, text);
                  return Variant(at == std::u16string::npos ? 0 : static_cast<int32_t>(at + 1));)},
    {u"instrrev", FN(Need(a, 2, 4); auto s = S(a, 0), f = S(a, 1);
                     const int32_t start = Given(a, 2) ? L(a, 2) : -1;
                     if (start == 0 || start < -1) Raise(5);
                     const bool text = Given(a, 3) ? L(a, 3) == 1 : c.module->textCompare;
                     std::u16string hs = text ? Lower(s) : s, fs = text ? Lower(f) : f;
                     size_t from = start < 0 ? std::u16string::npos : static_cast<size_t>(start) - 1;
                     if (start > 0 && fs.size() > static_cast<size_t>(start)) return Variant(0);
                     if (start > 0) from = static_cast<size_t>(start) - fs.size();
                     const size_t at = hs.rfind(fs, from);
                     return Variant(at == std::u16string::npos ? 0 : static_cast<int32_t>(at + 1));)},
    {u"replace", FN(Need(a, 3, 6); auto s = S(a, 0), f = S(a, 1), r = S(a, 2);
                    const int32_t start = Given(a, 3) ? L(a, 3) : 1;
                    int32_t count = Given(a, 4) ? L(a, 4) : -1;
                    const bool text = Given(a, 5) ? L(a, 5) == 1 : c.module->textCompare;
                    if (start < 1) Raise(5);
                    s = start - 1 < static_cast<int32_t>(s.size()) ? s.substr(start - 1) : std::u16string();
                    if (f.empty()) return Str(s);
                    std::u16string out; size_t pos = 0;
                    while (count != 0) {
                        // The text before the start position was already cut from the string, so
                        // positions here count from the shortened text and the result lacks that
                        // beginning too.
                        const size_t at = Find(s, f, pos, text);
                        if (at == std::u16string::npos) break;
                        // The search resumes after the match in the source, so inserted text is
                        // not searched again: replacing "a" by "aa" in "aa" gives "aaaa" and ends.
                        // A count of -1 is not decremented and so means no limit.
                        out += s.substr(pos, at - pos) + r; pos = at + f.size(); if (count > 0) --count;
                        // Checked after each replacement, so a growing result is stopped soon
                        // after it passes the limit and not once it is complete.
                        if (out.size() > kMaxStringLength) Raise(14);
                    }
                    out += s.substr(pos);
                    return Str(out);)},
    {u"split", Split},
    {u"join", Join},
    {u"ucase", FN(Need(a, 1, 1); if (IsNull(a, 0)) return Variant::Null(); auto s = S(a, 0);
                  for (auto& ch : s) if ((ch >= u'a' && ch <= u'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) ch -= 32;
                  return Str(s);)},
    {u"lcase", FN(Need(a, 1, 1); if (IsNull(a, 0)) return Variant::Null(); return Str(Lower(S(a, 0)));)},
    {u"trim", FN(Need(a, 1, 1); return Str(TrimL(TrimR(S(a, 0))));)},
    {u"ltrim", FN(Need(a, 1, 1); return Str(TrimL(S(a, 0)));)},
    {u"rtrim", FN(Need(a, 1, 1); return Str(TrimR(S(a, 0)));)},
    {u"space", FN(Need(a, 1, 1); const int32_t n = L(a, 0); if (n < 0) Raise(5);
                  if (static_cast<size_t>(n) > kMaxStringLength) Raise(14); return Str(std::u16string(n, u' '));)},
    {u"string", FN(Need(a, 2, 2); const int32_t n = L(a, 0); if (n < 0) Raise(5);
                   if (static_cast<size_t>(n) > kMaxStringLength) Raise(14);
                   const VARIANT& v = Deref(a[1]);
                   const char16_t ch = v.vt == VT_BSTR ? (SysStringLen(v.bstrVal) ? v.bstrVal[0] : (Raise(5), u' '))
                                                       : static_cast<char16_t>(ToLng(v));
                   return Str(std::u16string(n, ch));)},
    {u"strreverse", FN(Need(a, 1, 1); auto s = S(a, 0); return Str(std::u16string(s.rbegin(), s.rend()));)},
    {u"strcomp", FN(Need(a, 2, 3); if (IsNull(a, 0) || IsNull(a, 1)) return Variant::Null();
                    const bool text = Given(a, 2) ? L(a, 2) == 1 : c.module->textCompare;
                    return Variant(static_cast<int16_t>(Compare(Str(S(a, 0)), Str(S(a, 1)), text)));)},
    {u"chr", FN(Need(a, 1, 1); const int32_t n = L(a, 0); if (n < 0 || n > 65535) Raise(5);
                return Str(std::u16string(1, static_cast<char16_t>(n)));)},
    {u"chrw", FN(Need(a, 1, 1); return Str(std::u16string(1, static_cast<char16_t>(L(a, 0))));)},
    {u"asc", FN(Need(a, 1, 1); auto s = S(a, 0); if (s.empty()) Raise(5); return Variant(static_cast<int16_t>(s[0]));)},
    {u"ascw", FN(Need(a, 1, 1); auto s = S(a, 0); if (s.empty()) Raise(5); return Variant(static_cast<int32_t>(s[0]));)},
    {u"format", FormatFn},
    {u"cstr", FN(Need(a, 1, 1); return Str(S(a, 0));)},
    {u"cint", FN(Need(a, 1, 1); return Coerce(a[0], VT_I2);)},
    {u"clng", FN(Need(a, 1, 1); return Coerce(a[0], VT_I4);)},
    {u"cdbl", FN(Need(a, 1, 1); return Coerce(a[0], VT_R8);)},
    {u"csng", FN(Need(a, 1, 1); return Coerce(a[0], VT_R4);)},
    {u"ccur", FN(Need(a, 1, 1); return Coerce(a[0], VT_CY);)},
    {u"cbyte", FN(Need(a, 1, 1); return Coerce(a[0], VT_UI1);)},
    {u"cbool", FN(Need(a, 1, 1); return Coerce(a[0], VT_BOOL);)},
    {u"cdate", FN(Need(a, 1, 1); return Coerce(a[0], VT_DATE);)},
    {u"cvar", FN(Need(a, 1, 1); return Variant(a[0]);)},
    {u"val", ValFn},
    {u"str", StrFn},
    {u"hex", FN(return HexOct(a, true);)},
    {u"oct", FN(return HexOct(a, false);)},
    {u"abs", FN(Need(a, 1, 1); const VARIANT& v = Deref(a[0]); if (v.vt == VT_NULL) return Variant::Null();
                if (v.vt == VT_I2 || v.vt == VT_I4) { const int64_t x = ToLng(v); return x < 0 ? Negate(v) : Variant(v); }
                return Variant(std::fabs(ToDbl(v)));)},
    {u"int", FN(Need(a, 1, 1); const VARIANT& v = Deref(a[0]); if (v.vt == VT_I2 || v.vt == VT_I4) return Variant(v);
                return Variant(std::floor(ToDbl(v)));)},
    {u"fix", FN(Need(a, 1, 1); const VARIANT& v = Deref(a[0]); if (v.vt == VT_I2 || v.vt == VT_I4) return Variant(v);
                return Variant(std::trunc(ToDbl(v)));)},
    {u"sqr", FN(Need(a, 1, 1); const double d = D(a, 0); if (d < 0) Raise(5); return Variant(std::sqrt(d));)},
    {u"exp", FN(Need(a, 1, 1); const double r = std::exp(D(a, 0)); if (std::isinf(r)) Raise(6); return Variant(r);)},
    {u"log", FN(Need(a, 1, 1); const double d = D(a, 0); if (d <= 0) Raise(5); return Variant(std::log(d));)},
    {u"sin", FN(Need(a, 1, 1); return Variant(std::sin(D(a, 0)));)},
    {u"cos", FN(Need(a, 1, 1); return Variant(std::cos(D(a, 0)));)},
    {u"tan", FN(Need(a, 1, 1); return Variant(std::tan(D(a, 0)));)},
    {u"atn", FN(Need(a, 1, 1); return Variant(std::atan(D(a, 0)));)},
    {u"sgn", FN(Need(a, 1, 1); const double d = D(a, 0); return Variant(static_cast<int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));)},
    {u"rnd", Rnd},
    {u"randomize", FN(if (Given(a, 0)) c.engine->rndSeed = static_cast<uint32_t>(L(a, 0)) & 0xFFFFFF;
                      else c.engine->rndSeed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) & 0xFFFFFF;
                      return {};)},
    {u"round", Round},
    {u"isnumeric", FN(Need(a, 1, 1); const VARIANT& v = Deref(a[0]); double d;
                      if (v.vt == VT_BSTR) return Variant(ParseNumber(BstrView(v.bstrVal), d));
                      return Variant(IsNumericType(v.vt) && v.vt != VT_DATE);)},
    {u"isdate", FN(Need(a, 1, 1); const VARIANT& v = Deref(a[0]); double d;
                   if (v.vt == VT_BSTR) return Variant(ParseDate(BstrView(v.bstrVal), d));
                   return Variant(v.vt == VT_DATE);)},
    {u"isempty", FN(Need(a, 1, 1); return Variant(Deref(a[0]).vt == VT_EMPTY);)},
    {u"isnull", FN(Need(a, 1, 1); return Variant(Deref(a[0]).vt == VT_NULL);)},
    {u"isobject", FN(Need(a, 1, 1); const VARTYPE vt = Deref(a[0]).vt; return Variant(vt == VT_DISPATCH || vt == VT_UNKNOWN);)},
    {u"isarray", FN(Need(a, 1, 1); return Variant((Deref(a[0]).vt & VT_ARRAY) != 0 && !UdtOf(c.engine, a[0]));)},
    {u"ismissing", FN(Need(a, 1, 1); return Variant(a[0].IsMissing());)},
    {u"iserror", FN(Need(a, 1, 1); return Variant(Deref(a[0]).vt == VT_ERROR);)},
    {u"typename", TypeNameFn},
    {u"vartype", VarTypeFn},
    // Every argument is evaluated before the choice, as the dialect does.
    {u"iif", FN(Need(a, 3, 3); return ToBool(a[0]) ? a[1] : a[2];)},
    {u"choose", Choose},
    {u"switch", Switch},
    {u"callbyname", CallByName},
    {u"beep", FN(Need(a, 0, 0); return {};)},
    {u"now", FN(Need(a, 0, 0); return NowValue(true, true);)},
    {u"date", FN(Need(a, 0, 0); return NowValue(true, false);)},
    {u"time", FN(Need(a, 0, 0); return NowValue(false, true);)},
    {u"timer", FN(Need(a, 0, 0); const crt::SystemTime t = crt::GetLocalTime();
                  return Variant(static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second + t.milliseconds / 1000.0));)},
    {u"dateserial", FN(Need(a, 3, 3); return DateValue(Serial(L(a, 0), L(a, 1), L(a, 2)));)},
    {u"timeserial", FN(Need(a, 3, 3); return DateValue((L(a, 0) * 3600.0 + L(a, 1) * 60.0 + L(a, 2)) / 86400.0);)},
    {u"datevalue", FN(Need(a, 1, 1); return DateValue(std::floor(ToDate(a[0])));)},
    {u"timevalue", FN(Need(a, 1, 1); const double d = ToDate(a[0]); return DateValue(d - std::floor(d));)},
    {u"dateadd", DateAdd},
    {u"datediff", DateDiff},
    {u"year", FN(return Part(a, 0);)},
    {u"month", FN(return Part(a, 1);)},
    {u"day", FN(return Part(a, 2);)},
    {u"hour", FN(return Part(a, 3);)},
    {u"minute", FN(return Part(a, 4);)},
    {u"second", FN(return Part(a, 5);)},
    {u"weekday", FN(return Part(a, 6);)},
    {u"lbound", FN(return Bound(a, false);)},
    {u"ubound", FN(return Bound(a, true);)},
    {u"array", FN(Variant arr = MakeArray({{0, static_cast<int32_t>(a.size()) - 1}});
                  for (size_t k = 0; k < a.size(); ++k) *ArrayElement(arr, {static_cast<int32_t>(k)}) = a[k];
                  return arr;)},
    {u"msgbox", MsgBoxFn},
    {u"inputbox", InputBoxFn},
    {u"freefile", FN(for (int n = 1; n < 512; ++n) if (!c.engine->files.count(n)) return Variant(static_cast<int16_t>(n));
                     Raise(67, "Too many files");)},
    {u"wait", Wait},
    {u"createobject", CreateObjectFn},
    {u"doevents", FN(c.engine->CheckCancel(); return Variant(int16_t(0));)},
    {u"error", FN(Need(a, 0, 1); return Variant(U16(ErrorText(Given(a, 0) ? L(a, 0) : c.engine->err.number)));)},
    {u"erl", FN(return Variant(c.engine->erl);)},
};

#undef FN
// clang-format on

struct Constant {
    // Lower case for the same reason as the function names: the lookup is exact.
    const char16_t* name;
    int32_t value;
};
// The type codes from vbempty to vbarray are the VARIANT codes themselves, so a script can compare
// them with what vartype returns; an array adds vbarray to its element type, which makes 8194 for
// Integers. The message box buttons, icons and defaults occupy separate bits and can be added
// together. The cast of vbobjecterror gives the negative Long -2147221504.
const Constant kConstants[] = {
    {u"vbok", 1},
    {u"vbcancel", 2},
    {u"vbabort", 3},
    {u"vbretry", 4},
    {u"vbignore", 5},
    {u"vbyes", 6},
    {u"vbno", 7},
    {u"vbokonly", 0},
    {u"vbokcancel", 1},
    {u"vbabortretryignore", 2},
    {u"vbyesnocancel", 3},
    {u"vbyesno", 4},
    {u"vbretrycancel", 5},
    {u"vbcritical", 16},
    {u"vbquestion", 32},
    {u"vbexclamation", 48},
    {u"vbinformation", 64},
    {u"vbdefaultbutton1", 0},
    {u"vbdefaultbutton2", 256},
    {u"vbdefaultbutton3", 512},
    {u"vbbinarycompare", 0},
    {u"vbtextcompare", 1},
    {u"vbempty", 0},
    {u"vbnull", 1},
    {u"vbinteger", 2},
    {u"vblong", 3},
    {u"vbsingle", 4},
    {u"vbdouble", 5},
    {u"vbcurrency", 6},
    {u"vbdate", 7},
    {u"vbstring", 8},
    {u"vbobject", 9},
    {u"vberror", 10},
    {u"vbboolean", 11},
    {u"vbvariant", 12},
    {u"vbbyte", 17},
    {u"vbarray", 8192},
    {u"vbsunday", 1},
    {u"vbmonday", 2},
    {u"vbtuesday", 3},
    {u"vbwednesday", 4},
    {u"vbthursday", 5},
    {u"vbfriday", 6},
    {u"vbsaturday", 7},
    {u"vbobjecterror", static_cast<int32_t>(0x80040000u)},
    {u"vbmethod", 1},
    {u"vbget", 2},
    {u"vblet", 4},
    {u"vbset", 8},
    {u"vbnormal", 0},
    {u"vbreadonly", 1},
    {u"vbhidden", 2},
    {u"vbsystem", 4},
    {u"vbvolume", 8},
    {u"vbdirectory", 16},
    {u"vbarchive", 32},
    {u"vbuserdefinedtype", 36},
};

} // namespace

// The map is built on the first call and reused afterwards. Names in kBuiltins win, and
// FindFileBuiltin is asked only about the others, so its answer is also the answer for an unknown
// name.
Builtin FindBuiltin(const std::u16string& lowerName) {
    static const std::unordered_map<std::u16string, Builtin> table = [] {
        std::unordered_map<std::u16string, Builtin> t;
        for (const auto& e : kBuiltins)
            t.emplace(e.name, e.fn);
        return t;
    }();
    auto it = table.find(lowerName);
    return it == table.end() ? FindFileBuiltin(lowerName) : it->second;
}

std::vector<std::u16string> BuiltinNames() {
    std::vector<std::u16string> names;
    for (const auto& e : kBuiltins)
        names.emplace_back(e.name);
    for (const auto& c : kConstants)
        names.emplace_back(c.name);
    // The string constants have no row in kConstants, which holds integers, so their names are
    // added by hand.
    for (const char16_t* k : {u"vbCrLf", u"vbNewLine", u"vbCr", u"vbLf", u"vbTab", u"vbNullString"})
        names.emplace_back(k);
    return names;
}

// Looks up a constant by its lowered name and leaves the output untouched when there is none. The
// numeric rows and the string constants share one map, built on the first call.
bool FindBuiltinConstant(const std::u16string& lowerName, Variant& out) {
    static const std::unordered_map<std::u16string, Variant> table = [] {
        std::unordered_map<std::u16string, Variant> t;
        for (const auto& c : kConstants)
            t.emplace(c.name, Variant(c.value));
        t.emplace(u"vbcrlf", Variant(std::u16string_view(u"\r\n")));
        t.emplace(u"vbnewline", Variant(std::u16string_view(u"\r\n")));
        t.emplace(u"vbcr", Variant(std::u16string_view(u"\r")));
        t.emplace(u"vblf", Variant(std::u16string_view(u"\n")));
        t.emplace(u"vbtab", Variant(std::u16string_view(u"\t")));
        t.emplace(u"vbnullstring", Variant(std::u16string_view(u"")));
        // The length is given explicitly, since a view made from the pointer alone would end at
        // the null character and be empty.
        t.emplace(u"vbnullchar", Variant(std::u16string_view(u"\0", 1)));
        // True is -1, all bits set, which is also how a VARIANT stores a true Boolean.
        t.emplace(u"vbtrue", Variant(int16_t(-1)));
        t.emplace(u"vbfalse", Variant(int16_t(0)));
        return t;
    }();
    // All keys begin with "vb", so other names are turned away without hashing them. The length
    // test comes first and keeps the two index reads within the string.
    if (lowerName.size() < 3 || lowerName[0] != u'v' || lowerName[1] != u'b')
        return false;
    auto it = table.find(lowerName);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

} // namespace platform::basic
