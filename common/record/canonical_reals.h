// Runs of F7.2 fields that can be carried as they stand: the fields canonical_real accepts
// (number_edit.h), checked and copied many at a time. A series file row holds up to ten thousand
// of them, and nearly every row holds nothing else.
#pragma once

#include <cstddef>

#include "vector_way.h"

namespace dtk {

// The width of the fields of a run.
inline constexpr std::size_t kCanonicalWidth = 7;

// Copies the n fields of 7 columns at `from` to `to` while canonical_real(field, 7, 2) holds for
// each, and returns how many fields from the first on it holds for. When that is n, `to` holds a
// copy of all n fields; otherwise what stands in `to` is unspecified. `from` and `to` do not overlap.
std::size_t copy_canonical_reals(const char* from, char* to, std::size_t n);

namespace detail {
// The same check field by field (portable), eight fields by SSE2, which every x86-64 processor has
// (vector16), or by AVX2 (vector32), where the machine has that way (vector_way.h).
bool canonical_reals_way_available(VectorWay way);
VectorWay canonical_reals_best_way();
std::size_t copy_canonical_reals_by(VectorWay way, const char* from, char* to, std::size_t n);
}  // namespace detail

}  // namespace dtk
