/*
 * Converts script values to stored variants and back, and keeps call arguments alive. Basic values
 * pass between bool, int and float, and strings become machine strings, optionally escaped.
 * Locations, zones and characters are stored by id and found again through the current
 * CScriptWorld. Game, fight and map store no value; they are taken from that world on load, and
 * other class objects are stored as raw pointers. The world defaults to one that reads gGame and
 * can be swapped with SetScriptWorld, and CHeldArgs keeps argument slots with copies of their
 * strings.
 */
#include "ScriptValues.h"

#include "Game/core/DVGame.h"
#include "libs/ombric/NativeBinding.h"

using namespace ombric;

namespace {

// The running game's single objects, and its locations, zones and characters by id.
class CGameScriptWorld : public CScriptWorld {
public:
    CObjectInterface* GetGame() override { return gGame; }
    // Null when there is no game or no fight under way.
    CObjectInterface* GetFight() override { return gGame && gGame->fight ? gGame->fight->GetScriptObject() : nullptr; }
    CObjectInterface* GetMap() override {
        return gGame && gGame->worldMap ? gGame->worldMap->GetScriptObject() : nullptr;
    }
    CObjectInterface* FindById(EScriptClass kind, const std::string& id) override {
        // With no game, or an empty id, the result is null and no lookup is made.
        if (!gGame || id.empty()) return nullptr;
        switch (kind) {
        case kClassLocation: {
            IGameLocation* location = gGame->world.Find(id);
            return location ? location->GetScriptObject() : nullptr;
        }
        case kClassZone: {
            IGameZone* zone = gGame->world.FindZone(id);
            return zone ? zone->GetScriptObject() : nullptr;
        }
        case kClassCharacter: {
            IGameCharacter* character = gGame->GetDVCharacter(id);
            return character ? character->GetScriptObject() : nullptr;
        }
        default: return nullptr;
        }
    }
    std::string GetId(EScriptClass kind, CObjectInterface* object) override {
        switch (kind) {
        case kClassLocation:
            // An object that isn't of the kind's interface falls through to an empty id.
            if (auto* location = dynamic_cast<IGameLocation*>(object)) return location->GetLocationId();
            break;
        case kClassZone:
            if (auto* zone = dynamic_cast<IGameZone*>(object)) return zone->GetZoneId();
            break;
        case kClassCharacter:
            if (auto* character = dynamic_cast<IGameCharacter*>(object)) return character->GetCharacterId();
            break;
        default: break;
        }
        return {};
    }
};

CGameScriptWorld gameWorld;
// Never null, because SetScriptWorld puts the game world back when given null.
CScriptWorld* scriptWorld = &gameWorld;

// Before the classes are registered their types are null, and a null type never matches, so
// nothing counts as any class.
bool IsClass(TypePtr type, EScriptClass index) { return type != nullptr && type == GetScriptClassType(index); }

// Locations, zones and characters, which are stored by id.
bool IsKeptById(TypePtr type, EScriptClass& kind) {
    // kind is written only when a match is found.
    for (EScriptClass candidate : {kClassLocation, kClassZone, kClassCharacter})
        if (IsClass(type, candidate)) {
            kind = candidate;
            return true;
        }
    return false;
}

}  // namespace

void SetScriptWorld(CScriptWorld* world) { scriptWorld = world ? world : &gameWorld; }

CScriptWorld* GetScriptWorld() { return scriptWorld; }

std::string EscapeScriptText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Example: a, quote, b, newline becomes a\"b\n as six characters. A carriage return or any
    // other byte below 32 is dropped, so escaping loses it.
    for (const char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Bytes of the code page above 127 are text too.
            if (static_cast<unsigned char>(c) >= 32) out += c;
        }
    }
    return out;
}

std::string UnescapeScriptText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A trailing lone backslash is dropped, and an unknown escape drops both of its
        // characters, so a\qb becomes ab.
        if (++i == text.size()) break;
        switch (text[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: break;
        }
    }
    return out;
}

