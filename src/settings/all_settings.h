// The start-up read of the whole settings file.
#pragma once

// Creates the alarm table and reads [Font], [Display], the alarm slots, [Midi] and the snooze
// length, in that order; 1, or 0 when memory ran out (after AbortOnLowResources).
int LoadAllSettings();
