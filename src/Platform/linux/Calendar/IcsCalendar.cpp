/*
 * Turns iCalendar files on disk into event records for the calendar pages. Bytes are brought to
 * UTF-8 and their overlong content lines cut before libical parses them into a ParsedFile, which
 * owns and frees the tree. calendarRecords merges the FileRecords of one calendar's files,
 * charging a today budget that callers carry across files. windowAround sets the span the records
 * cover, and discover finds the calendars root by root, each once.
 */
#include "Platform/linux/Calendar/IcsCalendar.h"
#include "Platform/linux/Calendar/IcsComponents.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include "Platform/RegularFile.h"
#include "Platform/XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vesk::ics {

namespace {

// libical's default is to abort on some errors; a bad file must never end the program.
void quietErrors()
{
    // A function-local static is initialised once even when threads race, so the setting changes
    // on the first parse only.
    static const bool once = [] {
        ical().error_set_errors_are_fatal(0);
        return true;
    }();
    (void)once;
}

// Whether the bytes are well-formed UTF-8.
bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    // The narrowed ranges reject overlong forms (C0, C1, E0 below A0, F0 below 90), surrogates (ED
    // above 9F) and code points past U+10FFFF (F4 above 8F, F5 and up).
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (*p >= 0xC2 && *p <= 0xDF) {
            more = 1;
        } else if (*p >= 0xE0 && *p <= 0xEF) {
            more = 2;
            low = *p == 0xE0 ? 0xA0 : 0x80;
            high = *p == 0xED ? 0x9F : 0xBF;
        } else if (*p >= 0xF0 && *p <= 0xF4) {
            more = 3;
            low = *p == 0xF0 ? 0x90 : 0x80;
            high = *p == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A lead byte needs `more` bytes after it: a C3 as the last byte leaves end - p at 1, so
        // the text fails rather than being read past its end.
        if (end - p <= more || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += more + 1;
    }
    return true;
}

// Calls `line(from, end, body, fold)` for each physical line of the bytes: [from, end) with its
// line break, [from, body) without, `fold` when it continues the content line before it.
template <typename Fn>
void forEachLine(const QByteArray &data, Fn &&line)
{
    // For A, CR, LF at offset 0, end is 3 and body 1; a last line without a break ends at the
    // data's end, and data[from] exists since from < size.
    for (qsizetype from = 0; from < data.size();) {
        qsizetype end = data.indexOf('\n', from);
        end = end < 0 ? data.size() : end + 1;
        qsizetype body = end;
        while (body > from && (data[body - 1] == '\n' || data[body - 1] == '\r'))
            --body;
        line(from, end, body, data[from] == ' ' || data[from] == '\t');
        from = end;
    }
}

// A file's bytes as UTF-8: UTF-16 with a byte-order mark is decoded, a UTF-8 mark (which hides the
// first line from the parser) dropped, and a line that is not UTF-8 read as Latin-1, as older
// programs wrote them.
QByteArray asUtf8(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(decoder.decode(bytes)).toUtf8();
    }
    const QByteArray data = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (isUtf8(data))
        return data;
    // Only a text that fails as a whole is rebuilt line by line; the extra eighth reserved guesses
    // at the growth of Latin-1 bytes from 0x80 up, each of which becomes two.
    QByteArray out;
    out.reserve(data.size() + data.size() / 8);
    forEachLine(data, [&](qsizetype from, qsizetype end, qsizetype, bool) {
        // Lines are judged one at a time: in SUMMARY:caf, E9, CR, LF the E9 meets CR where a
        // continuation byte must be, so that line is read as Latin-1 and E9 becomes C3 A9.
        const QByteArrayView line(data.constData() + from, end - from);
        if (isUtf8(line))
            out += line;
        else
            out += QString::fromLatin1(line).toUtf8();
    });
    return out;
}

// Content lines (unfolded) are cut to this many bytes before parsing: a title of megabytes, or an
// attachment inlined in base64, would otherwise be parsed and kept whole for a few kilobytes shown.
constexpr qsizetype maxLineBytes = 4 * maxTextLength;

