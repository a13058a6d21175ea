# Run by cpack before it builds the packages (CPACK_PRE_BUILD_SCRIPTS): each component's staged
# tree gets the documents a Debian package carries in /usr/share/doc/<package>: the copyright
# file and the changelog, compressed as Debian compresses it (gzip -9n: no name, no time).
set(documents ${CMAKE_CURRENT_LIST_DIR})
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  if(DEFINED CPACK_DEBIAN_${upper}_PACKAGE_NAME)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  else()
    string(TOLOWER "${CPACK_PACKAGE_NAME}-${component}" package)
  endif()
  set(folder ${CPACK_TEMPORARY_DIRECTORY}/${component}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${documents}/copyright ${folder}/copyright)
  execute_process(COMMAND gzip -9n -c ${documents}/changelog
    OUTPUT_FILE ${folder}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
