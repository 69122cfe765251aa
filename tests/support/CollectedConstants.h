#pragma once
// What the constant collector reads of an items tree, as one text to compare two trees by:
//
//   Path.Name=default value*|platform,language,value|...     (one line per constant; "*" when dynamic)
//
// or "!" and the message when the collector refuses the tree (at the constant it stops at). It
// needs no test framework, so the fuzz targets use it too.

#include <string>

class KeltoItemsTree;

namespace CollectedConstants {

std::string Text(const KeltoItemsTree& tree);

}  // namespace CollectedConstants
