// Arbitrary bytes as a program's code: the verifier and the listing must
// report faults, never crash or read outside the code.
#include <cstddef>
#include <cstdint>

#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/Verifier.h"

namespace {

using namespace ombric;

// A native method with an empty Invoke: only its declared name and signature matter here.
class CFuzzMethod : public interface_method_known_params {
public:
    using interface_method_known_params::interface_method_known_params;
    void Invoke(CVirtualMachine&, CObjectInterface*, TSlot*, std::int32_t, TSlot*, const TypePtr*) const override {}
};

class CFuzzProperty : public interface_property {
public:
    using interface_property::interface_property;
    // Reads always give 0 and writes are dropped.
    TSlot Get(CVirtualMachine&, CObjectInterface*) const override { return 0; }
    void Set(CObjectInterface*, TSlot) const override {}
};

// Runs once per process and registers the class "Native" with method Two (Integer from Integer and
// Float) and property Hp. The program's method and property links name these.
struct TSetup {
    CPropertyList properties;
    CMethodList methods;
    std::string documentation;

    TSetup() {
        CTypes::Init();
        CClassRegistry::PushClassHeader("Native", &properties, &methods, &documentation);
        CTypes::GetClassType("Native");
        methods.Register(std::make_unique<CFuzzMethod>("Two", CTypes::Integer,
                                                       std::vector<TypePtr>{CTypes::Integer, CTypes::Float}));
        properties.Register(std::make_unique<CFuzzProperty>("Hp", CTypes::Integer));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TSetup setup;
    // Byte 0 only places the second function, so at least one byte is needed; the upper bound
    // keeps each run short.
    if (size < 1 || size > 4096) return 0;

    CProgram program;
    program.AddGlobalVariable(CTypes::Integer, "g", 0);
    TGlobalVar* g = program.FindGlobalVariable("g");
    program.AddVariableLink(TVarLink{&g->value, &program, CTypes::Integer, program.InternString("g")});
    // A link with no address and no program, so code can refer to a variable that is bound to
    // nothing.
    program.AddVariableLink(TVarLink{nullptr, nullptr, CTypes::Float, program.InternString("unbound")});
    program.AddMethodLink("Native", "Two");
    program.AddPropertyLink("Native", "Hp");
    CFunctionDecl* main = program.AddFunction(CTypes::Integer, "Main");
    main->AddParam(CTypes::Integer, "a");
    main->SetCodeOffset(0);
    CFunctionDecl* other = program.AddFunction(CTypes::Void, "Other");
    program.AddFunctionLink(TFuncLink{0, main, &program, program.InternString("Main")});
    // Unlike Main's link, this one has -1 and no program.
    program.AddFunctionLink(TFuncLink{-1, other, nullptr, program.InternString("Other")});
    program.Link();

    // The first byte places the second function; the rest is the code.
    for (std::size_t i = 1; i < size; ++i) program.Emit8(data[i]);
    // With 10 code bytes and data[0] = 23, Other starts at 23 % 10 = 3. A one-byte input emits no
    // code and gives -1.
    other->SetCodeOffset(program.GetCodeSize() ? data[0] % program.GetCodeSize() : -1);

    (void)FindBytecodeFault(program);
    // A thrown CScriptRuntimeError is a reported fault and is accepted.
    try {
        (void)program.ListAllCode();
        (void)program.ListFunction("Other");
    } catch (const CScriptRuntimeError&) {
    }
    return 0;
}
