// The program's resource set (the string table, the dialog templates, the icon, the voice
// names, the About texts and the help topics, gathered from the files of this folder) and its
// names.
#include "resources/resources.h"

#include "resources/about_resources.h"
#include "resources/alarm_dialog_template.h"
#include "resources/alarm_setup_template.h"
#include "resources/chimes_dialog_template.h"
#include "resources/clock_icon.h"
#include "resources/help_topics.h"
#include "resources/setup_dialog_template.h"
#include "resources/string_table.h"
#include "resources/voice_names.h"

namespace resources {
namespace {

const platform::ResourceItem kItems[] = {
    {14 /* RT_GROUP_ICON */, kClockIconId, kClockIconFile.data(), sizeof(kClockIconFile)},
    {10 /* RT_RCDATA */, kVoiceNamesId, kVoiceNames, static_cast<DWORD>(kVoiceNamesSize)},
    {5 /* RT_DIALOG */, kAlarmDialogId, &kAlarmDialogTemplate, sizeof(DialogTemplate)},
    {5 /* RT_DIALOG */, kAlarmSetupDialogId, &kAlarmSetupTemplate, sizeof(DialogTemplate)},
    {5 /* RT_DIALOG */, kChimesSetupDialogId, &kChimesSetupDialogTemplate, sizeof(DialogTemplate)},
    {5 /* RT_DIALOG */, kSetupDialogId, &kSetupDialogTemplate, sizeof(DialogTemplate)},
    {5 /* RT_DIALOG */, kAboutTemplateId, &kAboutDialogTemplate, sizeof(DialogTemplate)},
    {10 /* RT_RCDATA */, static_cast<WORD>(kAboutTexts[0].id), kAboutTexts[0].text,
     static_cast<DWORD>(kAboutTexts[0].size)},
    {10 /* RT_RCDATA */, static_cast<WORD>(kAboutTexts[1].id), kAboutTexts[1].text,
     static_cast<DWORD>(kAboutTexts[1].size)},
    {10 /* RT_RCDATA */, static_cast<WORD>(kAboutTexts[2].id), kAboutTexts[2].text,
     static_cast<DWORD>(kAboutTexts[2].size)},
    {10 /* RT_RCDATA */, static_cast<WORD>(kAboutTexts[3].id), kAboutTexts[3].text,
     static_cast<DWORD>(kAboutTexts[3].size)},
    {platform::kHelpTopicsType, 1, kHelpTopics,
     static_cast<DWORD>(kHelpTopicCount * sizeof(platform::HelpTopic))},
};

}  // namespace

const platform::ResourceSet kProgramResources = {kStringTable, kStringTableCount, kItems,
                                                 sizeof(kItems) / sizeof(kItems[0])};

const platform::ProgramIdentity kProgramIdentity = {
    .name = "quorvel",
    .title = "Quorvel",
    .windowsDirVariable = "QUORVEL_WINDIR",
    .traceMessagesVariable = "QUORVEL_TRACE_MESSAGES",
    .lastActivePopupAtom = "_QUORVEL_LAST_ACTIVE_POPUP",
};

void InstallProgram() {
  platform::SetProgramIdentity(&kProgramIdentity);
  platform::SetProgramResources(&kProgramResources);
}

}  // namespace resources
