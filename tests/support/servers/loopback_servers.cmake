# The loopback servers as a CTest fixture: started once before the test programs that need
# them, stopped after. They are Linux processes for both presets; the Windows test programs
# under Wine reach them on loopback and read their ports through a Z: path.
target_sources(velloro_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/loopback_servers.cpp)

set(velloro_servers_state "${CMAKE_BINARY_DIR}/loopback-servers")
set(velloro_servers_script "${CMAKE_CURRENT_LIST_DIR}/loopback_servers")
set(velloro_servers_start_args start "${velloro_servers_state}")
if(WIN32)
  set(velloro_servers_file "Z:${velloro_servers_state}/servers.txt")
else()
  set(velloro_servers_file "${velloro_servers_state}/servers.txt")
endif()

add_test(NAME loopback_servers_start COMMAND ${velloro_servers_script} ${velloro_servers_start_args})
add_test(NAME loopback_servers_stop COMMAND ${velloro_servers_script} stop "${velloro_servers_state}")
set_tests_properties(loopback_servers_start PROPERTIES FIXTURES_SETUP loopback_servers TIMEOUT 120)
set_tests_properties(loopback_servers_stop PROPERTIES FIXTURES_CLEANUP loopback_servers)
set(velloro_servers_fixtures loopback_servers)

# WinINet trusts only the system's roots: under Wine the fixture's fresh test CA goes into the
# current user's Root store of the build's private prefix (never the host's), once per run.
if(WIN32)
  add_test(NAME loopback_servers_trust_ca COMMAND trust_ca "Z:${velloro_servers_state}/certs/ca.pem")
  set_tests_properties(loopback_servers_trust_ca PROPERTIES FIXTURES_SETUP test_ca_trusted
                                                            FIXTURES_REQUIRED loopback_servers
                                                            TIMEOUT 120)
  list(APPEND velloro_servers_fixtures test_ca_trusted)
endif()

# What the test programs that talk to the servers are given.
set(velloro_servers_environment "VELLORO_TEST_SERVERS=${velloro_servers_file}")
if(NOT WIN32)
  list(APPEND velloro_servers_environment "VELLORO_CA_BUNDLE=${velloro_servers_state}/certs/ca.pem")
endif()
