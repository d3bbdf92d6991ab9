// The shop's journal: one line per event of a maintenance or an update, dated with the local time and its
// offset from UTC, in a form Notepad reads on every Windows the program runs on (UTF-8 after its mark,
// CR LF). What the journal says, in one place; where it goes is win/journal_file.h's.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A moment as the shop's clock shows it.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offsetMinutes = 0; // local time minus UTC
};

// The file's first bytes, which tell Notepad the text is UTF-8.
inline constexpr std::string_view kJournalMark = "\xEF\xBB\xBF";
// Past this size the journal moves aside and a new one starts: years of a shop's use.
inline constexpr uint64_t kJournalMaxBytes = uint64_t{1024} * 1024;

// "2026-12-18 10:02:13 +01:00"
std::string JournalStamp(const LocalTime& at);
// The stamp read back; nothing when `text` is not one.
std::optional<LocalTime> ParseJournalStamp(std::string_view text);
// One whole line: the stamp, a blank, `event`, CR LF. A control character of `event` (a server's reason
// may hold a line break) becomes a blank, so that an event is always one line.
std::string JournalLine(const LocalTime& at, std::string_view event);

// "12:02" when `then` is the same day as `now`, else "le 2026-12-19 à 02:02".
std::string MomentText(const LocalTime& now, const LocalTime& then);

// How the next line goes into a journal of `size` bytes whose last byte is `lastByte`.
struct JournalAppend {
    bool moveAside = false;  // the file moves aside first, and the line starts a new one
    bool markFirst = false;  // the file is new: its mark comes first
    bool breakFirst = false; // the last line was cut short (a power cut): it is ended first
};
JournalAppend PlanJournalAppend(uint64_t size, char lastByte, uint64_t lineBytes, uint64_t maxBytes);

// The journal's events, as they are written.
namespace journal_event {
inline constexpr char kDeactivated[] = "Télémaintenance désactivée";
inline constexpr char kExpired[] = "Temps écoulé : télémaintenance arrêtée";
inline constexpr char kLeftOpen[] = "Programme fermé, télémaintenance laissée active";
inline constexpr char kClosedCounting[] = "Programme fermé, télémaintenance terminée";
// "Télémaintenance activée : code 4821, fin prévue à 12:02"
std::string Activated(std::string_view code, std::string_view end);
// "Temps prolongé : fin prévue à 14:02", or with no channel open the length of the next one.
std::string Extended(std::string_view end);
std::string ExtendedIdle(int32_t limitSeconds);
// "Fin non enregistrée : le programme s'est arrêté pendant la télémaintenance ouverte à 10:02"
std::string UnrecordedEnd(std::string_view opened);
// "Mise à jour installée : 2.0 → 2.1"
std::string Installed(std::string_view from, std::string_view to);
} // namespace journal_event
