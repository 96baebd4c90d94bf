#pragma once
// Bounded string functions that never write past their target. size is always the size
// of the target buffer in characters, terminator included. They return the resulting
// length, or -1 when the result had to be cut (it is still terminated when size >= 1).

#include <cstdio>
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

// Appends at most n characters of source. The new length; -1 when n and the source
// both exceed the room left (room characters are then appended) or the target is not
// terminated within size.
int Sstrncat(char* target, const char* source, int n, int size);

// Replaces every occurrence of pattern in text (a buffer of size bytes). The new length;
// -1 when the result had to be cut (it ends where the buffer is full); -2 when no work
// buffer could be had. An empty pattern changes nothing.
int Sstrsub(char* text, const char* pattern, const char* replacement, int size);

// Copies field number field (counted from 1, fields separated by delimiter) of source
// into target, which needs maxLength + 1 bytes. The length copied, with status 0; an
// empty source: 0, status 2; a field number below 1: 0, status -1; an empty or missing
// field: 0, status -2; a field longer than maxLength: cut to it, maxLength + 1, status 1.
// The target is always terminated.
int Sstrcut(const char* source, char* target, char delimiter, int field, int maxLength,
            int* status);

// Counts the tokens of text (runs of characters other than delimiter). Status 1 and 0
// for an empty text; 2 and 0 for the delimiter alone; 3 and 1 without a delimiter; else 0.
int Sstrtoks(const char* text, char delimiter, int* status);

// Reads one whitespace-delimited word of at most size - 1 characters. The result of
// fscanf (1 for a word, EOF at the end); -2 for a size below 2 or no file (no word fits).
int Sfscanf(std::FILE* file, char* buffer, int size);

// Appends source at *position of buffer and advances the position: 0; -1 when the
// position lies outside the buffer, or when the source was cut (the position is then
// size - 1).
int Sstrapp(char* buffer, const char* source, int size, int* position);

// Pads text (a buffer of at least width + 1 bytes) with fill up to width characters, on
// side 'r' after it or 'l' before it (other sides change nothing). Answers the number of
// fill characters (0 when the text is long enough); -1 when no work buffer could be had.
int Sstrpad(char* text, char fill, int width, char side);

// Removes the trailing run of c; the new length.
int Sstrip(char* text, char c);

// Collapses every run of c into one c; the new length (0 for a size below 2).
int Sstripmul(char* text, char c, int size);

} // namespace VEXA::SORV::YOMBA
