/*
 * Provides vectors and matrices with freely chosen index ranges, and builds on them a singular
 * value decomposition, linear least squares, and heap-based sorting and selection. The numerical
 * routines count from 1, so their arrays must be addressable from index 1. In a fit, svdfit fills
 * u with the weighted basis functions, svdcmp factors it in place, small singular values are set
 * to zero, and svbksb solves for the coefficients. svdvar then needs the v and w that the fit left
 * behind. Failures go to nrerror, which logs and throws instead of returning.
 */
#include "toolbox/numerics/NumericalRecipes.h"

#include "toolbox/numerics/QUORError.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace VEXA::QUOR::NUMREC {

namespace {

// Elements to allocate for the index range [nl, nh] plus the spare one, or 0 when the
// range is reversed beyond an empty vector (nh < nl - 1) or too large to address.
size_t VectorElements(int nl, int nh) {
    // Taken in long long because nh - nl can overflow an int. The range 1 to 5 gives 6 elements,
    // the empty range 1 to 0 gives 1.
    const long long count = static_cast<long long>(nh) - nl + 2;
    return count < 1 ? 0 : static_cast<size_t>(count);
}

// The elements are uninitialised. The returned pointer is shifted and is not the address malloc
// gave, so it must be released through the matching free routine with the same nl, never by a
// plain free.
template <typename T> T* AllocateVector(int nl, int nh, const char* failureText) {
    const size_t count = VectorElements(nl, nh);
    T* block = count == 0 ? nullptr : static_cast<T*>(std::malloc(count * sizeof(T)));
    if (block == nullptr)
        nrerror(failureText);
    // Index nl lands on the second element; the first is the spare one.
    return block + 1 - static_cast<std::ptrdiff_t>(nl);
}

template <typename T> void FreeVector(T* v, int nl) {
    // Reverses the shift made at allocation, for which nl is enough; this is why the public free
    // routines ignore nh.
    std::free(v + static_cast<std::ptrdiff_t>(nl) - 1);
}

// All elements lie in one contiguous block, with a separate array of row pointers into it. For
// rows 1 to 2 and columns 1 to 3 the block has 7 elements; row 1 starts at its element 1 and row 2
// at its element 4.
template <typename T> T** AllocateMatrix(int nrl, int nrh, int ncl, int nch) {
    const long long rows = static_cast<long long>(nrh) - nrl + 1;
    const long long columns = static_cast<long long>(nch) - ncl + 1;
    // A matrix has at least one row: row nrl is always written.
    T** rowArray = rows < 1
                       ? nullptr
                       : static_cast<T**>(std::malloc(static_cast<size_t>(rows + 1) * sizeof(T*)));
    if (rowArray == nullptr)
        nrerror("allocation failure 1 in matrix()");
    rowArray += 1 - static_cast<std::ptrdiff_t>(nrl);
    T* block =
        columns < 0
            ? nullptr
            : static_cast<T*>(std::malloc(static_cast<size_t>(rows * columns + 1) * sizeof(T)));
    if (block == nullptr) {
        // nrerror throws, so the row array has to be released first; the offset leads back to the
        // address malloc returned.
        std::free(rowArray + nrl - 1);
        nrerror("allocation failure 2 in matrix()");
    }
    rowArray[nrl] = block + 1 - static_cast<std::ptrdiff_t>(ncl);
    for (int i = nrl + 1; i <= nrh; ++i)
        rowArray[i] = rowArray[i - 1] + columns;
    return rowArray;
}

template <typename T> void FreeMatrix(T** m, int nrl, int ncl) {
    // The block is reached through the row array and must go first. It is found through m[nrl], so
    // a caller must not exchange row pointers before freeing.
    std::free(m[nrl] + static_cast<std::ptrdiff_t>(ncl) - 1);
    std::free(m + static_cast<std::ptrdiff_t>(nrl) - 1);
}

// A work vector of the routines below that is released also when nrerror throws.
class WorkVector {
public:
    WorkVector(int nl, int nh) : m_nl(nl), m_nh(nh), m_v(dvector(nl, nh)) {}
    ~WorkVector() { free_dvector(m_v, m_nl, m_nh); }
    // A copy would free the same block a second time.
    WorkVector(const WorkVector&) = delete;
    WorkVector& operator=(const WorkVector&) = delete;
    double& operator[](int i) { return m_v[i]; }
    double* get() { return m_v; }

private:
    int m_nl, m_nh;
    double* m_v;
};

// Applies the plane rotation (c, s) to columns p and q of rows 1..rows:
// column p becomes c*p + s*q, column q becomes c*q - s*p.
void RotateColumns(double** mat, int rows, int p, int q, double c, double s) {
    for (int r = 1; r <= rows; ++r) {
        // Both old entries are read before either is written, since each new one depends on both.
        const double colP = mat[r][p];
        const double colQ = mat[r][q];
        mat[r][p] = colP * c + colQ * s;
        mat[r][q] = colQ * c - colP * s;
    }
}

// A value is negligible when adding it to the matrix norm changes nothing.
bool Negligible(double value, double anorm) {
    // The test is relative to double precision: next to a norm of 1, 1e-17 vanishes and 1e-15 does
    // not. A NaN compares unequal and so never counts as negligible.
    return std::fabs(value) + anorm == anorm;
}

} // namespace