// The bytes with every content line longer than `maxLineBytes` cut there (between characters, and
// not after a lone escaping backslash), its further folds dropped.
QByteArray withLinesCut(const QByteArray &data)
{
    // A first pass only measures, returning the bytes uncopied when no line is long. A content
    // line's length sums its bodies less each fold's leading blank: SUMMARY:ab (10) folded with a
    // blank then cd (2) makes 12.
    qsizetype logical = 0;
    bool anyLong = false;
    forEachLine(data, [&](qsizetype from, qsizetype, qsizetype body, bool fold) {
        logical = (fold ? logical : 0) + body - from - (fold ? 1 : 0);
        anyLong = anyLong || logical > maxLineBytes;
    });
    if (!anyLong)
        return data;
    QByteArray out;
    out.reserve(data.size());
    bool cut = false;  // the current content line was cut: its folds are dropped
    logical = 0;
    forEachLine(data, [&](qsizetype from, qsizetype end, qsizetype body, bool fold) {
        if (!fold) {
            logical = 0;
            cut = false;
        }
        if (cut)
            return;
        const qsizetype start = from + (fold ? 1 : 0);
        if (logical + (body - start) <= maxLineBytes) {
            logical += body - start;
            out.append(data.constData() + from, end - from);
            return;
        }
        // The limit falls in this physical line: with 16,380 content bytes before it, keep is
        // start + 4, still short of body since the line did not fit.
        qsizetype keep = start + (maxLineBytes - logical);
        // Stepping back over continuation bytes (10xxxxxx) puts the cut before a lead byte.
        while (keep > start && (static_cast<unsigned char>(data[keep]) & 0xC0) == 0x80)
            --keep;  // not inside a character
        qsizetype slashes = 0;
        // Three backslashes before the cut would leave the last one escaping the dropped break, so
        // one goes and the two left form an escaped backslash; an even run stays whole.
        while (keep - slashes > start && data[keep - slashes - 1] == '\\')
            ++slashes;
        keep -= slashes % 2;  // not after a backslash that escapes nothing
        out.append(data.constData() + from, keep - from);
        // The line's own break lay past the cut; `cut` then drops the rest of its folds until a
        // line that is no fold.
        out.append("\r\n");
        cut = true;
    });
    return out;
}

}  // namespace

// For a `now` on 15 March the window runs from the start of 1 February to the start of 1 May, and
// today from the start of 15 March to that of 16 March, in seconds.
Window windowAround(double now, const QTimeZone &zone)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0), zone).date();
    const QDate first(today.year(), today.month(), 1);
    return {first.addMonths(-1).startOfDay(zone).toMSecsSinceEpoch() / 1000.0,
            first.addMonths(2).startOfDay(zone).toMSecsSinceEpoch() / 1000.0,
            today.startOfDay(zone).toMSecsSinceEpoch() / 1000.0, today.addDays(1).startOfDay(zone).toMSecsSinceEpoch() / 1000.0,
            zone};
}

// !(to > from) also covers NaN bounds. The first start is raised to `from` when that falls
// mid-day, at most 400 days are walked, and 90 whole days give 91 values, `to` last.
std::vector<double> Window::days() const
{
    std::vector<double> starts;
    if (!(to > from))
        return starts;
    QDate day = QDateTime::fromMSecsSinceEpoch(qint64(from * 1000.0), zone).date();
    for (int i = 0; i < 400 && day.isValid(); ++i, day = day.addDays(1)) {
        const double start = std::max(from, day.startOfDay(zone).toMSecsSinceEpoch() / 1000.0);
        if (start >= to)
            break;
        starts.push_back(start);
    }
    starts.push_back(to);
    return starts;
}

ParsedFile::~ParsedFile()
{
    if (root_)
        ical().component_free(asComponent(root_));
}

// std::exchange empties the source, so only one object frees the tree.
ParsedFile::ParsedFile(ParsedFile &&other) noexcept : root_(std::exchange(other.root_, nullptr)) {}

ParsedFile &ParsedFile::operator=(ParsedFile &&other) noexcept
{
    if (this != &other) {
        if (root_)
            ical().component_free(asComponent(root_));
        root_ = std::exchange(other.root_, nullptr);
    }
    return *this;
}

ParsedFile ParsedFile::parse(const QByteArray &bytes)
{
    ParsedFile file;
    if (!libical())
        return file;  // nothing is read without it: the calendar is empty
    // Errors are made non-fatal before the first parse, and the error state a bad file leaves is
    // cleared after it.
    quietErrors();
    const QByteArray data = withLinesCut(asUtf8(bytes));
    file.root_ = ical().parser_parse_string(data.constData());
    ical().error_clear_errno();
    return file;
}

