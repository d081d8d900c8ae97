/*
 * Handles the calendar script verbs ("access calendar", "calendar folder|refresh|request",
 * "locale", "jump") and reports calendar and countdown state as text fields. Construction pins the
 * process-wide UserCalendar to the script zone and the C locale, and destruction puts the
 * simulated store back if a folder store was installed, then clears the current calendar. Every
 * handled verb ends with a flush and then settle, which, for a folder store, waits for loading and
 * flushes again so that later lines see loaded events. "calendar folder" and "locale" must come
 * before "start", while refresh and request need the islands. addFields reads the model's calendar
 * service, the month grid and the countdown timer.
 */
#include "ScriptCalendar.h"

#include "ScriptError.h"
#include "ScriptValues.h"

#include "Model/NotchViewModel.h"
#include "Views/Readouts/CalendarPages.h"
#include "Platform/linux/Calendar/IcsCalendarStore.h"
#include "Services/Readouts/CalendarService.h"
#include "Services/Readouts/CountdownTimer.h"
#include "Services/Readouts/UserCalendar.h"
#include "Views/Readouts/MonthGrid.h"

#include <QDir>

using namespace vesk;

namespace {

// Throws when anything is left on the line after pos, quoting that leftover text; it is called
// after each verb's last argument.
void noMore(const std::string &verb, const std::string &line, size_t pos)
{
    if (!script::rest(line, pos).empty())
        throw ScriptError("unexpected text after \"" + verb + "\": " + script::rest(line, pos));
}

// Maps a script word to a CalendarAccess, with "asks" standing for notDetermined; an empty or
// unknown word throws and lists the five accepted words.
CalendarAccess accessNamed(const std::string &word)
{
    if (word == "granted")
        return CalendarAccess::fullAccess;
    if (word == "denied")
        return CalendarAccess::denied;
    if (word == "asks")
        return CalendarAccess::notDetermined;
    if (word == "restricted")
        return CalendarAccess::restricted;
    if (word == "writeOnly")
        return CalendarAccess::writeOnly;
    throw ScriptError("access calendar takes \"granted\", \"denied\", \"asks\", \"restricted\" or \"writeOnly\"");
}

// Scripts run in the zone TZ names, else UTC, so that they do not depend on the machine.
QTimeZone scriptZone()
{
    // Reads TZ raw from the environment, before any Qt zone lookup.
    const QByteArray tz = qgetenv("TZ");
    // A leading colon, which the POSIX TZ form allows, is dropped before the name is looked up.
    const QTimeZone named(tz.startsWith(':') ? tz.mid(1) : tz);
    // An unset or empty TZ, or a name Qt does not know, falls back to UTC.
    return !tz.isEmpty() && named.isValid() ? named : QTimeZone::utc();
}

// Formats as #RRGGBB in upper case and adds a fourth byte only when alpha is not 255; red at alpha
// 128 gives "#FF000080".
std::string hexColour(const QColor &colour)
{
    const QColor c = colour.toRgb();
    QString text = QStringLiteral("#%1%2%3").arg(c.red(), 2, 16, QChar('0')).arg(c.green(), 2, 16, QChar('0')).arg(c.blue(), 2, 16, QChar('0'));
    if (c.alpha() != 255)
        text += QStringLiteral("%1").arg(c.alpha(), 2, 16, QChar('0'));
    return text.toUpper().toStdString();
}

// Joins the items, each escaped by script::jsonString, into a JSON array without spaces; an empty
// vector gives "[]".
std::string jsonList(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + script::jsonString(items[i]);
    return out + "]";
}

}  // namespace

// Installs the run's UserCalendar with the script zone and the C locale, so that dates and weekday
// names do not follow the machine; "locale" replaces it later.
ScriptCalendar::ScriptCalendar(SimCalendarStore &simulated, std::function<void()> flush, std::function<void(double)> jump)
    : simulated_(simulated), flush_(std::move(flush)), jump_(std::move(jump))
{
    UserCalendar::setCurrent(UserCalendar{scriptZone(), QLocale::c()});
}

ScriptCalendar::~ScriptCalendar()
{
    // The simulated store is put back before the folder store is destroyed, so the installed store
    // never points at a freed object.
    if (folderStore_)
        setCalendarStore(&simulated_);
    folderStore_.reset();
    UserCalendar::setCurrent(std::nullopt);
}