void nrerror(const char* text) {
    CQUORError::Log(7, "Numerical Recipes run-time error...\n");
    CQUORError::Log(7, "%s", text);
    CQUORError::Log(7, "\n...now exiting to system...\n");
    // The exception is a plain int, so a handler for std::exception does not see it. Callers go on
    // without a check of their own and rely on this never returning.
    throw 1;
}

int* ivector(int nl, int nh) {
    return AllocateVector<int>(nl, nh, "allocation failure in ivector()");
}
unsigned char* cvector(int nl, int nh) {
    return AllocateVector<unsigned char>(nl, nh, "allocation failure in cvector()");
}
unsigned int* lvector(int nl, int nh) {
    return AllocateVector<unsigned int>(nl, nh, "allocation failure in lvector()");
}
double* dvector(int nl, int nh) {
    return AllocateVector<double>(nl, nh, "allocation failure in dvector()");
}

void free_ivector(int* v, int nl, int /*nh*/) {
    FreeVector(v, nl);
}
void free_cvector(unsigned char* v, int nl, int /*nh*/) {
    FreeVector(v, nl);
}
void free_lvector(unsigned int* v, int nl, int /*nh*/) {
    FreeVector(v, nl);
}
void free_dvector(double* v, int nl, int /*nh*/) {
    FreeVector(v, nl);
}

int** imatrix(int nrl, int nrh, int ncl, int nch) {
    return AllocateMatrix<int>(nrl, nrh, ncl, nch);
}
double** dmatrix(int nrl, int nrh, int ncl, int nch) {
    return AllocateMatrix<double>(nrl, nrh, ncl, nch);
}
void free_imatrix(int** m, int nrl, int /*nrh*/, int ncl, int /*nch*/) {
    FreeMatrix(m, nrl, ncl);
}
void free_dmatrix(double** m, int nrl, int /*nrh*/, int ncl, int /*nch*/) {
    FreeMatrix(m, nrl, ncl);
}

// Length of the vector (a, b). Factoring out the larger magnitude keeps the squares from
// overflowing: 3 and 4 give 4 * sqrt(1 + 0.5625) = 5.
double pythag(double a, double b) {
    const double p = std::fabs(a);
    const double q = std::fabs(b);
    if (p > q)
        return p * std::sqrt(1.0 + DSQR(q / p));
    // Reached with q = 0 when both are zero, where p / q would be 0 / 0.
    if (q == 0.0)
        return 0.0;
    return q * std::sqrt(1.0 + DSQR(p / q));
}

void svdcmp(double** a, int m, int n, double w[], double** v) {
    WorkVector superDiagonal(1, n);
    svdcmp(a, m, n, w, v, superDiagonal.get());
}

