#pragma once

// libical, opened when the first calendar file is parsed instead of linked: most users keep no
// calendar files, and a linked libical costs every start its relocated tables (some 300 KB of
// resident memory for good). Where it is missing, calendar files are not read and the calendar
// is simply empty.

#include "Base/SharedLibrary.h"

#include <libical/ical.h>

namespace vesk::ics {

// The library's soname (libical 3).
constexpr const char *libicalSoname = "libical.so.3";

// libical's functions that the calendar code calls, named without their "ical" prefix.
#define VESK_LIBICAL_FUNCTIONS(X) \
    X(compiter_deref) \
    X(component_begin_component) \
    X(component_free) \
    X(component_get_dtstamp) \
    X(component_get_first_component) \
    X(component_get_first_property) \
    X(component_get_next_component) \
    X(component_get_next_property) \
    X(component_get_sequence) \
    X(component_get_status) \
    X(component_get_timezone) \
    X(component_get_uid) \
    X(component_isa) \
    X(durationtype_as_int) \
    X(durationtype_is_bad_duration) \
    X(durationtype_is_null_duration) \
    X(error_clear_errno) \
    X(error_set_errors_are_fatal) \
    X(parameter_get_range) \
    X(parameter_get_tzid) \
    X(parser_parse_string) \
    X(property_get_dtend) \
    X(property_get_dtstart) \
    X(property_get_duration) \
    X(property_get_exdate) \
    X(property_get_first_parameter) \
    X(property_get_property_name) \
    X(property_get_rdate) \
    X(property_get_recurrenceid) \
    X(property_get_rrule) \
    X(property_get_summary) \
    X(property_get_tzid) \
    X(property_get_tzoffsetfrom) \
    X(property_get_tzoffsetto) \
    X(property_get_value_as_string) \
    X(property_get_x_name) \
    X(property_get_xlicerror) \
    X(recur_iterator_free) \
    X(recur_iterator_new) \
    X(recur_iterator_next) \
    X(recur_iterator_set_start) \
    X(recurrencetype_day_day_of_week) \
    X(recurrencetype_day_position) \
    X(recurrencetype_from_string) \
    X(recurrencetype_month_month) \
    X(time_as_ical_string) \
    X(time_compare) \
    X(time_days_in_month) \
    X(time_is_null_time) \
    X(time_is_utc) \
    X(time_null_time) \
    X(timezone_get_component)

struct Libical : LibraryTable {
    using LibraryTable::LibraryTable;
#define VESK_LIBICAL_FUNCTION(name) Function<decltype(::ical##name)> name{this, "ical" #name};
    VESK_LIBICAL_FUNCTIONS(VESK_LIBICAL_FUNCTION)
#undef VESK_LIBICAL_FUNCTION
};

// The library with every function above, opened on the first call (from any thread, once); null
// when it or one of them is missing, which the log says once.
const Libical *libical();
// The same, for code that runs only on what a parse made, once libical() has given the library.
const Libical &ical();

// Tests: the table the calendar code calls in place of the installed library's (one of a library
// that is missing, to see the calendar off); nullptr restores the installed one. Set while no
// calendar store is loading.
void setLibical(const Libical *table);

}  // namespace vesk::ics