std::optional<QColor> ParsedFile::colour() const
{
    std::optional<QColor> apple;
    std::optional<QColor> found;
    // A COLOR in any calendar of the file beats every X-APPLE-CALENDAR-COLOR, and once one parses
    // later calendars are skipped; only COLOR may be a colour name.
    forEachCalendar(asComponent(root_), [&](icalcomponent *calendar) {
        if (found)
            return;
        for (icalproperty *p = ical().component_get_first_property(calendar, ICAL_ANY_PROPERTY); p;
             p = ical().component_get_next_property(calendar, ICAL_ANY_PROPERTY)) {
            const char *name = ical().property_get_property_name(p);
            if (!name)
                continue;
            const QByteArray key(name);
            const char *value = ical().property_get_value_as_string(p);
            if (!value)
                continue;
            if (key == "COLOR" && !found)
                found = parseColour(QByteArrayView(value), true);
            else if (key == "X-APPLE-CALENDAR-COLOR" && !apple)
                apple = parseColour(QByteArrayView(value));
        }
    });
    return found ? found : apple;
}

std::vector<StoredEvent> calendarRecords(const std::vector<const FileRecords *> &files, const QColor &colour,
                                         int &todayLeft, double &completeBefore)
{
    struct Item {
        const Record *record;
        size_t file;
    };
    std::vector<Item> items;
    size_t days = 0;
    for (const FileRecords *f : files)
        days = std::max(days, f->firsts.size());
    // Each day takes the earliest slot among the files; on equal starts the strict < keeps the
    // earlier file.
    for (size_t d = 0; d < days; ++d) {
        std::optional<Item> best;
        for (size_t i = 0; i < files.size(); ++i) {
            if (d >= files[i]->firsts.size())
                continue;
            const auto &slot = files[i]->firsts[d];
            if (slot && (!best || slot->event.start < best->record->event.start))
                best = Item{&*slot, i};
        }
        if (best)
            items.push_back(*best);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const auto &today = files[i]->today;
        // `todayLeft` is spent across files and calls: with 5 left, a file of 3 takes all 3, the
        // next of 4 takes 2, and completeBefore drops to that file's third start.
        const size_t take = std::min(today.size(), size_t(std::max(0, todayLeft)));
        todayLeft -= int(take);
        if (take < today.size())
            completeBefore = std::min(completeBefore, today[take].event.start);
        completeBefore = std::min(completeBefore, files[i]->completeBefore);
        for (size_t k = 0; k < take; ++k)
            items.push_back({&today[k], i});
    }
    // File order, as the store answers (the service sorts by start, keeping this order for ties).
    auto key = [](const Item &a) { return std::tuple(a.file, a.record->eventIndex, a.record->event.start, a.record->order); };
    // Sorting on file, event, start and occurrence puts repeats of one occurrence side by side, so
    // the loop below keeps only the first.
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) { return key(a) < key(b); });
    std::vector<StoredEvent> out;
    out.reserve(items.size());
    const Item *previous = nullptr;
    for (const Item &item : items) {
        // The same occurrence may mark a day and be on today's list; an event's start may also be
        // one its rule yields.
        if (previous && previous->file == item.file && previous->record->eventIndex == item.record->eventIndex
            && previous->record->event.start == item.record->event.start)
            continue;
        previous = &item;
        out.push_back(item.record->event);
        out.back().color = colour;
    }
    return out;
}