// Factors the m by n matrix a into u * diag(w) * transpose(v). a is overwritten with u, v is
// returned untransposed, and the singular values in w are not sorted. rv1 is scratch space for
// entries 1 to n and holds the superdiagonal of the bidiagonal form.
void svdcmp(double** a, int m, int n, double w[], double** v, double rv1[]) {
    double g = 0.0;
    double scale = 0.0;
    double anorm = 0.0;
    int l = 1;

    // 1. Householder reduction to upper bidiagonal form. Each reflection works on its
    // entries divided by the sum of their magnitudes, which keeps the squares in range.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        // Stores the superdiagonal entry that the previous round's row reflection produced; in the
        // first round both factors are still zero.
        rv1[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k)
                scale += std::fabs(a[k][i]);
            // A column of zeros needs no reflection and would divide by zero; w[i] then becomes 0.
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                const double f = a[i][i];
                // g takes the sign opposite to f, so f - g adds magnitudes without cancellation
                // and h is strictly negative. A column (3, 4) is scaled by 7, g becomes -5/7 and
                // w[i] becomes -5.
                g = -SIGN(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j <= n; ++j) {
                    double dot = 0.0;
                    for (int k = i; k <= m; ++k)
                        dot += a[k][i] * a[k][j];
                    const double factor = dot / h;
                    for (int k = i; k <= m; ++k)
                        a[k][j] += factor * a[k][i];
                }
                for (int k = i; k <= m; ++k)
                    a[k][i] *= scale;
            }
        }
        w[i] = scale * g;

        g = 0.0;
        scale = 0.0;
        // The last column has nothing to its right, so no row reflection is made there.
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k)
                scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = l; k <= n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -SIGN(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                // The entries of rv1 from l on serve as temporary storage here; each gets its
                // final value at the start of its own round.
                for (int k = l; k <= n; ++k)
                    rv1[k] = a[i][k] / h;
                for (int j = l; j <= m; ++j) {
                    double dot = 0.0;
                    for (int k = l; k <= n; ++k)
                        dot += a[j][k] * a[i][k];
                    for (int k = l; k <= n; ++k)
                        a[j][k] += dot * rv1[k];
                }
                for (int k = l; k <= n; ++k)
                    a[i][k] *= scale;
            }
        }
        // The largest sum of a diagonal entry and its superdiagonal neighbour is the yardstick for
        // every negligibility test in step 4.
        anorm = DMAX(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // 2. Right-hand transformations accumulated into v. The reflector is divided by its
    // pivot entry first and by g afterwards, so that the product cannot underflow.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            // g and l come from the previous round, so g is rv1[i + 1]. Zero means that row i had
            // no reflection to apply.
            if (g != 0.0) {
                for (int j = l; j <= n; ++j)
                    v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j <= n; ++j) {
                    double dot = 0.0;
                    for (int k = l; k <= n; ++k)
                        dot += a[i][k] * v[k][j];
                    for (int k = l; k <= n; ++k)
                        v[k][j] += dot * v[k][i];
                }
            }
            for (int j = l; j <= n; ++j) {
                v[i][j] = 0.0;
                v[j][i] = 0.0;
            }
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // 3. Left-hand transformations accumulated in place: a becomes u.
    for (int i = IMIN(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        // These entries held the row reflectors that step 2 read, so they can be cleared only
        // after v is complete.
        for (int j = l; j <= n; ++j)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                double dot = 0.0;
                for (int k = l; k <= m; ++k)
                    dot += a[k][i] * a[k][j];
                const double factor = (dot / a[i][i]) * g;
                for (int k = i; k <= m; ++k)
                    a[k][j] += factor * a[k][i];
            }
            for (int j = i; j <= m; ++j)
                a[j][i] *= g;
        } else {
            for (int j = i; j <= m; ++j)
                a[j][i] = 0.0;
        }
        // The reflection is the identity plus a correction; this adds the identity's diagonal
        // element.
        a[i][i] += 1.0;
    }

    // 4. Diagonalisation of the bidiagonal form, one singular value at a time from the
    // bottom, by implicitly shifted QR sweeps.
    for (int k = n; k >= 1; --k) {
        for (int iteration = 1; iteration <= 30; ++iteration) {
            // Find the top l of the unreduced block ending at k. When w[l-1] is negligible
            // rather than rv1[l], rv1[l] has to be rotated away first.
            // rv1[1] is zero by construction, so the search always ends at l = 1; stopping
            // there explicitly keeps non-finite input from running below the vectors.
            bool cancel = true;
            for (l = k; l >= 1; --l) {
                if (l == 1 || Negligible(rv1[l], anorm)) {
                    cancel = false;
                    break;
                }
                if (Negligible(w[l - 1], anorm))
                    break;
            }
            if (cancel) {
                // Since w[l - 1] is negligible, rotations of column l - 1 with columns l to k
                // remove rv1[l] and split the block there.
                const int top = l - 1;
                double c = 0.0;
                double s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (Negligible(f, anorm))
                        break;
                    const double diag = w[i];
                    // f is not negligible at this point, so length is above zero and can divide.
                    const double length = pythag(f, diag);
                    w[i] = length;
                    c = diag / length;
                    s = -f / length;
                    RotateColumns(a, m, top, i, c, s);
                }
            }

            double z = w[k];
            // The block has shrunk to one element, so w[k] is a finished singular value. Changing
            // its sign together with column k of v leaves the product unchanged.
            if (l == k) {
                // Converged; singular values are kept non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            // Convergence is tested before this, so a singular value gets at most 29 sweeps.
            if (iteration == 30)
                nrerror("no convergence in 30 svdcmp iterations");

            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            // The search went past k, so it found rv1[k], w[k - 1] and w[l] not negligible; the
            // shift divides by them.
            const int below = k - 1;
            double y = w[below];
            double gg = rv1[below];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (2.0 * h * y);
            gg = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + SIGN(gg, f))) - h)) / x;

            // One QR sweep chasing the bulge from l down to k.
            double c = 1.0;
            double s = 1.0;
            for (int j = l; j <= below; ++j) {
                const int i = j + 1;
                gg = rv1[i];
                y = w[i];
                h = s * gg;
                gg = c * gg;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + gg * s;
                gg = gg * c - x * s;
                h = y * s;
                y *= c;
                // Rotations from the right are collected in v, which has n rows, and those from
                // the left in a, which has m.
                RotateColumns(v, n, j, i, c, s);
                z = pythag(f, h);
                w[j] = z;
                // With z = 0 there is nothing to rotate away, and c and s keep their last values,
                // still a valid rotation.
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * gg + s * y;
                x = c * y - s * gg;
                RotateColumns(a, m, j, i, c, s);
            }
            // The sweep leaves its remaining superdiagonal element in rv1[k]; the next iteration
            // tests whether it has become negligible.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

