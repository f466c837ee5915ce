#include "engine3D/nodes/PropertyNode.h"

#include <cstdint>
#include <cstring>

CSceneNode* CPropertyNode::Load(char* data) {
    const int header = LoadHeader(data);
    uint32_t ownLength;
    std::memcpy(&ownLength, data + 4, 4);
    // The text ends at its zero byte or at the end of the record, whichever comes first.
    const size_t available = ownLength > uint32_t(header) ? ownLength - uint32_t(header) : 0;
    const char* text = data + header;
    ParseProperty(std::string(text, strnlen(text, available)).c_str());
    return CreateNew();
}
