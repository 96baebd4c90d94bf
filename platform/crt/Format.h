#pragma once
// The one place that turns numbers and dates into text for files, logs, messages and the
// screen. It reproduces the run time the suite was written against: the classic "C"
// locale whatever the process locale is, exponents with at least three digits
// ("1e-005"), 32-bit "long" in printf forms ("%ld", "%lx"), and "%c" in time patterns
// as "MM/DD/YY HH:MM:SS". Nothing else in the tree calls printf or ostream<<double for
// such text.

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::crt {

// One argument of a printf-style format, captured with its real type so that a
// conversion never reads a value of the wrong width.
class FmtArg {
public:
    enum class Kind { Signed, Unsigned, Double, String, Pointer };

    template <class T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T>) FmtArg(T v)
        : kind_(Kind::Signed), i_(static_cast<int64_t>(v)) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FmtArg(T v)
        : kind_(Kind::Unsigned), u_(static_cast<uint64_t>(v)) {}
    FmtArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
    template <class T>
    requires std::is_enum_v<T> FmtArg(T v) : kind_(Kind::Signed), i_(static_cast<int64_t>(v)) {}
    FmtArg(float v) : kind_(Kind::Double), d_(v) {}
    FmtArg(double v) : kind_(Kind::Double), d_(v) {}
    FmtArg(long double v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
    FmtArg(const char* s) : kind_(Kind::String), s_(s ? s : "(null)") {}
    FmtArg(char* s) : FmtArg(static_cast<const char*>(s)) {}
    FmtArg(const std::string& s) : kind_(Kind::String), s_(s.c_str()) {}
    FmtArg(const void* p) : kind_(Kind::Pointer), p_(p) {}

    Kind kind() const { return kind_; }
    // An integer argument is answered here, in the caller; the others are converted out of
    // line.
    int64_t AsSigned() const {
        return kind_ == Kind::Signed     ? i_
               : kind_ == Kind::Unsigned ? static_cast<int64_t>(u_)
                                         : SignedOf();
    }
    uint64_t AsUnsigned() const {
        return kind_ == Kind::Unsigned ? u_
               : kind_ == Kind::Signed ? static_cast<uint64_t>(i_)
                                       : UnsignedOf();
    }
    double AsDouble() const;
    const char* AsString() const { return kind_ == Kind::String ? s_ : ""; }
    const void* AsPointer() const { return kind_ == Kind::Pointer ? p_ : nullptr; }

private:
    int64_t SignedOf() const;
    uint64_t UnsignedOf() const;

    Kind kind_;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
        const char* s_;
        const void* p_;
    };
};

// printf-style formatting over captured arguments. Missing arguments print as 0 or
// the empty text; "%n" is not supported and prints nothing.
std::string VFormat(std::string_view format, std::span<const FmtArg> args);

template <class... A> std::string Format(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return VFormat(format, {});
    } else {
        const FmtArg captured[] = {FmtArg(args)...};
        return VFormat(format, captured);
    }
}

// What "stream << value" prints for a double with the given precision and no further
// flags (the %g form), with the three-digit exponent of the run time.
std::string StreamDouble(double value, int precision = 6);

// strftime in the classic locale with the run time's forms: "%c" is
// "%m/%d/%y %H:%M:%S", "%x" is "%m/%d/%y", "%X" is "%H:%M:%S"; "%#" before a numeric
// conversion drops its leading zeros.
std::string FormatTime(std::string_view pattern, const std::tm& time);

// _splitpath: drive ("X:" when the path has one), directory up to and including the
// last "\" or "/", file name, and extension from the last dot of the last component.
// Null outputs are skipped.
void SplitPath(std::string_view path, std::string* drive, std::string* dir, std::string* fname,
               std::string* ext);

// _makepath: drive, directory (a "\" appended when it has no trailing separator),
// file name, extension (a "." put in front when it has none).
std::string MakePath(std::string_view drive, std::string_view dir, std::string_view fname,
                     std::string_view ext);

// Number parsing in the classic locale (strtod/strtol semantics: leading blanks
// skipped, *end set behind the last character used).
double StrToD(const char* text, char** end = nullptr);
int32_t StrToL(const char* text, char** end = nullptr, int base = 10);
uint32_t StrToUL(const char* text, char** end = nullptr, int base = 10);
double AtoF(const char* text);
int32_t AtoI(const char* text);

// Byte-wise case folding of ASCII letters, as the run time's functions do in the
// classic locale (other bytes of a UTF-8 text are left alone).
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
int StrICmp(std::string_view a, std::string_view b);
int StrNICmp(std::string_view a, std::string_view b, size_t n);

} // namespace platform::crt
