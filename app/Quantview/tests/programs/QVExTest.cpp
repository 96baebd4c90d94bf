// The test library of the Tools menu's test commands, built for the tests. Parameter 0
// chooses what the test function gives back:
//   0  the points with the intensities times parameter 1 (2 when it is 0)
//   1  success with no points
//   2  failure (0), nothing
// fnQVExTestMakeProfileSpec gives the first half of the points. FreeOutVectors frees the
// results and counts its calls (QVExTestFreeCount), so that a test that holds the library
// loaded sees them.
//
// Built with QVEXTEST_DECOY it is the library a data folder might hold under the same
// name: loading it creates the file named by QVEXTEST_DECOY_MARKER, and its function
// gives intensities of -1.
#include <cstdio>
#include <cstdlib>

namespace {

int g_freeCount = 0;

#ifdef QVEXTEST_DECOY
__attribute__((constructor)) void MarkLoaded() {
    if (const char* marker = std::getenv("QVEXTEST_DECOY_MARKER"))
        if (FILE* out = std::fopen(marker, "wb"))
            std::fclose(out);
}
#endif

int Result(const double* x, const double* y, int count, int from, int to, double factor,
           double** outX, double** outY, int* outCount) {
    const int n = to - from;
    *outX = static_cast<double*>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
    *outY = static_cast<double*>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
    for (int i = 0; i < n && from + i < count; ++i) {
        (*outX)[i] = x[from + i];
#ifdef QVEXTEST_DECOY
        (*outY)[i] = -1.0 + 0.0 * y[from + i] * factor;
#else
        (*outY)[i] = y[from + i] * factor;
#endif
    }
    *outCount = n;
    return 1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fnQVExTestAny(const double* x, const double* y,
                                                         int count, double** outX, double** outY,
                                                         int* outCount, double* parameters) {
    switch (static_cast<int>(parameters[0])) {
    case 1:
        return Result(x, y, count, 0, 0, 1.0, outX, outY, outCount);
    case 2:
        return 0;
    default:
        return Result(x, y, count, 0, count, parameters[1] != 0.0 ? parameters[1] : 2.0, outX, outY,
                      outCount);
    }
}

__attribute__((visibility("default"))) int fnQVExTestMakeProfileSpec(const double* x,
                                                                     const double* y, int count,
                                                                     double** outX, double** outY,
                                                                     int* outCount, double*) {
    return Result(x, y, count, 0, count / 2, 1.0, outX, outY, outCount);
}

__attribute__((visibility("default"))) void FreeOutVectors(double* x, double* y) {
    std::free(x);
    std::free(y);
    ++g_freeCount;
}

__attribute__((visibility("default"))) int QVExTestFreeCount() {
    return g_freeCount;
}
}
