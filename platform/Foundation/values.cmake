# Sources of pf_foundation_values (paths relative to platform/).
set(PF_FOUNDATION_VALUES_SOURCES
  Foundation/NSError.cpp
  Foundation/NSData.cpp
)
