#include "readers/ReaderRegistry.h"

#include <array>

#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoTextFileReader.h"
#include "readers/KeltoVaultReader.h"
#include "readers/KeltoXMLFileReader.h"

namespace ReaderRegistry {

namespace {

template <class Reader>
std::shared_ptr<KeltoParsing> make() {
    return std::make_shared<Reader>();
}

// The order matters where recognition is loose. The binary reader comes first: its test is the
// exact 'ZeRE' marker and costs one read. The XML reader must come before the text reader, since
// an XML project file is a text file too. The vault reader comes last: it recognises folders.
constexpr std::array gReaders{
    &make<KeltoBinaryFileReader>,
    &make<KeltoXMLFileReader>,
    &make<KeltoTextFileReader>,
    &make<KeltoVaultReader>,
};

}  // namespace

std::span<const ReaderFactory> Readers() {
    return gReaders;
}

}  // namespace ReaderRegistry
