#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Game/save/RecordTree.h"

// The writer's form of save text: one tab per level, "key value" lines, blocks
// as "keyword name {" ... "}" ("%savegame", "%location", "%zone" and "%map" put
// their "{" on a line of its own). Every value printed here scans back to the
// same value.

// Reals: "%.9g" for a float, "%.17g" for a double, always with a point or an
// exponent so that they scan as reals; NaN and infinities as "1.#QNAN",
// "-1.#QNAN", "1.#INF" and "-1.#INF".
std::string FormatSaveFloat(float value);
std::string FormatSaveDouble(double value);
// A reference: "#" and lowercase hexadecimal.
std::string FormatSaveRef(std::uint32_t id);
// A quoted text with tab, newline, carriage return, quote and backslash
// escaped; it ends at a zero byte, every other byte comes back as it is.
std::string FormatSaveString(const std::string& text);
// A name or key: as it is when it scans as one identifier, quoted otherwise.
std::string FormatSaveName(const std::string& name, const TSaveClassLookup& classes = FindSaveClass);
// A property value by its tag; empty for a value without one.
std::string FormatSaveValue(const CVariant& value);

// The same forms written at a place with room for kMaxSaveNumber bytes;
// each answers the end of what it wrote.
constexpr std::size_t kMaxSaveNumber = 32;
char* PutSaveInt(char* at, std::int32_t value);
char* PutSaveFloat(char* at, float value);
char* PutSaveDouble(char* at, double value);
char* PutSaveRef(char* at, std::uint32_t id);

// A quoted text at a place with room for SaveStringRoom(text) bytes.
char* PutSaveString(char* at, std::string_view text);
constexpr std::size_t SaveStringRoom(std::string_view text) { return 2 * text.size() + 2; }

// The same forms appended to a text.
void AppendSaveInt(std::string& out, std::int32_t value);
void AppendSaveFloat(std::string& out, float value);
void AppendSaveDouble(std::string& out, double value);
void AppendSaveRef(std::string& out, std::uint32_t id);
void AppendSaveString(std::string& out, std::string_view text);
// Nothing for a value without a tag.
void AppendSaveValue(std::string& out, const CVariant& value);

// Appends names as FormatSaveName writes them with FindSaveClass; most names
// are known to be no class through a sketch, without a lookup. The writers of
// a thread share the sketch.
class CSaveNameWriter {
public:
    CSaveNameWriter();
    void Append(std::string& out, std::string_view name);
    // The name at a place with room for SaveStringRoom(name) bytes; the end
    // of it. A name known to scan as one name is only looked up as a class.
    char* Put(char* at, std::string_view name, bool scansAsName = false);

private:
    CSaveClassSketch& classes;
};

// Appends the whole tree.
void PrintSaveTree(std::string& out, const TSaveRoot& root, const TSaveClassLookup& classes = FindSaveClass);
std::string PrintSaveTree(const TSaveRoot& root, const TSaveClassLookup& classes = FindSaveClass);
