// Every text the program shows, under its id. Hint texts share the id of their control.
#include "resources/string_table.h"

namespace resources {

// Maps numeric ids to text, and its later parts are runs in which a caller's zero-based code is
// added to a base id, so row order inside a run carries meaning. Hour 13 gives 393 + 13 = 406, "1
// PM"; display order 8 gives 423 + 8 = 431, "Weekday, Date, Time". Moving, dropping or inserting a
// row within a run makes the codes after it show the wrong text. The runs for settings must also
// cover the ranges the settings file accepts: DisplayOrder 0 to 10 needs 423 to 433. Texts 277,
// 381 and 420 are format strings, whose %d count has to match the arguments passed.
const platform::StringResource kStringTable[] = {
    // Alarm setup: hints of the controls, OK and Cancel.
    {256, "Readies the screen to add another alarm"},
    {257, "Sets AM/PM to AM"},
    {258, "Sets AM/PM to PM"},
    {259, "Cancels any alarm setup changes on this screen"},
    {260, "Erases the alarm currently showing"},
    {261, "Day of month, 1 to 31"},
    {262, "Selects one-time or perpetual alarm"},
    {263, "Views instructions for this screen"},
    {264, "Hour, 1 to 12"},
    {265, "Hour, 0 to 23"},
    {266, "Minute, 0 to 59"},
    {267, "Month, 1 to 12"},
    {268, "Count-down alarm time, 1 to 9999 minutes"},
    {269, "Saves any alarm setup changes on this screen"},
    {270, "Optional reminder to be displayed with alarm"},
    {271, "Selects an alarm to be modified or cleared"},
    {272, "Associates a wave audio file with this alarm"},
    {275, "Plays the associated wave audio file"},
    {277, "Year, %d to 2037"},

    // Chimes setup.
    {278, "Cancels any chime setup changes on this screen"},
    {279, "Selects 'Melody only' or one of seven chords"},
    {280, "X-mark enables chimes (master on/off switch)"},
    {281, "Views instructions for this screen"},
    {282, "X-mark mutes chimes during specified nighttime hours"},
    {283, "Time at which chime mute should begin"},
    {284, "Time at which chime mute should end"},
    {285, "Saves any chime setup changes on this screen"},
    {286, "Selects one of the 128 General MIDI patches"},
    {287, "Adjusts chimes over 4 octave range"},
    {288, "X-mark sorts MIDI voices by number"},
    {289, "Adjusts speed of chimes"},
    {290, "Halts any chimes playing"},
    {291, "Tests chimes for top of hour"},
    {292, "Tests chimes for 15 past the hour"},
    {293, "Tests chimes for half past the hour"},
    {294, "Tests chimes for 45 past the hour"},
    {295, "Selects one of three chime tunes"},
    {296, "Adjusts chimes volume (some MIDI voices may have fixed volume)"},

    // Alarm notification.
    {301, "Acknowledges all pending alarms"},
    {302, "Acknowledges this alarm"},
    {304, "Adjusts snooze time, 1 to 120 minutes"},
    {306, "Requeues this alarm for a later time"},

    // Setup.
    {307, "Displays copyright and disclaimer information"},
    {308, "Accesses the alarm setup screen"},
    {309, "Cancels any setup changes on this screen"},
    {310, "Accesses the chimes setup screen"},
    {312, "Selects from one of six date formats"},
    {313, "Selects font and color for the clock text"},
    {314, "Views instructions for this screen"},
    {315, "Saves any setup changes on this screen"},
    {316, "Selects top-to-bottom order of information to be displayed"},
    {317, "Selects clock position, top/bottom, left/center/right"},
    {318, "Shuts down the clock"},
    {319, "Selects transparent/opaque text and shadow"},
    {320, "Selects 12 or 24 hour time format"},

    // Alarm list texts and frequencies (370 + frequency code).
    {369, "Not set, Time/Date already expired"},
    {370, "Specific Time/Date"},
    {371, "Daily"},
    {372, "Weekday's (Monday-Friday)"},
    {373, "Sunday's"},
    {374, "Monday's"},
    {375, "Tuesday's"},
    {376, "Wednesday's"},
    {377, "Thursday's"},
    {378, "Friday's"},
    {379, "Saturday's"},
    {380, "New Alarm"},
    {381, "*Numeric entry from %d to %d required"},
    {382, "Not set, some fields incomplete"},
    {384, "No MIDI channels in the range of 1-9 or 13-15 are available; Check Midi Mapper Setup"},

    // Chords (385 + Chord).
    {385, "Melody Only"},
    {386, "Major Root"},
    {387, "Minor Root"},
    {388, "Major 1st Inversion"},
    {389, "Minor 1st Inversion"},
    {390, "Major 2nd Inversion"},
    {391, "Minor 2nd Inversion"},
    {392, "Minor Two Octave"},

    // Hours of the mute lists in the 12-hour formats (393 + hour).
    {393, "12 Midnight"},
    {394, "1 AM"},
    {395, "2 AM"},
    {396, "3 AM"},
    {397, "4 AM"},
    {398, "5 AM"},
    {399, "6 AM"},
    {400, "7 AM"},
    {401, "8 AM"},
    {402, "9 AM"},
    {403, "10 AM"},
    {404, "11 AM"},
    {405, "12 Noon"},
    {406, "1 PM"},
    {407, "2 PM"},
    {408, "3 PM"},
    {409, "4 PM"},
    {410, "5 PM"},
    {411, "6 PM"},
    {412, "7 PM"},
    {413, "8 PM"},
    {414, "9 PM"},
    {415, "10 PM"},
    {416, "11 PM"},

    // Tunes (417 + Tune).
    {417, "Westminster"},
    {418, "St. Michael"},
    {419, "Whittington"},

    {420, "&Flush All Remaining Alarms (%d Follow)"},
    // File dialog filters: the last character separates, and becomes NUL.
    {421, "Midi Files(*.MID)|*.mid|"},
    {422, "Wave Files(*.WAV)|*.wav|"},

    // Display orders (423 + DisplayOrder).
    {423, "Date, Time"},
    {424, "Date, Time, Weekday"},
    {425, "Date, Weekday, Time"},
    {426, "Time"},
    {427, "Time, Date"},
    {428, "Time, Date, Weekday"},
    {429, "Time, Weekday"},
    {430, "Time, Weekday, Date"},
    {431, "Weekday, Date, Time"},
    {432, "Weekday, Time"},
    {433, "Weekday, Time, Date"},

    // Clock positions (434 + ClockPosition).
    {434, "Top, Left"},
    {435, "Top, Center"},
    {436, "Top, Right"},
    {437, "Bottom, Left"},
    {438, "Bottom, Center"},
    {439, "Bottom, Right"},

    // Text modes (440 + ClockText).
    {440, "Opaque with Shadow"},
    {441, "Opaque (no Shadow)"},
    {442, "Silk-Screen"},

    // Time formats (443 + TimeFormat).
    {443, "12-hour with AM/PM"},
    {444, "12-hour (no AM/PM)"},
    {445, "24-hour"},

    // Months (446 + month 0..11).
    {446, "January"},
    {447, "February"},
    {448, "March"},
    {449, "April"},
    {450, "May"},
    {451, "June"},
    {452, "July"},
    {453, "August"},
    {454, "September"},
    {455, "October"},
    {456, "November"},
    {457, "December"},

    // Weekdays (458 + weekday 0..6, 0 = Sunday).
    {458, "Sunday"},
    {459, "Monday"},
    {460, "Tuesday"},
    {461, "Wednesday"},
    {462, "Thursday"},
    {463, "Friday"},
    {464, "Saturday"},

    // Layout templates: the widest times of each format, and the digits' height.
    {465, "10:00\t12:59"},
    {466, "00:00\t23:59"},
    {467, "0123456789:"},

    {468, "At least one TrueType font must be installed to use this program"},
    {469, "TrueType must be enabled to use this program"},
};

// Counts rows, not the span of ids, because the table has gaps: 273, 274 and 276 are absent, so id
// 277 stands at index 18 although 277 - 256 is 21. A lookup therefore has to compare ids and
// cannot use an id as an index. The division must stay in this file, after the array: the header
// declares the table without a bound, and sizeof does not work on such a declaration. Being worked
// out from the array, the count follows added or removed rows by itself.
const size_t kStringTableCount = sizeof(kStringTable) / sizeof(kStringTable[0]);

}  // namespace resources
