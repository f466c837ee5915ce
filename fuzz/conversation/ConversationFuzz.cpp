// Any bytes as a conversation file. Either refused with CRuntimeError and the
// graph left empty, or the graph written, read and written again gives the same
// file, and the queries the runtime makes on it finish.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Game/conversation/ConvGraph.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CConversation graph;
    try {
        graph.ReadFromMemory(reinterpret_cast<const char*>(data), size);
    } catch (const CRuntimeError&) {
        if (!graph.Nodes().empty() || !graph.GetVariables().empty() || graph.GetStartNode() != -1) std::abort();
        return 0;
    }
    std::string first, second;
    if (!graph.WriteToMemory(first)) std::abort();
    CConversation again;
    again.ReadFromMemory(first.data(), first.size());
    if (!again.WriteToMemory(second) || first != second) std::abort();

    for (CConvNode& node : graph.Nodes()) {
        CConvTranIterator offered(&node, true);
        int count = 0;
        while (offered.Next()) ++count;
        if (count != offered.Count()) std::abort();
        for (const auto& rule : node.rules) rule->Apply(graph);
        std::u16string text;
        try {
            node.ExpandText(text);
        } catch (const CRuntimeError&) {
        }
    }
    graph.GetMaxLayer();
    return 0;
}
