// In-place Gauss-Jordan inversion shared by matrix33 and matrix44, so both sizes run the very
// same elimination (and round the same way).
#pragma once

#include <cmath>
#include <utility>

/// Inverts the N x N column-major matrix m in place by Gauss-Jordan elimination with partial
/// pivoting in single precision; a singular matrix (an exactly zero pivot) becomes the identity.
/// Matrix must offer operator[](column)[row] and setIdentity().
template <class Matrix, int N>
void gaussJordanInvert(Matrix& m) {
    Matrix work = m;
    Matrix result;
    result.setIdentity();
    for (int i = 0; i < N; ++i) {
        // Partial pivoting: the largest magnitude below the diagonal. The comparison is strict so
        // that a tie keeps the earlier row, which keeps the result reproducible.
        int pivotRow = i;
        for (int j = i + 1; j < N; ++j) {
            if (std::fabs(work[i][pivotRow]) < std::fabs(work[i][j])) pivotRow = j;
        }
        // Only an exactly zero pivot counts as singular; there is no tolerance, so nearly
        // singular matrices are inverted with whatever precision results.
        if (work[i][pivotRow] == 0.0f) {
            m.setIdentity();
            return;
        }
        if (pivotRow != i) {
            for (int k = 0; k < N; ++k) {
                std::swap(work[k][i], work[k][pivotRow]);
                std::swap(result[k][i], result[k][pivotRow]);
            }
        }
        // The pivot is read once: dividing the row overwrites it with 1 on the way.
        const float pivot = work[i][i];
        for (int k = 0; k < N; ++k) {
            work[k][i] = work[k][i] / pivot;
            result[k][i] = result[k][i] / pivot;
        }
        for (int r = 0; r < N; ++r) {
            if (r == i) continue;
            // The factor is read once, before the row it comes from is changed.
            const float factor = work[i][r];
            for (int k = 0; k < N; ++k) {
                work[k][r] = work[k][r] - factor * work[k][i];
                result[k][r] = result[k][r] - factor * result[k][i];
            }
        }
    }
    m = result;
}
