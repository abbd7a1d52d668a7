# Sources of pf_foundation_values (paths relative to platform/).
set(PF_FOUNDATION_VALUES_SOURCES
  Foundation/NSError.cpp
  Foundation/NSData.cpp
  Foundation/NSStringUtil.cpp
  Foundation/NSCharacterSet.cpp
  Foundation/NSScanner.cpp
  Foundation/NSNumberFormatting.cpp
  Foundation/NSUUID.cpp
  Foundation/NSIndexSet.cpp
  Foundation/NSJSONSerialization.cpp
  Foundation/NSPropertyListSerialization.cpp
  Foundation/NSRegularExpression.cpp
  Foundation/CFStringTransform.cpp
  Foundation/NSAttributedString.cpp
)
