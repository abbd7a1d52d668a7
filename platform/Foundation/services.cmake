# Sources of pf_foundation (paths relative to platform/).
set(PF_FOUNDATION_SERVICES_SOURCES
  Foundation/NSPathUtilities.cpp
)
