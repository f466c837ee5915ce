// The script class "CDVConv": speakers, transitions, history and variables of
// a running conversation.

#include "Game/conversation/Conversation.h"
#include "Game/core/ScriptHost.h"
#include "libs/ombric/ClassRegistry.h"

namespace {

// Each SetGroup call places every method added after it under that heading in the exported docs,
// until the next SetGroup call.
const char* const kCharacters = "Postavy";              // characters
const char* const kHandling = "Manipulácia rozhovoru";  // handling the conversation
const char* const kVariables = "Premenné v rozhovore";  // conversation variables

// Called right after the AddMethod of each transition method, because every one of them takes the
// two node ids as its first two parameters.
void AddTranParams(ombric::CClassExportBuilder<CDVConv>& b) {
    b.AddParamDoc("node_from", "Id of the node the transition leaves.");
    b.AddParamDoc("node_to", "Id of the node the transition leads to.");
}

}  // namespace

void RegisterCDVConv() {
    ombric::CClassExportBuilder<CDVConv> b;
    b.SetGroup(kCharacters);
    b.AddMethod(&CDVConv::SetCharId, "SetCharId",
                "Assigns a game character to a colour (speaker) of the conversation.");
    b.AddParamDoc("color", "The speaker's colour, 0 to 5.");
    b.AddParamDoc("characterId", "Id of the character.");

    b.SetGroup(kHandling);
    b.AddMethod(&CDVConv::EnableTran, "EnableTran",
                "Enables or disables a transition (a used-up transition stays so).");
    // EnableTran's own third parameter is documented after AddTranParams, so the docs keep the
    // order of the C++ parameters.
    AddTranParams(b);
    b.AddParamDoc("enable", "true enables, false disables.");
    b.AddMethod(&CDVConv::EnableTr, "EnableTr", "Enables a transition.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::DisableTr, "DisableTr", "Disables a transition.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::IsEnabledTran, "IsEnabledTran", "Whether the transition is enabled.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::LeadsToEndTran, "LeadsToEndTran",
                "Whether the transition is enabled and an end node can be reached from its target.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::IsAloneTran, "IsAloneTran",
                "Whether the transition is the last way to some end node (no other enabled transition of the node "
                "leads there).");
    AddTranParams(b);
    // SetVisited and GetVisited read and write the transition's pass count, which EnableTran
    // compares with the pass limit before it changes anything.
    b.AddMethod(&CDVConv::SetVisited, "SetVisited",
                "Sets how many times the transition was taken; disabling follows the limit.");
    AddTranParams(b);
    b.AddParamDoc("num_visited", "Number of passes.");
    b.AddMethod(&CDVConv::GetVisited, "GetVisited", "How many times the transition was taken.");
    AddTranParams(b);
    // A negative steps value searches the whole history, and a positive value searches only that
    // many of the newest history entries.
    b.AddMethod(
        &CDVConv::PassedThrough, "PassedThrough",
        "Whether this run passed the node: steps 0 the current node, else at most the last steps nodes (-1 all).");
    b.AddParamDoc("nodeId", "Id of the node.");
    b.AddParamDoc("steps", "How many of the last nodes to look at.");
    // Continue acts like choosing the first offered transition. It needs a current node, which
    // exists only once the conversation has reached a node.
    b.AddMethod(&CDVConv::Continue, "Continue",
                "Goes on with the conversation as if the player pressed Enter. Do not call from OnStart.");

    b.SetGroup(kVariables);
    b.AddMethod(&CDVConv::GetIVar, "GetIVar", "The variable's value as an int.");
    b.AddParamDoc("varName", "Variable name.");
    b.AddMethod(&CDVConv::GetFVar, "GetFVar", "The variable's value as a float.");
    b.AddParamDoc("varName", "Variable name.");
    b.AddMethod(&CDVConv::GetSVar, "GetSVar", "The variable's string; empty when it holds none.");
    b.AddParamDoc("varName", "Variable name.");
    b.AddMethod(&CDVConv::SetIVar, "SetIVar", "Sets the variable to an int.");
    b.AddParamDoc("varName", "Variable name.");
    b.AddParamDoc("intVal", "The value.");
    b.AddMethod(&CDVConv::SetFVar, "SetFVar", "Sets the variable to a float.");
    b.AddParamDoc("varName", "Variable name.");
    b.AddParamDoc("fltVal", "The value.");
    b.AddMethod(&CDVConv::SetSVar, "SetSVar", "Sets the variable to a string.");
    b.AddParamDoc("varName", "Variable name.");
    b.AddParamDoc("strVal", "The value.");

    // The class text is written after all methods and groups have been added.
    b.WriteClassInfo("A conversation: a graph of sentences, its script and the characters who speak it.");
    // Links CDVConv to CDVScriptable in the class registry, using the registry indexes of both
    // classes.
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVConv>().index, ombric::ClassData<CDVScriptable>().index);
}
