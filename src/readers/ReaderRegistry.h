#pragma once
// The project file readers, in the order in which KeltoSupport::NewFileParser tries them. Only
// ReaderRegistry.cpp includes the readers' headers; a reader that needs a parser for another
// file asks KeltoSupport::NewFileParser, so no reader's header includes another's.

#include <memory>
#include <span>

class KeltoParsing;

namespace ReaderRegistry {

// Makes a new, unopened reader.
using ReaderFactory = std::shared_ptr<KeltoParsing> (*)();

// The factories in the order of trial; the same list on every call.
std::span<const ReaderFactory> Readers();

}  // namespace ReaderRegistry
