// Windows from their layout files (".mnu", property-file syntax).

#include <iostream>
#include <memory>

#include "Common/Proptree/Proptree.h"
#include "Game/gui/Bars.h"
#include "Game/gui/MenuFiles.h"
#include "Game/gui/Window.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

// Every widget section and the window's own "this" section must have all eight keys; ReadLayout
// checks them before it builds anything.
const char* const widgetKeys[] = {"name",    "textureName", "pos",       "stringId",
                                  "textPos", "texturePos",  "fontScale", "fontId"};
// Required in addition of sections whose kind has readsMessage set.
const char* const messageKeys[] = {"messageType", "messageText", "messageNumber"};

// A class a widget section may name, by any of its three spellings.
struct TWidgetKind {
    // Matched exactly against the section's "type" value, so "class CButton" and "class
    // menu::CButton" make the same widget.
    const char* spellings[3];
    bool staticSection;  // made from "staticObject" sections, else "dynamicObject"
    bool readsMessage;   // loaded with the interactive widgets' loader
    // Makes the widget and gives it to the window.
    CStaticObject* (*add)(CWindow& window);
};

// Static kinds are added with AddStatic and the rest with AddDynamic; each is built with an empty
// name and zero or null arguments before its Load reads its section.
const TWidgetKind widgetKinds[] = {
    {{"class CStaticObject", "class CDVStaticObject", "class menu::CStaticObject"},
     true,
     false,
     [](CWindow& w) -> CStaticObject* { return w.AddStatic(std::make_unique<CStaticObject>("", 0, 0, 0)); }},
    {{"class CProgressBar", "class CDVProgressBar", "class menu::CProgressBar"},
     true,
     true,
     [](CWindow& w) -> CStaticObject* { return w.AddStatic(std::make_unique<CProgressBar>("", 0, 0, 0)); }},
    {{"class CDynamicObject", "class CDVDynamicObject", "class menu::CDynamicObject"},
     false,
     true,
     [](CWindow& w) -> CStaticObject* {
         return w.AddDynamic(std::make_unique<CDynamicObject>("", 0, 0, nullptr, 0, nullptr));
     }},
    {{"class CTrackBar", "class CDVTrackBar", "class menu::CTrackBar"},
     false,
     true,
     [](CWindow& w) -> CStaticObject* { return w.AddDynamic(std::make_unique<CTrackBar>("", 0, 0, 0)); }},
    {{"class CCheckBox", "class CDVCheckBox", "class menu::CCheckBox"},
     false,
     true,
     [](CWindow& w) -> CStaticObject* {
         return w.AddDynamic(std::make_unique<menu::CCheckBox>("", 0, 0, nullptr, 0));
     }},
    {{"class CButton", "class CDVButton", "class menu::CButton"},
     false,
     true,
     [](CWindow& w) -> CStaticObject* {
         return w.AddDynamic(std::make_unique<menu::CButton>("", 0, 0, nullptr, 0, nullptr));
     }},
};

// The first value of the section's "type" property, or an empty string when it is missing, which
// equals no spelling.
std::string TypeOf(const CProptree& section) {
    const CProptree::Prop* type = section.GetPropA("type");
    return type ? type->GetValue(0).ToString() : std::string();
}

// The kind a section of that name and type makes; null for an unknown type.
const TWidgetKind* KindOf(const CProptree& section, bool staticSection) {
    const std::string type = TypeOf(section);
    for (const TWidgetKind& kind : widgetKinds)
        if (kind.staticSection == staticSection)
            for (const char* spelling : kind.spellings)
                if (type == spelling) return &kind;
    return nullptr;
}

// Throws at the first missing key, naming it, for example: the "this" section has no "pos".
template <size_t N>
void RequireKeys(const CProptree& section, const char* const (&keys)[N], const std::string& where) {
    for (const char* key : keys)
        if (!section.GetPropA(key)) throw CRuntimeError(where + " has no \"" + key + "\"");
}

// Each layout file being initialised, outermost first: a file that appears
// again among its own children would open windows without end.
struct TOpenLayout {
    // A file is told apart by its loader and index, not by its name, so two names that reach the
    // same entry count as one file.
    const CDirLoader* loader;
    int index;
    std::string name;
};
// A function-local static shared by every window, so nested Init calls see the files their callers
// are still initialising.
std::vector<TOpenLayout>& OpenLayouts() {
    static std::vector<TOpenLayout> open;
    return open;
}

// Pops only if Enter pushed, so the stack is restored on every return from Init and when an
// exception leaves it; scopes nest, so the pop removes this scope's own entry.
class CLayoutScope {
public:
    CLayoutScope() = default;
    CLayoutScope(const CLayoutScope&) = delete;
    CLayoutScope& operator=(const CLayoutScope&) = delete;
    ~CLayoutScope() {
        if (entered) OpenLayouts().pop_back();
    }
    // False, with the chain of files in chain, when the file is open already.
    bool Enter(const Handle& file, const std::string& name, std::string& chain) {
        bool seen = false;
        for (const TOpenLayout& open : OpenLayouts()) {
            seen = seen || (open.loader == file.loader && open.index == file.index);
            if (seen) chain += open.name + " -> ";
        }
        if (seen) {
            chain += name;
            return false;
        }
        OpenLayouts().push_back({file.loader, file.index, name});
        entered = true;
        return true;
    }

private:
    bool entered = false;
};

void ReportBadLayout(const std::string& file, const std::string& detail) {
    std::cerr << "bad layout file " << file << ": " << detail << ", the window is not opened" << std::endl;
    if (gLog) gLog->LogError("bad layout file %s: %s\n", file.c_str(), detail.c_str());
}

}  // namespace

