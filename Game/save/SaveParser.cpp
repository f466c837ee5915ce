#include "Game/save/RecordTree.h"

std::unique_ptr<TSaveRoot> ParseSaveText(std::string_view, const TSaveParseOptions&) {
    throw CSaveParseError("syntax error", -1);
}
