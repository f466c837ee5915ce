// The class "string": Length, Left, Right and Mid of script strings.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "NativeBinding.h"
#include "StringObject.h"

namespace ombric {

namespace {

// Characters of the receiver, not counting the NUL.
std::uint32_t CharacterCount(const CStringObject* text) {
    // GetLength counts the terminating NUL, so "abc" reads as 4 - 1 = 3.
    return text ? static_cast<std::uint32_t>(text->GetLength() - 1) : 0u;
}

// A new heap string of count characters of the receiver from first on.
TSlot Substring(CVirtualMachine& machine, const CStringObject* text, std::uint32_t first, std::uint32_t count) {
    // One extra byte is allocated for the NUL. Callers must keep first + count within the
    // receiver's characters, and each of them clamps count so that it does. A count of zero copies
    // nothing, so a null receiver is never read.
    CStringObject* part = machine.NewStringUnfilled(static_cast<std::int32_t>(count + 1));
    if (count) std::memcpy(part->Fill(), text->GetText() + first, count);
    return PtrSlot(static_cast<CObjectInterface*>(part));
}

// A string method with a fixed parameter list. Counts are compared as
// unsigned numbers, so a negative count takes everything there is; a null
// receiver reads as the empty string.
class CStringMethod final : public interface_method_known_params {
public:
    using TBody = TSlot (*)(CVirtualMachine& machine, const CStringObject* text, const TSlot* args);

    CStringMethod(const char* name, TypePtr result, std::vector<TypePtr> params, TBody body)
        : interface_method_known_params(name, result, std::move(params)), body(body) {}

    void Invoke(CVirtualMachine& machine, CObjectInterface* object, TSlot* result, std::int32_t count, TSlot* args,
                const TypePtr* types) const override {
        // The count is checked against the fixed parameter list before the body runs. The argument
        // types are not consulted.
        CheckArgCount(count);
        *result = body(machine, StringOf(object), args);
    }

private:
    TBody body;
};

TSlot Length(CVirtualMachine&, const CStringObject* text, const TSlot*) {
    return IntSlot(static_cast<std::int32_t>(CharacterCount(text)));
}

TSlot Left(CVirtualMachine& machine, const CStringObject* text, const TSlot* args) {
    const std::uint32_t length = CharacterCount(text);
    // "hello" with Left(2) gives "he". Left(-1) turns into 0xFFFFFFFF, which clamps to 5 and takes
    // the whole string.
    return Substring(machine, text, 0, std::min(static_cast<std::uint32_t>(SlotInt(args[0])), length));
}

TSlot Right(CVirtualMachine& machine, const CStringObject* text, const TSlot* args) {
    const std::uint32_t length = CharacterCount(text);
    const std::uint32_t count = std::min(static_cast<std::uint32_t>(SlotInt(args[0])), length);
    // Clamping count first keeps length - count from wrapping. "hello" with Right(2) starts at 5 -
    // 2 = 3 and gives "lo".
    return Substring(machine, text, length - count, count);
}

TSlot Mid(CVirtualMachine& machine, const CStringObject* text, const TSlot* args) {
    const std::uint32_t length = CharacterCount(text);
    const auto first = static_cast<std::uint32_t>(SlotInt(args[0]));
    // A start at or past the end, including any negative start read as unsigned, returns a fresh
    // empty string. Past this check length - first is at least 1.
    if (first >= length) return PtrSlot(static_cast<CObjectInterface*>(machine.NewStringAdopt(nullptr, 0)));
    // "hello" with Mid(1, 3) gives "ell". Mid(3, -1) clamps to 5 - 3 = 2 and gives "lo".
    return Substring(machine, text, first, std::min(static_cast<std::uint32_t>(SlotInt(args[1])), length - first));
}

}  // namespace

// Methods are added in groups, and each AddParamDoc call follows the method whose parameter it
// describes, in parameter order.
void RegisterStringClass() {
    const TypePtr integer = CTypes::Integer;
    const TypePtr string = CTypes::String;
    CClassExportBuilder<CStringObject> builder;
    builder.SetGroup("Queries");
    builder.AddMethod(std::make_unique<CStringMethod>("Length", integer, std::vector<TypePtr>{}, Length),
                      "Length of the string.");
    builder.SetGroup("Substrings");
    builder.AddMethod(std::make_unique<CStringMethod>("Left", string, std::vector<TypePtr>{integer}, Left),
                      "Prefix of the string.");
    builder.AddParamDoc("nCount",
                        "How many characters should be taken. Negative number or a number higher than the string's "
                        "length will cause to return the whole string.");
    builder.AddMethod(std::make_unique<CStringMethod>("Right", string, std::vector<TypePtr>{integer}, Right),
                      "Suffix of the string.");
    builder.AddParamDoc("nCount",
                        "How many characters should be taken from the end. Negative number or a number higher than "
                        "the string's length will cause to return the whole string.");
    builder.AddMethod(std::make_unique<CStringMethod>("Mid", string, std::vector<TypePtr>{integer, integer}, Mid),
                      "Obtains a substring from the middle.");
    builder.AddParamDoc("iFirst", "Position of first character to be taken.");
    builder.AddParamDoc("nCount",
                        "How many characters should be taken beginning from <code>iFirst</code>. Koľko znakov sa má "
                        "zobrať. Negative number or a number higher that the string's length will result in taking "
                        "the whole suffix starting at position <code>iFirst</code>.");
    builder.WriteClassInfo("");
    CClassRegistry::SetParent(ClassData<CStringObject>().index, -1);
}

}  // namespace ombric
