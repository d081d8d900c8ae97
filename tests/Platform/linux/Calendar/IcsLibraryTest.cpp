// libical as the calendar code opens it: every function it calls is in the installed library, and
// without the library a calendar file reads as nothing instead of ending the program.
#include "Platform/linux/Calendar/IcsCalendar.h"
#include "Platform/linux/Calendar/IcsLibrary.h"

#include <QDateTime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk::ics;

namespace {

const QTimeZone berlin("Europe/Berlin");

Window window() { return windowAround(QDateTime(QDate(2025, 2, 10), QTime(12, 0), berlin).toSecsSinceEpoch(), berlin); }

// A named colour and a weekly event with an exception and an added date: parsing it and expanding
// it calls nearly every function of the table.
const QByteArray file =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\nCOLOR:teal\r\n"
    "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Standup\r\nDTSTART;TZID=Europe/Berlin:20250203T090000\r\n"
    "DURATION:PT15M\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE;TZID=Europe/Berlin:20250217T090000\r\n"
    "RDATE;TZID=Europe/Berlin:20250212T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The calendar code calls `table` in place of the installed library while it lives.
class InPlaceOfLibical {
public:
    explicit InPlaceOfLibical(const Libical &table) { setLibical(&table); }
    ~InPlaceOfLibical() { setLibical(nullptr); }
    InPlaceOfLibical(const InPlaceOfLibical &) = delete;
    InPlaceOfLibical &operator=(const InPlaceOfLibical &) = delete;
};

}  // namespace

TEST(IcsLibraryTest, TheInstalledLibraryHasEveryFunctionTheCalendarCalls)
{
    const Libical installed({libicalSoname});
    ASSERT_TRUE(installed.opened()) << libicalSoname << " does not open";
    EXPECT_THAT(std::vector<std::string>(installed.missing().begin(), installed.missing().end()), testing::IsEmpty());
    EXPECT_NE(libical(), nullptr);
}

TEST(IcsLibraryTest, WithoutTheLibraryAFileReadsAsNothingAndWithItAsItsEvents)
{
    const Window w = window();
    {
        const Libical missing({"libical-absent.so.3"});
        InPlaceOfLibical off(missing);
        EXPECT_EQ(libical(), nullptr);
        const ParsedFile parsed = ParsedFile::parse(file);
        EXPECT_TRUE(parsed.isEmpty());
        EXPECT_FALSE(parsed.colour());
        const FileRecords records = parsed.expand(w, w.dayStart);
        EXPECT_TRUE(records.today.empty());
        EXPECT_TRUE(std::none_of(records.firsts.begin(), records.firsts.end(),
                                 [](const auto &first) { return first.has_value(); }));
        EXPECT_TRUE(recordsFromBytes(file, w, QColor(Qt::red)).empty());
    }
    // The same bytes once the installed library is back: four occurrences, one excluded, one added.
    const ParsedFile parsed = ParsedFile::parse(file);
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_EQ(parsed.colour(), QColor(0, 128, 128));
    const auto events = recordsFromBytes(file, w, QColor(Qt::red));
    std::vector<double> starts;
    for (const auto &event : events)
        starts.push_back(event.start);
    auto at = [](int day) { return double(QDateTime(QDate(2025, 2, day), QTime(9, 0), berlin).toSecsSinceEpoch()); };
    EXPECT_EQ(starts, (std::vector<double>{at(3), at(10), at(12), at(24)}));
}
