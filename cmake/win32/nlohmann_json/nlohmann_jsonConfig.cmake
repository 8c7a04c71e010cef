# nlohmann/json for the Windows build: the header directory alone (see TarvexWin32.cmake).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TARVEX_NLOHMANN_INCLUDE}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${TARVEX_NLOHMANN_INCLUDE}")
endif()
