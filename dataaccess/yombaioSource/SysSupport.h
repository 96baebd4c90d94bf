#pragma once
// Allocation and folder helpers of the raw-data writer.

#include <cstddef>
#include <string>

namespace VEXA::SORV::YOMBA {

// A block of the heap; the source position of the call is for diagnostics only. Without
// the debug allocator (MallocDebug.h) MallocV returns null when the memory cannot be had.
void* MallocV(size_t size, const char* sourceFile, int line);
void FreeV(void* block, const char* sourceFile, int line);

// The platform's path separator, decided once per process from PATH: '\\' when PATH
// holds a backslash before its first slash, else '/' (also without PATH).
char GetPathSep();

// The delimiter of path lists: ':' beside '/', ';' beside '\\', else a blank.
char GetPathDel();

// Creates a folder path level by level, every missing level from the top. 0 on
// success (also when it exists); -1 when a level cannot be created or a level is not a
// folder; -2 when the path does not begin with the separator; -3 when a name is longer
// than the file system allows (255 bytes).
int MkDir(const std::string& path);

// MkDir with a report: MkDir's result unchanged; on failure one message on the error
// stream, without a line end, naming the path and the system's error text.
int CreateDir(const std::string& path);

} // namespace VEXA::SORV::YOMBA
