#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Common/Proptree/Proptree.h"

// The kind of a state line of a material script.
enum TMaterialLineId { pidUnknown, pidTEX, pidRS, pidTSS, pidSAMP, pidENV };

// One state line as read: its kind and up to three values.
struct minfo {
    TMaterialLineId id = pidUnknown;
    int32_t values[3] = {};
};

// Reads one material script: the top-level keys, then the state lines of the
// chosen section. Every faulty line is reported with its place.
class CMaterialParser {
public:
    CMaterialParser() = default;
    CMaterialParser(const CMaterialParser&) = delete;
    CMaterialParser& operator=(const CMaterialParser&) = delete;

    // Finds, loads and parses the file; false when it is not found. A parse
    // error is raised as CConfigParseError carrying the file name.
    bool Open(const std::string& file);
    // Parses a script held in memory, named fileName in messages.
    void Parse(const char* text, const std::string& fileName);

    // From the chosen section, else from the top level.
    int GetInt(const std::string& key, int defaultValue);
    std::string GetString(const std::string& key);
    // The next state line of the chosen section; false at its end or at a faulty line.
    bool GetNextLine(minfo& info);

    // The first top-level section of that name becomes the one whose lines are read.
    bool SelectSection(const std::string& name);

private:
    const CProptree::Prop* Find(const std::string& key) const;

    std::unique_ptr<CProptree> tree;
    struct TParserData {
        CProptree* section = nullptr;
        bool started = false;
        std::optional<CProptree::PropIterator> lines;
    } data;
    TParserData* pD = &data;
    std::string fileName;
};
