#pragma once

#include <map>
#include <string>

#include "Common/Proptree/Variant.h"

// The flat key/value record in which links and actions keep their saved state:
// keys in byte order, each with one tagged value.
class prop_map : public std::map<std::string, CVariant> {
public:
    // The stored value, or an empty one (null tag) when the key is missing;
    // never inserts.
    const CVariant& Get(const std::string& key) const;
    // The value is there and not null.
    bool Has(const std::string& key) const { return Get(key).vt != CVariant::vtNull; }
};
