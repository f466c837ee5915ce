/*
 * Runs the scripted particle type. A creation function in the script program fills each new
 * particle's fields in metres. The creator then adds the emitter-wide values, converts to world
 * units and fixes the start point. The dynamics move each particle on a constant-acceleration path
 * from that point, or put it at the script's hack position. They also grow and shrink its size,
 * colour it from a gradient over its life and spin it rotCount turns. The 3D variant also turns
 * the quad's normal from n1 to n2 at a constant rate. BuildScriptable reads the emitter properties
 * for both variants, and the Register functions export the fields so the script writes straight
 * into the particle record.
 */
#include "Game/akcie/ParticleScriptable.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>

#include "Game/akcie/ParticleEffects.h"
#include "Game/akcie/ParticleSparks.h"
#include "Game/core/ColorGradient.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "framework/LogFile.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

using particlefx::inchesPerMetre;

// Scales the velocity by vel over its length, e.g. (3, 4, 0) with vel 10 gives k = 2 and (6, 8,
// 0); a negative vel also reverses the direction.
void TParticleScriptFields::NormalizeVelocity(float vel) {
    const float lengthSq = vx * vx + vy * vy + vz * vz;
    if (lengthSq < 1e-8f) return;
    const float k = vel / std::sqrt(lengthSq);
    vx *= k;
    vy *= k;
    vz *= k;
}

namespace {

D3DXVECTOR3 Vec(float x, float y, float z) { return D3DXVECTOR3(x, y, z); }

void Finish3D(CParticleScriptableInternal&) {}

// Runs once per particle after Create has added the emitter life, so angularSpeed spreads the
// whole turn from n1 to n2 over the final life; the 2D overload does nothing.
void Finish3D(CParticleScriptable3DInternal& p) {
    p.up = Vec(p.ux, p.uy, p.uz);
    const D3DXVECTOR3 n1 = Vec(p.n1x, p.n1y, p.n1z), n2 = Vec(p.n2x, p.n2y, p.n2z);
    D3DXVec3Cross(&p.rotationAxis, &n1, &n2);
    // The dot product is clamped to [-1, 1] so acos stays defined when rounding pushes it out; for
    // normals (0, -1, 0) and (1, 0, 0) it is 0, the angle is π/2, and a life of 2 s gives π/4 per
    // second. A zero life gives no turning.
    const float cosine = std::clamp(D3DXVec3Dot(&n1, &n2), -1.0f, 1.0f);
    p.angularSpeed = p.life != 0 ? std::acos(cosine) / p.life : 0.0f;
    p.normal = n1;
}

void Orient(CParticleScriptableInternal&, float) {}

// Rebuilds the normal from n1 on every pass and turns it by angularSpeed × age about n1 × n2, so
// the orientation depends only on age; axis1 and axis2 then span the quad's plane, perpendicular
// to the normal.
void Orient(CParticleScriptable3DInternal& p, float age) {
    p.normal = Vec(p.n1x, p.n1y, p.n1z);
    // Equal normals give a zero angular speed, and this threshold skips the rotation for them.
    if (p.angularSpeed > 1e-6f) {
        D3DXMATRIX turn;
        D3DXMatrixRotationAxis(&turn, &p.rotationAxis, p.angularSpeed * age);
        D3DXVec3TransformNormal(&p.normal, &p.normal, &turn);
    }
    D3DXVec3Cross(&p.axis1, &p.normal, &p.up);
    D3DXVec3Cross(&p.axis2, &p.axis1, &p.normal);
}

void LogScriptError(const char* what) {
    if (gLog) gLog->LogError("Scriptable particle dropped, its creation function failed: %s\n", what);
}

}  // namespace

