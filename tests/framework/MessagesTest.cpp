/*
 * Tests CMessageDispatcher and the CMessage classes. Post queues a message; Dispatch delivers each
 * queued message, in posting order, to the handlers in registration order and then deletes it.
 * CountedMessage and Recorder report deletions and deliveries through the counter and log string
 * held by Fixture. A Recorder's action lets a handler post, register, unregister or dispatch while
 * a message is being delivered. Further tests cover which names CreateMessage accepts, messages
 * with fixed names, Clone keeping class and fields, and the pointer-slot handshake that binds a
 * widget to a setting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

namespace {

// A message that counts its deletions.
class CountedMessage : public CMessage {
public:
    // deleted must outlive the message, since the destructor increments it.
    CountedMessage(const std::string& name, int* deleted) : CMessage(name), deleted(deleted) {}
    ~CountedMessage() override { ++*deleted; }
    // The clone shares the same counter, so deleting it is counted too.
    std::unique_ptr<CMessage> Clone() const override { return std::make_unique<CountedMessage>(name, deleted); }
    int* deleted;
};

// Writes "<handler>:<message>" for every message it gets and then runs its action once per message.
class Recorder : public CHandler {
public:
    Recorder(std::string id, std::string* log) : id(std::move(id)), log(log) {}
    // The log entry is written before the action runs, so an action that throws or dispatches
    // still leaves this handler's entry first.
    void HandleMessage(CMessage* message) override {
        *log += id + ":" + message->name + " ";
        if (action) action(message);
    }
    std::string id;
    std::string* log;
    std::function<void(CMessage*)> action;
};

struct Fixture {
    CMessageDispatcher dispatcher;
    std::string log;
    int deleted = 0;
    Recorder h1{"H1", &log}, h2{"H2", &log}, h3{"H3", &log}, h4{"H4", &log};
    void Post(const std::string& name) { dispatcher.Post(std::make_unique<CountedMessage>(name, &deleted)); }
    // Runs f only while the handler gets the message of this name.
    static std::function<void(CMessage*)> On(const std::string& name, std::function<void()> f) {
        // name and f are captured by value, so the action stays valid after the caller's arguments
        // are gone.
        return [name, f](CMessage* m) {
            if (m->name == name) f();
        };
    }
};

}  // namespace

TEST(MessageDispatcher, DeliversInOrderAndDeletes) {
    Fixture x;
    x.dispatcher.Dispatch();  // empty queue: nothing happens
    x.dispatcher.Register(&x.h1);
    x.dispatcher.Register(&x.h2);
    x.Post("A");
    x.Post("B");
    // Posting only queues: nothing is delivered or deleted until Dispatch.
    EXPECT_EQ(x.deleted, 0);
    x.dispatcher.Dispatch();
    // Each message reaches all handlers before the next message starts.
    EXPECT_EQ(x.log, "H1:A H2:A H1:B H2:B ");
    EXPECT_EQ(x.deleted, 2);
    x.log.clear();
    x.dispatcher.Post(nullptr);  // passed over
    x.dispatcher.Dispatch();
    EXPECT_EQ(x.log, "");
}

// Handlers that change the queue or the handler list while a message is delivered.
TEST(MessageDispatcher, ChangesDuringDelivery) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setUp;  // registers handlers and posts A and B
        const char* expected;
    };
    auto three = [](Fixture& x) {
        for (Recorder* h : {&x.h1, &x.h2, &x.h3}) x.dispatcher.Register(h);
    };
    const Case cases[] = {
        {"a handler posts during delivery",
         [&](Fixture& x) {
             three(x);
             // C is queued behind B and still delivered in the same Dispatch, which keeps going
             // until the queue is empty, including messages posted by handlers.
             x.h1.action = Fixture::On("A", [&x] { x.Post("C"); });
         },
         "H1:A H2:A H3:A H1:B H2:B H3:B H1:C H2:C H3:C "},
        {"a handler unregisters itself",
         [&](Fixture& x) {
             three(x);
             // The expected logs in the removal cases follow a walk by position over the handler
             // list. Removing an entry at or before the current position moves the later handlers
             // down, so the one just after it does not receive A. From B on, only the remaining
             // handlers are called.
             x.h1.action = Fixture::On("A", [&x] { x.dispatcher.Unregister(&x.h1); });
         },
         "H1:A H3:A H2:B H3:B "},
        {"a handler unregisters one before it",
         [&](Fixture& x) {
             three(x);
             // Here H1 is removed while H2 handles A, so H3 shifts into H2's place and is not
             // called for A.
             x.h2.action = Fixture::On("A", [&x] { x.dispatcher.Unregister(&x.h1); });
         },
         "H1:A H2:A H2:B H3:B "},
        {"a handler unregisters one after it",
         [&](Fixture& x) {
             three(x);
             // H3 is removed before its turn, so it never receives A.
             x.h1.action = Fixture::On("A", [&x] { x.dispatcher.Unregister(&x.h3); });
         },
         "H1:A H2:A H1:B H2:B "},
        {"a handler registers another",
         [&](Fixture& x) {
             three(x);
             // H4 is appended during A and receives A in the same pass.
             x.h2.action = Fixture::On("A", [&x] { x.dispatcher.Register(&x.h4); });
         },
         "H1:A H2:A H3:A H4:A H1:B H2:B H3:B H4:B "},
        {"a handler dispatches",
         [&](Fixture& x) {
             three(x);
             // The nested Dispatch delivers all of B before the outer loop resumes and hands A to
             // H3, so B appears in the log before A is finished.
             x.h2.action = Fixture::On("A", [&x] { x.dispatcher.Dispatch(); });
         },
         "H1:A H2:A H1:B H2:B H3:B H3:A "},
        {"registered twice, then unregistered once",
         [&](Fixture& x) {
             x.dispatcher.Register(&x.h1);
             x.dispatcher.Register(&x.h2);
             x.dispatcher.Register(&x.h1);
             // A single Unregister removes both registrations of H1, so H1 receives nothing after
             // A.
             x.h2.action = Fixture::On("A", [&x] { x.dispatcher.Unregister(&x.h1); });
         },
         "H1:A H2:A H2:B "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture x;
        c.setUp(x);
        x.Post("A");
        x.Post("B");
        x.dispatcher.Dispatch();
        EXPECT_EQ(x.log, c.expected);
        // Handler ids H1 to H4 contain no capital C, so a C in the log comes only from message C.
        // Each delivered message must then be deleted once.
        EXPECT_EQ(x.deleted, x.log.find("C") == std::string::npos ? 2 : 3);
    }
}

TEST(MessageDispatcher, AThrowingHandlerLeavesTheRestQueued) {
    Fixture x;
    x.dispatcher.Register(&x.h1);
    x.h1.action = Fixture::On("A", [] { throw std::runtime_error("handler failed"); });
    x.Post("A");
    x.Post("B");
    // The exception leaves Dispatch after H1 has seen A. A is freed, B stays queued, and the next
    // Dispatch delivers it.
    EXPECT_THROW(x.dispatcher.Dispatch(), std::runtime_error);
    EXPECT_EQ(x.deleted, 1);  // the message being delivered is freed
    x.dispatcher.Dispatch();
    EXPECT_EQ(x.log, "H1:A H1:B ");
    EXPECT_EQ(x.deleted, 2);
}

TEST(MessageDispatcher, DestroyingDeletesUndeliveredMessages) {
    std::string log;
    int deleted = 0;
    Recorder h("H", &log);
    {
        CMessageDispatcher d;
        d.Register(&h);
        d.Post(std::make_unique<CountedMessage>("A", &deleted));
        d.Post(std::make_unique<CountedMessage>("B", &deleted));
    }
    // Destroying the dispatcher deletes both queued messages without delivering either.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(log, "");
}

TEST(Messages, CreateFromClassName) {
    struct Case {
        const char* typeName;
        const std::type_info& type;
    };
    // Each entry is the exact spelling CreateMessage matches, "class " prefix included.
    const Case cases[] = {
        {"class CAppMessage", typeid(CAppMessage)},           {"class CMenuMessage", typeid(CMenuMessage)},
        {"class CGameMessage", typeid(CGameMessage)},         {"class CWindowMessage", typeid(CWindowMessage)},
        {"class CFightMessage", typeid(CFightMessage)},       {"class CDefenceMessage", typeid(CDefenceMessage)},
        {"class CCheckBoxMessage", typeid(CCheckBoxMessage)}, {"class CTrackBarMessage", typeid(CTrackBarMessage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        std::unique_ptr<CMessage> m(CreateMessage(c.typeName, "Exit", 7));
        ASSERT_NE(m, nullptr);
        const CMessage& made = *m;
        EXPECT_EQ(typeid(made), c.type);
        EXPECT_EQ(m->name, "Exit");
    }

    std::unique_ptr<CMessage> app(CreateMessage("class CAppMessage", "NewGame", 3));
    // The number becomes CAppMessage::number, and the string fields start empty.
    EXPECT_EQ(static_cast<CAppMessage&>(*app).number, 3);
    EXPECT_EQ(static_cast<CAppMessage&>(*app).argument, "");
    std::unique_ptr<CMessage> window(CreateMessage("class CWindowMessage", "LoadSubMenu", 2));
    auto& w = static_cast<CWindowMessage&>(*window);
    EXPECT_EQ(w.number, 2);
    EXPECT_EQ(w.windowName, "");
    EXPECT_EQ(w.text, "");
    std::unique_ptr<CMessage> defence(CreateMessage("class CDefenceMessage", "SetDefence", 40));
    EXPECT_EQ(static_cast<CDefenceMessage&>(*defence).value, 40);
    std::unique_ptr<CMessage> fight(CreateMessage("class CFightMessage", "Health", 0));
    ASSERT_NE(dynamic_cast<CProgressBarMessage*>(fight.get()), nullptr);
    // CFightMessage is a CProgressBarMessage whose value reads 1.0 here even though 0 was passed.
    EXPECT_EQ(static_cast<CProgressBarMessage&>(*fight).value, 1.0);
    std::unique_ptr<CMessage> box(CreateMessage("class CCheckBoxMessage", "alwaysRun", 0));
    // slot starts null until a widget fills it in.
    EXPECT_EQ(static_cast<CCheckBoxMessage&>(*box).slot, nullptr);
}

TEST(Messages, CreateRejectsNamesOutsideTheTable) {
    // Only the listed spellings make a message; compiler type names do not.
    const char* unknown[] = {"class CTextMenuMessage", "class CLevelUpMessage", "CAppMessage",
                             "11CAppMessage",          "class CAppMessage ",    "class cappmessage"};
    for (const char* typeName : unknown) {
        // Each rejected name prints one line to stderr giving the type and the message name.
        // CaptureStderr collects it for the comparison.
        testing::internal::CaptureStderr();
        EXPECT_EQ(CreateMessage(typeName, "Exit", 0), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("message creator: unknown message: ") + typeName + " Exit\n");
    }
    testing::internal::CaptureStderr();
    // An empty type name returns null without writing anything to stderr.
    EXPECT_EQ(CreateMessage("", "Exit", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Messages, FixedNames) {
    // These classes set their own name, so the constructors take only the payload.
    CLevelUpMessage up(3);
    EXPECT_EQ(up.name, "IncreaseStat");
    EXPECT_EQ(up.attribute, 3);
    CTextMenuMessage choice(2, "conv01", false);
    EXPECT_EQ(choice.name, "ButtonPressed");
    EXPECT_EQ(choice.index, 2);
    EXPECT_EQ(choice.text, "conv01");
    EXPECT_FALSE(choice.flag);
}

// Compares the fields that `fields` picks of a message and its clone.
template <class M, class F>
std::function<void(const CMessage&, const CMessage&)> Same(F fields) {
    // Both messages are cast to M, so this checker must be paired only with a case whose make
    // builds an M. fields returns a value or tuple, compared with ==.
    return [fields](const CMessage& a, const CMessage& b) {
        EXPECT_TRUE(fields(static_cast<const M&>(a)) == fields(static_cast<const M&>(b)));
    };
}

// A clone is of the same class and copies every field; pointers keep their targets.
TEST(Messages, CloneKeepsClassAndFields) {
    struct Target {
        int value = 5;
    } item;
    // itemSlot refers to item through a TObjectRef made with make_shared, so the clone's Get must
    // give back the same target.
    const TObjectCell<Target> itemSlot = std::make_shared<TObjectRef<Target>>(&item);
    bool* boolSlot = nullptr;
    int* intSlot = nullptr;
    // For classes with no fields beyond the name, which the loop already compares.
    auto nameOnly = [](const CMessage&, const CMessage&) {};

    struct Case {
        std::function<std::unique_ptr<CMessage>()> make;
        std::function<void(const CMessage&, const CMessage&)> same;
    };
    const Case cases[] = {
        {[] { return std::make_unique<CAppMessage>("loadGame", 4, "save.sav"); },
         Same<CAppMessage>([](const CAppMessage& m) { return std::tuple(m.argument, m.number); })},
        {[] { return std::make_unique<CWindowMessage>("LoadSubMenu", 2, "mainMenu", "hello"); },
         Same<CWindowMessage>([](const CWindowMessage& m) { return std::tuple(m.windowName, m.text, m.number); })},
        {[] { return std::make_unique<CTextMenuMessage>(1, "conv", true); },
         Same<CTextMenuMessage>([](const CTextMenuMessage& m) { return std::tuple(m.flag, m.index, m.text); })},
        {[] { return std::make_unique<CAbilityMessage>("SelectAbility", "fireball", true); },
         Same<CAbilityMessage>([](const CAbilityMessage& m) { return std::tuple(m.abilityId, m.flag); })},
        {[] { return std::make_unique<CLevelUpMessage>(-2); },
         Same<CLevelUpMessage>([](const CLevelUpMessage& m) { return m.attribute; })},
        {[] { return std::make_unique<CDefenceMessage>("SetDefence", 75); },
         Same<CDefenceMessage>([](const CDefenceMessage& m) { return m.value; })},
        {[] {
             auto f = std::make_unique<CFightMessage>("Time");
             f->value = 0.25;
             return f;
         },
         Same<CFightMessage>([](const CFightMessage& m) { return m.value; })},
        {[] { return std::make_unique<CMenuMessage>("Back"); }, nameOnly},
        {[] { return std::make_unique<CGameMessage>("ResumeGame"); }, nameOnly},
        {[&] {
             auto c = std::make_unique<CCheckBoxMessage>("alwaysRun");
             // slot holds the address of a local pointer, and the clone must hold that same
             // address.
             c->slot = &boolSlot;
             return c;
         },
         Same<CCheckBoxMessage>([](const CCheckBoxMessage& m) { return m.slot; })},
        {[&] {
             auto c = std::make_unique<CTrackBarMessage>("musicVolume");
             c->slot = &intSlot;
             return c;
         },
         Same<CTrackBarMessage>([](const CTrackBarMessage& m) { return m.slot; })},
        {[&] { return std::make_unique<CInventoryMessage<Target>>("SetCurrentItem", itemSlot, "grid"); },
         Same<CInventoryMessage<Target>>(
             [](const CInventoryMessage<Target>& m) { return std::tuple(m.Get(), m.inventoryName); })},
        {[&] { return std::make_unique<CPMessage<Target>>("SellItem", &item); },
         Same<CPMessage<Target>>([](const CPMessage<Target>& m) { return m.Get(); })},
        {[&] { return std::make_unique<CCharacterMessage<Target>>("UseItem", &item); },
         Same<CCharacterMessage<Target>>([](const CCharacterMessage<Target>& m) { return m.Get(); })},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMessage> original(c.make());
        SCOPED_TRACE(original->name);
        std::unique_ptr<CMessage> clone(original->Clone());
        // Clone must return a new object, not the original.
        ASSERT_NE(clone.get(), original.get());
        const CMessage& copy = *clone;
        const CMessage& source = *original;
        // typeid on a reference to a polymorphic class gives the dynamic type, so this check
        // catches a clone that was built as a base class.
        EXPECT_EQ(typeid(copy), typeid(source));
        EXPECT_EQ(clone->name, original->name);
        c.same(*original, *clone);
    }
    // Messages never own what they point at.
    EXPECT_EQ(item.value, 5);
}

// The binding handshake: the widget sends the address of its pointer, the owner of
// the setting stores the setting's address into it.
TEST(Messages, PointerSlotBindsAWidgetToASetting) {
    struct Owner : CHandler {
        bool alwaysRun = true;
        // Answers only a check-box message named "alwaysRun", writing its setting's address
        // through the slot the widget supplied.
        void HandleMessage(CMessage* m) override {
            if (auto* box = dynamic_cast<CCheckBoxMessage*>(m); box && box->name == "alwaysRun")
                *box->slot = &alwaysRun;
        }
    } owner;
    CMessageDispatcher dispatcher;
    dispatcher.Register(&owner);

    bool* bound = nullptr;
    bool* unbound = nullptr;
    auto message = std::make_unique<CCheckBoxMessage>("alwaysRun");
    message->slot = &bound;
    dispatcher.Post(std::move(message));
    auto other = std::make_unique<CCheckBoxMessage>("somethingElse");
    other->slot = &unbound;
    // The second message has another name, so its slot stays null.
    dispatcher.Post(std::move(other));
    dispatcher.Dispatch();
    ASSERT_EQ(bound, &owner.alwaysRun);
    EXPECT_EQ(unbound, nullptr);
    *bound = false;
    EXPECT_FALSE(owner.alwaysRun);
    dispatcher.Unregister(&owner);
}
