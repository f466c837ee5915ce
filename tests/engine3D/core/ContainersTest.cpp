/*
 * Tests three engine containers through what they do: the id-indexed object group with and without
 * reference counts, the parent and child links of tree nodes, and the global re-creator list that
 * releases and rebuilds device resources. Items and nodes report their destruction through
 * counters or name lists that the tests own, so each test can check how many deletions happened
 * and in what order. The re-creator tests compare counts with a baseline taken at their start,
 * because the global list may already hold objects made elsewhere in the run. The last test
 * destroys the global list inside a death-test child process, so the rest of the run keeps it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/ObjGroup.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/core/TreeNode.h"

namespace {

// An item that counts its deletions.
struct Item {
    // The deletion counter is borrowed, not owned: it must outlive every item pointing at it,
    // which each test ensures by declaring it before the group.
    Item(std::string name, int* deleted) : name(std::move(name)), deleted(deleted) {}
    // Counting in the destructor lets a test see whether the group deleted an item and how many
    // times.
    ~Item() { ++*deleted; }
    std::string GetName() const { return name; }
    std::string name;
    int* deleted;
};

using CountedGroup = CObjGroup<Item, CObjGroupRefCountStrategy>;
using PlainGroup = CObjGroup<Item, CObjGroupRefCountStrategyVoid>;

}  // namespace

// Freed ids come back last freed first. b (1) and then a (0) are freed, so the next Adds get 0,
// then 1, and only then does the group grow to a new id 3. Capacity counts every slot, empty or
// not, and Count counts only occupied ones, so both are 4 after the reuse.
TEST(ObjGroup, ReusesTheLastFreedIdFirst) {
    int deleted = 0;
    CountedGroup group;
    EXPECT_EQ(0, group.Add(new Item("a", &deleted)));
    EXPECT_EQ(1, group.Add(new Item("b", &deleted)));
    EXPECT_EQ(2, group.Add(new Item("c", &deleted)));
    // Release takes the id by reference and may overwrite it, so it needs named variables rather
    // than literals.
    uint32_t b = 1, a = 0;
    group.Release(b);
    group.Release(a);
    // Add gives each item one reference, so a single Release deletes it.
    EXPECT_EQ(2, deleted);
    EXPECT_EQ(1u, group.Count());
    EXPECT_EQ(0, group.Add(new Item("d", &deleted)));  // id 0 was freed last
    EXPECT_EQ(1, group.Add(new Item("e", &deleted)));
    EXPECT_EQ(3, group.Add(new Item("f", &deleted)));
    EXPECT_EQ(4u, group.Capacity());
    EXPECT_EQ(4u, group.Count());
    EXPECT_EQ(1, group.GetRefCount(0));  // a reused slot starts with one reference again
    EXPECT_EQ("d", group.GetNoRef(0)->name);
}

// A Get adds a reference, and each Release drops one and writes 0 into the caller's id. Slot 0 is
// filled first so that the tested id is 1, which a zeroed id can be told apart from.
TEST(ObjGroup, CountedReleaseZeroesTheCallersIdAndDeletesWithTheLastReference) {
    int deleted = 0;
    CountedGroup group;
    group.Add(new Item("default", &deleted));
    uint32_t first = static_cast<uint32_t>(group.Add(new Item("x", &deleted)));
    ASSERT_NE(nullptr, group.Get(first));  // a second holder
    uint32_t second = first;
    EXPECT_EQ(2, group.GetRefCount(first));

    // With two references, the first Release only lowers the count: the item stays and only this
    // caller's copy is zeroed.
    group.Release(second);
    EXPECT_EQ(0u, second);
    EXPECT_EQ(0, deleted);
    EXPECT_EQ(1, group.GetRefCount(first));

    uint32_t id = first;
    // The last reference deletes the item and empties its slot, leaving only the default item
    // counted.
    group.Release(id);
    EXPECT_EQ(0u, id);
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(nullptr, group.GetNoRef(first));
    EXPECT_EQ(nullptr, group.Get(first));
    EXPECT_EQ(1u, group.Count());

    // Invalid ids are left alone.
    for (uint32_t bad : {first, 7u}) {
        // first now names an empty slot and 7 lies past the end, so neither has a reference to
        // drop.
        uint32_t keep = bad;
        group.Release(keep);
        EXPECT_EQ(bad, keep);
    }
    EXPECT_EQ(1, deleted);
}

// With the void strategy, AddRef and Release both give 1 for a count of 1, so a count never
// reaches zero. Release zeroes an in-range id without deleting, and the items live until the
// group's destructor, which is why the final check sits outside the inner scope.
TEST(ObjGroup, WithoutCountsAReleaseOnlyZeroesTheId) {
    int deleted = 0;
    {
        PlainGroup group;
        group.Add(new Item("a", &deleted));
        uint32_t id = static_cast<uint32_t>(group.Add(new Item("b", &deleted)));
        group.Release(id);
        EXPECT_EQ(0u, id);
        EXPECT_EQ(0, deleted);
        EXPECT_EQ("b", group.GetNoRef(1)->name);
        // 5 lies past the two slots, so the id keeps its value.
        uint32_t outside = 5;
        group.Release(outside);
        EXPECT_EQ(5u, outside);
        EXPECT_EQ(1, CObjGroupRefCountStrategyVoid::AddRef(1));
        EXPECT_EQ(1, CObjGroupRefCountStrategyVoid::Release(1));
    }
    EXPECT_EQ(2, deleted);  // the group owns what it holds
}

// Adding one pointer twice gives it two ids. Releasing by pointer clears both ids but deletes the
// object once. Releasing one id leaves the other holding the object, and the group's destructor
// then deletes it once, not once per id.
TEST(ObjGroup, AnObjectUnderTwoIdsIsDeletedOnce) {
    int deleted = 0;
    {
        CountedGroup group;
        Item* shared = new Item("s", &deleted);
        group.Add(shared);
        group.Add(shared);
        group.Release(shared);  // releases both ids
        EXPECT_EQ(1, deleted);
        EXPECT_TRUE(group.IsEmpty());
        EXPECT_EQ(nullptr, group.GetNoRef(0));
        EXPECT_EQ(nullptr, group.GetNoRef(1));
    }
    EXPECT_EQ(1, deleted);
    {
        CountedGroup group;
        Item* shared = new Item("s", &deleted);
        group.Add(shared);
        group.Add(shared);
        // Id 0 is the first of the two ids, and after its release the shared item must still be
        // reachable through id 1.
        uint32_t id = 0;
        group.Release(id);  // the other id still holds it
        EXPECT_EQ(1, deleted);
        EXPECT_EQ(shared, group.GetNoRef(1));
    }
    EXPECT_EQ(2, deleted);  // and the group deletes it once
}

namespace {

// Exposes the placement by id that derived groups use.
struct PlacingGroup : CountedGroup {
    using CountedGroup::PutAt;
};

}  // namespace

// PutAt places an owned item at a chosen id. It grows the group to id + 1 and leaves the skipped
// slots empty and free for Add. Putting at 2 frees 0 and 1, and Add takes 1 first. PutAt at 0 then
// fills the other free slot, so the next Add must grow the group to id 3.
TEST(ObjGroup, PuttingAtAnIdMakesTheSlotsBeforeItFree) {
    int deleted = 0;
    {
        PlacingGroup group;
        // The unique_ptr passes ownership to the group, and the placed item starts with one
        // reference, like an added one.
        group.PutAt(2, std::make_unique<Item>("c", &deleted));
        EXPECT_EQ(3u, group.Capacity());
        EXPECT_EQ(1u, group.Count());
        EXPECT_EQ(nullptr, group.GetNoRef(0));
        EXPECT_EQ(0, group.GetRefCount(1));
        EXPECT_EQ(1, group.GetRefCount(2));

        EXPECT_EQ(1, group.Add(new Item("b", &deleted)));  // a made slot, the last one first
        group.PutAt(0, std::make_unique<Item>("a", &deleted));
        EXPECT_EQ("a", group.GetNoRef(0)->name);
        EXPECT_EQ(1, group.GetRefCount(0));
        EXPECT_EQ(3, group.Add(new Item("d", &deleted)));  // none is free any more

        uint32_t c = 2;
        // c's single reference goes, so c is deleted now, and the other three are deleted by the
        // group at the end of the scope.
        group.Release(c);
        EXPECT_EQ(1, deleted);
    }
    EXPECT_EQ(4, deleted);  // the group owns what was put
}

// Name lookup gives the lowest matching id, so of the twins at 1 and 2 it returns 1, and -1 when
// nothing matches. Get by name returns the same item as GetNoRef at that id but counts as a
// reference, raising 1 to 2.
TEST(ObjGroup, NameLookupGivesTheLowestId) {
    int deleted = 0;
    CountedGroup group;
    group.Add(new Item("a", &deleted));
    group.Add(new Item("twin", &deleted));
    group.Add(new Item("twin", &deleted));
    EXPECT_EQ(1, group.GetPositionByName("twin"));
    EXPECT_EQ(-1, group.GetPositionByName("none"));
    EXPECT_EQ(nullptr, group.Get(std::string("none")));
    EXPECT_EQ(1, group.GetRefCount(1));  // GetPositionByName adds no reference
    EXPECT_EQ(group.GetNoRef(1), group.Get(std::string("twin")));
    EXPECT_EQ(2, group.GetRefCount(1));
}

// The tape is a cursor over slots. Rewind moves to the first occupied slot, or stays at 0 when
// there is none. Move steps to the next occupied slot and returns false when none is left. With a
// and d released the walk sees b and c, and the failed Move leaves the cursor on slot 3.
TEST(ObjGroup, TapeVisitsTheNonEmptySlots) {
    int deleted = 0;
    CountedGroup group;
    group.Rewind();
    EXPECT_EQ(0u, group.GetTapePos());
    EXPECT_FALSE(group.Move());
    EXPECT_EQ(nullptr, group.GetItemNoRef());

    for (const char* n : {"a", "b", "c", "d"}) group.Add(new Item(n, &deleted));
    uint32_t a = 0, d = 3;
    group.Release(a);
    group.Release(d);

    group.Rewind();
    std::vector<std::string> seen;
    // This is a do-while because Rewind already lands on an item; a loop that tested Move first
    // would skip b.
    do seen.push_back(group.GetItemNoRef()->name);
    while (group.Move());
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), seen);
    EXPECT_EQ(3u, group.GetTapePos());  // left on the last slot, which is empty
    EXPECT_EQ(nullptr, group.GetItemNoRef());

    group.Rewind();
    EXPECT_EQ(1u, group.GetTapePos());
    // GetItem counts as a reference and raises b from 1 to 2, so b needs two releases below.
    ASSERT_NE(nullptr, group.GetItem());
    EXPECT_EQ(2, group.GetRefCount(1));

    uint32_t b = 1, c = 2;
    group.Release(b);
    // The first Release zeroed b, so b is set back to 1 for the second reference.
    group.Release(b = 1);
    group.Release(c);
    // With every slot empty, Rewind falls back to position 0.
    group.Rewind();
    EXPECT_EQ(0u, group.GetTapePos());
}

// Each slot gives one line: a space, the id, " - " and the name in quotes. A freed slot is listed
// too, under the placeholder shown, so the ids in the log line up with the slots.
TEST(ObjGroup, WritesItsNameListToTheEngineLog) {
    EngineLogCapture log;
    int deleted = 0;
    CountedGroup group;
    group.Add(new Item("grass", &deleted));
    group.Add(new Item("stone", &deleted));
    uint32_t id = 0;
    group.Release(id);
    group.WriteNameListToLog();
    EXPECT_EQ(" 0 - '__empty'\n 1 - 'stone'\n", log.Text());
}

namespace {

// A plain tree node that records its deletion.
class Node : public CTreeNode<Node, 0> {
public:
    // The deletion list is optional: stack nodes pass none and record nothing.
    Node(const std::string& n, std::vector<std::string>* deleted = nullptr) : deleted(deleted) { SetName(n); }
    // Recording names in destructor order lets a test check that children go before their parents.
    ~Node() override {
        if (deleted) deleted->push_back(GetName());
    }
    std::vector<std::string>* deleted;
};

// Joins the children's names in link order, so one string checks both membership and order.
std::string Children(const Node& n) {
    std::string s;
    for (Node* c : n.children) s += c->GetName();
    return s;
}

}  // namespace

// Each change of a link updates both sides. Taking a node from another parent removes it from the
// old child list, and re-adding an existing child moves it to the end. Each break tested here
// clears the child's parent pointer as well as the parent's list entry.
TEST(TreeNode, LinksStayConsistentWhenNodesMove) {
    Node a("a"), b("b"), x("x"), y("y"), z("z");
    a.AddChild(&x);
    a.AddChild(&y);
    a.AddChild(&z);
    EXPECT_EQ("xyz", Children(a));
    EXPECT_EQ(&a, y.parent);

    b.AddChild(&y);  // taken from a
    EXPECT_EQ("xz", Children(a));
    EXPECT_EQ("y", Children(b));
    EXPECT_EQ(&b, y.parent);

    a.AddChild(&x);  // already a's child: moves to the end
    EXPECT_EQ("zx", Children(a));
    EXPECT_EQ(&a, x.parent);

    // SetParent is the child-side form of AddChild: z leaves a and is appended after y.
    z.SetParent(&b);
    EXPECT_EQ("x", Children(a));
    EXPECT_EQ("yz", Children(b));
    // A null parent detaches z without giving it a new one.
    z.SetParent(nullptr);
    EXPECT_EQ("y", Children(b));
    EXPECT_EQ(nullptr, z.parent);

    b.AddChild(&z);
    // BrakeLinkToChild takes an index into the child list, and 0 is y here because z was appended
    // after it.
    b.BrakeLinkToChild(0);
    EXPECT_EQ("z", Children(b));
    EXPECT_EQ(nullptr, y.parent);

    x.BrakeLinkToParent();
    EXPECT_EQ("", Children(a));
    EXPECT_EQ(nullptr, x.parent);

    b.AddChild(&x);
    b.BrakeLinksToAllChildren();
    EXPECT_EQ(0u, b.NumChildren());
    EXPECT_EQ(nullptr, x.parent);
    EXPECT_EQ(nullptr, z.parent);
}

// DeleteTree deletes depth first, children before their parent and siblings in link order, giving
// a1, a2, a, b, r. It also unlinks the subtree's root from a parent that is not deleted, so
// holder, alive on the stack, ends with no children.
TEST(TreeNode, DeleteTreeDeletesEachNodeOnceChildrenFirst) {
    std::vector<std::string> deleted;
    Node holder("holder");
    Node* r = new Node("r", &deleted);
    Node* a = new Node("a", &deleted);
    Node* b = new Node("b", &deleted);
    Node* a1 = new Node("a1", &deleted);
    Node* a2 = new Node("a2", &deleted);
    holder.AddChild(r);
    r->AddChild(a);
    r->AddChild(b);
    a->AddChild(a1);
    a->AddChild(a2);

    r->DeleteTree();
    EXPECT_EQ((std::vector<std::string>{"a1", "a2", "a", "b", "r"}), deleted);
    EXPECT_EQ(0u, holder.NumChildren());  // no link to the deleted subtree is left
}

// Destroying a node that still has links removes it from its parent's list and clears its
// children's parent pointer, so the stack nodes around it are not left pointing at freed memory.
TEST(TreeNode, DeletingALinkedNodeTakesItsLinksWithIt) {
    Node parent("p");
    Node* middle = new Node("m");
    Node child("c");
    parent.AddChild(middle);
    middle->AddChild(&child);
    delete middle;
    EXPECT_EQ(0u, parent.NumChildren());
    EXPECT_EQ(nullptr, child.parent);
}

namespace {

// A registered object that counts its calls and records their order.
class Resource : public CUnCreateNamed<1> {
public:
    // Each object records its calls as +name or -name in a shared string, so one string shows
    // which objects a walk reached and in what order.
    Resource(const std::string& n, std::string* calls) : calls(calls) { SetName(n); }
    HRESULT Create() override {
        *calls += "+" + name;
        return 0;
    }
    HRESULT UnCreate() override {
        *calls += "-" + name;
        return 0;
    }
    std::string* calls;
};

}  // namespace

// A CUnCreateNamed<1> is listed when constructed and unlisted when destroyed, the list is walked
// in construction order, and a copy is not listed. ReCreate runs UnCreate over the list and then
// Create, which gives -a-c+a+c once b is gone. When the isPrototype hook is set, the walks skip
// objects it matches.
TEST(ReCreator, ListsObjectsFromConstructionToDestructionInOrder) {
    std::string calls;
    // The list is global and may already hold other objects, so counts are compared with this
    // baseline.
    size_t before = gGlobalRecreator.Count();
    {
        Resource a("a", &calls);
        auto b = std::make_unique<Resource>("b", &calls);
        Resource copy(a);  // a copy is not listed
        EXPECT_EQ("a", copy.GetName());
        Resource c("c", &calls);
        EXPECT_EQ(before + 3, gGlobalRecreator.Count());

        b.reset();
        EXPECT_EQ(before + 2, gGlobalRecreator.Count());
        gGlobalRecreator.ReCreate();
        EXPECT_EQ("-a-c+a+c", calls);

        // Prototypes are skipped.
        calls.clear();
        // The hook is saved and put back so that later tests see the walk unchanged.
        auto* const hook = gGlobalRecreator.isPrototype;
        gGlobalRecreator.isPrototype = [](CUnCreateNamed<1>* o) { return o->GetName() == "a"; };
        gGlobalRecreator.UnCreate();
        gGlobalRecreator.isPrototype = hook;
        EXPECT_EQ("-c", calls);

        // A CUnCreateNamed<0> is not listed, so the count stays at before + 2.
        CUnCreateNamed<0> unlisted;
        EXPECT_EQ(before + 2, gGlobalRecreator.Count());
    }
    EXPECT_EQ(before, gGlobalRecreator.Count());
}

// Freeing a large tree removes its nodes one by one from the front of the
// list, or from its back: each removal must cost a constant on average, and
// the objects left keep their order through the list's closing up.
TEST(ReCreator, RemovalsTakeConstantStepsInEitherOrderAndKeepTheOrder) {
    // With 3000 objects, a cost that grew with the list's length would stand far above the bound
    // of 4 steps per object.
    constexpr int n = 3000;
    const size_t before = gGlobalRecreator.Count();
    // Steps is read as a running counter, and the bound below applies only to its growth during
    // this test.
    const size_t steps = gGlobalRecreator.Steps();
    std::string calls;
    std::vector<std::unique_ptr<Resource>> objects;
    for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<Resource>(std::to_string(i), &calls));
    std::string expected;
    // The even-numbered objects are freed below, so the walk must report exactly the odd ones in
    // order: -1-3-5 and so on.
    for (int i = 0; i < n; ++i)
        if (i % 2) expected += "-" + std::to_string(i);
    // Freeing every second object from the front leaves gaps between the survivors, which the list
    // must close without reordering them.
    for (int i = 0; i < n; i += 2) objects[static_cast<size_t>(i)].reset();  // from the front
    EXPECT_EQ(before + n / 2, gGlobalRecreator.Count());
    gGlobalRecreator.UnCreate();
    EXPECT_EQ(expected, calls);
    // Everything is then freed from the back; the even entries are already null, so resetting them
    // does nothing.
    for (int i = n - 1; i >= 0; --i) objects[static_cast<size_t>(i)].reset();  // from the back
    EXPECT_EQ(before, gGlobalRecreator.Count());
    // n objects go in and out, so 4 * n = 12000 allows a constant amount of work for each
    // insertion and removal.
    EXPECT_LE(gGlobalRecreator.Steps() - steps, size_t{4} * n);
}

namespace {

// Deletes another registered object when released.
class Remover : public Resource {
public:
    // victim points at another object's owner, so UnCreate can destroy that object in the middle
    // of a walk.
    Remover(const std::string& n, std::string* calls, std::unique_ptr<Resource>* victim)
        : Resource(n, calls), victim(victim) {}
    // The victim is freed before this object's own call is recorded.
    HRESULT UnCreate() override {
        victim->reset();
        return Resource::UnCreate();
    }
    std::unique_ptr<Resource>* victim;
};

}  // namespace

// c's UnCreate deletes a, which the walk has already passed, and the walk must still reach d
// exactly once, giving -a-b-c-d. Afterwards a is gone, leaving b, c and d listed.
TEST(ReCreator, WalksEveryObjectWhileOthersLeaveAndRemovesTheFirstOfTwoListings) {
    std::string calls;
    const size_t before = gGlobalRecreator.Count();
    {
        auto a = std::make_unique<Resource>("a", &calls);
        Resource b("b", &calls);
        Remover c("c", &calls, &a);  // takes a, before it in the list, out
        Resource d("d", &calls);
        gGlobalRecreator.UnCreate();
        EXPECT_EQ("-a-b-c-d", calls);
        EXPECT_EQ(before + 3, gGlobalRecreator.Count());

        // Listed twice: a removal takes out the first listing only.
        calls.clear();
        // Listing b a second time puts it at the end, and the Remove that follows takes out the
        // first listing. b therefore now comes after c and d, as the Create walk shows with
        // +c+d+b.
        gGlobalRecreator.Add(&b);
        gGlobalRecreator.Remove(&b);
        EXPECT_EQ(before + 3, gGlobalRecreator.Count());
        gGlobalRecreator.Create();
        EXPECT_EQ("+c+d+b", calls);
        // This removes b's one remaining listing. b's own destructor at the end of the scope also
        // finds it unlisted, and the count still returns to the baseline.
        gGlobalRecreator.Remove(&b);
        gGlobalRecreator.Remove(&b);  // no longer listed: ignored
        EXPECT_EQ(before + 2, gGlobalRecreator.Count());
    }
    EXPECT_EQ(before, gGlobalRecreator.Count());
}

namespace {

// Holds a vertex buffer in default memory while created, and a managed texture always.
class DeviceObject : public CUnCreateNamed<1> {
public:
    // The managed texture is made once here and kept through UnCreate and Create, so the test can
    // check that a re-creation walk leaves managed memory alone.
    explicit DeviceObject(IDirect3DDevice9* device) : device(device) {
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    }
    // UnCreate runs first because a default-pool buffer may still be held, and the texture is
    // released after it.
    ~DeviceObject() override {
        UnCreate();
        texture->Release();
    }
    // Create does nothing while the buffer exists, so calling it after the test's own Create and
    // again in a re-creation walk makes no second buffer.
    HRESULT Create() override {
        if (buffer) return 0;
        return device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr);
    }
    HRESULT UnCreate() override {
        // Clearing the pointer makes a second UnCreate, such as the destructor's, do nothing.
        if (buffer) buffer->Release();
        buffer = nullptr;
        return 0;
    }
    IDirect3DDevice9* device;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

// A scene node with a render target in default memory.
class TargetNode : public CSceneNode {
public:
    // As a scene node it takes part in the tree's CreateAll and DeleteTree and, as the test shows,
    // in the re-creator's walks.
    explicit TargetNode(IDirect3DDevice9* device) : device(device) {}
    ~TargetNode() override { UnCreate(); }
    HRESULT Create() override {
        return device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr);
    }
    HRESULT UnCreate() override {
        if (target) target->Release();
        target = nullptr;
        return 0;
    }
    IDirect3DDevice9* device;
    IDirect3DTexture9* target = nullptr;
};

}  // namespace

// Three objects with one buffer each and two nodes with one target each make 5 default-pool
// resources. UnCreate over the list must release all 5 while leaving the managed textures, and
// Create must rebuild the same number. The device's control interface counts live resources by
// pool, and a final Release returning 0 shows that nothing else still holds the device.
TEST(ReCreator, UnCreateAndCreateReleaseAndRebuildEveryDefaultPoolResource) {
    IDirect3DDevice9* device = MakeNullDevice();
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(device);
    {
        std::vector<std::unique_ptr<DeviceObject>> objects;
        for (int i = 0; i < 3; ++i) {
            objects.push_back(std::make_unique<DeviceObject>(device));
            objects.back()->Create();
        }
        TargetNode* root = new TargetNode(device);
        root->AddChild(new TargetNode(device));
        // CreateAll creates the root and its child.
        root->CreateAll();
        const UINT defaults = control->LiveResources(D3DPOOL_DEFAULT);
        EXPECT_EQ(5u, defaults);
        const UINT managed = control->LiveResources(D3DPOOL_MANAGED);

        gGlobalRecreator.UnCreate();
        EXPECT_EQ(0u, control->LiveResources(D3DPOOL_DEFAULT));
        EXPECT_EQ(managed, control->LiveResources(D3DPOOL_MANAGED));

        gGlobalRecreator.Create();
        EXPECT_EQ(defaults, control->LiveResources(D3DPOOL_DEFAULT));
        for (auto& o : objects) EXPECT_NE(nullptr, o->buffer);

        // DeleteTree frees both nodes, and their destructors release their targets.
        root->DeleteTree();
    }
    // By here the scope has destroyed the three objects, whose destructors release their buffers
    // and textures.
    EXPECT_EQ(0u, control->LiveResources(D3DPOOL_DEFAULT));
    EXPECT_EQ(0u, device->Release());
}

namespace {

// Fails the run if asked to release anything: its device is gone.
class Leftover : public CUnCreateNamed<1> {
public:
    Leftover() { SetName("leftover"); }
    // Exiting with code 3 fails the death test if the unloading re-creator, or any later removal,
    // calls UnCreate on this object.
    HRESULT UnCreate() override { std::_Exit(3); }
};

}  // namespace

// In a child process, the global re-creator is destroyed as it would be when the library unloads,
// while one object is still listed. Its destructor must write a warning line and the names of the
// objects left into log.txt in the working directory. Deleting another listed object afterwards,
// and building a new one, must neither touch the destroyed list nor call UnCreate.
TEST(ReCreatorDeathTest, AtUnloadListsLeftoversAndToleratesLaterRemovals) {
    // The threadsafe style re-runs the test binary for the child instead of forking, so the child
    // starts in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The directory becomes the child's working directory, so log.txt is written there and not
    // into the run's own directory.
    TempDir dir;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir.path);
            Leftover* early = new Leftover;  // still listed when the library unloads
            Leftover* late = new Leftover;
            // What unloading does to the re-creator, then an object of another
            // file destroyed after it.
            gGlobalRecreator.~CGlobalReCreator();
            delete late;
            Leftover ignored;  // registers nowhere now
            std::string log = ReadFile("log.txt");
            bool listed = log.find("Warning: Tieto objekty neboli UnCreatnute:\n") != std::string::npos &&
                          log.find("leftover\n") != std::string::npos;
            (void)early;
            std::filesystem::current_path("/");
            std::filesystem::remove_all(dir.path);
            std::_Exit(listed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
