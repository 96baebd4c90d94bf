#pragma once
// The kinds of path a reader of whole files may be handed, made in a folder: a regular
// file and a symbolic link to it, which read as files; a folder, /dev/zero, a pipe (FIFO)
// with no writer, a socket, a link to each of these, and a regular file one byte over the
// reader's limit (sparse, so it costs no disk), which must all be refused. And a way to
// run one read in a child process, so that a read that never ends or fills memory is
// seen as such instead of ending the test program.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace suite::test {

struct PathKind {
    std::string name; // "regular file", "link to a FIFO", ...
    std::string path; // native
    bool readable;    // a regular file within the limit, or a link to one
};

// Makes the kinds in the folder; the regular file holds the contents. overLimit: the size
// the oversized file gets (0: no such file).
std::vector<PathKind> MakePathKinds(const std::string& folder, const std::string& contents,
                                    uint64_t overLimit);

struct BoundedRun {
    bool ended = false;           // the work ended (and the child wrote its answer)
    double seconds = 0;           // how long the work took in the child
    uint64_t peakGrowthBytes = 0; // the child's peak resident memory above its start
    std::string answer;           // what the work returned
};

// Runs the work in a forked child and waits for it at most `limitSeconds` (a child still
// working then is killed: ended stays false).
BoundedRun RunBounded(const std::function<std::string()>& work, int limitSeconds = 30);

} // namespace suite::test
