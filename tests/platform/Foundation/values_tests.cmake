# Test sources of pf_foundation_values.
set(FOUNDATION_VALUES_TESTS
)
