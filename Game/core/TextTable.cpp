#include "Game/core/TextTable.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "framework/BinaryStream.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"

namespace {

const char* const languageCodes[kLanguageCount] = {"sk", "cs", "en", "de", "fr", "ru", "it",
                                                   "pl", "00", "01", "02", "03", "04", "05"};

}  // namespace

int LanguageFromCode(const char* code) {
    if (!code) return -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (std::strcmp(languageCodes[i], code) == 0) return i;
    return -1;
}

const char* LanguageCode(int index) { return index >= 0 && index < kLanguageCount ? languageCodes[index] : nullptr; }

int ApplyLanguage(int index) {
    if (index < 0 || index >= kLanguageCount) index = 0;
    CLocalizedText<std::string>::SetCurrentLanguage(index);
    CLocalizedText<std::u16string>::SetCurrentLanguage(index);
    return index;
}

TTextEntry& TTextEntry::Set(int language, const std::string& value) {
    const int current = CLocalizedText<std::string>::GetCurrentLanguage();
    CLocalizedText<std::string>::SetCurrentLanguage(language);
    text = value;
    CLocalizedText<std::string>::SetCurrentLanguage(current);
    return *this;
}

void ReadTextEntries(binary_stream& stream, std::vector<TTextEntry>& entries) {
    int32_t unused, count;
    stream >> unused >> count;
    for (int32_t i = 0; i < count; ++i) {
        TTextEntry entry;
        stream >> entry.id;
        entry.text.Read(stream);
        uint8_t unusedByte;
        int32_t unusedInt;
        stream >> unusedByte >> unusedInt;
        entries.push_back(std::move(entry));
    }
}

void WriteTextEntries(binary_stream& stream, const std::vector<TTextEntry>& entries) {
    stream << int32_t(0) << static_cast<int32_t>(entries.size());
    for (const TTextEntry& entry : entries) {
        stream << entry.id;
        const auto& texts = entry.text.Entries();
        stream << static_cast<int32_t>(texts.size());
        for (const auto& [language, text] : texts) stream << static_cast<uint8_t>(language) << text;
        stream << uint8_t(0) << int32_t(0);
    }
}

std::string TextEntriesToBytes(const std::vector<TTextEntry>& entries) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) return {};
    {
        binary_fstream stream(file.get());
        WriteTextEntries(stream, entries);
    }
    std::string bytes(static_cast<size_t>(std::ftell(file.get())), '\0');
    std::rewind(file.get());
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return {};
    return bytes;
}

void CTextTable::Load(CDirLoader& loader) {
    texts.clear();
    Handle fh = loader.FindFile("dv.net");
    if (!fh.Valid()) {
        gLog->LogError("Trying to load text table, but file dv.net not found.\n");
        return;
    }
    const std::string& path = loader.Entry(fh).realPath;
    gLog->Log("Loading text table from %s\n", path.c_str());
    char* data = nullptr;
    const int length = LoadFileIntoMemory(fh, &data, false);
    if (length < 0) {
        gLog->LogError("Text table %s could not be read.\n", path.c_str());
        return;
    }
    std::unique_ptr<char[]> owner(data);
    std::vector<TTextEntry> entries;
    try {
        binary_mstream stream(length, data);
        ReadTextEntries(stream, entries);
    } catch (const std::exception&) {
        gLog->LogError("Text table %s is damaged; %i texts read before the damage.\n", path.c_str(),
                       static_cast<int>(entries.size()));
    }
    for (TTextEntry& entry : entries) texts[entry.id] = entry.text.Get();
}

const std::string& CTextTable::GetText(const std::string& id) const {
    static const std::string error = "ERROR";
    auto it = texts.find(id);
    if (it != texts.end()) return it->second;
    gLog->LogError("text with id %s not found in textTable!\n", id.c_str());
    return error;
}

std::string CTextTable::MenuTextId(int number) {
    char id[32];
    std::snprintf(id, sizeof id, "MENU_%03i", number);
    return id;
}

const std::string& CTextTable::GetMenuText(int number) const { return GetText(MenuTextId(number)); }
