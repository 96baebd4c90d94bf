#pragma once
// Linear-algebra and ordering routines in the classic unit-offset style: every vector is
// addressed from its lower bound (1 for the callers here), every matrix is an array of row
// pointers m[i][j] with 1 <= i <= rows, 1 <= j <= columns. The polynomial fits solve their
// least-squares problems with svdfit/svdvar, the pattern functors use svdcmp/svbksb and
// the moment calculation selects its largest values with hpsel.
//
// These are the only toolbox routines that report failure by throwing: nrerror writes its
// message to the toolbox trace and throws the int 1. Callers catch it with their own
// catch-all and turn it into a status code. No routine checks index bounds: callers pass
// consistent sizes.

#include <cmath>

namespace VEXA::QUOR::NUMREC {

// Traces "Numerical Recipes run-time error...", the text and "...now exiting to system..."
// at level 7, then throws the int 1 (the program does not exit).
[[noreturn]] void nrerror(const char* text);

// Unit-offset vectors over [nl, nh]: one spare element is allocated before index nl.
// Memory comes from the C heap; release with the matching free_ function and the same bounds.
int* ivector(int nl, int nh);
unsigned char* cvector(int nl, int nh);
unsigned int* lvector(int nl, int nh);
double* dvector(int nl, int nh);
void free_ivector(int* v, int nl, int nh);
void free_cvector(unsigned char* v, int nl, int nh);
void free_lvector(unsigned int* v, int nl, int nh);
void free_dvector(double* v, int nl, int nh);

// Matrices over [nrl, nrh] x [ncl, nch]: a row-pointer array and one contiguous block,
// row after row.
int** imatrix(int nrl, int nrh, int ncl, int nch);
double** dmatrix(int nrl, int nrh, int ncl, int nch);
void free_imatrix(int** m, int nrl, int nrh, int ncl, int nch);
void free_dmatrix(double** m, int nrl, int nrh, int ncl, int nch);

// Singular value decomposition a = u * diag(w) * v^T of a[1..m][1..n]; u replaces a.
// The singular values come out non-negative and unsorted. Throws (nrerror) when one
// value does not converge in 30 iterations.
void svdcmp(double** a, int m, int n, double w[], double** v);
// The same with the caller's work vector rv1[1..n] (no allocation).
void svdcmp(double** a, int m, int n, double w[], double** v, double rv1[]);

// x = v * diag(1/w) * u^T * b, a zero w[j] contributing nothing.
void svbksb(double** u, double w[], double** v, int m, int n, double b[], double x[]);
// The same with the caller's work vector work[1..n] (no allocation).
void svbksb(double** u, double w[], double** v, int m, int n, double b[], double x[],
            double work[]);

// Basis callback of svdfit: fills afunc[1..ma] with the ma basis functions at x.
typedef void (*BASISFUNCTION)(double x, double afunc[], int ma);

// Weighted linear least squares by SVD over x, y, sig [1..ndata]: coefficients a[1..ma],
// the decomposition in u[1..ndata][1..ma], v[1..ma][1..ma], w[1..ma] (singular values below
// tol * the largest set to 0) and the chi-square of the fit.
void svdfit(double x[], double y[], double sig[], int ndata, double a[], int ma, double** u,
            double** v, double w[], double* chisq, BASISFUNCTION funcs, double tol);

// Covariance matrix cvm[1..ma][1..ma] of the coefficients of an svdfit.
void svdvar(double** v, int ma, double w[], double** cvm);

// The m largest values of arr[1..n] into heap[1..m] as a min-heap: heap[1] is the m-th
// largest. arr is not changed. Needs 1 <= m <= n; m = 0 selects nothing.
void hpsel(unsigned int m, unsigned int n, double arr[], double heap[]);

// Heap sort of ra[1..n], ascending, in place.
void hpsort(unsigned int n, double ra[]);

// sqrt(a*a + b*b) without destructive overflow or underflow.
double pythag(double a, double b);

inline double DSQR(double x) {
    return x * x;
}
inline double DMAX(double a, double b) {
    return a > b ? a : b;
}
inline int IMIN(int a, int b) {
    return a < b ? a : b;
}
// |a| with the sign of b; b = 0 counts as negative.
inline double SIGN(double a, double b) {
    return b > 0.0 ? std::fabs(a) : -std::fabs(a);
}

} // namespace VEXA::QUOR::NUMREC
