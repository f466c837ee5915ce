/*
 * Makes a message from the class name written in layout files, plus a name and a number.
 * CreateMessage scans a fixed table that pairs each accepted type name with a lambda building that
 * class. The lambda fills string fields with empty text and passes the number only to classes that
 * take one.
 */
#include "Messages.h"

#include <iostream>

namespace {

using TMade = std::unique_ptr<CMessage>;

// A type name as layout files spell it, including its "class " prefix, and the function that
// builds that class.
struct TMessageMaker {
    const char* typeName;
    TMade (*make)(const std::string& name, int number);
};

// The only classes that can be made from text.
const TMessageMaker kMakers[] = {
    {"class CAppMessage", [](const std::string& n, int i) -> TMade { return std::make_unique<CAppMessage>(n, i, ""); }},
    {"class CMenuMessage", [](const std::string& n, int) -> TMade { return std::make_unique<CMenuMessage>(n); }},
    {"class CGameMessage", [](const std::string& n, int) -> TMade { return std::make_unique<CGameMessage>(n); }},
    {"class CWindowMessage",
     [](const std::string& n, int i) -> TMade { return std::make_unique<CWindowMessage>(n, i, "", ""); }},
    {"class CFightMessage", [](const std::string& n, int) -> TMade { return std::make_unique<CFightMessage>(n); }},
    {"class CDefenceMessage",
     [](const std::string& n, int i) -> TMade { return std::make_unique<CDefenceMessage>(n, i); }},
    {"class CCheckBoxMessage",
     [](const std::string& n, int) -> TMade { return std::make_unique<CCheckBoxMessage>(n); }},
    {"class CTrackBarMessage",
     [](const std::string& n, int) -> TMade { return std::make_unique<CTrackBarMessage>(n); }},
};

}  // namespace

std::unique_ptr<CMessage> CreateMessage(const std::string& typeName, const std::string& name, int number) {
    if (typeName.empty()) return nullptr;
    // The first exact, case-sensitive match wins, so "CAppMessage" without the prefix counts as
    // unknown.
    for (const TMessageMaker& maker : kMakers)
        if (typeName == maker.typeName) return maker.make(name, number);
    std::cerr << "message creator: "
              << "unknown message: " << typeName << " " << name << std::endl;
    return nullptr;
}
