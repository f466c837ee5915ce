#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Proptree.h"

// The state of one parse, shared by the scanner and the parser. Everything
// built so far is owned here, so an error at any point releases it.
struct PropReader {
    PropReader();

    // Scanner side.
    int line = 1;
    std::string literal;            // the string literal being collected
    std::deque<std::string> texts;  // identifier and literal texts of this parse
    const std::string* Keep(std::string text);
    void Fail(const std::string& message);  // first error wins

    // Parser side: the open sections, the root first.
    std::vector<std::unique_ptr<CProptree>> open;
    std::unique_ptr<CProptree::Prop> prop;
    void OpenSection();
    void CloseSection(const std::string& name);
    void BeginProperty(const std::string& name);
    void AddValue(CVariant value);
    void EndProperty();

    bool failed = false;
    std::string message;
    int errorLine = -1;
};
