// qzNameTables.h: the buckets of the three name tables, for the parser's readers, which look
// names up in the loop that reads them instead of through a call per name.
#pragma once

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlTags.h>

#include "qzNameBuckets.h"

namespace qzhtml::detail {

inline constexpr std::size_t TagBucketCount = 141;
inline constexpr std::size_t AttribBucketCount = 137;
inline constexpr std::size_t EntityBucketCount = 141;
inline constexpr std::size_t EntityCount = 104;

extern const TBuckets<TagBucketCount, MaxTagId> TagTable;
extern const TWordTable<256> TagWords;
extern const TWordTable<512> AttribWords;
extern const TBuckets<AttribBucketCount, MaxAttribId> AttribTable;
extern const TBuckets<EntityBucketCount, EntityCount> EntityTable;

} // namespace qzhtml::detail
