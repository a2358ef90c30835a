// Pieces shared between the plain and the compressed NBT readers and writers.
#pragma once

#include "orvane/nbt/io.hpp"

namespace orvane::nbt::detail {

NbtResult<NamedCompound> read_root(ByteSource& source, bool named, NbtReadBudget& budget);
NbtResult<void> write_named_root(ByteSink& sink, std::string_view root_name,
                                 const NbtCompound& root);

}  // namespace orvane::nbt::detail