bool ScriptValueFromVariant(TypePtr target, TSlot& slot, TypePtr source, const CVariant& stored, bool unescape,
                            CStringRoot* holder) {
    if (!target || !source) return false;
    if (CTypes::IsBasic(source)) {
        if (!CTypes::IsBasic(target)) return false;
        int32_t integer = 0;
        float real = 0.0f;
        const int32_t sourceCode = CTypes::BasicCode(source);
        switch (sourceCode) {
        case CType::btBool:
        case CType::btInt:
            // Each source fills both integer and real, so any basic target can be served from
            // either.
            integer = stored.ToInt();
            real = static_cast<float>(integer);
            break;
        case CType::btFloat:
            real = static_cast<float>(stored.ToDouble());
            integer = FloatToInt(real);
            break;
        default: return false;
        }
        switch (CTypes::BasicCode(target)) {
        // A bool is always stored as 0 or 1.
        case CType::btBool: slot = IntSlot(sourceCode == CType::btFloat ? real != 0.0f : integer != 0); return true;
        case CType::btInt: slot = IntSlot(integer); return true;
        case CType::btFloat: slot = FloatSlot(real); return true;
        default: return false;
        }
    }
    if (!CTypes::IsClass(target) || target != source) return false;
    // These three ignore the stored value and take the world's current object, which may be null.
    if (IsClass(target, kClassGame) || IsClass(target, kClassFight) || IsClass(target, kClassMap)) {
        CObjectInterface* object = IsClass(target, kClassGame)    ? scriptWorld->GetGame()
                                   : IsClass(target, kClassFight) ? scriptWorld->GetFight()
                                                                  : scriptWorld->GetMap();
        slot = PtrSlot(object);
        return true;
    }
    // Strings and id-kept objects must have been stored as text.
    if (stored.vt != CVariant::vtString) return false;
    if (target == CTypes::String) {
        CVirtualMachine* machine = GetVirtualMachine();
        if (!machine) return false;
        const std::string text = unescape ? UnescapeScriptText(stored.stringVal) : std::string(stored.stringVal);
        CStringObject* string = machine->NewString(text.c_str());
        // The caller's holder, when given, is reset to root the new string.
        if (holder) holder->Reset(*machine, string);
        slot = PtrSlot(static_cast<CObjectInterface*>(string));
        return true;
    }
    EScriptClass kind;
    if (!IsKeptById(target, kind)) return false;
    // An id the world doesn't know still succeeds, with a null slot.
    slot = PtrSlot(scriptWorld->FindById(kind, stored.stringVal));
    return true;
}

void ScriptValueToVariant(CVariant& stored, TypePtr type, TSlot value, bool escape) {
    // Reset first, so every early return leaves an empty variant.
    stored = CVariant();
    if (!type) return;
    if (CTypes::IsBasic(type)) {
        switch (CTypes::BasicCode(type)) {
        case CType::btBool:
        case CType::btInt: stored = SlotInt(value); break;
        case CType::btFloat: stored = SlotFloat(value); break;
        case CType::btObject: stored = SlotPtr<void>(value); break;
        default: break;
        }
        return;
    }
    if (!CTypes::IsClass(type)) return;
    if (type == CTypes::String) {
        const std::string text = ScriptObjectToString(SlotString(value));
        stored = escape ? EscapeScriptText(text) : text;
        return;
    }
    if (IsClass(type, kClassGame) || IsClass(type, kClassFight) || IsClass(type, kClassMap)) {
        // A placeholder; the load side reads nothing for these three.
        stored = int32_t{0};
        return;
    }
    CObjectInterface* object = SlotPtr<CObjectInterface>(value);
    EScriptClass kind;
    if (IsKeptById(type, kind)) {
        // A null object is stored as a null pointer rather than as an empty id.
        if (!object)
            stored = static_cast<void*>(nullptr);
        else
            stored = scriptWorld->GetId(kind, object);
        return;
    }
    // Any other class object is stored as its raw pointer.
    stored = static_cast<void*>(object);
}

CHeldArgs::CHeldArgs(int32_t count, const TSlot* values, const TypePtr* types) {
    // Without a types array every argument has a null type, and no string is copied.
    for (int32_t i = 0; i < count; ++i) Add(values[i], types ? types[i] : nullptr);
}

void CHeldArgs::Add(TSlot value, TypePtr type) {
    CStringRoot root;
    // A string argument is copied into a new machine string rooted by this entry, so the held
    // argument doesn't rely on the caller's string. A null string keeps its slot and gets an empty
    // root.
    if (type == CTypes::String) {
        if (const CStringObject* text = SlotString(value)) {
            CVirtualMachine* machine = GetVirtualMachine();
            if (!machine) throw CScriptInternalError("CHeldArgs: a string argument needs the virtual machine.");
            CStringObject* copy = machine->NewString(text->GetText());
            root.Reset(*machine, copy);
            value = PtrSlot(static_cast<CObjectInterface*>(copy));
        }
    }
    // The three vectors stay parallel, so index i of each describes the same argument.
    values.push_back(value);
    types.push_back(type);
    strings.push_back(std::move(root));
}

void CHeldArgs::Clear() {
    values.clear();
    types.clear();
    strings.clear();
}
