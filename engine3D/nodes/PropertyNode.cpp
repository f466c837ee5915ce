#include "engine3D/nodes/PropertyNode.h"

#include <cstring>

#include "framework/RecordIO.h"

CSceneNode* CPropertyNode::Load(CRecordReader& r) {
    LoadHeader(r);
    // The text ends at its zero byte or at the end of the record, whichever comes first.
    const char* text = r.Pos();
    ParseProperty(std::string(text, strnlen(text, r.Left())).c_str());
    return CreateNew();
}
