# Test sources of pf_foundation.
set(FOUNDATION_SERVICES_TESTS
  ${PT}/Foundation/NSPathUtilitiesTest.cpp
  ${PT}/Foundation/NSFileManagerTest.cpp
  ${PT}/Foundation/NSFileHandleTest.cpp
  ${PT}/Foundation/NSBundleTest.cpp
  ${PT}/Foundation/NSUserDefaultsTest.cpp
  ${PT}/Foundation/NSNotificationCenterTest.cpp
  ${PT}/Foundation/NSProcessInfoTest.cpp
  ${PT}/Foundation/NSDateTest.cpp
  ${PT}/Foundation/NSDateFormatterTest.cpp
  ${PT}/Foundation/NSCalendarTest.cpp
  ${PT}/Foundation/NSFieldTraitsTest.cpp
)
