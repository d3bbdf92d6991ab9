/*
 * Builds and reads back the text of a journal, and decides how a line joins the file, without
 * touching any file itself. An event's sentence goes through JournalLine, which puts
 * JournalStamp's fixed-width stamp in front; ParseJournalStamp accepts that same form. MomentText
 * gives a time with or without a leading "le ", and the journal_event sentences choose their
 * preposition by that prefix, so the two must change together.
 */
#include "core/journal_text.h"


namespace {
// `n` in `width` digits, zeros in front: no printf, whose implementation would weigh on the product.
std::string Digits(int n, int width) {
    // Filled from the right: 7 in two digits gives "07", while 123 would keep only "23".
    std::string text(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0 && n > 0; --i, n /= 10)
        text[static_cast<size_t>(i)] = static_cast<char>('0' + n % 10);
    return text;
}

std::string TwoDigits(int n) {
    return Digits(n, 2);
}

std::string DateText(const LocalTime& at) {
    return Digits(at.year, 4) + "-" + TwoDigits(at.month) + "-" + TwoDigits(at.day);
}

// The digits of `text` from `at`, `count` of them; false when one is not a digit.
bool ReadNumber(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}
} // namespace

std::string JournalStamp(const LocalTime& at) {
    // The sign is written apart, so that -30 minutes gives "-00:30"; dividing the signed value
    // would lose it in the zero hours.
    const int offset = at.offsetMinutes < 0 ? -at.offsetMinutes : at.offsetMinutes;
    return DateText(at) + " " + TwoDigits(at.hour) + ":" + TwoDigits(at.minute) + ":" + TwoDigits(at.second) +
           (at.offsetMinutes < 0 ? " -" : " +") + TwoDigits(offset / 60) + ":" + TwoDigits(offset % 60);
}

std::optional<LocalTime> ParseJournalStamp(std::string_view text) {
    // 0123456789012345678901234
    // 2026-12-18 10:02:13 +01:00
    constexpr std::string_view kShape = "0000-00-00 00:00:00 +00:00";
    if (text.size() != kShape.size())
        return std::nullopt;
    // Only the separators are compared here; digits and the offset's sign are checked below.
    for (size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] != '0' && kShape[i] != '+' && text[i] != kShape[i])
            return std::nullopt;
    if (text[20] != '+' && text[20] != '-')
        return std::nullopt;
    LocalTime at;
    int offsetHours = 0, offsetMinutes = 0;
    if (!ReadNumber(text, 0, 4, at.year) || !ReadNumber(text, 5, 2, at.month) || !ReadNumber(text, 8, 2, at.day) ||
        !ReadNumber(text, 11, 2, at.hour) || !ReadNumber(text, 14, 2, at.minute) ||
        !ReadNumber(text, 17, 2, at.second) || !ReadNumber(text, 21, 2, offsetHours) ||
        !ReadNumber(text, 24, 2, offsetMinutes))
        return std::nullopt;
    // ReadNumber takes no sign, so only month and day need a lower bound. Second 60 passes, as a
    // leap second.
    if (at.month < 1 || at.month > 12 || at.day < 1 || at.day > 31 || at.hour > 23 || at.minute > 59 ||
        at.second > 60 || offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    // The sign covers hours and minutes together: "-01:30" gives -90.
    at.offsetMinutes = (text[20] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
    return at;
}

std::string JournalLine(const LocalTime& at, std::string_view event) {
    std::string line = JournalStamp(at) + " ";
    // Control bytes become blanks, so an event cannot break its line in two. The cast keeps UTF-8
    // bytes, negative where char is signed, from being taken for controls.
    for (const char c : event)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    return line + "\r\n";
}

std::string MomentText(const LocalTime& now, const LocalTime& then) {
    std::string clock = TwoDigits(then.hour) + ":" + TwoDigits(then.minute);
    if (then.year == now.year && then.month == now.month && then.day == now.day)
        return clock;
    return "le " + DateText(then) + " à " + clock;
}

// With a maximum of 1000 and a journal of 900 bytes longer than the mark, a line of 98 fits
// exactly (900 + 98 + 2), and one of 99 moves the journal aside.
JournalAppend PlanJournalAppend(uint64_t size, char lastByte, uint64_t lineBytes, uint64_t maxBytes) {
    JournalAppend plan;
    // A journal of a single line too long for it still takes that line, in a file of its own.
    if (size > kJournalMark.size() && size + lineBytes + 2 > maxBytes)
        plan.moveAside = true;
    // `lastByte` counts only when the existing file goes on: a last line without its '\n' is ended
    // first, lest the new one run into it.
    if (size == 0 || plan.moveAside)
        plan.markFirst = true;
    else
        plan.breakFirst = lastByte != '\n';
    return plan;
}

namespace journal_event {
std::string Activated(std::string_view code, std::string_view end) {
    return "Télémaintenance activée : code " + std::string(code) + ", fin prévue " +
           (end.starts_with("le ") ? "" : "à ") + std::string(end);
}

std::string Extended(std::string_view end) {
    return "Temps prolongé : fin prévue " + std::string(end.starts_with("le ") ? "" : "à ") + std::string(end);
}

// Whole minutes, rounded down: 5400 seconds give 90, and 119 give 1.
std::string ExtendedIdle(int32_t limitSeconds) {
    return "Temps prolongé : la prochaine télémaintenance durera " + std::to_string(limitSeconds / 60) +
           " minutes";
}

std::string UnrecordedEnd(std::string_view opened) {
    return "Fin non enregistrée : le programme s'est arrêté pendant la télémaintenance ouverte " +
           std::string(opened.starts_with("le ") ? "" : "à ") + std::string(opened);
}

std::string Installed(std::string_view from, std::string_view to) {
    return "Mise à jour installée : " + std::string(from) + " → " + std::string(to);
}
} // namespace journal_event
