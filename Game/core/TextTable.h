#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/LocalizedText.h"

class CDirLoader;
class CRecordReader;
class CRecordWriter;

// The languages of the game by index (0 to 13) and their codes.
constexpr int kLanguageCount = 14;
// The index of the language whose code is exactly this text ("en" is 2, "EN"
// none); -1 when no language has it.
int LanguageFromCode(const char* code);
// The code of a language index; null for any other index.
const char* LanguageCode(int index);
// Makes the language current for narrow and wide localized texts; an index
// outside the table becomes 0. Returns the index now current.
int ApplyLanguage(int index);

// One entry of "dv.net": an identifier and its text in several languages.
struct TTextEntry {
    std::string id;
    CLocalizedText<std::string> text;

    // Sets the text of one language, leaving the current language as it is.
    TTextEntry& Set(int language, const std::string& value);
};

// "dv.net": an unused int32, a count (none when 0 or less), then per entry the
// identifier (int32 length and bytes), the localized text (int32 count, then
// per language a byte and an int32-length text) and an unused byte and int32.
//
// Appends every entry read to the list; an entry cut short throws the
// reader's CRuntimeError, leaving the entries before it in the list.
void ReadTextEntries(CRecordReader& reader, std::vector<TTextEntry>& entries);
void WriteTextEntries(CRecordWriter& writer, const std::vector<TTextEntry>& entries);
// The whole file as bytes.
std::string TextEntriesToBytes(const std::vector<TTextEntry>& entries);

// The game's texts by identifier, in the language current when it was loaded.
class CTextTable {
public:
    enum ELoad { kLoaded, kMissing, kDamaged };
    // Empties the table and fills it from "dv.net" found through the loader.
    // A missing file leaves it empty; a damaged or unreadable one keeps what
    // was read before the damage. Both are logged, and the line is kept in
    // problem.
    ELoad Load(CDirLoader& loader);
    // The text of the identifier; "ERROR" (with an error line in the log) when
    // the table has none.
    const std::string& GetText(const std::string& id) const;
    // GetText of "MENU_%03i".
    const std::string& GetMenuText(int number) const;
    // Identifier "MENU_%03i" of a menu text number.
    static std::string MenuTextId(int number);

    // Identifier to text, ordered byte-wise.
    std::map<std::string, std::string> texts;
    // The error line of the last Load, without its end of line; empty when
    // the whole file was read.
    std::string problem;
};
