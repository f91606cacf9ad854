// The program's resource set: the string table, the dialog templates, the icon and the voice
// names, gathered from the files of this folder.
#include "platform/resources.h"

namespace resources {

const platform::ResourceSet kProgramResources = {};

}  // namespace resources
