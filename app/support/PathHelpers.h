#pragma once
// Free path helpers of the main program's support code.

#include <string>

// True when the path has no drive part (the empty path and one that begins with a
// single "\" count as such); callers then put the application-data folder in front. A
// network path ("\\host\share") and a native absolute path that a person typed
// ("/srv/methods") are complete paths.
bool IsSubPathName(const std::string& path);

// A path a person or a client gave, in the system's form the program works on: a native
// absolute path ("/data/run1/1/fid") becomes "C:\data\run1\1\fid"; a system path, a
// relative one and a bare name stay as they are.
std::string SystemFormOf(const std::string& path);
// A path in the form a person reads it: a system path ("C:\data\x") becomes "/data/x"; a
// text that is no such path stays as it is.
std::string NativeFormOf(const std::string& path);
