#pragma once
// Bounded string functions that never write past their target. size is always the size
// of the target buffer in characters, terminator included. They return the resulting
// length, or -1 when the result had to be cut (it is still terminated when size >= 1).

#include <span>
#include <string_view>

#include "platform/crt/Format.h"

namespace VEXA::SORV::YOMBA {

int Sstrcpy(char* target, const char* source, int size);
int Sstrncpy(char* target, const char* source, int n, int size);
int Sstrcat(char* target, const char* source, int size);
int Sstrinsert(char* target, const char* text, int position, int size);

// sprintf that writes at most size - 1 characters and the terminator. Accepted
// conversions: flags "-+ #", width (digits or "*"), precision ("." digits or "*"),
// length "l" or "h", and c d e f g o s u x in either case. Returns the characters
// written, -1 when the output was cut, -2 when size is below 1 or a conversion is not
// one of those (the output then ends there).
int Svsprintf(char* target, int size, std::string_view format,
              std::span<const platform::crt::FmtArg> args);

template <class... A>
int Ssprintf(char* target, int size, std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return Svsprintf(target, size, format, {});
    } else {
        const platform::crt::FmtArg captured[] = {platform::crt::FmtArg(args)...};
        return Svsprintf(target, size, format, captured);
    }
}

} // namespace VEXA::SORV::YOMBA
