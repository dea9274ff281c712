# Standalone Asio (header only) carries the session layer; only src/net/session includes it.
find_path(KORVELA_ASIO_INCLUDE asio.hpp REQUIRED)
if(NOT TARGET korvela_asio)
  add_library(korvela_asio INTERFACE)
  target_include_directories(korvela_asio SYSTEM INTERFACE ${KORVELA_ASIO_INCLUDE})
  target_compile_definitions(korvela_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
endif()
set(KORVELA_DEPS_net korvela_asio)
