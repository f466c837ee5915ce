/*
 * Maps language codes to indices, makes one language current for narrow and wide localized texts,
 * reads and writes the entries of the text file, and fills the text table from it. Load finds
 * "dv.net" through the loader, reads the whole file into memory and parses it with
 * ReadTextEntries. It then copies each entry's text, in the language current at that moment, into
 * texts. A parse failure keeps the entries finished before it. GetText and GetMenuText only look
 * up what the last Load left in texts.
 */
#include "Game/core/TextTable.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/RecordIO.h"

namespace {

// The position of a code in this array is its language index for LanguageFromCode, LanguageCode
// and ApplyLanguage, so reordering it changes what every stored index means.
const char* const languageCodes[kLanguageCount] = {"sk", "cs", "en", "de", "fr", "ru", "it",
                                                   "pl", "00", "01", "02", "03", "04", "05"};

}  // namespace

int LanguageFromCode(const char* code) {
    // A null code is answered before strcmp, which must not be given null.
    if (!code) return -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (std::strcmp(languageCodes[i], code) == 0) return i;
    return -1;
}

const char* LanguageCode(int index) { return index >= 0 && index < kLanguageCount ? languageCodes[index] : nullptr; }

int ApplyLanguage(int index) {
    // An index outside 0 to 13 falls back to 0: ApplyLanguage(14) or ApplyLanguage(-1) makes "sk"
    // current and returns 0.
    if (index < 0 || index >= kLanguageCount) index = 0;
    CLocalizedText<std::string>::SetCurrentLanguage(index);
    CLocalizedText<std::u16string>::SetCurrentLanguage(index);
    return index;
}

TTextEntry& TTextEntry::Set(int language, const std::string& value) {
    const int current = CLocalizedText<std::string>::GetCurrentLanguage();
    // The assignment below is made while the wanted language is current, and the previous one is
    // restored after it. Anything reading the current language in between sees the temporary one.
    CLocalizedText<std::string>::SetCurrentLanguage(language);
    text = value;
    CLocalizedText<std::string>::SetCurrentLanguage(current);
    return *this;
}

void ReadTextEntries(CRecordReader& reader, std::vector<TTextEntry>& entries) {
    // The four leading bytes are skipped unread; WriteTextEntries writes them as zero.
    reader.Skip(4, "text table header");
    // A count with its top bit set turns negative in the cast, so the loop reads nothing:
    // 0xFFFFFFFF becomes -1.
    const int32_t count = static_cast<int32_t>(reader.U32("text count"));
    for (int32_t i = 0; i < count; ++i) {
        TTextEntry entry;
        entry.id = reader.CountedString("text id");
        // The localized text reads its own language count and per-language texts.
        entry.text.Read(reader);
        reader.Skip(1 + 4, "text entry end");
        // An entry is appended only after all its bytes were read, so one that is cut short never
        // reaches the list.
        entries.push_back(std::move(entry));
    }
}

void WriteTextEntries(CRecordWriter& writer, const std::vector<TTextEntry>& entries) {
    writer.U32(0);
    writer.U32(static_cast<uint32_t>(entries.size()));
    for (const TTextEntry& entry : entries) {
        writer.CountedString(entry.id);
        entry.text.Write(writer);
        writer.U8(0);
        writer.U32(0);
    }
}

std::string TextEntriesToBytes(const std::vector<TTextEntry>& entries) {
    CRecordWriter writer;
    WriteTextEntries(writer, entries);
    // The string holds the writer's bytes as they are, zero bytes included.
    return std::string(writer.data.begin(), writer.data.end());
}

CTextTable::ELoad CTextTable::Load(CDirLoader& loader) {
    // Both are cleared before the file is looked for, so a failed load never keeps texts or a
    // problem line from an earlier load.
    texts.clear();
    problem.clear();
    Handle fh = loader.FindFile("dv.net");
    if (!fh.Valid()) {
        problem = "Trying to load text table, but file dv.net not found.";
        gLog->LogError("%s\n", problem.c_str());
        return kMissing;
    }
    const std::string& path = loader.Entry(fh).realPath;
    gLog->Log("Loading text table from %s\n", path.c_str());
    char* data = nullptr;
    const int length = LoadFileIntoMemory(fh, &data, false);
    // A negative length is the only sign of a failed read here.
    if (length < 0) {
        problem = "Text table " + path + " could not be read.";
        gLog->LogError("%s\n", problem.c_str());
        return kDamaged;
    }
    // From here on the buffer is released on every way out, the catch below included.
    std::unique_ptr<char[]> owner(data);
    std::vector<TTextEntry> entries;
    try {
        CRecordReader reader(data, data + length);
        ReadTextEntries(reader, entries);
    } catch (const CRuntimeError& e) {
        // The line counts the entries finished before the throw, since the list still holds only
        // those.
        problem = "Text table " + path + " is damaged (" + e.Message() + "); " + std::to_string(entries.size()) +
                  " texts read before the damage.";
        gLog->LogError("%s\n", problem.c_str());
    }
    // A repeated identifier keeps the text of its last entry. Get() takes the language current
    // now, so a later language change does not touch the table.
    for (TTextEntry& entry : entries) texts[entry.id] = entry.text.Get();
    return problem.empty() ? kLoaded : kDamaged;
}

const std::string& CTextTable::GetText(const std::string& id) const {
    // Static, so the reference returned for a missing identifier stays valid after the call.
    static const std::string error = "ERROR";
    auto it = texts.find(id);
    if (it != texts.end()) return it->second;
    gLog->LogError("text with id %s not found in textTable!\n", id.c_str());
    return error;
}

std::string CTextTable::MenuTextId(int number) {
    char id[32];
    // %03i pads to at least three characters: 7 gives "MENU_007", 1234 gives "MENU_1234" and -5
    // gives "MENU_-05". Any int fits the 32-byte buffer.
    std::snprintf(id, sizeof id, "MENU_%03i", number);
    return id;
}

const std::string& CTextTable::GetMenuText(int number) const { return GetText(MenuTextId(number)); }
