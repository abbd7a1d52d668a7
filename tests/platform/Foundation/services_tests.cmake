# Test sources of pf_foundation.
set(FOUNDATION_SERVICES_TESTS
)
