// The numerical core of Orvanel: the least-squares fit `lanal` of a linear model without a constant
// term, y ~ X*b, through the normal equations, and the in-place matrix inversion `minv` (Gauss-Jordan
// elimination with full pivoting) that it uses. No I/O.
//
// Arithmetic: every value kept is a single-precision real; every sum, product and quotient is formed
// in double precision and rounded to single precision exactly where a value is stored. Matrices are
// stored column by column: element (r, c) of a matrix with leading dimension ld (rows and columns
// counted from 1 in the comments) is entry (c - 1) * ld + (r - 1).
#pragma once

#include <cstdint>
#include <span>

namespace dtk {

// Inverts the square matrix `a` of order `n` in place and sets `d` to its determinant.
// `l` and `m` receive, for each elimination step k, the row and the column (from 1) in which the step
// found its pivot.
//
// A zero pivot (of either sign) or a NaN pivot stops the inversion at once: `d` is 0, `a` holds the
// partly reduced matrix as it stands after that step's interchanges, and `l`/`m` are set only for the
// steps taken. Nothing is reported; callers go on with what `a` holds.
//
// Preconditions: n >= 0, a.size() >= n*n, l.size() >= n, m.size() >= n.
void minv(std::span<float> a, std::int32_t n, float& d, std::span<std::int32_t> l,
          std::span<std::int32_t> m);

// Fits y(1..n) by the p columns of the design matrix x (n rows, leading dimension n) and stores the
// coefficients in b(1..p). Neither y nor x is changed. A singular cross-product matrix is not an
// error: the coefficients are formed from whatever `minv` leaves (for two columns, one of them all
// zero, that is the fit on the other column alone). With n = 0 every coefficient is 0.
//
// Preconditions: n >= 0, p >= 0, y.size() >= n, x.size() >= n*p, b.size() >= p.
void lanal(std::span<const float> y, std::span<const float> x, std::int32_t n, std::int32_t p,
           std::span<float> b);

}  // namespace dtk
