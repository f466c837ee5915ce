#pragma once

#include <concepts>
#include <memory>
#include <string>

#include "platform/dv_export.h"
#include "MessageDispatcher.h"

// The message classes. The class says who handles a message, the name what to do.
// Clone copies every field; pointers are copied without their targets.

#define DV_MESSAGE_CLONE(Class) \
    std::unique_ptr<CMessage> Clone() const override { return std::make_unique<Class>(*this); }

// For the application ("NewGame", "Exit", "loadGame").
class DV_EXPORT CAppMessage : public CMessage {
public:
    CAppMessage(const std::string& name, int number, const std::string& argument)
        : CMessage(name), argument(argument), number(number) {}
    DV_MESSAGE_CLONE(CAppMessage)

    std::string argument;
    int number;
};

// For the game's screens.
class DV_EXPORT CMenuMessage : public CMessage {
public:
    explicit CMenuMessage(const std::string& name) : CMessage(name) {}
    DV_MESSAGE_CLONE(CMenuMessage)
};

// For the game object.
class DV_EXPORT CGameMessage : public CMessage {
public:
    explicit CGameMessage(const std::string& name) : CMessage(name) {}
    DV_MESSAGE_CLONE(CGameMessage)
};

// For the window whose name is windowName.
class DV_EXPORT CWindowMessage : public CMessage {
public:
    CWindowMessage(const std::string& name, int number, const std::string& windowName, const std::string& text)
        : CMessage(name), windowName(windowName), text(text), number(number) {}
    DV_MESSAGE_CLONE(CWindowMessage)

    std::string windowName;
    std::string text;
    int number;
};

// A chosen line (index) for the conversation named text.
class DV_EXPORT CTextMenuMessage : public CMessage {
public:
    CTextMenuMessage(int index, const std::string& text, bool flag)
        : CMessage("ButtonPressed"), flag(flag), index(index), text(text) {}
    DV_MESSAGE_CLONE(CTextMenuMessage)

    bool flag;
    int index;
    std::string text;
};

class DV_EXPORT CAbilityMessage : public CMessage {
public:
    CAbilityMessage(const std::string& name, const std::string& abilityId, bool flag)
        : CMessage(name), abilityId(abilityId), flag(flag) {}
    DV_MESSAGE_CLONE(CAbilityMessage)

    std::string abilityId;
    bool flag;
};

// The attribute raised on a level-up screen.
class DV_EXPORT CLevelUpMessage : public CMessage {
public:
    explicit CLevelUpMessage(int attribute) : CMessage("IncreaseStat"), attribute(attribute) {}
    DV_MESSAGE_CLONE(CLevelUpMessage)

    int attribute;
};

class DV_EXPORT CDefenceMessage : public CMessage {
public:
    CDefenceMessage(const std::string& name, int value) : CMessage(name), value(value) {}
    DV_MESSAGE_CLONE(CDefenceMessage)

    int value;
};

// The handler that answers writes the progress into value.
class DV_EXPORT CProgressBarMessage : public CMessage {
public:
    explicit CProgressBarMessage(const std::string& name) : CMessage(name) {}
    DV_MESSAGE_CLONE(CProgressBarMessage)

    double value = 1.0;
};

class DV_EXPORT CFightMessage : public CProgressBarMessage {
public:
    explicit CFightMessage(const std::string& name) : CProgressBarMessage(name) {}
    DV_MESSAGE_CLONE(CFightMessage)
};

// Binds a widget to a variable owned by the handler: the sender points slot at its
// own T* variable, and the handler that owns the setting stores the variable's
// address into *slot.
template <class T>
class CPtrMessage : public CMessage {
public:
    CPtrMessage(const std::string& name, T** slot) : CMessage(name), slot(slot) {}
    DV_MESSAGE_CLONE(CPtrMessage)

    T** slot;
};

class DV_EXPORT CCheckBoxMessage : public CPtrMessage<bool> {
public:
    explicit CCheckBoxMessage(const std::string& name) : CPtrMessage<bool>(name, nullptr) {}
    DV_MESSAGE_CLONE(CCheckBoxMessage)
};

class DV_EXPORT CTrackBarMessage : public CPtrMessage<int> {
public:
    explicit CTrackBarMessage(const std::string& name) : CPtrMessage<int>(name, nullptr) {}
    DV_MESSAGE_CLONE(CTrackBarMessage)
};

// How a message refers to an object it does not own. An object that gives out
// handles (GetHandle() with Get(), null once the object is gone) is held by its
// handle, so a message delivered after the object went reads null; any other
// object by its address. T must be complete here.
template <class T>
class TObjectRef {
    static_assert(sizeof(T) > 0, "the object's class must be complete");

public:
    TObjectRef() = default;
    TObjectRef(T* object) { Set(object); }  // NOLINT: implicit, as a pointer

    T* Get() const {
        if constexpr (HasHandle) {
            return object ? dynamic_cast<T*>(handle.Get()) : nullptr;
        } else {
            return object;
        }
    }
    void Set(T* value) {
        object = value;
        if constexpr (HasHandle) handle = value ? value->GetHandle() : TKeptHandle{};
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const TObjectRef& a, const TObjectRef& b) { return a.Get() == b.Get(); }

private:
    static constexpr bool HasHandle = requires(const T& t) { {t.GetHandle().Get()}; };
    struct TNoHandle {};
    using TKeptHandle = typename decltype([] {
        if constexpr (HasHandle) {
            return std::type_identity<decltype(std::declval<const T&>().GetHandle())>{};
        } else {
            return std::type_identity<TNoHandle>{};
        }
    }())::type;

    // Only compared and handed back after the handle said the object is there.
    T* object = nullptr;
    [[no_unique_address]] TKeptHandle handle{};
};

// A field shared by its owner (a widget showing an object) and the messages
// about it: the receiver reads what the field holds when the message arrives,
// and null once the owner is gone.
template <class T>
using TObjectCell = std::shared_ptr<TObjectRef<T>>;

// Carries a widget's object field: which inventory window sent it and the
// field itself, read on delivery (see TObjectCell).
template <class T>
class CInventoryMessage : public CPtrMessage<T> {
public:
    CInventoryMessage(const std::string& name, const TObjectCell<T>& cell, const std::string& inventoryName)
        : CPtrMessage<T>(name, nullptr), inventoryName(inventoryName), cell(cell) {}
    DV_MESSAGE_CLONE(CInventoryMessage)

    // What the field holds now; null when the widget or the object is gone.
    T* Get() const {
        const auto field = cell.lock();
        return field ? field->Get() : nullptr;
    }

    std::string inventoryName;
    std::weak_ptr<const TObjectRef<T>> cell;
};

// Carries an object to act on; the message does not own it. Get() is null
// once the object is gone (for objects with handles, see TObjectRef).
template <class T>
class CPMessage : public CMessage {
public:
    CPMessage(const std::string& name, T* object) : CMessage(name), object(object) {}
    DV_MESSAGE_CLONE(CPMessage)

    T* Get() const { return object.Get(); }

    TObjectRef<T> object;
};

// The same, addressed to the hero.
template <class T>
class CCharacterMessage : public CPMessage<T> {
public:
    CCharacterMessage(const std::string& name, T* object) : CPMessage<T>(name, object) {}
    DV_MESSAGE_CLONE(CCharacterMessage)
};

#undef DV_MESSAGE_CLONE

// Makes a message from its class name as layout files write it ("class CAppMessage").
// An empty type name gives null; an unknown one writes a line to the standard error
// stream and gives null.
DV_EXPORT std::unique_ptr<CMessage> CreateMessage(const std::string& typeName, const std::string& name, int number);
