# The VGA 8x16 code page 437 screen font comes from Debian's console-data package and is turned
# into a glyph table at build time, so no font bytes live in the repository.
set(KWO_FONT_FILE "/usr/share/consolefonts/default8x16.psf.gz"
    CACHE FILEPATH "PSF font of 256 glyphs in code page 437 order")
if(NOT EXISTS "${KWO_FONT_FILE}")
  message(FATAL_ERROR "Font ${KWO_FONT_FILE} not found: install Debian's console-data package")
endif()

kwo_host_tool(psf2table ${CMAKE_SOURCE_DIR}/tools/psf2table.cpp ZLIB::ZLIB)

set(KWO_FONT_TABLE ${CMAKE_BINARY_DIR}/generated/font_table.cpp)
add_custom_command(
  OUTPUT ${KWO_FONT_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${KWO_TOOL_psf2table} ${KWO_FONT_FILE} ${KWO_FONT_TABLE}
  DEPENDS ${KWO_TOOL_psf2table} ${KWO_FONT_FILE}
  COMMENT "Turning the VGA screen font into a glyph table")
