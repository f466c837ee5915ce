/*
 * Implements the Win32 profile calls by reading the whole INI file, splitting it into lines that
 * keep their own line breaks, and classifying each with Parse. Locate finds the key's line, or
 * else where a new key would go, and both reads and writes build on it. A write edits the line
 * list and joins it back, so untouched lines and break styles survive byte for byte.
 * FirstStrayIniLine reuses the same splitting and parsing.
 */
#include "profile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ospath.h"

namespace {

struct IniLine {
    std::string text;  // without its line break
    std::string eol;   // "\n", "\r\n" or "" for a last line without one
};

// A final line break adds no empty line, so a\n gives one line and empty text gives none; a \r not
// followed by \n stays in the text.
std::vector<IniLine> SplitLines(const std::string& data) {
    std::vector<IniLine> lines;
    size_t i = 0;
    while (i < data.size()) {
        size_t j = data.find('\n', i);
        if (j == std::string::npos) {
            lines.push_back({data.substr(i), ""});
            break;
        }
        IniLine line{data.substr(i, j - i), "\n"};
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.eol = "\r\n";
        }
        lines.push_back(std::move(line));
        i = j + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

enum class Kind { Other, Section, Key };

struct ParsedLine {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

ParsedLine Parse(std::string_view text) {
    std::string_view t = Trim(text);
    if (t.empty() || t[0] == ';') return {};
    if (t[0] == '[') {
        size_t close = t.find(']');
        // A missing close bracket takes the rest of the line as the name, so [Video gives Video;
        // [] gives an empty name.
        return {
            Kind::Section, Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)), {}};
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    // Only the first equals sign splits, so a=b=c has key a and value b=c.
    return {Kind::Key, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

struct Location {
    int keyLine = -1;  // the line that holds the key
    bool sectionFound = false;
    size_t insertAt = 0;  // after the last non-blank line of the first such section
};

// Keys before the first section are never found, since inSection starts false. The search stops at
// the first matching key in any section of that name, while insertAt follows only the first one;
// for [A], x=1, a blank line, [B], a new key for A goes to index 2, before the blank.
Location Locate(const std::vector<IniLine>& lines, std::string_view section, std::string_view key) {
    Location loc;
    bool inSection = false, inFirst = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        ParsedLine p = Parse(lines[i].text);
        if (p.kind == Kind::Section) {
            inSection = dvfiles::AsciiEqualNoCase(p.name, section);
            inFirst = inSection && !loc.sectionFound;
            if (inFirst) {
                loc.sectionFound = true;
                loc.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (inFirst && !Trim(lines[i].text).empty()) loc.insertAt = i + 1;
        if (p.kind == Kind::Key && dvfiles::AsciiEqualNoCase(p.name, key)) {
            loc.keyLine = static_cast<int>(i);
            return loc;
        }
    }
    return loc;
}

// The key's value; false when the file, the section or the key is missing.
bool ReadValue(LPCSTR section, LPCSTR key, LPCSTR fileName, std::string& value) {
    if (!section || !key || !fileName) return false;
    std::string data;
    if (!dvfiles::ReadWholeFile(fileName, data)) return false;
    std::vector<IniLine> lines = SplitLines(data);
    Location loc = Locate(lines, section, key);
    if (loc.keyLine < 0) return false;
    value = std::string(Parse(lines[static_cast<size_t>(loc.keyLine)].text).value);
    return true;
}

// Cuts at the first CR or LF so a write cannot add lines.
std::string OneLine(const char* text) {
    std::string s = text;
    size_t cut = s.find_first_of("\r\n");
    if (cut != std::string::npos) s.resize(cut);
    return s;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName) {
    if (!returnedString || size == 0) return 0;
    std::string value;
    if (!ReadValue(appName, keyName, fileName, value)) value = defaultValue ? defaultValue : "";
    // Example: value abcdef with size 4 copies abc, ends it with a NUL and returns 3.
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(returnedString, value.data(), n);
    returnedString[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName) {
    std::string value;
    if (!ReadValue(appName, keyName, fileName, value)) return static_cast<UINT>(defaultValue);
    size_t i = 0;
    bool negative = false;
    // A sign counts only at the very start and digits run to the first non-digit, so 12px gives 12
    // and px gives 0. The arithmetic is unsigned: overflow wraps, and -12 returns 0u - 12, which
    // reads back as -12 through an INT.
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    UINT n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + static_cast<UINT>(value[i] - '0');
    return negative ? 0u - n : n;
}

BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName) {
    if (!appName || !keyName || !value || !fileName) return FALSE;
    std::string data;
    if (!dvfiles::ReadWholeFile(fileName, data)) {
        // An existing file that cannot be read is left alone; only a missing file starts from
        // empty text.
        if (dvfiles::GetFileKind(fileName) != dvfiles::FileKind::None) return FALSE;  // there, but unreadable
        data.clear();
    }
    std::vector<IniLine> lines = SplitLines(data);
    std::string eol = "\n";
    // New lines take the break style of the first line that has one, or \n when none has.
    for (const IniLine& l : lines)
        if (!l.eol.empty()) {
            eol = l.eol;
            break;
        }

    std::string section = OneLine(appName), key = OneLine(keyName);
    std::string keyLine = key + "=" + OneLine(value);
    Location loc = Locate(lines, section, key);
    if (loc.keyLine >= 0) {
        // The whole line is rewritten, so its spacing and the key's spelling become those of the
        // call; its line break stays.
        lines[static_cast<size_t>(loc.keyLine)].text = keyLine;
    } else if (loc.sectionFound) {
        // insertAt is at least 1 here, one past the header; a line before it that ended the file
        // without a break gets one so the new key starts its own line.
        if (lines[loc.insertAt - 1].eol.empty()) lines[loc.insertAt - 1].eol = eol;
        lines.insert(lines.begin() + static_cast<long>(loc.insertAt), IniLine{keyLine, eol});
    } else {
        if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
        lines.push_back({"[" + section + "]", eol});
        lines.push_back({keyLine, eol});
    }

    std::string out;
    for (const IniLine& l : lines) out += l.text + l.eol;
    // Nothing is written when the text is unchanged, such as when the key already holds that value
    // in that form.
    if (out == data) return TRUE;
    return dvfiles::WriteFileReplacing(fileName, out) ? TRUE : FALSE;
}

int dvfiles::FirstStrayIniLine(const std::string& text) {
    const std::vector<IniLine> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i].text;
        const std::string_view t = Trim(line);
        const bool meaningful =
            line.find('\0') == std::string_view::npos && (t.empty() || t[0] == ';' || Parse(line).kind != Kind::Other);
        if (!meaningful) return static_cast<int>(i + 1);
    }
    return 0;
}
