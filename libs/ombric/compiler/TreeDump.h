#pragma once

#include <string>

#include "Tree.h"

namespace ombric {

// A compact text of a syntax tree, for tests and debugging. Expressions are
// prefix lists such as (+ a (* b 2)); statements (if C T [else E]),
// (for {I} C {S} B), (while C B), (do B C), (return [V]), (break), (continue),
// expression statements "E;", declarations (global T a b=V) and (local ...),
// functions (func T name (T a, U b) {body}). Blocks and argument lists are in
// braces; the root is its top-level items. With lines, each node with a line
// is marked "@line" after its head.
std::string DumpTree(const STNode& node, bool lines = false);

}  // namespace ombric