// Returns false for verbs it does not own, and for "access" not followed by "calendar"; bad
// arguments to an owned verb throw ScriptError instead.
bool ScriptCalendar::execute(const std::string &verb, const std::string &line, size_t &pos, NotchViewModel *primary,
                             const std::string &folder)
{
    // Guards the verbs that need the islands, which exist only once primary is non-null.
    auto started = [&] {
        if (!primary)
            throw ScriptError("\"" + verb + "\" needs the islands: use it after \"start\"");
    };
    if (verb == "access") {
        // Peeks on a copy of pos, so that "access" followed by anything else is left untouched for
        // another module.
        size_t look = pos;
        if (script::nextWord(line, look) != "calendar")
            return false;
        pos = look;
        const CalendarAccess access = accessNamed(script::nextWord(line, pos));
        noMore(verb, line, pos);
        // A folder store has real access, so simulated access status is refused while one is
        // installed.
        if (folderStore_)
            throw ScriptError("access calendar drives the simulated calendar, not a folder");
        simulated_.setStatus(access);
    } else if (verb == "calendar") {
        const std::string what = script::nextWord(line, pos);
        if (what == "folder") {
            if (primary)
                throw ScriptError("\"calendar folder\" must come before \"start\"");
            const std::string dir = script::nextWord(line, pos);
            noMore(verb, line, pos);
            if (dir.empty())
                throw ScriptError("calendar folder needs a folder");
            // A relative directory is resolved against the folder argument: "cal" with folder
            // "/tmp/s" gives "/tmp/s/cal"; an absolute dir, or an empty folder, is used as it is.
            const std::string path = dir.front() == '/' || folder.empty() ? dir : folder + "/" + dir;
            // absolutePath makes a still-relative path absolute against the working directory.
            ics::Roots roots{QDir(QString::fromStdString(path)).absolutePath(), {}, QString()};
            folderStore_ = std::make_unique<IcsCalendarStore>(roots, calendarFallbackColours(), UserCalendar::current().zone);
            setCalendarStore(folderStore_.get());
        } else if (what == "refresh") {
            started();
            noMore(verb, line, pos);
            primary->calendar().refresh();
        } else if (what == "request") {
            started();
            noMore(verb, line, pos);
            primary->calendar().requestAccess();
        } else {
            throw ScriptError("calendar takes \"folder DIR\", \"refresh\" or \"request\"");
        }
    } else if (verb == "locale") {
        if (primary)
            throw ScriptError("\"locale\" must come before \"start\"");
        const std::string name = script::nextWord(line, pos);
        noMore(verb, line, pos);
        if (name.empty())
            throw ScriptError("locale needs a name");
        // Replaces the whole UserCalendar, and the zone is read again from TZ.
        UserCalendar::setCurrent(UserCalendar{scriptZone(), QLocale(QString::fromStdString(name))});
    } else if (verb == "jump") {
        // The word must parse as a number of seconds, which is handed to the jump callback.
        const double seconds = script::number(script::nextWord(line, pos));
        noMore(verb, line, pos);
        jump_(seconds);
    } else {
        return false;
    }
    flush_();  // answers come on the main queue
    settle();
    return true;
}

// Does nothing without a folder store; otherwise it blocks until the store has loaded and flushes
// again to deliver what the load produced.
void ScriptCalendar::settle()
{
    if (!folderStore_)
        return;
    folderStore_->waitUntilLoaded();
    flush_();
}

void ScriptCalendar::addFields(std::map<std::string, std::string> &f, const NotchViewModel &model) const
{
    const CalendarService &service = model.calendar();
    f["authorized"] = service.isAuthorized().peek() ? "true" : "false";
    std::vector<std::string> titles, ids;
    for (const auto &event : service.events().peek()) {
        titles.push_back(event.title.toStdString());
        ids.push_back(event.id.toStdString());
    }
    f["events"] = jsonList(titles);
    f["eventIDs"] = jsonList(ids);
    std::string dots;
    // Builds "day:colour,colour" entries separated by spaces, such as "3:#FF0000,#00FF00
    // 12:#0000FF"; the field is "none" when no day has dots.
    for (const auto &[day, colours] : service.dots().peek().days) {
        std::string list;
        for (const auto &colour : colours)
            list += (list.empty() ? "" : ",") + hexColour(colour);
        dots += (dots.empty() ? "" : " ") + std::to_string(day) + ":" + list;
    }
    f["dots"] = dots.empty() ? "none" : dots;

    const UserCalendar calendar = UserCalendar::current();
    // Today's date is the model's time read in the current calendar's zone.
    const QDate today = calendar.date(model.today.peek());
    f["today"] = today.toString(Qt::ISODate).toStdString();
    std::string weeks = "[";
    // Builds a JSON array of weeks, with days outside the month written as null, such as
    // [[null,null,1,2,3,4,5],[6,...]].
    for (const Week &week : MonthGrid::weeks(today, calendar)) {
        // weeks holds only "[" until the first row is added, so a size above 1 means a comma is
        // needed.
        weeks += weeks.size() > 1 ? ",[" : "[";
        for (size_t d = 0; d < week.size(); ++d)
            weeks += (d ? "," : "") + (week[d] ? std::to_string(*week[d]) : std::string("null"));
        weeks += "]";
    }
    f["weeks"] = weeks + "]";
    std::vector<std::string> row;
    for (const QString &symbol : MonthGrid::weekdayRow(calendar))
        row.push_back(symbol.toStdString());
    f["weekdays"] = jsonList(row);

    const CountdownTimer &timer = model.countdown();
    const bool running = timer.isRunning().peek();
    // The state is running while the timer runs, otherwise paused when banked time is above zero,
    // otherwise idle.
    const char *state = running ? "running" : timer.banked().peek() > 0 ? "paused" : "idle";
    const double now = appClock().wallNow();
    // The field is mode, state, duration, banked seconds and the quoted display text at the
    // current wall time, separated by spaces.
    f["countdown"] = std::string(timer.mode().peek() == CountdownTimer::Mode::timer ? "timer" : "stopwatch") + " " + state + " "
                     + script::compact(timer.duration().peek()) + " " + script::compact(timer.banked().peek()) + " "
                     + script::jsonString(timer.text(now));
}
