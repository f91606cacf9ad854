// The program's resource set: the string table, the dialog templates, the icon and the voice
// names, gathered from the files of this folder.
#include "platform/resources.h"

#include "resources/clock_icon.h"
#include "resources/string_table.h"
#include "resources/voice_names.h"

namespace resources {
namespace {

// LoadIcon looks for the icon group; the same pixels also stand as the one icon image.
const platform::ResourceItem kItems[] = {
    {14 /* RT_GROUP_ICON */, kClockIconId, kClockIconPixels.data(), sizeof(kClockIconPixels)},
    {3 /* RT_ICON */, kClockIconId, kClockIconPixels.data(), sizeof(kClockIconPixels)},
    {10 /* RT_RCDATA */, kVoiceNamesId, kVoiceNames, static_cast<DWORD>(kVoiceNamesSize)},
};

}  // namespace

const platform::ResourceSet kProgramResources = {kStringTable, kStringTableCount, kItems,
                                                 sizeof(kItems) / sizeof(kItems[0])};

}  // namespace resources
