#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shaderasm/ShaderProgram.h"

// What each supported shader version allows, and the token encoding, shared by the
// assembler and the decoder so both accept exactly the same programs.
namespace shaderasm::detail {

enum VersionBit : uint32_t {
    kPs11 = 1,
    kPs12 = 2,
    kPs13 = 4,
    kPs14 = 8,
    kPs20 = 16,
    kVs11 = 32,
    kVs20 = 64,
};
constexpr uint32_t kPs11To13 = kPs11 | kPs12 | kPs13;
constexpr uint32_t kPs1x = kPs11To13 | kPs14;
constexpr uint32_t kPsAll = kPs1x | kPs20;
constexpr uint32_t kVsAll = kVs11 | kVs20;
constexpr uint32_t kAll = kPsAll | kVsAll;

struct Version {
    uint32_t bit = 0;
    bool pixel = true;
    uint32_t major = 0;
    uint32_t minor = 0;

    std::string Name() const { return VersionName(pixel, major, minor); }
    uint32_t Token() const;
};

// False when the version is not one of the supported ones.
bool MakeVersion(bool pixel, uint32_t major, uint32_t minor, Version& out);
bool VersionFromToken(uint32_t token, Version& out);

enum class OpKind : uint8_t {
    Arith,  // arithmetic
    TexOp,  // texture load or texture-address instruction
    Flow,   // static flow control
    Def,    // def, defi, defb
    Dcl,
    Phase,
};

struct OpInfo {
    const char* name;
    Opcode opcode;
    uint8_t control;
    bool dst;
    uint8_t numSrc;
    uint32_t versions;
    OpKind kind;
};

const OpInfo* FindOp(std::string_view name, uint32_t versionBit);  // name in lower case
bool IsOpName(std::string_view name);
const OpInfo* FindOp(Opcode opcode, uint32_t control, uint32_t versionBit);

// Number of registers of a type the version has (0: none).
uint32_t RegisterCount(uint32_t versionBit, RegType type);
std::string RegisterName(RegType type, uint32_t index, bool pixel);

uint32_t EncodeDst(const DstParam& dst);
DstParam DecodeDst(uint32_t token);
// Appends the source token, and the address token that follows a relative source
// from version 2.0 on.
void EncodeSrc(const SrcParam& src, const Version& version, std::vector<uint32_t>& out);
SrcParam DecodeSrc(uint32_t token);
RelativeAddress DecodeAddress(uint32_t token);

void EncodeInstruction(const Instruction& ins, const Version& version, std::vector<uint32_t>& out);
void EncodeDeclaration(const Declaration& dcl, const Version& version, std::vector<uint32_t>& out);
void EncodeConstant(const ConstantDef& def, const Version& version, std::vector<uint32_t>& out);

// The rules that depend on the program so far (declarations before use, texture
// instructions before arithmetic, phases, co-issue, flow-control nesting). Each call
// answers an empty text when the item is allowed, else the reason.
class CRules {
public:
    explicit CRules(const Version& version) : version(version) {}

    std::string Constant(const ConstantDef& def);
    std::string Declare(const Declaration& dcl);
    std::string Check(const OpInfo& op, const Instruction& ins);
    std::string Finish();

private:
    std::string CheckDst(const OpInfo& op, const DstParam& dst) const;
    std::string CheckSrc(const OpInfo& op, size_t slot, const SrcParam& src) const;
    std::string CheckOrder(const OpInfo& op, const Instruction& ins);
    bool IsDeclared(RegType type, uint32_t index) const;

    Version version;
    std::vector<uint32_t> declared;  // (type << 16) | index
    bool texAllowed = true;          // ps 1.x: no arithmetic yet in this phase
    bool phaseSeen = false;
    bool inputReadBeforePhase = false;
    bool lastCoissuable = false;  // previous instruction may pair with a co-issued one
    uint8_t lastMask = 0;
    std::vector<Opcode> flow;   // open if / loop / rep blocks
    bool inSubroutine = false;  // after the first label
};

}  // namespace shaderasm::detail
