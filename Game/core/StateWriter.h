#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Common/Proptree/Variant.h"

// Where an action or a link writes its saved state: one tagged value per key,
// a key written again replaces its value, a null value stands for none. A
// prop_map is one (what CreateFromState reads back); a saved game's record
// text is another, which writes the keys in byte order without building a map.
//
// state["key"] = value tags the value as a CVariant assignment does.
class IStateWriter {
public:
    class TEntry {
    public:
        TEntry(IStateWriter& writer, std::string_view key) : writer(writer), key(key) {}
        void operator=(bool value) const { writer.PutBool(key, value); }
        void operator=(int32_t value) const { writer.PutInt(key, value); }
        void operator=(float value) const { writer.PutFloat(key, value); }
        void operator=(double value) const { writer.PutDouble(key, value); }
        void operator=(void* object) const { writer.PutPointer(key, object); }
        // A null text is no value.
        void operator=(const char* text) const {
            if (text)
                writer.PutText(key, text);
            else
                writer.PutValue(key, CVariant());
        }
        void operator=(const std::string& text) const { writer.PutText(key, text.c_str()); }
        void operator=(const CVariant& value) const { writer.PutValue(key, value); }

    private:
        IStateWriter& writer;
        std::string_view key;
    };

    TEntry operator[](std::string_view key) { return TEntry(*this, key); }

    virtual void PutBool(std::string_view key, bool value) = 0;
    virtual void PutInt(std::string_view key, int32_t value) = 0;
    virtual void PutFloat(std::string_view key, float value) = 0;
    virtual void PutDouble(std::string_view key, double value) = 0;
    // An object's address (a CObjectInterface); null for none.
    virtual void PutPointer(std::string_view key, void* object) = 0;
    // The text up to its first zero byte.
    virtual void PutText(std::string_view key, const char* text) = 0;
    virtual void PutValue(std::string_view key, const CVariant& value) = 0;

protected:
    IStateWriter() = default;
    IStateWriter(const IStateWriter&) = default;
    IStateWriter& operator=(const IStateWriter&) = default;
    ~IStateWriter() = default;
};
