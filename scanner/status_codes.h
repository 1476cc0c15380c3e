#pragma once

#include <cstdint>
#include <string>

namespace vnt {

// The name of a scl result as a technician reads it ("COMMUNICATIONS_ERROR"); an unknown
// code gives "Unknown Error: " followed by the code in the "% .15G" form.
std::string StatusName(int32_t code);

// The user's message for a scl result ("Communications Error!"), from the message
// catalogue. Code 0 and every unknown code give the general unknown-error message.
std::string StatusMessage(int32_t code);

}  // namespace vnt