void svbksb(double** u, double w[], double** v, int m, int n, double b[], double x[]) {
    WorkVector projected(1, n);
    svbksb(u, w, v, m, n, b, x, projected.get());
}

// Computes x = v * diag(1/w) * transpose(u) * b from the output of svdcmp. A singular value of
// exactly zero contributes nothing instead of dividing by zero, so the caller must zero the tiny
// ones beforehand.
void svbksb(double** u, double w[], double** v, int m, int n, double b[], double x[],
            double projected[]) {
    for (int j = 1; j <= n; ++j) {
        double value = 0.0;
        if (w[j] != 0.0) {
            for (int i = 1; i <= m; ++i)
                value += u[i][j] * b[i];
            value /= w[j];
        }
        projected[j] = value;
    }
    for (int j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (int k = 1; k <= n; ++k)
            sum += v[j][k] * projected[k];
        x[j] = sum;
    }
}

// Fits y as a linear combination of ma basis functions, which funcs writes to afunc[1..ma]. Every
// row is divided by its sig, which must therefore be nonzero. On return u, v and w hold the
// decomposition, with the discarded singular values at zero.
void svdfit(double x[], double y[], double sig[], int ndata, double a[], int ma, double** u,
            double** v, double w[], double* chisq, BASISFUNCTION funcs, double tol) {
    WorkVector rhs(1, ndata);
    WorkVector afunc(1, ma);
    for (int i = 1; i <= ndata; ++i) {
        funcs(x[i], afunc.get(), ma);
        for (int j = 1; j <= ma; ++j)
            u[i][j] = afunc[j] / sig[i];
        rhs[i] = y[i] / sig[i];
    }
    svdcmp(u, ndata, ma, w, v);

    double wmax = 0.0;
    for (int j = 1; j <= ma; ++j)
        if (w[j] > wmax)
            wmax = w[j];
    // With tol = 1e-5 and a largest singular value of 200, those below 0.002 are dropped, so
    // nearly dependent basis functions do not blow up the coefficients.
    const double threshold = tol * wmax;
    for (int j = 1; j <= ma; ++j)
        if (w[j] < threshold)
            w[j] = 0.0;

    svbksb(u, w, v, ndata, ma, rhs.get(), a);

    *chisq = 0.0;
    // svdcmp has overwritten the design matrix in u, so the basis functions are evaluated again
    // for the residuals.
    for (int i = 1; i <= ndata; ++i) {
        funcs(x[i], afunc.get(), ma);
        double model = 0.0;
        for (int j = 1; j <= ma; ++j)
            model += a[j] * afunc[j];
        *chisq += DSQR((y[i] - model) / sig[i]);
    }
}