// Registers with the dispatcher once, reads the layout file at most once per window, and runs
// InitObjects on every call.
int CWindow::Init() {
    if (!registered) {
        gMessageDispatcher.Register(this);
        registered = true;
    }
    // Kept to the end of Init, so the file stays on the open stack while InitObjects runs too.
    CLayoutScope scope;
    // A window without a layout file name goes straight to InitObjects.
    if (!mnuFileName.empty() && !layoutRead) {
        mnuFile = FindInLanguageFolder("menu", mnuFileName, kExactExtension);
        if (!mnuFile.Valid()) {
            std::cerr << "error openning file: " << mnuFileName << std::endl;
            return E_FAIL;
        }
        std::string chain;
        if (!scope.Enter(mnuFile, mnuFileName, chain)) {
            ReportBadLayout(mnuFileName, "it is among its own windows (" + chain + ")");
            return E_FAIL;
        }
        // Copied because ReadLayout replaces mnuFileName with the file's "fileName" value, and
        // errors should name the file that was opened.
        const std::string file = mnuFileName;
        try {
            ParseMnu();
        } catch (const CConfigParseError& e) {
            ReportBadLayout(file, "line " + std::to_string(e.line) + ": " + e.Message());
            return E_FAIL;
        } catch (const CExceptionBase& e) {
            ReportBadLayout(file, e.Message());
            return E_FAIL;
        }
        // Not reached when the read threw, so such a window reads its file again on its next Init.
        layoutRead = true;
    }
    InitObjects();
    return 0;
}

// Finds the file again through the engine's loader, by the lookup name of the entry Init found,
// and hands its text to ReadLayout; returns 1 with a log line when that lookup fails.
int CWindow::ParseMnu() {
    CDirLoader* loader = ei.dirLoader;
    const std::string path =
        mnuFile.Valid() && mnuFile.loader ? EntryLookupName(mnuFile.loader->Entry(mnuFile)) : mnuFileName;
    const Handle again = loader ? loader->FindFile(path, kPreferredFirst) : Handle{};
    if (!again.Valid()) {
        if (gLog) gLog->Log("%snevieme najst", path.c_str());
        return 1;
    }
    std::unique_ptr<char[]> text;
    // Init catches this, reports it and fails.
    if (LoadFileIntoMemory(again, text, true) < 0) throw CRuntimeError("the file cannot be read");
    ReadLayout(text.get());
    return 0;
}

// Two passes over one tree: the first only checks required keys and throws at a gap, the second
// changes the window and makes the widgets and child windows.
void CWindow::ReadLayout(const char* text) {
    std::unique_ptr<CProptree> root(CProptree::CreateFromString(text));
    if (!root) throw CRuntimeError("the layout cannot be read");

    // Everything is checked before anything is made, so a faulty file adds nothing.
    if (!root->GetPropA("fileName")) throw CRuntimeError("no \"fileName\"");
    // A window that already has a name keeps it, so "menuName" is needed only when name is empty.
    if (name.empty() && !root->GetPropA("menuName")) throw CRuntimeError("no \"menuName\" for a window without a name");
    const CProptree* self = root->GetSection("this");
    if (!self) throw CRuntimeError("no \"this\" section");
    RequireKeys(*self, widgetKeys, "the \"this\" section");
    // Static sections are handled before dynamic ones in both passes, whatever their order in the
    // file.
    for (const bool staticSections : {true, false}) {
        const char* sectionName = staticSections ? "staticObject" : "dynamicObject";
        CProptree::SectionIterator it = root->GetSectionIterator();
        // Counts every section of this name, unknown types included, so the third "dynamicObject"
        // named okButton is reported as "dynamicObject" section 3 (okButton).
        int ordinal = 0;
        while (const CProptree* section = it.Next()) {
            if (section->GetName() != sectionName) continue;
            ++ordinal;
            const TWidgetKind* kind = KindOf(*section, staticSections);
            // Unknown types are not checked here; the second pass reports and skips them.
            if (!kind) continue;
            const CProptree::Prop* widgetName = section->GetPropA("name");
            const std::string where = std::string("\"") + sectionName + "\" section " + std::to_string(ordinal) +
                                      (widgetName ? " (" + widgetName->GetValue(0).ToString() + ")" : "");
            RequireKeys(*section, widgetKeys, where);
            if (kind->readsMessage) RequireKeys(*section, messageKeys, where);
        }
    }

    mnuFileName = root->GetPropA("fileName")->GetValue(0).ToString();
    if (name.empty()) name = root->GetPropA("menuName")->GetValue(0).ToString();
    // The window loads itself from the "this" section through its CStaticObject base.
    CStaticObject::Load(*self);
    for (const bool staticSections : {true, false}) {
        const char* sectionName = staticSections ? "staticObject" : "dynamicObject";
        CProptree::SectionIterator it = root->GetSectionIterator();
        while (const CProptree* section = it.Next()) {
            if (section->GetName() != sectionName) continue;
            const TWidgetKind* kind = KindOf(*section, staticSections);
            if (!kind) {
                std::cerr << "unknown " << (staticSections ? "static" : "dynamic")
                          << " object type: " << TypeOf(*section) << std::endl;
                continue;
            }
            // add hands the new widget to the window and returns it, and the widget then loads
            // itself from its section.
            kind->add(*this)->Load(*section);
        }
    }
    // Each "windowFileName" property adds one child window named by its value, in file order; a
    // repeated value adds one window each time.
    CProptree::PropIterator props = root->GetPropIterator();
    while (const CProptree::Prop* prop = props.Next())
        if (prop->GetName() == "windowFileName") AddWindow(std::make_unique<CWindow>(prop->GetValue(0).ToString()));

    // Taken after every widget and child window above was added.
    layoutStatics = int(statics.size());
    layoutDynamics = int(dynamics.size());
    layoutWindows = int(windows.size());
}
