// Inside user: the line the message trace writes for one message.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform::user {

// The message's name and its values decoded where they are known, then the raw numbers and
// the class and title of the window it goes to.
std::string DescribeMessage(const MSG& m);

}  // namespace platform::user
