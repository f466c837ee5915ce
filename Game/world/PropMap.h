#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Common/Proptree/Variant.h"
#include "Game/core/StateWriter.h"

// The flat key/value record in which links and actions keep their saved state:
// keys in byte order, each with one tagged value. Links and actions write
// into one as into any state writer.
class prop_map final : public std::map<std::string, CVariant>, public IStateWriter {
public:
    using std::map<std::string, CVariant>::operator[];

    // The stored value, or an empty one (null tag) when the key is missing;
    // never inserts.
    const CVariant& Get(const std::string& key) const;
    // The value is there and not null.
    bool Has(const std::string& key) const { return Get(key).vt != CVariant::vtNull; }

    void PutBool(std::string_view key, bool value) override { Slot(key) = value; }
    void PutInt(std::string_view key, int32_t value) override { Slot(key) = value; }
    void PutFloat(std::string_view key, float value) override { Slot(key) = value; }
    void PutDouble(std::string_view key, double value) override { Slot(key) = value; }
    void PutPointer(std::string_view key, void* object) override { Slot(key) = object; }
    void PutText(std::string_view key, const char* text) override { Slot(key) = text; }
    void PutValue(std::string_view key, const CVariant& value) override { Slot(key) = value; }

private:
    CVariant& Slot(std::string_view key) { return (*this)[std::string(key)]; }
};
