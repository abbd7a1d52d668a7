# Test sources of pf_foundation_values.
set(FOUNDATION_VALUES_TESTS
  ${PT}/Foundation/NSStringUtilTest.cpp
  ${PT}/Foundation/NSDataTest.cpp
  ${PT}/Foundation/NSNumberFormattingTest.cpp
  ${PT}/Foundation/NSJSONSerializationTest.cpp
  ${PT}/Foundation/NSPropertyListSerializationTest.cpp
  ${PT}/Foundation/PlistNestingTest.cpp
  ${PT}/Foundation/NSRegularExpressionTest.cpp
  ${PT}/Foundation/CFStringTransformTest.cpp
  ${PT}/Foundation/NSAttributedStringTest.cpp
  ${PT}/Foundation/NSIndexSetTest.cpp
  ${PT}/Foundation/NSCacheTest.cpp
  ${PT}/Foundation/NSURLTest.cpp
  ${PT}/Foundation/NSURLComponentsTest.cpp
  ${PT}/Foundation/NSURLPercentEncodingTest.cpp
  ${PT}/Foundation/NSURLRequestTest.cpp
)