// Numbers each particle from the emitter's running counter, lets the script fill the fields, then
// adds the emitter-wide velocity, acceleration, offset, size, life and rot.
template <class R>
void CParticleCreatorScriptableT<R>::Create(R& p, CParticleNode* node, float birth) {
    p.birthTime = birth;
    p.counter = counter++;
    if (function && program) {
        using Script = std::conditional_t<std::is_same_v<R, CParticleScriptableInternal>, CParticleScriptable,
                                          CParticleScriptable3D>;
        // A dropped particle gets kamikadze -1, which Move turns into removal on the next pass,
        // and it sits at the node's position until then.
        const auto drop = [&p, node] {
            p.kamikadze = -1;
            p.position = node ? node->Pos() : Vec(0, 0, 0);
        };
        // A function the time limit stopped makes no more particles.
        if (program->IsHeldBack(function->GetName())) return drop();
        try {
            ombric::CVirtualMachine* machine = GetVirtualMachine();
            if (!machine) machine = ombric::CVirtualMachine::Main();
            // The record is passed as the exported script class, so the function writes its fields
            // directly; the node's own machine is preferred over the main one, and with neither
            // the particle keeps its defaults.
            if (machine) machine->Invoke(program, function, ombric::CArgsImpl<Script*>(static_cast<Script*>(&p)));
        } catch (const CScriptTimeLimitError& error) {
            ReportRepeatedCallError("particle function " + function->GetName(), program, function->GetName(), error);
            return drop();
        } catch (const std::exception& e) {
            LogScriptError(e.what());
            return drop();
        }
    }
    // Offset from the emitter: a script x of 0.5 with posx 0.5 gives 1 m, i.e. 39.37 units; x, y
    // and z hold world units from here on.
    const D3DXVECTOR3 local = (Vec(p.x, p.y, p.z) + offset) * inchesPerMetre;
    p.x = local.x;
    p.y = local.y;
    p.z = local.z;
    // For a node that transforms in local space the start stays relative to the node; otherwise
    // the node's world position is added.
    const D3DXVECTOR3 at = node && !node->LocalSpaceTransform() ? node->Pos() + local : local;
    p.origin[0] = at.x;
    p.origin[1] = at.y;
    p.origin[2] = at.z;
    const D3DXVECTOR3 v = (Vec(p.vx, p.vy, p.vz) + velocity) * inchesPerMetre;
    const D3DXVECTOR3 a = (Vec(p.ax, p.ay, p.az) + acceleration) * inchesPerMetre;
    p.vx = v.x, p.vy = v.y, p.vz = v.z;
    p.ax = a.x, p.ay = a.y, p.az = a.z;
    // With the script default of 0.1 and an emitter size of 0 this is 3.937 units; life and rot
    // are not lengths and are not converted.
    p.size = (p.size + size) * inchesPerMetre;
    p.life += life;
    p.rot += rot;
    p.kamikadze = 0;
    Finish3D(p);
    p.position = at;
}

template <class R>
int CParticleDynamicsScriptableT<R>::Move(R& p) {
    if (p.kamikadze < 0) return -1;
    // Without automatic movement the script's hack position is used as it is, and the particle is
    // never removed for age here.
    if (!autoMovement) {
        p.position = Vec(p.hackX, p.hackY, p.hackZ);
        return 0;
    }
    const float age = time - p.birthTime;
    // The life test comes before placement, so a particle with a life of 0 or less is removed on
    // its first pass.
    if (age >= p.life) return -1;
    const D3DXVECTOR3 v = Vec(p.vx, p.vy, p.vz), a = Vec(p.ax, p.ay, p.az);
    // Constant acceleration from the start point: with v = (0, 0, 39.37) and a = 0, half a second
    // puts the particle 19.69 units up.
    p.position = Vec(p.origin[0], p.origin[1], p.origin[2]) + (v + a * (age / 2)) * age;
    Orient(p, age);
    return 0;
}

// Grows linearly from 0 over growTime, then shrinks linearly to 0 over shrinkTime right after;
// size 10, growTime 0.2 and shrinkTime 0.5 give 5 at age 0.1 and 10 × 0.25 / 0.5 = 5 at age 0.45.
template <class R>
float CParticleDynamicsScriptableT<R>::Size(const R& p) const {
    const float age = time - p.birthTime;
    if (age < growTime) return p.size * age / growTime;
    // A shrink time of almost zero keeps the full size after growing instead of dividing by it.
    if (shrinkTime < 0.00001f) return p.size;
    return std::max(p.size * (growTime + shrinkTime - age) / shrinkTime, 0.0f);
}

template <class R>
uint32_t CParticleDynamicsScriptableT<R>::Colour(const R& p) const {
    const float age = time - p.birthTime;
    // The gradient is sampled at the fraction of life used; a zero life samples 0, and without a
    // gradient the particle is opaque white.
    const float t = p.life != 0 ? age / p.life : 0.0f;
    return gradient ? gradient->Get(t) : 0xFFFFFFFFu;
}

template <class R>
float CParticleDynamicsScriptableT<R>::Angle(const R& p) const {
    const float age = time - p.birthTime;
    // rotCount full turns over the life on top of the start angle: rotCount 1, a life of 2 s and
    // an age of 0.5 s give π/2 + rot.
    const float turns = p.life != 0 ? age * p.rotCount * 2 * std::numbers::pi_v<float> / p.life : 0.0f;
    return turns + p.rot;
}

// The member definitions are in this file, so both record types are instantiated here for the
// header's node aliases to link.
template struct CParticleCreatorScriptableT<CParticleScriptableInternal>;
template struct CParticleCreatorScriptableT<CParticleScriptable3DInternal>;
template struct CParticleDynamicsScriptableT<CParticleScriptableInternal>;
template struct CParticleDynamicsScriptableT<CParticleScriptable3DInternal>;

// Building

