// Least-squares fit and matrix inversion. The results are compared bit for bit with the stored
// values users have always got, so the arithmetic is spelled out: operands are widened to double,
// each sum, product and quotient is formed in double, and static_cast<float> marks every place where
// a value is stored. This file is built with -ffp-contract=off, as the whole toolkit is
// (CMakeLists.txt), so that the compiler cannot fuse a double product and sum into one rounding.

#include "least_squares.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace dtk {
namespace {

// Element (r, c), counted from 1, of a column-major matrix with leading dimension ld.
inline std::size_t at(std::int32_t r, std::int32_t c, std::int32_t ld) {
  return static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(r - 1);
}

}  // namespace

void minv(std::span<float> a, std::int32_t n, float& d, std::span<std::int32_t> l,
          std::span<std::int32_t> m) {
  auto A = [&](std::int32_t r, std::int32_t c) -> float& { return a[at(r, c, n)]; };

  d = 1.0f;
  for (std::int32_t k = 1; k <= n; ++k) {
    // Full pivot search, column by column, rows within a column, starting at A(k, k). The test is
    // "the pivot is not at least as large", so the first of equal magnitudes stays and a NaN on
    // either side makes the candidate win.
    l[k - 1] = k;
    m[k - 1] = k;
    float pivot = A(k, k);
    for (std::int32_t j = k; j <= n; ++j) {
      for (std::int32_t i = k; i <= n; ++i) {
        if (!(std::fabs(pivot) >= std::fabs(A(i, j)))) {
          pivot = A(i, j);
          l[k - 1] = i;
          m[k - 1] = j;
        }
      }
    }

    // Interchanges bring the pivot to (k, k). The moved-away row or column changes its sign so the
    // determinant keeps its sign; a zero moved that way becomes a negative zero.
    const std::int32_t lk = l[k - 1];
    if (lk > k) {
      for (std::int32_t j = 1; j <= n; ++j) {
        const float hold = -A(k, j);
        A(k, j) = A(lk, j);
        A(lk, j) = hold;
      }
    }
    const std::int32_t mk = m[k - 1];
    if (mk > k) {
      for (std::int32_t i = 1; i <= n; ++i) {
        const float hold = -A(i, k);
        A(i, k) = A(i, mk);
        A(i, mk) = hold;
      }
    }

    // A singular (or NaN) matrix: stop with the array as it stands; the caller uses it as it is.
    if (pivot == 0.0f || std::isnan(pivot)) {
      d = 0.0f;
      return;
    }

    const double p = pivot;
    // Pivot column, divided by the negated pivot.
    for (std::int32_t i = 1; i <= n; ++i) {
      if (i != k) A(i, k) = static_cast<float>(static_cast<double>(A(i, k)) / -p);
    }
    // Reduction of the rest: product and sum in double, one rounding to single at the store.
    for (std::int32_t i = 1; i <= n; ++i) {
      if (i == k) continue;
      const double aik = A(i, k);
      for (std::int32_t j = 1; j <= n; ++j) {
        if (j == k) continue;
        A(i, j) = static_cast<float>(aik * static_cast<double>(A(k, j)) + static_cast<double>(A(i, j)));
      }
    }
    // Pivot row, divided by the pivot.
    for (std::int32_t j = 1; j <= n; ++j) {
      if (j != k) A(k, j) = static_cast<float>(static_cast<double>(A(k, j)) / p);
    }
    d = static_cast<float>(static_cast<double>(d) * p);
    A(k, k) = static_cast<float>(1.0 / p);
  }

  // Undo the interchanges in reverse order: a row interchange of the matrix is a column interchange
  // of its inverse and the other way round. The last step never interchanges.
  for (std::int32_t k = n - 1; k >= 1; --k) {
    const std::int32_t lk = l[k - 1];
    if (lk > k) {
      for (std::int32_t i = 1; i <= n; ++i) {
        const float hold = A(i, k);
        A(i, k) = -A(i, lk);
        A(i, lk) = hold;
      }
    }
    const std::int32_t mk = m[k - 1];
    if (mk > k) {
      for (std::int32_t j = 1; j <= n; ++j) {
        const float hold = A(k, j);
        A(k, j) = -A(mk, j);
        A(mk, j) = hold;
      }
    }
  }
}

void lanal(std::span<const float> y, std::span<const float> x, std::int32_t n, std::int32_t p,
           std::span<float> b) {
  if (p <= 0) return;
  if (n < 0) n = 0;
  auto X = [&](std::int32_t i, std::int32_t j) -> double { return x[at(i, j, n)]; };

  // The work tables are sized by p (the program passes 2), so no number of regressors can reach
  // past them.
  const std::size_t pp = static_cast<std::size_t>(p) * static_cast<std::size_t>(p);
  std::vector<float> inv(pp);
  std::vector<float> g(static_cast<std::size_t>(p));
  std::vector<std::int32_t> rows(static_cast<std::size_t>(p));
  std::vector<std::int32_t> cols(static_cast<std::size_t>(p));

  // Cross-product matrix X'X, both triangles, straight into the array that minv inverts.
  for (std::int32_t r = 1; r <= p; ++r) {
    for (std::int32_t c = 1; c <= p; ++c) {
      double sum = 0.0;
      for (std::int32_t i = 1; i <= n; ++i) sum += X(i, c) * X(i, r);
      inv[at(r, c, p)] = static_cast<float>(sum);
    }
  }

  // The determinant is not looked at: a singular matrix leaves a partly reduced array, and the
  // coefficients are formed from it all the same.
  float det = 0.0f;
  minv(inv, p, det, rows, cols);

  // Right-hand side X'y.
  for (std::int32_t k = 1; k <= p; ++k) {
    double sum = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) sum += X(i, k) * static_cast<double>(y[static_cast<std::size_t>(i - 1)]);
    g[static_cast<std::size_t>(k - 1)] = static_cast<float>(sum);
  }

  // b(k) = sum over j of g(j) times the inverse's element in row j, column k (the transposed
  // inverse; the inverse of a symmetric matrix is symmetric, but a partly reduced one need not be).
  for (std::int32_t k = 1; k <= p; ++k) {
    double sum = 0.0;
    for (std::int32_t j = 1; j <= p; ++j) {
      sum += static_cast<double>(g[static_cast<std::size_t>(j - 1)]) * static_cast<double>(inv[at(j, k, p)]);
    }
    b[static_cast<std::size_t>(k - 1)] = static_cast<float>(sum);
  }
}

}  // namespace dtk
