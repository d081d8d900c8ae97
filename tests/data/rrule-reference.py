#!/usr/bin/env python3
"""Expands repeating events with python-dateutil, as an independent reference for the calendar
store's own expansion. Reads a JSON list of events, writes a JSON list with each event's
occurrences as [start, end] in seconds since 1970.

An event: {"start": "YYYYMMDD[THHMMSS[Z]]", "zone": name or "" (floating: the viewer's zone),
"viewer": the viewer's zone, "rule": RRULE value or "", "until": the UNTIL value or "",
"days" and "length": the duration's days and seconds, "exdates": [[value, zone]...], "rdates": [[value, zone(, period end)]...],
"moved": [[recurrence-id, new start]...] (both in the event's zone), "from": s, "to": s, and optionally
"rules": further RRULE values (the set is the union of every rule's occurrences), "calendar": the
calendar's own zone (for an all-day series' UTC UNTIL; UTC when absent).

Where RFC 5545 leaves a choice, this script makes the one the store makes (the test that runs it
lists them): the start is the first occurrence and COUNT includes it; an UNTIL date includes that
whole date of the event's zone; a date in EXDATE takes out that date of the event's zone; a time
skipped by a change of clocks is the time after the gap and one that occurs twice its first
occurrence (zoneinfo's fold=0 reads them so); a UTC UNTIL on an all-day series includes the dates
that begin by then in the calendar's own zone; an EXDATE or RECURRENCE-ID that is a time on an
all-day series names the date it is written on.
"""
import json
import sys
from datetime import date, datetime, timedelta, timezone
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr


def parse(value, tz):
    if len(value) == 8:
        return date(int(value[:4]), int(value[4:6]), int(value[6:8]))
    moment = datetime(int(value[:4]), int(value[4:6]), int(value[6:8]), int(value[9:11]), int(value[11:13]), int(value[13:15]))
    if value.endswith("Z"):
        return moment.replace(tzinfo=timezone.utc)
    return moment.replace(tzinfo=tz)


def epoch(moment, viewer):
    if not isinstance(moment, datetime):
        moment = datetime(moment.year, moment.month, moment.day, tzinfo=viewer)
    return moment.timestamp()


def expand(e):
    viewer = ZoneInfo(e["viewer"])
    tz = ZoneInfo(e["zone"]) if e["zone"] else viewer
    start = parse(e["start"], tz)
    all_day = not isinstance(start, datetime)
    occurrences = {start}
    first = datetime(start.year, start.month, start.day) if all_day else start
    rules = ([e["rule"]] if e["rule"] else []) + e.get("rules", [])
    for index, text in enumerate(rules):
        # dateutil walks dates as datetimes; an all-day series is walked at midnight, a naive one.
        rule = rrulestr(text, dtstart=first)
        count = rule._count
        if e["until"] and index == 0:
            until = parse(e["until"], tz)
            if not isinstance(until, datetime):
                # The whole date, in the event's zone.
                until = datetime(until.year, until.month, until.day) + timedelta(days=1) - timedelta(microseconds=1)
                if not all_day:
                    until = until.replace(tzinfo=tz)
            elif all_day:
                until = until.astimezone(ZoneInfo(e.get("calendar") or "UTC")).replace(tzinfo=None)
            rule = rule.replace(until=until)
        produced = []
        for moment in rule:
            if (count and len(produced) == count) or epoch(moment.replace(tzinfo=tz) if all_day else moment, viewer) > e["to"] + 86400:
                break
            produced.append(moment)
        if count and produced and produced[0] != first:
            produced = produced[: count - 1]  # the start is the first of COUNT
        for moment in produced:
            occurrences.add(moment.date() if all_day else moment)
    periods = []
    for rdate in e["rdates"]:
        moment = parse(rdate[0], ZoneInfo(rdate[1]) if rdate[1] else tz)
        if len(rdate) > 2:
            periods.append([moment.timestamp(), parse(rdate[2], ZoneInfo(rdate[1])).timestamp()])  # a period keeps its end
        else:
            occurrences.add(moment)
    excluded_days = set()
    excluded = set()
    for value, zone in e["exdates"]:
        moment = parse(value, ZoneInfo(zone) if zone else tz)
        if all_day and isinstance(moment, datetime):
            excluded_days.add(moment.date())
        elif isinstance(moment, datetime):
            excluded.add(moment.timestamp())
        else:
            excluded_days.add(moment)
    moved = {}
    for rid, new_start in e["moved"]:
        if all_day:
            moved[parse(rid, tz).date()] = parse(new_start, tz)
        else:
            moved[parse(rid, tz).timestamp()] = parse(new_start, tz)
    out = []
    for moment in occurrences:
        if isinstance(moment, datetime):
            if moment.timestamp() in excluded:
                continue
            if not all_day and moment.astimezone(tz).date() in excluded_days:
                continue
        elif moment in excluded_days:
            continue
        if not all_day and moment.timestamp() in moved:
            moment = moved[moment.timestamp()]
        elif all_day and moment in moved:
            moment = moved[moment]
        begin = epoch(moment, viewer)
        # Days of a duration are calendar days (RFC 5545 3.3.6): the same wall-clock time of the
        # event's zone days later.
        if all_day:
            end = epoch(moment + timedelta(days=e["days"]), viewer)
        else:
            local = moment if moment.tzinfo is tz else moment.astimezone(tz)
            end = (local + timedelta(days=e["days"])).timestamp() + e["length"]
        if begin < e["to"] and end > e["from"] - 1:
            out.append([begin, end])
    for begin, end in periods:
        if begin in excluded or datetime.fromtimestamp(begin, tz).date() in excluded_days:
            continue
        if begin < e["to"] and end > e["from"] - 1:
            out.append([begin, end])
    out.sort()
    return out


def main():
    events = json.load(open(sys.argv[1]))
    json.dump([expand(e) for e in events], open(sys.argv[2], "w"))


if __name__ == "__main__":
    main()
