#pragma once
// The app's own date operations: the chat time labels, the time-label and
// recall-window tests, and the money-record formats. Formatting takes
// seconds since 1970; comparisons and "now" use milliseconds. Calendar
// fields come from the Gregorian calendar in the device's time zone.
#include <memory>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDate.h"

class NSDateFormatter;

// --- class-level --------------------------------------------------------------
// YES when more than 60 s lie from `second` to `first` (signed).
bool compareOneDay(double firstMs, double secondMs);
// The recall window: YES when the two stamps lie at most one day apart,
// in either direction. (A future-stamped message is not recallable for
// ever: the difference is taken as an absolute value.)
bool compareOneTimeDay(double firstMs, double secondMs);
std::string kb_formattedStringFromTimeInterval(double seconds);
std::string kb_formattedChatStringFromTimeInterval(double seconds);
std::string kb_formattedRechargeTimeFromTimeInterval(double seconds);
std::string kb_formattedRechargeTimeStringForTimeInterval(double seconds);
NSDateComponents kb_formattedComponentsFromTimeInterval(double seconds);
// Now in milliseconds, keeping the fraction.
double kb_currentTimeInterval();
// Now in milliseconds as "%.0f".
std::string timeIntervaStr();
// Above 140,000,000,000 the stamp is milliseconds, else seconds.
NSDate dateWithTimeIntervalInMilliSecondSince1970(double stamp);

// --- on a date ------------------------------------------------------------------
// The chat label: "HH:mm" today, "昨天 HH:mm", "星期X HH:mm" within a week
// (and for later days), "M月d日 HH:mm" this year, else "yy-M-dd HH:mm".
std::string timeIntervalBeforeNowShortDescription(const NSDate& date);
// The same with the device language's weekday names and
// "yyyy年MM月dd日 HH:mm" for older dates.
std::string timeIntervalBeforeNowLongDescription(const NSDate& date);
// "刚刚", "N分钟前", "HH:mm" today; "昨天 HH:mm"; "M月d日 HH:mm" this
// year, else "yyyy-MM-d HH:mm".
std::string kb_formattedString(const NSDate& date);
// "HH:mm" today; "昨天 HH:mm"; "M月d日 HH:mm" this year, else "yyyy-M-d HH:mm".
std::string kb_formattedChatString(const NSDate& date);
// "yyyy-MM-dd HH:mm" (calendar year, 24-hour clock).
std::string kb_formattedRechargeTimeString(const NSDate& date);
double timeIntervalSince1970InMilliSecond(const NSDate& date);
// Year, month, day, hour and minute in the per-thread calendar.
NSDateComponents kb_dateComponents(const NSDate& date);
// The calling thread's own formatter and Gregorian calendar, made on first
// use and kept with the thread. Users set the format they need; a locale
// once set stays set for later users on that thread.
Ref<NSDateFormatter> dateFormatterFromCurrentThread();
Ref<NSCalendar> calendarFromCurrentThread();
// Field-by-field "is it before today": year, else month, else day greater
// now than in the receiver (each test runs whenever the earlier one fails).
bool kb_Yesterday(const NSDate& date);
// Approximate age in days: Δyear·365 + Δmonth·30 + Δday; negative ahead.
int64_t kbtheDay(const NSDate& date);
