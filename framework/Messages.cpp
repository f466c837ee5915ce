#include "Messages.h"

#include <iostream>

namespace {

struct TMessageMaker {
    const char* typeName;
    CMessage* (*make)(const std::string& name, int number);
};

// The only classes that can be made from text.
const TMessageMaker kMakers[] = {
    {"class CAppMessage", [](const std::string& n, int i) -> CMessage* { return new CAppMessage(n, i, ""); }},
    {"class CMenuMessage", [](const std::string& n, int) -> CMessage* { return new CMenuMessage(n); }},
    {"class CGameMessage", [](const std::string& n, int) -> CMessage* { return new CGameMessage(n); }},
    {"class CWindowMessage", [](const std::string& n, int i) -> CMessage* { return new CWindowMessage(n, i, "", ""); }},
    {"class CFightMessage", [](const std::string& n, int) -> CMessage* { return new CFightMessage(n); }},
    {"class CDefenceMessage", [](const std::string& n, int i) -> CMessage* { return new CDefenceMessage(n, i); }},
    {"class CCheckBoxMessage", [](const std::string& n, int) -> CMessage* { return new CCheckBoxMessage(n); }},
    {"class CTrackBarMessage", [](const std::string& n, int) -> CMessage* { return new CTrackBarMessage(n); }},
};

}  // namespace

CMessage* CreateMessage(const std::string& typeName, const std::string& name, int number) {
    if (typeName.empty()) return nullptr;
    for (const TMessageMaker& maker : kMakers)
        if (typeName == maker.typeName) return maker.make(name, number);
    std::cerr << "message creator: " << "unknown message: " << typeName << " " << name << std::endl;
    return nullptr;
}
