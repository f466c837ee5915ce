#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine3D/core/EngineLog.h"

// Reference counts per id: an object goes when its last reference is released.
class CObjGroupRefCountStrategy {
protected:
    void OnNewSlot() { refCounts.push_back(1); }
    void OnReusedSlot(uint32_t id) { refCounts[id] += 1; }
    void AddRef(uint32_t id) { refCounts[id] += 1; }
    // True when the object is to be deleted.
    bool Release(uint32_t id) {
        if (refCounts[id] > 1) {
            refCounts[id] -= 1;
            return false;
        }
        refCounts[id] = 0;
        return true;
    }

public:
    int32_t GetRefCount(uint32_t id) const { return id < refCounts.size() ? refCounts[id] : 0; }

protected:
    std::vector<int32_t> refCounts;
};

// No counts: a release never deletes; objects stay until the group goes.
class CObjGroupRefCountStrategyVoid {
public:
    static int AddRef(uint32_t) { return 1; }
    static int Release(uint32_t) { return 1; }

protected:
    void OnNewSlot() {}
    void OnReusedSlot(uint32_t) {}
};

// An id-indexed store of owned objects. An id is a slot index and stays valid
// for the object's lifetime; emptied slots are reused, the last freed first.
// One object may sit in several slots: it goes with the last of them.
// T needs GetName().
template <class T, class Strategy>
class CObjGroup : public Strategy {
    static constexpr bool counted = std::is_same_v<Strategy, CObjGroupRefCountStrategy>;

public:
    CObjGroup() = default;
    CObjGroup(const CObjGroup&) = delete;
    CObjGroup& operator=(const CObjGroup&) = delete;

    // Deletes the objects in id order, each once.
    virtual ~CObjGroup() {
        std::vector<T*> order;
        order.swap(objs);
        for (T* obj : order)
            if (obj) holdings.erase(obj);
    }

    // Takes ownership (unless the group holds obj already) and answers its new id.
    int Add(T* obj) {
        Hold(obj);
        ++liveCount;
        if (!freeIds.empty()) {
            uint32_t id = freeIds.back();
            freeIds.pop_back();
            objs[id] = obj;
            this->OnReusedSlot(id);
            return static_cast<int>(id);
        }
        objs.push_back(obj);
        this->OnNewSlot();
        slotCount = static_cast<uint32_t>(objs.size());
        return static_cast<int>(slotCount - 1);
    }
    int Add(std::unique_ptr<T> obj) { return Add(obj.release()); }

    // Null for an id out of range or an empty slot; adds a reference when counted.
    T* Get(uint32_t id) {
        T* obj = GetNoRef(id);
        if (obj) AddRefIfCounted(id);
        return obj;
    }
    T* GetNoRef(uint32_t id) const { return id < objs.size() ? objs[id] : nullptr; }

    // The first object in id order with this name.
    T* Get(const std::string& name) {
        int id = GetPositionByName(name);
        return id < 0 ? nullptr : Get(static_cast<uint32_t>(id));
    }
    int GetPositionByName(const std::string& name) const {
        for (uint32_t id = 0; id < slotCount; ++id)
            if (objs[id] && objs[id]->GetName() == name) return static_cast<int>(id);
        return -1;
    }

    // Releases one reference; the caller's id becomes 0. An invalid id or an
    // empty slot is left alone.
    void Release(uint32_t& id) {
        if (!GetNoRef(id)) return;
        if constexpr (counted) {
            if (Strategy::Release(id)) Free(id);
        }
        id = 0;
    }
    // Releases every id that holds obj (counted groups only).
    void Release(T* obj) {
        if constexpr (counted) {
            if (!obj) return;
            for (uint32_t id = 0; id < slotCount; ++id)
                if (objs[id] == obj) {
                    uint32_t copy = id;
                    Release(copy);
                }
        }
    }

    uint32_t Count() const { return liveCount; }
    bool IsEmpty() const { return liveCount == 0; }
    uint32_t Capacity() const { return slotCount; }

    // The built-in iteration over non-empty slots.
    void Rewind() {
        tapePos = 0;
        while (tapePos < slotCount && !objs[tapePos]) ++tapePos;
        if (tapePos == slotCount) tapePos = 0;
    }
    // Moves to the next non-empty slot; without one, answers false and stays on the last slot.
    bool Move() {
        for (uint32_t id = tapePos + 1; id < slotCount; ++id)
            if (objs[id]) {
                tapePos = id;
                return true;
            }
        tapePos = slotCount ? slotCount - 1 : 0;
        return false;
    }
    T* GetItem() { return Get(tapePos); }
    T* GetItemNoRef() const { return GetNoRef(tapePos); }
    uint32_t GetTapePos() const { return tapePos; }

    void WriteNameListToLog() const {
        CLogFile* log = EngineLog();
        if (!log) return;
        for (uint32_t id = 0; id < slotCount; ++id)
            log->Log(" %i - '%s'\n", static_cast<int>(id), objs[id] ? objs[id]->GetName().c_str() : "__empty");
    }

protected:
    void AddRefIfCounted(uint32_t id) {
        if constexpr (counted) Strategy::AddRef(id);
    }

    // Empties a slot; the object is deleted unless another slot still holds it.
    void Free(uint32_t id) {
        T* obj = std::exchange(objs[id], nullptr);
        freeIds.push_back(id);
        --liveCount;
        Unhold(obj);
    }

    // Puts obj into slot id, which must be empty; missing slots before it
    // are made empty and free.
    void PutAt(uint32_t id, std::unique_ptr<T> obj) {
        while (objs.size() < id) {
            objs.push_back(nullptr);
            if constexpr (counted) this->refCounts.push_back(0);
            freeIds.push_back(static_cast<uint32_t>(objs.size() - 1));
        }
        T* p = obj.release();
        Hold(p);
        ++liveCount;
        if (objs.size() == id) {
            objs.push_back(p);
            this->OnNewSlot();
            slotCount = static_cast<uint32_t>(objs.size());
        } else {
            objs[id] = p;
            std::erase(freeIds, id);
            this->OnReusedSlot(id);
        }
    }

    uint32_t slotCount = 0;
    uint32_t liveCount = 0;
    // The object of each id; null for an empty slot. The objects are owned by holdings.
    std::vector<T*> objs;
    std::vector<uint32_t> freeIds;
    uint32_t tapePos = 0;

private:
    struct THolding {
        std::unique_ptr<T> obj;
        uint32_t slots = 0;
    };
    void Hold(T* obj) {
        if (!obj) return;
        THolding& h = holdings[obj];
        if (!h.obj) h.obj.reset(obj);
        ++h.slots;
    }
    void Unhold(T* obj) {
        auto it = holdings.find(obj);
        if (it != holdings.end() && --it->second.slots == 0) holdings.erase(it);
    }

    std::unordered_map<const T*, THolding> holdings;
};
