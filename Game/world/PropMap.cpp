/*
 * Lookup that answers a missing key with one shared static empty value.
 */
#include "Game/world/PropMap.h"

const CVariant& prop_map::Get(const std::string& key) const {
    static const CVariant empty;
    const auto found = find(key);
    return found == end() ? empty : found->second;
}
