/*
 * Turns the documentation gathered by CClassDocBuilder into XML, builds the script runtime's error
 * messages for failed bindings, and checks that objects are script strings. DocProperty and
 * DocMethod record each member under the current group, while AddParamDoc and AddReturnDoc attach
 * only to the method added most recently. ClassInfo writes properties and then methods inside
 * section elements. CClassRegistry wraps each class's stored fragment in a class element, and
 * ClassManualText puts all classes into one manual that WriteClassManual saves.
 */
#include "NativeBinding.h"

#include "Errors.h"
#include "platform/files/ospath.h"

namespace ombric {

namespace {

// The quote mark around XML attribute values and around "Type.member" in error texts.
const std::string kQ = "\"";

// A null type gives an empty name, so a message or attribute still comes out, as type="".
std::string TypeName(TypePtr type) { return type ? type->GetName() : std::string(); }

// Registrars write their texts in UTF-8; the documentation keeps Windows-1250.
// A text with no Windows-1250 form (or one given in it already) stays as it is.
std::string Cp1250(const char* text) {
    // A null text becomes empty. When OsToGame returns true, the converted out is used.
    std::string in = text ? text : "";
    std::string out;
    return dvfiles::OsToGame(in, out) ? out : in;
}

}  // namespace

std::string ObjectClassName(const CObjectInterface* object) {
    // A null object is named "NULL", and an object with no type is named "?".
    if (!object) return "NULL";
    TypePtr type = object->GetType();
    return type ? type->GetName() : std::string("?");
}

CStringObject* StringOf(CObjectInterface* object) {
    if (!object) return nullptr;
    // Only the exact dynamic class passes: an object of a class derived from CStringObject throws.
    // A null object gives nullptr.
    if (typeid(*object) == typeid(CStringObject)) return static_cast<CStringObject*>(object);
    throw CScriptRuntimeError("An object of class '" + ObjectClassName(object) + "' was used as a string.");
}

const CStringObject* SlotString(TSlot slot) { return StringOf(SlotPtr<CObjectInterface>(slot)); }

TSlot NewStringSlot(CVirtualMachine* machine, const char* text) {
    if (!machine) throw CScriptInternalError("A script string needs a virtual machine.");
    return PtrSlot(static_cast<CObjectInterface*>(machine->NewString(text)));
}

void ThrowWrongReceiver(const char* kind, const char* verb, TypePtr expected, const char* member,
                        const CObjectInterface* object) {
    // Example: "Method", "called", a type named Foo, member "Bar" and a null object give: Method
    // "Foo.Bar" called on an object of class 'NULL'.
    throw CScriptRuntimeError(std::string(kind) + " " + kQ + TypeName(expected) + "." + member + kQ + " " + verb +
                              " on an object of class '" + ObjectClassName(object) + "'.");
}

void ThrowWrongArgument(const char* method, std::int32_t position, TypePtr expected, const CObjectInterface* provided) {
    throw CScriptRuntimeError("Method " + kQ + method + kQ + " awaits arg. " + std::to_string(position) +
                              " of class '" + TypeName(expected) + "', whereas the object is of class '" +
                              ObjectClassName(provided) + "'.");
}

void ThrowWrongPropertyValue(TypePtr owner, const char* property, TypePtr expected, const CObjectInterface* provided) {
    throw CScriptRuntimeError("Property " + kQ + TypeName(owner) + "." + property + kQ +
                              " awaits an object of class '" + TypeName(expected) +
                              "', whereas the object is of class '" + ObjectClassName(provided) + "'.");
}

void ThrowNullProperty(const char* action, TypePtr owner, const char* property) {
    throw CScriptRuntimeError(std::string("Trying to ") + action + " property " + kQ + TypeName(owner) + "." +
                              property + kQ + " of NULL object.");
}

// --- Documentation ----------------------------------------------------------------

const char* const CClassDocBuilder::kDefaultGroup = "Members";

void CClassDocBuilder::DocProperty(const interface_property* descriptor, const char* description) {
    propertyDocs.push_back(TPropertyDoc{descriptor, description ? description : "", currentGroup});
    // Parameter and return docs given after a property are dropped, not attached to the method
    // before it.
    currentMethod = -1;
}

void CClassDocBuilder::DocMethod(const interface_method* descriptor, const char* description) {
    methodDocs.push_back(TMethodDoc{descriptor, description ? description : "", nullptr, {}, currentGroup});
    // AddParamDoc and AddReturnDoc target this method until the next DocProperty or DocMethod.
    currentMethod = static_cast<std::int32_t>(methodDocs.size() - 1);
}

void CClassDocBuilder::AddParamDoc(const char* name, const char* description) {
    if (currentMethod < 0) return;
    TMethodDoc& doc = methodDocs[static_cast<std::size_t>(currentMethod)];
    // A method without a parameter type list, such as a variadic one, keeps no parameter docs.
    if (!doc.descriptor->GetParamTypes()) return;
    doc.params.push_back(TParamDoc{name ? name : "", description ? description : ""});
}

void CClassDocBuilder::AddReturnDoc(const char* description) {
    // Only the pointer is kept, so the text must still be valid when ClassInfo runs.
    if (currentMethod >= 0) methodDocs[static_cast<std::size_t>(currentMethod)].returnDescription = description;
}

std::string CClassDocBuilder::ClassInfo(const char* classDocumentation) const {
    std::string out;
    if (classDocumentation && *classDocumentation)
        out += "\t<classinfo>" + Cp1250(classDocumentation) + "</classinfo>\n";
    const char* group = nullptr;
    // Groups are compared by pointer. A group that comes back after another one opens a second
    // section, and equal texts at different addresses open separate sections.
    auto section = [&](const char* memberGroup) {
        if (memberGroup == group) return;
        if (group) out += "\t</section>\n";
        out += "\t<section description=" + kQ + Cp1250(memberGroup) + kQ + ">\n";
        group = memberGroup;
    };
    for (const TPropertyDoc& doc : propertyDocs) {
        section(doc.group);
        out += "\t\t<prop name=" + kQ + doc.descriptor->GetName() + kQ + " type=" + kQ +
               TypeName(doc.descriptor->GetType()) + kQ + ">\n";
        out += "\t\t\t<description>" + Cp1250(doc.description.c_str()) + "</description>\n";
        out += "\t\t</prop>\n";
    }
    for (const TMethodDoc& doc : methodDocs) {
        section(doc.group);
        out += "\t\t<method name=" + kQ + doc.descriptor->GetName() + kQ + " return=" + kQ +
               TypeName(doc.descriptor->GetReturnType()) + kQ + ">\n";
        out += "\t\t\t<description>" + Cp1250(doc.description.c_str()) + "</description>\n";
        // Left out when no return doc was given.
        if (doc.returnDescription) out += "\t\t\t<return>" + Cp1250(doc.returnDescription) + "</return>\n";
        if (const std::vector<TypePtr>* params = doc.descriptor->GetParamTypes()) {
            for (std::size_t i = 0; i < params->size(); ++i) {
                out += "\t\t\t<param type=" + kQ + TypeName((*params)[i]) + kQ;
                // Parameter docs pair with types by position. A type past the last doc gets a
                // type-only element, and docs past the last type are ignored.
                if (i < doc.params.size())
                    out += " name=" + kQ + Cp1250(doc.params[i].name.c_str()) + kQ + ">" +
                           Cp1250(doc.params[i].description.c_str()) + "</param>\n";
                else
                    out += "/>\n";
            }
        } else {
            // With no type list, one "..." parameter stands for all arguments.
            out += "\t\t\t<param type=" + kQ + "..." + kQ + "/>\n";
        }
        out += "\t\t</method>\n";
    }
    // Closes the last section, but only if any member was written.
    if (group) out += "\t</section>\n";
    return out;
}

void CClassRegistry::WriteClassXml(const std::string& className, std::string& text) {
    const std::int32_t index = FindClass(className);
    // An unregistered name writes nothing.
    if (index < 0) return;
    text += "<class name=" + kQ + className + kQ + ">\n";
    if (const THeader* parent = GetHeader(GetParent(index)))
        text += "\t<inherits class=" + kQ + parent->name + kQ + "/>\n";
    // The fragment that WriteClassInfo appended, written as it is.
    if (const std::string* documentation = GetHeader(index)->documentation) text += *documentation;
    text += "</class>\n";
}

void CClassRegistry::WriteAllClassesXml(std::string& text) {
    // Classes come in registry index order.
    for (std::int32_t i = 0; i < Count(); ++i) WriteClassXml(GetHeader(i)->name, text);
}

std::string ClassManualText() {
    std::string text = "<?xml version=" + kQ + "1.0" + kQ + " encoding=" + kQ + "Windows-1250" + kQ + "?>\n";
    text += "<?xml-stylesheet type=" + kQ + "text/xsl" + kQ + " href=" + kQ + "ombricManual.xsl" + kQ + "?>\n";
    text += "<manual project=" + kQ + "Dornvale" + kQ + ">\n";
    CClassRegistry::WriteAllClassesXml(text);
    text += "</manual>";
    return text;
}

// The result is whatever the file writer reports.
bool WriteClassManual(const std::string& fileName) { return dvfiles::WriteFileReplacing(fileName, ClassManualText()); }

}  // namespace ombric
