#include "ClassRegistry.h"
#include "StringObject.h"

namespace ombric {

// The string class has no parent; its methods are registered with the native binding.
void RegisterStringClass() {
    CClassRegistry::SetParent(CStringObject::classIndex, -1);
}

}  // namespace ombric
