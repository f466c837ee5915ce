#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/ParticleNode.h"
#include "framework/Checks.h"
#include "platform/d3d/d3dx9math.h"

// What a dynamics object starts with: the time and the step of the movement
// pass in progress, written before any particle moves.
struct CParticleDynamicsBase {
    float time = 0;
    float step = 0;
};

// How a slot's record is made fresh when the slot is handed out. Record types
// that cannot simply be assigned specialise it.
template <class T>
struct ParticleRecordTraits {
    static void Reset(T& record) { record = T(); }
};

// A fixed pool of particle records of type T: slots are handed out and freed
// in constant time through a free list kept in the slot states.
template <class T>
class CParticleNodeP : public CParticleNode {
public:
    // Slot states are 16-bit and maxParticles + 1 marks a live slot.
    static constexpr int32_t maxCapacity = 65534;

    CParticleNodeP() = default;
    CParticleNodeP(const CParticleNodeP&) = delete;
    CParticleNodeP& operator=(const CParticleNodeP&) = delete;

    // Takes a free slot: the most recently freed, else the lowest never used.
    // Null when the pool is full (silently) or was never allocated (reported).
    T* AddParticle(double birth) override {
        if (particleNum >= maxParticles) return nullptr;
        if (!DV_RCHECK(kTrivialError, records.get(),
                       "Pridava sa partikel do emitera bez nastaveneho maximalneho poctu particlov."))
            return nullptr;
        uint32_t slot;
        if (freeHead == maxParticles) {
            slot = particleNum;
        } else {
            slot = freeHead;
            freeHead = slots[slot];
        }
        slots[slot] = uint16_t(maxParticles + 1);
        ++particleNum;
        T& record = records[slot];
        record.birthTime = float(birth);
        return &record;
    }

    // Allocates the pool; a capacity above maxCapacity is refused and leaves
    // the node without one. Whatever the node held is dropped.
    void SetMaxParticles(uint32_t n) override {
        records.reset();
        slots.reset();
        sortBuffer.reset();
        maxParticles = 0;
        particleNum = 0;
        freeHead = 0;
        if (!DV_RCHECK(kTrivialError, n <= uint32_t(maxCapacity), " capacity=", n)) return;
        maxParticles = n;
        records = std::make_unique<T[]>(n);
        slots = std::make_unique<uint16_t[]>(n);
        sortBuffer = std::make_unique<std::pair<float, T*>[]>(n);
        std::fill_n(slots.get(), n, uint16_t(n));
    }
    // The capacity as scripts give it: a negative one is refused too, and
    // leaves the node without a pool.
    bool SetCapacity(int32_t n) {
        const bool ok = DV_RCHECK(kTrivialError, n >= 0 && n <= maxCapacity, " capacity=", n);
        SetMaxParticles(ok ? uint32_t(n) : 0u);
        return ok;
    }

    bool IsLive(uint32_t slot) const { return slot < maxParticles && slots[slot] == maxParticles + 1; }
    T& Record(uint32_t slot) { return records[slot]; }
    const T& Record(uint32_t slot) const { return records[slot]; }
    uint32_t FreeHead() const { return freeHead; }
    // The birth time of the last particle due to regular adding.
    double LastEmission() const { return lastEmission; }

    // Visits every live record in slot order.
    template <class F>
    void ForEachLive(F&& f) {
        for (uint32_t i = 0, seen = 0; seen < particleNum && i < maxParticles; ++i)
            if (slots[i] == maxParticles + 1) {
                ++seen;
                f(records[i]);
            }
    }

protected:
    void FreeSlot(uint32_t slot) {
        slots[slot] = uint16_t(freeHead);
        freeHead = slot;
    }
    bool LiveState(uint32_t slot) const { return slots[slot] == maxParticles + 1; }
    // With no particle left the next ones fill the pool from slot 0 again.
    void ResetFreeList() { freeHead = maxParticles; }

    // Regular adding: particles born step apart after the last one that was
    // due, while their birth lies before the engine time. The times are kept
    // in double precision, and a birth time that does not grow ends the loop.
    void AddDueParticles() {
        if (autoAddType != regularAdd) return;
        const double now = ei.time;
        if (autoAddMark == -FLT_MAX) {  // unset since the last configuration
            AddParticle(now);
            SetLastEmission(now);
            return;
        }
        const double step = autoAddValue;
        if (!(step > 0) || !std::isfinite(step)) return;
        double last = lastEmission;
        for (double birth = last + step; birth < now && birth > last; birth = last + step) {
            AddParticle(birth);
            last = birth;
        }
        SetLastEmission(last);
    }

    std::unique_ptr<std::pair<float, T*>[]> sortBuffer;
    std::unique_ptr<T[]> records;
    std::unique_ptr<uint16_t[]> slots;
    uint32_t freeHead = 0;

private:
    void SetLastEmission(double t) {
        lastEmission = t;
        // The engine's marker only tells "set" from "unset" here.
        autoAddMark = float(t) == -FLT_MAX ? 0.0f : float(t);
    }

