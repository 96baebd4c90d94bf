#pragma once
// Free path helpers of the main program's support code.

#include <string>

// True when the path has no drive part (the empty path and one that begins with a
// single "\" count as such); callers then put the application-data folder in front. A
// network path ("\\host\share") and a native absolute path that a person typed
// ("/srv/methods") are complete paths.
bool IsSubPathName(const std::string& path);
