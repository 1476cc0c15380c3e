#pragma once

#include "events/script/value.h"

namespace vnt::script {

// Scripting.Dictionary: keys of any kind but arrays, in insertion order; CompareMode 0
// compares string keys exactly, 1 without regard to case.
Object* NewDictionary();

}  // namespace vnt::script
