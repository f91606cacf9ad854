// The help topics, compiled from help_topics.txt at build time.
#pragma once

#include <cstddef>

#include "platform/resources.h"

namespace resources {

extern const platform::HelpTopic kHelpTopics[];
extern const size_t kHelpTopicCount;

}  // namespace resources