std::optional<QColor> parseColour(QByteArrayView text, bool names)
{
    const QByteArray t = text.toByteArray().trimmed();
    // #336699 gives red 0x33, green 0x66, blue 0x99; the nine-character form puts alpha last, its
    // 8 hex digits filling a 32-bit value.
    if (t.startsWith('#') && (t.size() == 7 || t.size() == 9)) {
        bool ok = false;
        const uint value = t.mid(1).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        if (t.size() == 7)
            return QColor::fromRgb(int(value >> 16) & 0xFF, int(value >> 8) & 0xFF, int(value) & 0xFF);
        return QColor::fromRgb(int(value >> 24) & 0xFF, int(value >> 16) & 0xFF, int(value >> 8) & 0xFF, int(value) & 0xFF);
    }
    // Only all-letter names are looked up, lower-cased: Red becomes red.
    if (names && !t.isEmpty() && std::all_of(t.begin(), t.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
        const QColor named = QColor::fromString(QString::fromLatin1(t).toLower());
        if (named.isValid())
            return named.toRgb();
    }
    return std::nullopt;
}

uint32_t fnv1a(QByteArrayView bytes)
{
    // The 32-bit FNV-1a offset basis and prime; uidKey below uses the 64-bit pair over the UID's
    // UTF-8.
    uint32_t hash = 2166136261u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

uint64_t uidKey(const QString &uid)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : uid.toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

QColor fallbackColour(const QString &absolutePath, const std::vector<QColor> &palette)
{
    if (palette.empty())
        return QColor(Qt::white);
    // A path always picks the same colour: a hash of 10 over four colours picks index 2.
    return palette[fnv1a(absolutePath.toUtf8()) % palette.size()];
}

std::optional<QByteArray> readRegularFile(const QString &path)
{
    // Any nonzero error from the reader gives nothing, never partial bytes.
    FileBytes file = vesk::readRegularFile(QFile::encodeName(path).toStdString(), size_t(maxFileSize));
    if (file.error != 0)
        return std::nullopt;
    return QByteArray::fromStdString(file.bytes);
}

std::vector<StoredEvent> recordsFromBytes(const QByteArray &bytes, const Window &window, const QColor &colour)
{
    // A lone file: its agenda starts at the window's day start, the load's whole today budget is
    // its own, and completeBefore is dropped.
    const FileRecords records = ParsedFile::parse(bytes).expand(window, window.dayStart);
    int todayLeft = maxTodayPerLoad;
    double completeBefore = std::numeric_limits<double>::infinity();
    return calendarRecords({&records}, colour, todayLeft, completeBefore);
}

Roots Roots::fromEnvironment()
{
    const QString home = QDir::homePath();
    const QString data = QString::fromStdString(xdgUserFolder("XDG_DATA_HOME", ".local/share"));
    // Order matters to discover: Vesk's own folder, the XDG data calendars folder, ~/.calendars,
    // then the mail client's folder.
    return {data + QStringLiteral("/vesk/calendars"),
            {data + QStringLiteral("/calendars"), home + QStringLiteral("/.calendars")},
            data + QStringLiteral("/evolution/calendar")};
}

QStringList Roots::all() const
{
    QStringList list;
    if (!own.isEmpty())
        list << own;
    list << vdirs;
    if (!evolution.isEmpty())
        list << evolution;
    return list;
}

namespace {

bool isIcs(const QString &name) { return name.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive); }

// The entries of a folder, by name, following links to what they name (stat follows them and
// reports a loop as an error, so a loop is skipped).
struct Entry {
    QString path;
    bool isFolder;
};
std::vector<Entry> entries(const QString &folder)
{
    std::vector<Entry> list;
    QDir dir(folder);
    if (!dir.exists())
        return list;
    // Hidden and system entries count too; sorting by name fixes the order calendars are
    // discovered in.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        struct stat st {};
        // stat follows links; a broken link and anything neither folder nor regular file, such as
        // a FIFO, is left out.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            list.push_back({path, true});
        else if (S_ISREG(st.st_mode))
            list.push_back({path, false});
    }
    return list;
}

QStringList icsFiles(const QString &folder)
{
    QStringList files;
    for (const auto &entry : entries(folder)) {
        if (!entry.isFolder && isIcs(entry.path))
            files << entry.path;
    }
    return files;
}

}  // namespace

std::vector<Source> discover(const Roots &roots)
{
    std::vector<Source> found;
    QSet<QString> seen;  // canonical paths, so a calendar linked twice is read once
    auto add = [&](Source source) {
        // A path that no longer exists canonicalises to empty and is dropped; otherwise the first
        // root to reach a calendar keeps it.
        const QString canonical = QFileInfo(source.path).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            return;
        seen.insert(canonical);
        found.push_back(std::move(source));
    };
    if (!roots.own.isEmpty()) {
        // Here a subfolder is a calendar of its .ics files, kept even with none, and a loose .ics
        // file is a calendar of its own.
        for (const auto &entry : entries(roots.own)) {
            if (entry.isFolder)
                add({entry.path, true, icsFiles(entry.path)});
            else if (isIcs(entry.path))
                add({entry.path, false, {entry.path}});
        }
    }
    for (const QString &root : roots.vdirs) {
        for (const auto &entry : entries(root)) {
            if (entry.isFolder)
                add({entry.path, true, icsFiles(entry.path)});
        }
    }
    if (!roots.evolution.isEmpty()) {
        for (const auto &entry : entries(roots.evolution)) {
            const QString file = entry.path + QStringLiteral("/calendar.ics");
            struct stat st {};
            // A subfolder counts only when its calendar.ics is a regular file, which then becomes
            // the source.
            if (entry.isFolder && ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
                add({file, false, {file}});
        }
    }
    return found;
}

}  // namespace vesk::ics