void svdvar(double** v, int ma, double w[], double** cvm) {
    WorkVector inverseSquares(1, ma);
    // A singular value that the fit dropped adds no variance, where 1 / 0 would give infinity; w =
    // 2 gives 0.25.
    for (int k = 1; k <= ma; ++k)
        inverseSquares[k] = w[k] != 0.0 ? 1.0 / (w[k] * w[k]) : 0.0;
    for (int i = 1; i <= ma; ++i) {
        // The covariance matrix is symmetric, so one triangle is computed and mirrored.
        for (int j = 1; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= ma; ++k)
                sum += v[i][k] * v[j][k] * inverseSquares[k];
            cvm[i][j] = sum;
            cvm[j][i] = sum;
        }
    }
}

namespace {

// Places value into the max-heap ra[top..last] whose children below top are heaps.
void SiftDownMax(double ra[], unsigned int top, unsigned int last, double value) {
    unsigned int hole = top;
    // The children of node i are 2i and 2i + 1, which holds for indices counted from 1. The value
    // is kept aside while larger children move up, and is written once at the end.
    unsigned int child = 2 * top;
    while (child <= last) {
        // The larger child must move up, or its sibling would exceed its new parent; the child <
        // last test keeps child + 1 inside the heap.
        if (child < last && ra[child] < ra[child + 1])
            ++child;
        if (!(value < ra[child]))
            break;
        ra[hole] = ra[child];
        hole = child;
        child = 2 * child;
    }
    ra[hole] = value;
}

} // namespace

// Sorts ra[1..n] ascending in place.
void hpsort(unsigned int n, double ra[]) {
    if (n < 2)
        return;
    // Nodes beyond n / 2 have no children and are heaps already, so building starts at the last
    // parent.
    for (unsigned int i = n / 2; i >= 1; --i)
        SiftDownMax(ra, i, n, ra[i]);
    // The root is the largest remaining value and moves to the end, while the value displaced
    // there is sifted into the shortened heap. 3, 1, 2 becomes 2, 1, 3 and then 1, 2, 3.
    for (unsigned int last = n; last >= 2; --last) {
        const double largest = ra[1];
        const double moved = ra[last];
        ra[last] = largest;
        SiftDownMax(ra, 1, last - 1, moved);
    }
}

// Leaves the m largest of arr[1..n] in heap[1..m] and arr unchanged. heap[1] is the smallest of
// them, the m-th largest value overall. m must not exceed n, because the first m values are read
// unconditionally.
void hpsel(unsigned int m, unsigned int n, double arr[], double heap[]) {
    if (m > n / 2 || m == 0)
        CQUORError::Log(0, "probable misuse of hpsel, extremly poor performance!");
    if (m == 0)
        return;
    for (unsigned int i = 1; i <= m; ++i)
        heap[i] = arr[i];
    // An ascending array already satisfies the min-heap order.
    hpsort(m, heap);
    for (unsigned int i = m + 1; i <= n; ++i) {
        // A value that does not beat the smallest kept one cannot belong to the m largest. For m =
        // 2 and 5, 1, 4, 3 the heap starts as 1, 5, turns into 4, 5 and skips 3.
        if (!(arr[i] > heap[1]))
            continue;
        heap[1] = arr[i];
        // Restore the min-heap from the root.
        unsigned int j = 1;
        while (2 * j <= m) {
            unsigned int k = 2 * j;
            if (k != m && heap[k] > heap[k + 1])
                ++k;
            if (heap[j] <= heap[k])
                break;
            const double swap = heap[k];
            heap[k] = heap[j];
            heap[j] = swap;
            j = k;
        }
    }
}

} // namespace VEXA::QUOR::NUMREC
