# The Prometheus exporter's parts, linked into the prninfo tool as its `exporter` subcommand.
# Linux only for now: Debian's cpp-httplib is a library compiled for the build machine.
if(NOT TARGET prninfo_transport)
  return()
endif()
find_package(httplib REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(Threads REQUIRED)

add_library(prninfo_exporter STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exporter_bounded_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_counter_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_listen_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_probe_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_request_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exporter_site.cpp)
target_include_directories(prninfo_exporter PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# prninfo_cli_core comes from cli/CMakeLists.txt, after this file.
target_link_libraries(prninfo_exporter PUBLIC prninfo_cli_core prninfo_transport httplib::httplib
  nlohmann_json::nlohmann_json CLI11::CLI11 Threads::Threads)
set_target_properties(prninfo_exporter PROPERTIES POSITION_INDEPENDENT_CODE ON)