namespace {

// Creator and dynamics types are taken from the pointer types that the node's GetCreator and
// GetDynamics return, so one builder serves both node aliases; the new node receives both objects.
template <class Node>
CParticleNode* BuildScriptable(const prop_map* props, ombric::CProgram* program, int quad3D, const char* missing) {
    using particleparam::Number;
    auto* c = new typename std::remove_pointer_t<decltype(std::declval<Node&>().GetCreator())>;
    auto* d = new typename std::remove_pointer_t<decltype(std::declval<Node&>().GetDynamics())>;
    // missing is a printf format taking the function name. Without a function the creator skips
    // the script, and particles get only the defaults and the emitter values.
    if (!program && gGame) program = gGame->GetProgram(3);
    const std::string name = particleparam::Text(props, "function", "");
    c->program = program;
    c->function = program ? program->FindFunction(name) : nullptr;
    if (!c->function && gLog) gLog->LogError(missing, name.c_str());
    // These emitter values are in metres and seconds like the script's; Create adds them to what
    // the script set before converting.
    c->velocity = Vec(Number(props, "vx", 0), Number(props, "vy", 0), Number(props, "vz", 0));
    c->acceleration = Vec(Number(props, "ax", 0), Number(props, "ay", 0), Number(props, "az", 0));
    c->offset = Vec(Number(props, "posx", 0), Number(props, "posy", 0), Number(props, "posz", 0));
    c->size = Number(props, "size", 0);
    c->life = Number(props, "life", 0);
    c->rot = Number(props, "rot", 0);
    // Negative grow and shrink times are clamped to 0, so Size never divides by a negative span.
    d->growTime = std::max(Number(props, "growFor", 0), 0.0f);
    d->shrinkTime = std::max(Number(props, "reduceFor", 0), 0.0f);
    d->gradient = particleparam::Gradient(props);
    d->autoMovement = particleparam::Boolean(props, "autoMovement", true);
    return new Node(c, d, quad3D);
}

}  // namespace

CParticleNode* CreateScriptableNode(const prop_map* props, ombric::CProgram* program) {
    return BuildScriptable<CParticleNodeScriptable>(
        props, program, 0, "Neexistuje funkcia %s potrebna pre vytvorenie skriptovatelnych partiklov!\n");
}

CParticleNode* CreateScriptable3DNode(const prop_map* props, ombric::CProgram* program) {
    return BuildScriptable<CParticleNodeScriptable3D>(
        props, program, 1, "Neexistuje funkcia %s potrebna pre vytvorenie 3Dskriptovatelnych partiklov!\n");
}

// Script classes

namespace {

// Both script classes get the same properties, each bound by member pointer, so a script setting
// vx changes the record that Create passed in.
template <class C>
void RegisterFields(ombric::CClassExportBuilder<C>& b) {
    b.SetGroup("Properties");
    b.AddProperty(&C::x, "x", "Offset from the emitter in metres.");
    b.AddProperty(&C::y, "y", "Offset from the emitter in metres.");
    b.AddProperty(&C::z, "z", "Offset from the emitter in metres.");
    b.AddProperty(&C::vx, "vx", "Speed in m/s.");
    b.AddProperty(&C::vy, "vy", "Speed in m/s.");
    b.AddProperty(&C::vz, "vz", "Speed in m/s.");
    b.AddProperty(&C::ax, "ax", "Acceleration in metres per second squared.");
    b.AddProperty(&C::ay, "ay", "Acceleration in metres per second squared.");
    b.AddProperty(&C::az, "az", "Acceleration in metres per second squared.");
    b.AddProperty(&C::size, "size", "Size in metres.");
    b.AddProperty(&C::life, "life", "Life in seconds.");
    b.AddProperty(&C::rot, "rot", "Rotation in radians.");
    b.AddProperty(&C::rotCount, "rotCount", "Turns over a life.");
    b.AddProperty(&C::counter, "counter", "The particle's number in the emitter.");
    b.AddProperty(&C::hackX, "hackX", "Position without the automatic motion.");
    b.AddProperty(&C::hackY, "hackY", "Position without the automatic motion.");
    b.AddProperty(&C::hackZ, "hackZ", "Position without the automatic motion.");
    b.AddProperty(&C::kamikadze, "kamikadze", "A negative value kills the particle.");
    b.SetGroup("Metódy");  // methods
    b.AddMethod(&C::NormalizeVelocity, "NormalizeVelocity", "Sets the magnitude of the velocity.");
    b.AddParamDoc("vel", "The new magnitude of the velocity.");
}

}  // namespace

void RegisterCParticleScriptable() {
    ombric::CClassExportBuilder<CParticleScriptable> b;
    RegisterFields(b);
    b.WriteClassInfo("A particle that a script sets up when it is made.");
}

// Adds the two normals and the up direction that Finish3D and Orient read.
void RegisterCParticleScriptable3D() {
    using C = CParticleScriptable3D;
    ombric::CClassExportBuilder<C> b;
    RegisterFields(b);
    b.SetGroup("3D properties");
    b.AddProperty(&C::n1x, "n1x", "Normal at the start of the life.");
    b.AddProperty(&C::n1y, "n1y", "Normal at the start of the life.");
    b.AddProperty(&C::n1z, "n1z", "Normal at the start of the life.");
    b.AddProperty(&C::n2x, "n2x", "Normal at the end of the life.");
    b.AddProperty(&C::n2y, "n2y", "Normal at the end of the life.");
    b.AddProperty(&C::n2z, "n2z", "Normal at the end of the life.");
    b.AddProperty(&C::ux, "ux", "The up direction.");
    b.AddProperty(&C::uy, "uy", "The up direction.");
    b.AddProperty(&C::uz, "uz", "The up direction.");
    b.WriteClassInfo("A 3D particle that a script sets up when it is made.");
}
