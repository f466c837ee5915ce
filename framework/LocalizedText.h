#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "BinaryStream.h"
#include "RecordIO.h"

// One text in several languages. Reading gives the text of the process-wide
// current language of this string type; a language the text does not have yet
// gains an empty entry. Main thread only: reading changes the object.
template <class S>
class CLocalizedText {
public:
    // No languages yet.
    CLocalizedText() = default;
    // One entry: the current language with this text.
    CLocalizedText(const S& text) { Get() = text; }

    // The text of the current language. The reference may become invalid when a
    // later Get in another language adds an entry.
    S& Get() {
        if (cachedLanguage != currentLanguage) {
            cachedLanguage = currentLanguage;
            current = none;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].first == currentLanguage) {
                    current = i;
                    break;
                }
            if (current == none) {
                entries.emplace_back(currentLanguage, S());
                current = entries.size() - 1;
            }
        }
        return entries[current].second;
    }

    operator S&() { return Get(); }

    // Sets the text of the current language.
    S& operator=(const S& text) { return Get() = text; }

    // Copies all entries and the cached language; the current entry is found again.
    CLocalizedText(const CLocalizedText&) = default;
    CLocalizedText& operator=(const CLocalizedText&) = default;

    // Empties the text of every language but the current one; the entries stay.
    void ClearOtherLanguages() {
        for (auto& [language, text] : entries)
            if (language != currentLanguage) text.clear();
    }

    // True when every language of this text is in the other with the same text;
    // languages only the other has are not looked at.
    bool operator==(const CLocalizedText& other) const {
        for (const auto& [language, text] : entries) {
            bool found = false;
            for (const auto& [otherLanguage, otherText] : other.entries)
                if (otherLanguage == language) {
                    found = otherText == text;
                    break;
                }
            if (!found) return false;
        }
        return true;
    }
    bool operator!=(const CLocalizedText& other) const { return !(*this == other); }

    // (language, text) in the order the languages were first used.
    const std::vector<std::pair<int, S>>& Entries() const { return entries; }

    // Replaces every language with those read from the stream: a 32-bit count,
    // then per language its number (one byte) and its text (a 32-bit length and
    // the bytes). A language given twice keeps its first text. A read that fails
    // throws the stream's error and leaves this text as it was.
    void Read(binary_stream& stream) requires std::is_same_v<S, std::string> {
        const int count = stream.ReadCount(1 + 4);
        Replace(count, [&stream](uint8_t& language, S& text) { stream >> language >> text; });
    }
    // The same from a record: a failed read throws the reader's CRuntimeError
    // and leaves this text as it was.
    void Read(CRecordReader& reader) requires std::is_same_v<S, std::string> {
        const uint32_t count = reader.Count(1 + 4, "localized text");
        Replace(count, [&reader](uint8_t& language, S& text) {
            language = reader.U8("text language");
            text = reader.CountedString("localized text");
        });
    }
    // Every language in the form Read takes; a language number is stored as
    // its low byte.
    void Write(CRecordWriter& writer) const requires std::is_same_v<S, std::string> {
        writer.U32(static_cast<uint32_t>(entries.size()));
        for (const auto& [language, text] : entries) {
            writer.U8(static_cast<uint8_t>(language));
            writer.CountedString(text);
        }
    }

    static int GetCurrentLanguage() { return currentLanguage; }
    static void SetCurrentLanguage(int language) { currentLanguage = language; }

private:
    static constexpr size_t none = static_cast<size_t>(-1);

    // Reads count languages with readOne(language, text), keeping the first
    // text of a language given twice, then puts them in place of the entries.
    template <class ReadOne>
    void Replace(int64_t count, ReadOne readOne) {
        std::vector<std::pair<int, S>> read;
        for (int64_t i = 0; i < count; ++i) {
            uint8_t language;
            S text;
            readOne(language, text);
            bool known = false;
            for (const auto& entry : read) known = known || entry.first == language;
            if (!known) read.emplace_back(language, std::move(text));
        }
        entries = std::move(read);
        current = none;
        cachedLanguage.reset();
    }

    std::vector<std::pair<int, S>> entries;
    size_t current = none;
    std::optional<int> cachedLanguage;

    static inline int currentLanguage = 0;
};

inline binary_stream& operator>>(binary_stream& stream, CLocalizedText<std::string>& text) {
    text.Read(stream);
    return stream;
}
