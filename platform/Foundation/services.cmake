# Sources of pf_foundation (paths relative to platform/).
set(PF_FOUNDATION_SERVICES_SOURCES
  Foundation/NSPathUtilities.cpp
  Foundation/NSFileManager.cpp
  Foundation/NSFileHandle.cpp
  Foundation/NSBundle.cpp
  Foundation/NSUserDefaults.cpp
  Foundation/NSNotificationCenter.cpp
  Foundation/NSProcessInfo.cpp
  Foundation/NSLog.cpp
  Foundation/NSDate.cpp
  Foundation/NSTimeZone.cpp
  Foundation/NSLocale.cpp
  Foundation/NSDateFormatter.cpp
  Foundation/NSCalendar.cpp
)
