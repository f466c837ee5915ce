#include "Game/characters/CharacterRecord.h"

TCharacterRecord ReadCharacterRecord(CRecordReader&) { return {}; }
void WriteCharacterRecord(CRecordWriter&, const TCharacterRecord&) {}
std::vector<char> CharacterRecordBytes(const TCharacterRecord&) { return {}; }
