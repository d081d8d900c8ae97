/*
 * Checks that shortTime gives only the hour and minute of a local date-time, in the clock style of
 * the given locale. US English uses a twelve-hour clock with an AM or PM suffix. German and the C
 * locale use a zero-padded twenty-four-hour clock.
 */
#include "Kit/Kit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

using namespace kit;

TEST(TextFormat, ShortTimeHasNoDatePart)
{
    const QDateTime when = QDateTime(QDate(2025, 1, 6), QTime(9, 41), Qt::LocalTime);
    EXPECT_TRUE(shortTime(when, QLocale(QLocale::English, QLocale::UnitedStates)).startsWith(QStringLiteral("9:41")));
    EXPECT_TRUE(shortTime(when, QLocale(QLocale::English, QLocale::UnitedStates)).endsWith(QStringLiteral("AM")));
    EXPECT_EQ(shortTime(when, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("09:41"));
    EXPECT_FALSE(shortTime(when, QLocale(QLocale::German, QLocale::Germany)).contains(QStringLiteral("2025")));
}

TEST(TextFormat, ShortTimeNeverShowsSeconds)
{
    const QDateTime when = QDateTime(QDate(2025, 1, 6), QTime(9, 41, 27), Qt::LocalTime);
    // The seconds are 27, so a leaked seconds field would show up as "27" here or as the locale's
    // own digits below.
    EXPECT_EQ(shortTime(when, QLocale::c()), QStringLiteral("09:41"));
    EXPECT_EQ(shortTime(when, QLocale(QLocale::English, QLocale::UnitedStates)).left(4), QStringLiteral("9:41"));
    EXPECT_FALSE(shortTime(when, QLocale(QLocale::English, QLocale::UnitedStates)).contains(QStringLiteral("27")));
    // Each locale writes 27 in its own numerals, so a seconds field in native digits, such as
    // Persian ones, is caught as well as Latin ones.
    for (const auto language : {QLocale::Finnish, QLocale::Japanese, QLocale::Persian, QLocale::Korean, QLocale::French})
        EXPECT_FALSE(shortTime(when, QLocale(language)).contains(QLocale(language).toString(27))) << QLocale(language).name().toStdString();
}
