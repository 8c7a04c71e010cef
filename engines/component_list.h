// What a server offers for backup, as component names that a backup stream accepts:
// "<service>|<storage group>" for Exchange 2000, the two database names for Exchange 5.5.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The entries in listing order; empty when the listing gave none.
using ComponentList = std::vector<std::u16string>;

}  // namespace tarvex
