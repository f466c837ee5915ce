#pragma once

#include <string>

#include "StringObject.h"

namespace ombric {

class CVirtualMachine;

// Keeps a string of a machine's heap alive across collections for as long as
// the handle holds it: native code (characters, conversations, actions) keeps
// script strings through it. Copies hold the string too; the string may be
// collected once no handle and no global refers to it. A machine destroyed
// first empties its handles, which then hold nothing.
class CStringRoot {
public:
    CStringRoot() = default;
    // Null holds nothing; the string belongs to the machine's heap (or is a constant).
    CStringRoot(CVirtualMachine& machine, const CStringObject* string);
    CStringRoot(const CStringRoot& other);
    CStringRoot(CStringRoot&& other) noexcept;
    CStringRoot& operator=(const CStringRoot& other);
    CStringRoot& operator=(CStringRoot&& other) noexcept;
    ~CStringRoot();

    // Lets go of the string.
    void Reset();
    void Reset(CVirtualMachine& machine, const CStringObject* string);

    const CStringObject* Get() const { return string; }
    CVirtualMachine* GetMachine() const { return machine; }
    // The text, empty when nothing is held.
    std::string GetText() const { return ScriptObjectToString(string); }
    explicit operator bool() const { return string != nullptr; }

private:
    friend class CVirtualMachine;

    // Registers the handle with the machine's list of roots; the handle holds nothing before.
    void Attach(CVirtualMachine* owner, const CStringObject* held);
    // Takes over the other handle's place in its machine's list.
    void TakeOver(CStringRoot& other);

    CVirtualMachine* machine = nullptr;
    const CStringObject* string = nullptr;
    CStringRoot* previous = nullptr;
    CStringRoot* next = nullptr;
};

}  // namespace ombric