    double lastEmission = 0;
};

// A pool of records T with a creator C that fills every new particle and a
// dynamics object D that moves the particles and gives their drawing values.
//
// C: void Create(T&, CParticleNode*, float birth).
// D: derives from CParticleDynamicsBase; int Move(T&) (negative: dead),
//    float Size(const T&), uint32_t Colour(const T&), float Angle(const T&);
//    optionally void BeforeMove(), run once per pass before the movement.
// With the 3D-quad flag set T holds the quad's axes as axis1 and axis2.
template <class T, class C, class D>
class CParticleNodeCD : public CParticleNodeP<T> {
    using Base = CParticleNodeP<T>;

public:
    // The type's own default creator and dynamics, camera-facing quads.
    CParticleNodeCD() : creator(std::make_unique<C>()), dynamics(std::make_unique<D>()) {}
    // Takes both objects over.
    CParticleNodeCD(C* creator, D* dynamics, int quad3D) : quad3D(quad3D != 0), creator(creator), dynamics(dynamics) {}

    C* GetCreator() { return creator.get(); }
    D* GetDynamics() { return dynamics.get(); }
    bool Is3DQuad() const { return quad3D; }

    // A new particle born at birth, filled in by the creator.
    // Without a creator no slot is taken (reported).
    T* AddParticle(double birth) override {
        if (!DV_RCHECK(kTrivialError, creator.get(), "Pridava sa partikel do emitera bez creatora.")) return nullptr;
        T* record = Base::AddParticle(birth);
        if (!record) return nullptr;
        ParticleRecordTraits<T>::Reset(*record);
        creator->Create(*record, this, float(birth));
        return record;
    }

    int MoveParticles(float now, float step) override {
        if (!dynamics) return 0;
        dynamics->time = now;
        dynamics->step = step;
        uint32_t freed = 0;
        const uint32_t live = this->particleNum;
        for (uint32_t i = 0, seen = 0; seen < live && i < this->maxParticles; ++i) {
            if (!this->LiveState(i)) continue;
            ++seen;
            T& record = this->records[i];
            if (dynamics->Move(record) >= 0) continue;
            if (this->autoAddType == CParticleNode::replaceDead && creator) {
                ParticleRecordTraits<T>::Reset(record);
                creator->Create(record, this, now);
                dynamics->Move(record);
            } else {
                this->FreeSlot(i);
                ++freed;
            }
        }
        this->particleNum -= freed;
        return int(freed);
    }

    HRESULT Preprocess() override {
        this->Update();
        this->AddDueParticles();
        if (!this->enabled) return 0;
        if (this->particleNum > 0 || !this->deleteOnEmpty) {
            if constexpr (requires(D & d) { d.BeforeMove(); })
                if (dynamics) dynamics->BeforeMove();
            this->Move();
            if (this->particleNum == 0) {
                this->ResetFreeList();
                return 0;
            }
        }
        ei.AddNodeToRenderQueue(this, 0.0f);
        return 0;
    }

    HRESULT Render(int pass) override {
        if (pass == 1) return 0;
        if (!dynamics || !this->StartRender(int(this->particleNum))) return 0;
        const uint32_t n = SortLive();
        const D3DXVECTOR2 uv0(0, 0), uv1(1, 1);
        for (uint32_t k = 0; k < n; ++k) {
            T& record = *this->sortBuffer[k].second;
            D3DXVECTOR3 pos = record.position;
            if (this->localSpace) D3DXVec3TransformCoord(&pos, &record.position, &this->tmMat);
            const float size = dynamics->Size(record);
            const uint32_t colour = dynamics->Colour(record);
            const float angle = dynamics->Angle(record);
            if constexpr (requires(T & r) {
                              r.axis1;
                              r.axis2;
                          }) {
                if (quad3D) {
                    this->RenderParticle3D(pos, &record.axis1, &record.axis2, colour, size, angle, uv0, uv1);
                    continue;
                }
            }
            this->RenderParticle(pos, colour, size, angle, uv0, uv1);
        }
        this->EndRender();
        return 0;
    }

    // Fills the sort buffer with the live records by increasing view depth;
    // answers their number.
    uint32_t SortLive() {
        D3DXVECTOR3 axis(0, 0, 1);
        if (ei.camera) {
            D3DXMATRIX m = *ei.camera->GetViewMatrix();
            if (this->localSpace) D3DXMatrixMultiply(&m, &this->tmMat, ei.camera->GetViewMatrix());
            axis = D3DXVECTOR3(m._13, m._23, m._33);
        }
        uint32_t n = 0;
        this->ForEachLive([&](T& r) { this->sortBuffer[n++] = {D3DXVec3Dot(&r.position, &axis), &r}; });
        std::sort(this->sortBuffer.get(), this->sortBuffer.get() + n,
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return n;
    }
    const std::pair<float, T*>& Sorted(uint32_t k) const { return this->sortBuffer[k]; }

protected:
    bool quad3D = false;
    std::unique_ptr<C> creator;
    std::unique_ptr<D> dynamics;
};
