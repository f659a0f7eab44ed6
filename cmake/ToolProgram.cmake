# add_tool_program(NAME MAIN UNIT): a tool's program from its main and its main-window module,
# built into the build folder's bin/ and recorded in the one list of the tools: the global
# properties PRINTER_TOOLS (the programs) and PRINTER_TOOL_UNITS (their modules), and
# tools.txt in the build folder for the scripts. The program carries the resources every tool
# carries (the MAINICON icon and the application manifest as Qt resources, in an object library
# NAME_resources that the tool's resource test links too) and has its install rules: the program
# to bin/, its desktop entry to share/applications, its AppStream metainfo to share/metainfo and
# its manual page, with the project's version and compressed, to share/man/man1. The icon's
# theme files, shared by all tools, are installed once at the end of this file.
set(TOOL_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/../resources)
cmake_path(NORMAL_PATH TOOL_RESOURCES)

function(add_tool_program name main unit)
  set(TOOL_NAME ${name})
  set(TOOL_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
  configure_file(${TOOL_RESOURCES}/manifest.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest.xml
    @ONLY)

  # The resources as an object library, so that a test can carry exactly what the program does.
  add_library(${name}_resources OBJECT)
  target_link_libraries(${name}_resources PUBLIC Qt6::Core)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest.xml
    PROPERTIES QT_RESOURCE_ALIAS manifest.xml)
  qt_add_resources(${name}_resources ${name}_manifest PREFIX /
    FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest.xml)
  set(icons)
  foreach(size IN LISTS TOOL_ICON_SIZES)
    set_source_files_properties(${TOOL_RESOURCES}/icons/${size}.png
      PROPERTIES QT_RESOURCE_ALIAS MAINICON/${size}.png)
    list(APPEND icons ${TOOL_RESOURCES}/icons/${size}.png)
  endforeach()
  qt_add_resources(${name}_resources ${name}_icon PREFIX / FILES ${icons})

  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${unit} ${name}_resources tool_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY PRINTER_TOOLS ${name})
  set_property(GLOBAL APPEND PROPERTY PRINTER_TOOL_UNITS ${unit})
  get_property(tools GLOBAL PROPERTY PRINTER_TOOLS)
  list(JOIN tools "\n" lines)
  file(WRITE ${PROJECT_BINARY_DIR}/tools.txt "${lines}\n")
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  install(FILES ${TOOL_RESOURCES}/applications/${name}.desktop DESTINATION share/applications)
  install(FILES ${TOOL_RESOURCES}/metainfo/org.printer_tools.${name}.metainfo.xml
    DESTINATION share/metainfo)

  configure_file(${TOOL_RESOURCES}/man/${name}.1 ${CMAKE_CURRENT_BINARY_DIR}/${name}.1 @ONLY)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/${name}.1 > ${page}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.1 VERBATIM)
  add_custom_target(${name}_manual ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION share/man/man1)

  if(BUILD_TESTING)
    add_tool_test(${name}_resource_tests ${PROJECT_SOURCE_DIR}/tests/resource_test.cpp
      PREFIX "${name}." LIBS ${name}_resources vcl)
    target_compile_definitions(${name}_resource_tests PRIVATE TOOL_NAME="${name}")
  endif()
endfunction()

set(TOOL_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size IN LISTS TOOL_ICON_SIZES)
  install(FILES ${TOOL_RESOURCES}/icons/${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME printer-tools.png)
endforeach()
install(FILES ${TOOL_RESOURCES}/icons/printer-tools.svg DESTINATION share/icons/hicolor/scalable/apps)
