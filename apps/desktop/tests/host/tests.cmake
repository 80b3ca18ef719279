# Suites whose names end in "OnPort" touch 127.0.0.1:7461, which is fixed and
# shared: they run one at a time with every other test that holds the lock.
gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 30 TEST_FILTER "-*OnPort.*" TEST_LIST host_unit_tests
  PROPERTIES LABELS unit TIMEOUT 300)
gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 30 TEST_FILTER "*OnPort.*" TEST_LIST host_port_tests
  PROPERTIES LABELS unit RESOURCE_LOCK port7461 TIMEOUT 300)
